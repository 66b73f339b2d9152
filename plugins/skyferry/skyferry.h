// The Dropbox session of the plug-in: one object per open session, owning one libcurl easy
// handle that every request of the session reuses, and the plug-in's process-wide state.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <curl/curl.h>

#include "plugin-api/cloud_txfr.h"
#include "plugins/skyferry/curl_resources.h"

namespace skyferry {

// Largest body of one upload request; larger files go up in chunks of exactly this size.
constexpr std::uint64_t kTransferLimit = 146800640;  // 140 MiB
// The word the check-user request sends and expects back.
constexpr const char* kCheckText = "skyferry";
// How much of a refused download's body is kept for the log.
constexpr std::size_t kErrorBodyLimit = 4096;

// The file a request body is read from, and how many bytes of it this request still sends.
struct ReadSource {
    std::FILE* file = nullptr;
    std::uint64_t remaining = 0;
};

// Where a download's body goes: into the file when the server answered 200, otherwise the
// start of the body is kept as text for the log and the file is left alone.
struct DownloadSink {
    CURL* curl = nullptr;
    std::FILE* file = nullptr;
    bool decided = false;
    bool accepted = false;
    std::uint64_t written = 0;  // bytes of an accepted body handed to the file
    std::string errorBody;
};

class Skyferry {
public:
    Skyferry(std::string folder, std::string refreshToken);
    ~Skyferry();
    Skyferry(const Skyferry&) = delete;
    Skyferry& operator=(const Skyferry&) = delete;

    // Session opening and authorisation.
    bool Init();
    bool RequestAccessToken();
    int DboxFileExists(const std::string& remoteName);  // 0 present, 1 absent, 2 failure
    bool CreateDboxFolder();

    // File operations. Local paths are the host's wide strings.
    int Upload(const wchar_t* localPath, const std::string& remoteName, CloudTxfrProgress callback,
               void* context);  // 0 or 2
    int Download(const std::string& remoteName, const wchar_t* localPath, CloudTxfrProgress callback,
                 void* context);  // 0, 1 or 2
    bool Delete(const std::string& remoteName);
    std::string UploadSessionStart();
    int SessionUpload(std::FILE* file, const std::string& remoteName);

    // Request arguments.
    std::string BuildPathArg(const std::string& remoteName, bool overwrite) const;
    std::string BuildApiArgHeader(const std::string& remoteName, bool overwrite) const;
    std::string BuildFinishArgHeader(const std::string& remoteName, const std::string& sessionId,
                                     std::uint64_t offset) const;

    // True when a response body reports no error (it is JSON without "error_summary").
    static bool ValidateReturnResponse(const std::string& body);

    // libcurl transfer-information callbacks; `session` is the Skyferry object.
    static int UploadProgress(void* session, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                              curl_off_t ulnow);
    static int DownloadProgress(void* session, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                                curl_off_t ulnow);

private:
    struct Outcome {
        CURLcode code;
        long status;
    };
    Outcome Perform();
    // Points every option that referred to the last request's memory back to nothing.
    void ResetRequest();
    void SetUrl(bool contentHost, const char* path);
    // One request to the API host with a JSON body and the session's token. The HTTP status, or
    // nothing when the request could not be made (a transfer failure is logged under operation).
    std::optional<long> PerformRpcRequest(const char* operation, const char* path, const char* body,
                                          std::string& response);
    void EnableProgress(curl_xferinfo_callback callback);
    // One request to the content host: the answer goes to response, the body (if any) is read
    // from body, and upload progress is reported when asked for.
    Outcome PerformContentRequest(const char* path, const HeaderList& headers, std::string& response,
                                  ReadSource* body = nullptr, bool withProgress = false);
    // A rejected HTTP status fails a request whose body looked fine; logs it with the body.
    static bool StatusAccepted(const char* operation, long status, const std::string& body);

    CURL* m_curl = nullptr;
    std::string m_folder;
    std::string m_refreshToken;
    CloudTxfrProgress m_progressCallback = nullptr;
    std::uint64_t m_totalBytes = 0;
    std::uint64_t m_sentBytes = 0;
    void* m_progressContext = nullptr;
    const DownloadSink* m_download = nullptr;  // the download under way, for its progress
};

// "Authorization: Bearer <token>", then "Content-Type: application/json" when asked for;
// null when a line cannot be made.
HeaderList BuildAuthHeaders(bool withJson);
// {"session_id": id, "offset": offset}
JsonTree BuildCursor(const std::string& sessionId, std::uint64_t offset);
// "Dropbox-API-Arg: " and {"cursor": ..., "close": false}; empty on failure.
std::string BuildAppendArgHeader(const std::string& sessionId, std::uint64_t offset);

// libcurl body callbacks.
std::size_t WriteToString(char* data, std::size_t size, std::size_t count, void* target);
std::size_t WriteToFile(char* data, std::size_t size, std::size_t count, void* file);
std::size_t WriteDownload(char* data, std::size_t size, std::size_t count, void* sink);
std::size_t ReadFromFile(char* buffer, std::size_t size, std::size_t count, void* source);

// Whole percentage of done in total, truncated (999 of 1000 is 99).
int Percentage(std::uint64_t done, std::uint64_t total);

// State of the loaded plug-in.
extern std::unique_ptr<Skyferry> g_currentSession;
extern std::string g_accessToken;
// The instant (UTC) from which g_accessToken is no longer used; not-a-date-time at load.
extern boost::posix_time::ptime g_accessTokenExpiry;
extern std::string g_appKey;
extern std::string g_appSecret;
extern std::string g_apiHost;
extern std::string g_contentHost;
extern std::string g_caBundle;

}  // namespace skyferry
