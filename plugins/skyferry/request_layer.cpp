// The request layer: the session object's handle, request arguments and header lines, the
// body callbacks and the common response check.
#include <syslog.h>

#include <cstring>

#include "plugins/skyferry/plugin_log.h"
#include "plugins/skyferry/skyferry.h"
#include "plugins/skyferry/text_convert.h"

namespace skyferry {

std::unique_ptr<Skyferry> g_currentSession;
std::string g_accessToken;
// Default-constructed, so it holds no time until an expiry is set.
boost::posix_time::ptime g_accessTokenExpiry;  // not-a-date-time
std::string g_appKey;
std::string g_appSecret;
// Same defaults as PluginConfig, used until a loaded configuration replaces them.
std::string g_apiHost = "api.dropboxapi.com";
std::string g_contentHost = "content.dropboxapi.com";
std::string g_caBundle;

namespace {

std::string PrintJson(const JsonTree& tree)
{
    // Returns empty both for a missing tree and for a failed print, and callers treat empty as
    // failure.
    if (!tree)
        return {};
    JsonText text(cJSON_PrintUnformatted(tree.get()));
    return text ? std::string(text.get()) : std::string();
}

// Offsets are printed as plain decimal integers, whatever their size.
cJSON* CreateOffset(std::uint64_t offset)
{
    // A raw value is written as given; a cJSON number is a double and would round offsets above
    // 2^53, e.g. 9007199254740993.
    return cJSON_CreateRaw(std::to_string(offset).c_str());
}

std::string ArgHeaderLine(const std::string& json)
{
    if (json.empty())
        return {};
    const std::string safe = HeaderSafeJson(json);
    // An empty result from HeaderSafeJson also gives no header line.
    return safe.empty() ? std::string() : "Dropbox-API-Arg: " + safe;
}

}  // namespace

Skyferry::Skyferry(std::string folder, std::string refreshToken)
    : m_folder(std::move(folder)), m_refreshToken(std::move(refreshToken))
{
    // Registered at once, so every later log line hides the refresh token (values under six
    // characters are not registered).
    AddSecret(m_refreshToken);
}

Skyferry::~Skyferry()
{
    if (m_curl)
        curl_easy_cleanup(m_curl);
}

// The bearer token is read from g_accessToken when the list is built, so the list must be rebuilt
// after each token change.
HeaderList BuildAuthHeaders(bool withJson)
{
    HeaderList list;
    if (!AppendHeader(list, "Authorization: Bearer " + g_accessToken))
        return list;
    if (withJson)
        AppendHeader(list, "Content-Type: application/json");
    return list;
}

std::string Skyferry::BuildPathArg(const std::string& remoteName, bool overwrite) const
{
    JsonTree tree(cJSON_CreateObject());
    if (!tree)
        return {};
    // With m_folder "Backups" and remoteName "a.zip" this yields
    // {"path":"/Backups/a.zip","mode":"overwrite"}; an empty remoteName names the folder itself.
    std::string path = "/" + m_folder;
    if (!remoteName.empty())
        path += "/" + remoteName;
    if (!AddMember(tree.get(), "path", cJSON_CreateString(path.c_str())))
        return {};
    if (overwrite && !AddMember(tree.get(), "mode", cJSON_CreateString("overwrite")))
        return {};
    return PrintJson(tree);
}

std::string Skyferry::BuildApiArgHeader(const std::string& remoteName, bool overwrite) const
{
    return ArgHeaderLine(BuildPathArg(remoteName, overwrite));
}

// Any failed member leaves the cursor null, which callers check before use.
JsonTree BuildCursor(const std::string& sessionId, std::uint64_t offset)
{
    JsonTree cursor(cJSON_CreateObject());
    if (!cursor)
        return cursor;
    if (!AddMember(cursor.get(), "session_id", cJSON_CreateString(sessionId.c_str())) ||
        !AddMember(cursor.get(), "offset", CreateOffset(offset)))
        cursor.reset();
    return cursor;
}

std::string BuildAppendArgHeader(const std::string& sessionId, std::uint64_t offset)
{
    JsonTree tree(cJSON_CreateObject());
    JsonTree cursor = BuildCursor(sessionId, offset);
    if (!tree || !cursor)
        return {};
    if (!AddMember(tree.get(), "cursor", cursor.release()) ||
        !AddMember(tree.get(), "close", cJSON_CreateFalse()))
        return {};
    // E.g. {"cursor":{"session_id":"…","offset":8388608},"close":false}; the session stays open
    // for further chunks.
    return ArgHeaderLine(PrintJson(tree));
}

std::string Skyferry::BuildFinishArgHeader(const std::string& remoteName, const std::string& sessionId,
                                           std::uint64_t offset) const
{
    JsonTree tree(cJSON_CreateObject());
    JsonTree cursor = BuildCursor(sessionId, offset);
    JsonTree commit(cJSON_CreateObject());
    if (!tree || !cursor || !commit)
        return {};
    const std::string path = "/" + m_folder + "/" + remoteName;
    // The finished file replaces any existing one at the path rather than being renamed beside it.
    if (!AddMember(commit.get(), "path", cJSON_CreateString(path.c_str())) ||
        !AddMember(commit.get(), "mode", cJSON_CreateString("overwrite")) ||
        !AddMember(commit.get(), "autorename", cJSON_CreateFalse()) ||
        !AddMember(commit.get(), "mute", cJSON_CreateFalse()) ||
        !AddMember(commit.get(), "strict_conflict", cJSON_CreateFalse()))
        return {};
    if (!AddMember(tree.get(), "cursor", cursor.release()) || !AddMember(tree.get(), "commit", commit.release()))
        return {};
    return ArgHeaderLine(PrintJson(tree));
}

bool Skyferry::ValidateReturnResponse(const std::string& body)
{
    JsonTree tree(cJSON_Parse(body.c_str()));
    // A body that is not JSON counts as failure as well as one carrying error_summary.
    if (!tree) {
        LogLine(LOG_ERR, "Skyferry::ValidateReturnResponse - unexpected status response");
        return false;
    }
    if (cJSON_GetObjectItem(tree.get(), "error_summary")) {
        // The whole body goes to the log; LogLine passes it through RedactSecrets first.
        LogLine(LOG_ERR, "Skyferry::ValidateReturnResponse: %s", body.c_str());
        return false;
    }
    return true;
}

bool Skyferry::StatusAccepted(const char* operation, long status, const std::string& body)
{
    // Any 2xx counts as success; the body is logged only for other statuses.
    if (status >= 200 && status < 300)
        return true;
    LogLine(LOG_ERR, "Skyferry::%s HTTP status %ld: %s", operation, status, body.c_str());
    return false;
}

std::size_t WriteToString(char* data, std::size_t size, std::size_t count, void* target)
{
    // An exception must not unwind through libcurl's C frames: a failed append (out of memory)
    // answers 0, which makes libcurl end the transfer with a write error.
    try {
        if (target)
            static_cast<std::string*>(target)->append(data, size * count);
        return size * count;
    } catch (...) {
        return 0;
    }
}

std::size_t WriteToFile(char* data, std::size_t size, std::size_t count, void* file)
{
    if (!file)
        return size * count;
    // A short write returns fewer bytes than offered, which makes libcurl stop with a write error.
    return size * std::fwrite(data, size, count, static_cast<std::FILE*>(file));
}

std::size_t WriteDownload(char* data, std::size_t size, std::size_t count, void* target)
{
    auto* sink = static_cast<DownloadSink*>(target);
    if (!sink)
        return size * count;
    // The status is fixed at the first body chunk: only 200 goes to the file, anything else is
    // kept as an error body.
    if (!sink->decided) {
        long status = 0;
        curl_easy_getinfo(sink->curl, CURLINFO_RESPONSE_CODE, &status);
        sink->accepted = status == 200;
        sink->decided = true;
    }
    if (sink->accepted) {
        const std::size_t written = WriteToFile(data, size, count, sink->file);
        sink->written += written;
        return written;
    }
    // Error text beyond kErrorBodyLimit is dropped yet reported as consumed, so a long error page
    // still completes.
    const std::size_t room = kErrorBodyLimit - std::min(kErrorBodyLimit, sink->errorBody.size());
    try {
        sink->errorBody.append(data, std::min(room, size * count));
    } catch (...) {
        return 0;  // as in WriteToString: nothing may unwind through libcurl
    }
    return size * count;
}

std::size_t ReadFromFile(char* buffer, std::size_t size, std::size_t count, void* source)
{
    auto* from = static_cast<ReadSource*>(source);
    if (!from || !from->file || size == 0)
        return 0;
    // Never read past the end of this request's body: a chunk ends exactly where the next
    // request's offset starts.
    std::uint64_t want = static_cast<std::uint64_t>(count) * size;
    if (want > from->remaining)
        want = from->remaining;
    // With 100 bytes remaining and libcurl asking for 16384, only 100 are read; 0 at the end tells
    // libcurl the body is complete.
    const std::size_t got = std::fread(buffer, 1, static_cast<std::size_t>(want), from->file);
    from->remaining -= got;
    return got;
}

int Percentage(std::uint64_t done, std::uint64_t total)
{
    if (total == 0)
        return 0;
    if (done >= total)
        return 100;
    // E.g. 50 of 200 gives 25; a zero total gives 0 rather than dividing.
    return static_cast<int>(done * 100 / total);  // exact in integers; files stay far below 2^57 bytes
}

int Skyferry::UploadProgress(void* session, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow)
{
    auto* self = static_cast<Skyferry*>(session);
    if (!self || ultotal == 0 || !self->m_progressCallback)
        return 0;
    // m_sentBytes counts bytes sent by earlier requests, so the percentage covers the whole file:
    // 8 MiB sent before plus 4 MiB now of 32 MiB gives 37. Returning 0 lets the transfer continue.
    self->m_progressCallback(self->m_progressContext,
                             Percentage(static_cast<std::uint64_t>(ulnow) + self->m_sentBytes, self->m_totalBytes));
    return 0;
}

int Skyferry::DownloadProgress(void* session, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t)
{
    auto* self = static_cast<Skyferry*>(session);
    // dltotal is 0 while the size is not yet known, and then nothing is reported.
    if (!self || dltotal == 0 || !self->m_progressCallback)
        return 0;
    // The body of a refused download is not the file: it makes no progress.
    if (self->m_download && !(self->m_download->decided && self->m_download->accepted))
        return 0;
    self->m_progressCallback(self->m_progressContext,
                             Percentage(static_cast<std::uint64_t>(dlnow), static_cast<std::uint64_t>(dltotal)));
    return 0;
}

Skyferry::Outcome Skyferry::Perform()
{
    Outcome outcome{curl_easy_perform(m_curl), 0};
    // The status stays 0 when no response arrived.
    curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &outcome.status);
    return outcome;
}

void Skyferry::ResetRequest()
{
    // Options pointing at a request's locals (header list, response string, sink) are cleared
    // before those locals go away, and credentials and progress are switched off so the next
    // request starts without them.
    curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
    curl_easy_setopt(m_curl, CURLOPT_POSTFIELDS, static_cast<char*>(nullptr));
    curl_easy_setopt(m_curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(-1));
    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, static_cast<void*>(nullptr));
    curl_easy_setopt(m_curl, CURLOPT_READDATA, static_cast<void*>(nullptr));
    curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 1L);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, static_cast<void*>(nullptr));
    curl_easy_setopt(m_curl, CURLOPT_USERNAME, static_cast<char*>(nullptr));
    curl_easy_setopt(m_curl, CURLOPT_PASSWORD, static_cast<char*>(nullptr));
    m_download = nullptr;
}

void Skyferry::SetUrl(bool contentHost, const char* path)
{
    const std::string url = "https://" + (contentHost ? g_contentHost : g_apiHost) + path;
    // libcurl copies string options, so the local url may end after this call.
    curl_easy_setopt(m_curl, CURLOPT_URL, url.c_str());
}

std::optional<long> Skyferry::PerformRpcRequest(const char* operation, const char* path, const char* body,
                                                std::string& response)
{
    HeaderList headers = BuildAuthHeaders(true);
    if (!headers)
        return std::nullopt;
    SetUrl(false, path);
    curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, headers.get());
    // COPYPOSTFIELDS copies the body, so the caller's buffer need not outlive the call.
    curl_easy_setopt(m_curl, CURLOPT_COPYPOSTFIELDS, body);
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, WriteToString);
    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &response);
    const Outcome outcome = Perform();
    // Reset before returning, while headers and response still exist.
    ResetRequest();
    if (outcome.code != CURLE_OK) {
        LogLine(LOG_ERR, "Skyferry::%s Curl request failed: %s", operation, curl_easy_strerror(outcome.code));
        return std::nullopt;
    }
    // Any HTTP status is returned, non-2xx included; nullopt means the request could not be built
    // or sent.
    return outcome.status;
}

void Skyferry::EnableProgress(curl_xferinfo_callback callback)
{
    curl_easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, callback);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, this);
    // Progress callbacks run only with NOPROGRESS off; ResetRequest turns it back on after each
    // request.
    curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 0L);
}

}  // namespace skyferry
