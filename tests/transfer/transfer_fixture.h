// Common ground of the transfer tests: the plug-in list and the cloud settings in memory are
// set by each test and put back afterwards; plug-in events start empty.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/log.h>

#include "plugin_events.h"
#include "settings/cloud_settings.h"
#include "transfer/plugin_file_list.h"

namespace larkspan_test {

class TransferTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void UsePlugins(const std::vector<std::string>& fileNames) { s_cloudModulePaths = TestPlugins(fileNames); }
    void Configure(const wxString& protocol, const wxString& url, const wxString& user = "user",
                   const wxString& password = "secret");

private:
    wxArrayString m_savedPaths;
    wxString m_saved[4];
};

// Collects what the framework logs while it exists.
class LogCapture : public wxLog {
public:
    LogCapture() : m_previous(wxLog::SetActiveTarget(this)) {}
    ~LogCapture() override { wxLog::SetActiveTarget(m_previous); }

    std::vector<wxString> errors;
    std::vector<wxString> others;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override
    {
        (level <= wxLOG_Error ? errors : others).push_back(msg);
    }

private:
    wxLog* m_previous;
};

}  // namespace larkspan_test
