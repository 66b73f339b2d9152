#include "transfer_fixture.h"

#include "support/test_env.h"

namespace larkspan_test {
namespace {

// The first load of the settings also lists the plug-ins beside the test program (there are
// none); from then on each test names its own list.
const bool settingsLoaded = AddStartupHook([] { LoadCloudSettings(); });

}  // namespace

void TransferTest::SetUp()
{
    m_savedPaths = s_cloudModulePaths;
    m_saved[0] = s_cloudProtocol;
    m_saved[1] = s_cloudUrl;
    m_saved[2] = s_cloudUsername;
    m_saved[3] = s_cloudPassword;
    s_cloudModulePaths.clear();
    Configure("", "", "", "");
    ClearPluginEvents();
    OnPluginEvent(nullptr);
}

void TransferTest::TearDown()
{
    OnPluginEvent(nullptr);
    s_cloudModulePaths = m_savedPaths;
    Configure(m_saved[0], m_saved[1], m_saved[2], m_saved[3]);
}

void TransferTest::Configure(const wxString& protocol, const wxString& url, const wxString& user,
                             const wxString& password)
{
    s_cloudProtocol = protocol;
    s_cloudUrl = url;
    s_cloudUsername = user;
    s_cloudPassword = password;
}

}  // namespace larkspan_test
