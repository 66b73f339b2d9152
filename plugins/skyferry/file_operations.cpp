// Uploads (one request up to the transfer limit, an upload session beyond), downloads and
// deletes of files inside the session folder.
#include <syslog.h>
#include <sys/stat.h>

#include <algorithm>

#include "plugins/common/pending_file.h"
#include "plugins/skyferry/plugin_log.h"
#include "plugins/skyferry/skyferry.h"
#include "plugins/skyferry/text_convert.h"

namespace skyferry {
namespace {

// This header line goes with every upload request, whether or not the body carries data.
const char* const kOctetStream = "Content-Type: application/octet-stream";

// Size of an open regular file; false for anything else (a folder opens for reading too).
bool RegularFileSize(std::FILE* file, std::uint64_t& size)
{
    struct stat info{};
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    size = static_cast<std::uint64_t>(info.st_size);
    return true;
}

// The "size" of the file's metadata that a download answer carries in its Dropbox-API-Result
// header; false when the answer has none.
bool ResultSize(CURL* curl, std::uint64_t& size)
{
    curl_header* header = nullptr;
    // Index 0 with request -1 takes the first such header of the last response, that is, after any
    // redirects libcurl followed.
    if (curl_easy_header(curl, "Dropbox-API-Result", 0, CURLH_HEADER, -1, &header) != CURLHE_OK || !header)
        return false;
    JsonTree result(cJSON_Parse(header->value));
    const cJSON* member = result ? cJSON_GetObjectItem(result.get(), "size") : nullptr;
    // A negative size is refused before the conversion to unsigned, which would otherwise wrap.
    if (!cJSON_IsNumber(member) || member->valuedouble < 0)
        return false;
    size = static_cast<std::uint64_t>(member->valuedouble);
    return true;
}

}  // namespace

// Sends one request to the content host and collects the answer body in response. With a body, the
// length is declared in advance from body->remaining, so that many bytes are expected. Progress
// goes through UploadProgress only when asked, and ResetRequest runs after every request, whether
// it succeeded or not.
Skyferry::Outcome Skyferry::PerformContentRequest(const char* path, const HeaderList& headers, std::string& response,
                                                  ReadSource* body, bool withProgress)
{
    SetUrl(true, path);
    curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, WriteToString);
    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &response);
    if (body) {
        curl_easy_setopt(m_curl, CURLOPT_READDATA, body);
        curl_easy_setopt(m_curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->remaining));
    }
    if (withProgress)
        EnableProgress(UploadProgress);
    const Outcome outcome = Perform();
    ResetRequest();
    return outcome;
}

// Returns 0 when the file is stored and 2 otherwise. Files larger than kTransferLimit go through
// an upload session; the rest travel in one request.
int Skyferry::Upload(const wchar_t* localPath, const std::string& remoteName, CloudTxfrProgress callback,
                     void* context)
{
    if (!RequestAccessToken())
        return 2;
    LogLine(LOG_DEBUG, "Skyferry::Upload '%s'", remoteName.c_str());
    LocalFile file(std::fopen(WideToUtf8(localPath).c_str(), "rb"));
    if (!file)
        return 2;
    // The progress members are set before either path is taken, so UploadProgress and
    // SessionUpload see the same counters. m_sentBytes restarts from zero for every upload.
    m_progressCallback = callback;
    m_progressContext = context;
    m_sentBytes = 0;
    // The size read here fixes how many bytes are sent, even if the file changes later.
    if (!RegularFileSize(file.get(), m_totalBytes))
        return 2;
    if (m_totalBytes > kTransferLimit)
        return SessionUpload(file.get(), remoteName);

    const std::string argument = BuildApiArgHeader(remoteName, true);
    // An empty argument is treated as failure.
    if (argument.empty())
        return 2;
    HeaderList headers = BuildAuthHeaders(false);
    if (!headers || !AppendHeader(headers, kOctetStream) || !AppendHeader(headers, argument))
        return 2;
    ReadSource source{file.get(), m_totalBytes};
    std::string response;
    const Outcome outcome = PerformContentRequest("/2/files/upload", headers, response, &source, callback != nullptr);
    // The local file is closed as soon as the request ends, before the answer is checked.
    file.reset();
    if (outcome.code != CURLE_OK) {
        LogLine(LOG_ERR, "Skyferry::Upload Curl request failed: %s", curl_easy_strerror(outcome.code));
        return 2;
    }
    // Both the body and the HTTP status must pass for the upload to count.
    return ValidateReturnResponse(response) && StatusAccepted("Upload", outcome.status, response) ? 0 : 2;
}

// Opens an upload session carrying no data and returns its id, or empty text on any failure.
// SessionUpload treats empty text as failure.
std::string Skyferry::UploadSessionStart()
{
    LogLine(LOG_DEBUG, "Skyferry::UploadSessionStart");
    JsonTree argument(cJSON_CreateObject());
    if (!AddMember(argument.get(), "close", cJSON_CreateFalse()))
        return {};
    JsonText text(cJSON_PrintUnformatted(argument.get()));
    if (!text)
        return {};
    HeaderList headers = BuildAuthHeaders(false);
    if (!headers || !AppendHeader(headers, std::string("Dropbox-API-Arg: ") + text.get()) ||
        !AppendHeader(headers, kOctetStream))
        return {};
    // The JSON is no longer needed once curl_slist_append has copied the line into the list.
    text.reset();
    argument.reset();
    std::string response;
    const Outcome outcome = PerformContentRequest("/2/files/upload_session/start", headers, response);
    if (outcome.code != CURLE_OK) {
        LogLine(LOG_ERR, "Skyferry::UploadSessionStart Curl request failed: %s", curl_easy_strerror(outcome.code));
        return {};
    }
    JsonTree answer(cJSON_Parse(response.c_str()));
    if (!answer)
        return {};
    const cJSON* id = cJSON_GetObjectItem(answer.get(), "session_id");
    // An empty id is refused too, since the caller would read it as failure anyway.
    if (!cJSON_IsString(id) || id->valuestring[0] == '\0') {
        LogLine(LOG_ERR, "Skyferry::UploadSessionStart: %s", response.c_str());
        return {};
    }
    if (!StatusAccepted("UploadSessionStart", outcome.status, response))
        return {};
    LogLine(LOG_INFO, "Skyferry::UploadSessionStart successfully obtained session_id for upload");
    return id->valuestring;
}

// Sends the file in appends of at most kTransferLimit bytes each. It then commits the file under
// remoteName with a finish request whose offset is the total sent.
int Skyferry::SessionUpload(std::FILE* file, const std::string& remoteName)
{
    LogLine(LOG_DEBUG, "Skyferry::SessionUpload for '%s'", remoteName.c_str());
    const std::string sessionId = UploadSessionStart();
    if (sessionId.empty())
        return 2;

    int result = 0;
    // Each pass appends at offset m_sentBytes until the stream position reaches the size measured
    // in Upload. For example, if the limit were 100 bytes and the file 250, appends would start at
    // 0, 100 and 200, and the last would carry 50.
    while (m_sentBytes != m_totalBytes) {
        const std::string argument = BuildAppendArgHeader(sessionId, m_sentBytes);
        if (argument.empty()) {
            result = 2;
            break;
        }
        HeaderList headers = BuildAuthHeaders(false);
        if (!headers || !AppendHeader(headers, argument) || !AppendHeader(headers, kOctetStream)) {
            result = 2;
            break;
        }
        const std::uint64_t chunk = std::min(m_totalBytes - m_sentBytes, kTransferLimit);
        ReadSource source{file, chunk};
        std::string response;
        const Outcome outcome = PerformContentRequest("/2/files/upload_session/append_v2", headers, response, &source,
                                                      m_progressCallback != nullptr);
        if (outcome.code != CURLE_OK) {
            LogLine(LOG_ERR, "Skyferry::SessionUpload Curl request failed: %s", curl_easy_strerror(outcome.code));
            result = 2;
            break;
        }
        // Any error_summary text in the answer ends the loop, whatever the HTTP status.
        if (response.find("error_summary") != std::string::npos) {
            LogLine(LOG_ERR, "Skyferry::SessionUpload: %s", response.c_str());
            result = 2;
            break;
        }
        if (!StatusAccepted("SessionUpload", outcome.status, response)) {
            result = 2;
            break;
        }
        // The stream's position after the request is taken as the bytes sent so far. That way the
        // next append's offset follows what was actually read from the file.
        const off_t position = ftello(file);
        if (position < 0 || static_cast<std::uint64_t>(position) <= m_sentBytes) {
            result = 2;  // nothing was read: the file shrank under us
            break;
        }
        m_sentBytes = static_cast<std::uint64_t>(position);
    }
    if (result != 0)
        return result;

    const std::string argument = BuildFinishArgHeader(remoteName, sessionId, m_sentBytes);
    if (argument.empty())
        return 2;
    HeaderList headers = BuildAuthHeaders(false);
    if (!headers || !AppendHeader(headers, argument) || !AppendHeader(headers, kOctetStream))
        return 2;
    std::string response;
    const Outcome outcome = PerformContentRequest("/2/files/upload_session/finish", headers, response);
    if (outcome.code != CURLE_OK) {
        LogLine(LOG_ERR, "Skyferry::SessionUpload Curl request failed: %s", curl_easy_strerror(outcome.code));
        return 2;
    }
    return ValidateReturnResponse(response) && StatusAccepted("SessionUpload", outcome.status, response) ? 0 : 2;
}

// Returns 0 when the file is in place at localPath, 1 when the remote file is absent and 2 on any
// other failure. A metadata probe runs first, so an absent file is reported before any local file
// is created.
int Skyferry::Download(const std::string& remoteName, const wchar_t* localPath, CloudTxfrProgress callback,
                       void* context)
{
    if (!RequestAccessToken())
        return 2;
    LogLine(LOG_DEBUG, "Skyferry::Download '%s'", remoteName.c_str());
    const int probe = DboxFileExists(remoteName);
    if (probe != 0)
        return probe;
    const std::string argument = BuildApiArgHeader(remoteName, false);
    if (argument.empty())
        return 2;
    HeaderList headers = BuildAuthHeaders(false);
    if (!headers || !AppendHeader(headers, "Content-Type: text/plain; charset=utf-8") ||
        !AppendHeader(headers, argument))
        return 2;
    // The data goes to a file beside the local path, which takes the path's name only once
    // the whole file has arrived with status 200.
    plugin_common::PendingFile local(WideToUtf8(localPath));
    // A PendingFile that opened without a stream is also refused, since the sink writes through
    // that stream.
    if (!local.Open() || !local.Stream())
        return 2;
    // written and errorBody are read from the sink after the transfer.
    DownloadSink sink;
    sink.curl = m_curl;
    sink.file = local.Stream();
    SetUrl(true, "/2/files/download");
    curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, WriteDownload);
    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &sink);
    // The progress members are set only when there is a callback. m_download points at this call's
    // sink.
    if (callback) {
        m_progressCallback = callback;
        m_progressContext = context;
        m_download = &sink;
        EnableProgress(DownloadProgress);
    }
    const Outcome outcome = Perform();
    // ResetRequest follows Perform before any check, so every return below leaves the handle
    // reset.
    ResetRequest();
    if (outcome.code != CURLE_OK) {
        LogLine(LOG_ERR, "Skyferry::Download Curl request failed: %s", curl_easy_strerror(outcome.code));
        return 2;
    }
    // The status is checked apart from the transport result, because an HTTP error answer still
    // completes with CURLE_OK.
    if (outcome.status != 200) {
        LogLine(LOG_ERR, "Skyferry::Download HTTP status %ld: %s", outcome.status, sink.errorBody.c_str());
        // The file went away between the probe and the download.
        if (outcome.status == 409 && sink.errorBody.find("path/not_found/") != std::string::npos)
            return 1;
        return 2;
    }
    // A body cut short without the transport noticing (no declared length) must not pass for
    // the file: the size in Dropbox's result header has to match what arrived.
    std::uint64_t expected = 0;
    // The check is skipped when the header is missing. Example: a header size of 1000 with 800
    // bytes written returns 2, and Commit is never reached.
    if (ResultSize(m_curl, expected) && expected != sink.written) {
        LogLine(LOG_ERR, "Skyferry::Download received %llu of %llu bytes", static_cast<unsigned long long>(sink.written),
                static_cast<unsigned long long>(expected));
        return 2;
    }
    std::string problem;
    // The local path receives the content only here, after both the status and the size have
    // passed.
    if (!local.Commit(problem)) {
        LogLine(LOG_ERR, "Skyferry::Download cannot complete the local file: %s", problem.c_str());
        return 2;
    }
    return 0;
}

bool Skyferry::Delete(const std::string& remoteName)
{
    if (!RequestAccessToken())
        return false;
    LogLine(LOG_DEBUG, "Skyferry::Delete '%s'", remoteName.c_str());
    // An absent file counts as deleted, with no request sent. A probe error (2) does not stop the
    // delete; the delete request then decides.
    if (DboxFileExists(remoteName) == 1)
        return true;
    const std::string argument = BuildPathArg(remoteName, false);
    if (argument.empty())
        return false;
    std::string response;
    const std::optional<long> status = PerformRpcRequest("Delete", "/2/files/delete_v2", argument.c_str(), response);
    return status && ValidateReturnResponse(response) && StatusAccepted("Delete", *status, response);
}

}  // namespace skyferry
