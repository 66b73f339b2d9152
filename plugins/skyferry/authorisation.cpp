// Opening a session: the handle, the access token (kept across sessions until it expires),
// the account check, the metadata probe and the session folder.
#include <syslog.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "plugins/skyferry/plugin_config.h"
#include "plugins/skyferry/plugin_log.h"
#include "plugins/skyferry/skyferry.h"

namespace skyferry {
namespace {

// The longest lifetime an access token is trusted for, in seconds; Dropbox grants four hours.
constexpr long kLongestTokenLifetime = 86400;

// Reads the plug-in's settings file into the module state. Read at every open, so an
// installer's change takes effect with the next session.
bool ApplyConfiguration()
{
    PluginConfig config;
    std::string problem;
    if (!LoadConfig(config, problem)) {
        LogLine(LOG_ERR, "Skyferry::Init cannot use the plug-in configuration: %s", problem.c_str());
        return false;
    }
    g_appKey = config.appKey;
    g_appSecret = config.appSecret;
    g_apiHost = config.apiHost;
    g_contentHost = config.contentHost;
    g_caBundle = config.caBundle;
    AddSecret(g_appSecret);
    return true;
}

boost::posix_time::ptime Now()
{
    // Universal time, so a change of the local clock's offset (summer time) cannot keep an
    // expired token in use.
    return boost::posix_time::second_clock::universal_time();
}

bool TokenStillValid()
{
    return !g_accessToken.empty() && !g_accessTokenExpiry.is_special() && Now() < g_accessTokenExpiry;
}

}  // namespace

bool Skyferry::Init()
{
    LogLine(LOG_DEBUG, "Skyferry::Init");
    if (!ApplyConfiguration())
        return false;
    if (!m_curl)
        m_curl = curl_easy_init();
    if (!m_curl)
        return false;
    curl_easy_setopt(m_curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_LIMIT, 1024L);
    curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_TIME, 30L);
    curl_easy_setopt(m_curl, CURLOPT_POST, 1L);
    curl_easy_setopt(m_curl, CURLOPT_READFUNCTION, ReadFromFile);
    curl_easy_setopt(m_curl, CURLOPT_READDATA, static_cast<void*>(nullptr));
    // Tokens, the refresh token and the files travel only over verified TLS, also after a
    // redirect.
    curl_easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(m_curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    if (!g_caBundle.empty())
        curl_easy_setopt(m_curl, CURLOPT_CAINFO, g_caBundle.c_str());

    if (!RequestAccessToken())
        return false;

    JsonTree query(cJSON_CreateObject());
    if (!AddMember(query.get(), "query", cJSON_CreateString(kCheckText)))
        return false;
    JsonText body(cJSON_PrintUnformatted(query.get()));
    if (!body)
        return false;
    std::string response;
    LogLine(LOG_DEBUG, "Skyferry::Init performing initial query");
    if (!PerformRpcRequest("Init", "/2/check/user", body.get(), response))
        return false;
    JsonTree answer(cJSON_Parse(response.c_str()));
    const cJSON* result = answer ? cJSON_GetObjectItem(answer.get(), "result") : nullptr;
    if (!cJSON_IsString(result) || std::string(result->valuestring) != kCheckText) {
        LogLine(LOG_ERR, "Skyferry::Init initial query failed: %s", response.c_str());
        return false;
    }
    return CreateDboxFolder();
}

bool Skyferry::RequestAccessToken()
{
    if (!m_curl)
        return false;
    if (TokenStillValid())
        return true;
    char* escaped = curl_easy_escape(m_curl, m_refreshToken.c_str(), static_cast<int>(m_refreshToken.size()));
    if (!escaped)
        return false;
    LogLine(LOG_DEBUG, "Skyferry::RequestAccessToken");
    const std::string form = std::string("grant_type=refresh_token&refresh_token=") + escaped;
    AddSecret(escaped);
    curl_free(escaped);

    std::string response;
    curl_easy_setopt(m_curl, CURLOPT_COPYPOSTFIELDS, form.c_str());
    curl_easy_setopt(m_curl, CURLOPT_USERNAME, g_appKey.c_str());
    curl_easy_setopt(m_curl, CURLOPT_PASSWORD, g_appSecret.c_str());
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, WriteToString);
    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &response);
    SetUrl(false, "/oauth2/token");
    const Outcome outcome = Perform();
    ResetRequest();
    if (outcome.code != CURLE_OK) {
        LogLine(LOG_ERR, "Skyferry::RequestAccessToken Curl request failed: %s", curl_easy_strerror(outcome.code));
        return false;
    }
    JsonTree answer(cJSON_Parse(response.c_str()));
    if (!answer) {
        LogLine(LOG_ERR, "Skyferry::RequestAccessToken: %s", response.c_str());
        return false;
    }
    const cJSON* token = cJSON_GetObjectItem(answer.get(), "access_token");
    if (!cJSON_IsString(token) || token->valuestring[0] == '\0') {
        LogLine(LOG_ERR, "Skyferry::RequestAccessToken: %s", response.c_str());
        return false;
    }
    AddSecret(token->valuestring);
    g_accessToken = token->valuestring;
    LogLine(LOG_INFO, "Skyferry::RequestAccessToken successfully obtained access token");
    const cJSON* expiresIn = cJSON_GetObjectItem(answer.get(), "expires_in");
    if (!cJSON_IsNumber(expiresIn)) {
        // Without a lifetime the token is used for this operation only.
        g_accessTokenExpiry = boost::posix_time::ptime(boost::posix_time::not_a_date_time);
        LogLine(LOG_ERR, "Skyferry::RequestAccessToken: %s", response.c_str());
        return false;
    }
    // The lifetime is clamped to a day before it is converted: a NaN or huge value would make
    // the conversion undefined. A NaN, zero or negative lifetime leaves the token for this
    // operation only.
    const double lifetime = expiresIn->valuedouble;
    if (!(lifetime > 0)) {
        g_accessTokenExpiry = boost::posix_time::ptime(boost::posix_time::not_a_date_time);
        return true;
    }
    const long seconds = lifetime >= static_cast<double>(kLongestTokenLifetime) ? kLongestTokenLifetime : static_cast<long>(lifetime);
    g_accessTokenExpiry = Now() + boost::posix_time::seconds(seconds);
    return true;
}

int Skyferry::DboxFileExists(const std::string& remoteName)
{
    const std::string argument = BuildPathArg(remoteName, false);
    if (argument.empty())
        return 2;
    std::string response;
    const std::optional<long> status = PerformRpcRequest("DboxFileExists", "/2/files/get_metadata", argument.c_str(), response);
    if (!status)
        return 2;
    JsonTree answer(cJSON_Parse(response.c_str()));
    if (!answer)
        return 2;
    const cJSON* summary = cJSON_GetObjectItem(answer.get(), "error_summary");
    if (!summary)
        return StatusAccepted("DboxFileExists", *status, response) ? 0 : 2;
    if (cJSON_IsString(summary) && std::string(summary->valuestring).find("path/not_found/") != std::string::npos)
        return 1;
    LogLine(LOG_ERR, "Skyferry::DboxFileExists: %s", response.c_str());
    return 2;
}

bool Skyferry::CreateDboxFolder()
{
    const int probe = DboxFileExists("");
    if (probe == 0)
        return true;
    if (probe != 1)
        return false;
    JsonTree argument(cJSON_CreateObject());
    if (!argument)
        return false;
    const std::string path = "/" + m_folder;
    if (!AddMember(argument.get(), "path", cJSON_CreateString(path.c_str())) ||
        !AddMember(argument.get(), "autorename", cJSON_CreateFalse()))
        return false;
    JsonText body(cJSON_PrintUnformatted(argument.get()));
    if (!body)
        return false;
    std::string response;
    const std::optional<long> status = PerformRpcRequest("CreateDboxFolder", "/2/files/create_folder_v2", body.get(), response);
    return status && ValidateReturnResponse(response) && StatusAccepted("CreateDboxFolder", *status, response);
}

}  // namespace skyferry
