// The local Dropbox service as a test fixture: makes a test certificate authority, starts
// tests/dropbox_service/dropbox_service.py on a free port of 127.0.0.1, and stops it again.
//
//   larkspan_test::DropboxService dropbox;            // throws std::runtime_error on failure
//   plug-in settings: API and content host dropbox.Host(), CA bundle dropbox.CaPath()
//   dropbox.Fault("/2/files/download", "500");
//   for (const auto& r : dropbox.Requests("/2/files/upload")) r.Header("Dropbox-API-Arg") ...
//
// All texts of recorded requests are the exact bytes that arrived (header lines included).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace larkspan_test {

// One request as the service received it.
struct RecordedRequest {
    long seq = 0;
    std::string method;
    std::string path;   // the request target as sent (path and query)
    std::string route;  // the path alone, e.g. "/2/files/upload"
    // Header lines in the order received: the whole line (without CR LF), and its name and
    // value (the value without the white space around it).
    struct HeaderLine {
        std::string line;
        std::string name;
        std::string value;
    };
    std::vector<HeaderLine> headers;
    bool hasBody = false;          // the body bytes were kept (bodies up to 64 KiB)
    std::string body;              // exact bytes when hasBody
    std::uint64_t bodyLength = 0;  // bytes of body received
    std::string bodySha256;        // lower-case hex of the received body
    bool bodyComplete = false;     // the whole body arrived
    bool chunked = false;          // sent with Transfer-Encoding: chunked
    int status = 0;                // status answered; 0 when none was (dropped, stalled)
    std::string fault;             // the injected fault, empty when none

    // Value of the first header of that name (any case); empty when there is none.
    std::string Header(const std::string& name) const;
    // Number of header lines of that name (any case).
    int HeaderCount(const std::string& name) const;
};

class DropboxService {
public:
    struct Options {
        std::string appKey = "larkspantestkey";     // 15 lower-case letters and digits
        std::string appSecret = "larkspansecret1";  // 15 lower-case letters and digits
        std::string refreshToken = "test-refresh-token";
        long tokenLifetime = 14400;                 // expires_in of new access tokens
        std::string workDir;  // where CA, root and state go; default a new folder in $TMPDIR
    };

    DropboxService();
    explicit DropboxService(Options options);
    ~DropboxService();
    DropboxService(const DropboxService&) = delete;
    DropboxService& operator=(const DropboxService&) = delete;

    int Port() const { return m_port; }
    std::string Host() const;     // "127.0.0.1:PORT", for both the API and the content host
    std::string BaseUrl() const;  // "https://127.0.0.1:PORT"
    const std::string& CaPath() const { return m_caPath; }  // PEM of the test CA
    const std::string& RootDir() const { return m_rootDir; }  // the Dropbox files on disk
    const std::string& WorkDir() const { return m_workDir; }
    const Options& options() const { return m_options; }
    pid_t Pid() const { return m_pid; }

    // Where a Dropbox path lies on disk when written with exactly this case ("/A/b" -> ROOT/A/b).
    std::string DiskPath(const std::string& dropboxPath) const;

    // POST /__control/<verb> with a JSON object; returns the JSON answer. Throws on failure.
    std::string Control(const std::string& verb, const std::string& json = "{}") const;

    // Every recorded request in arrival order, or those of one route ("/2/files/upload").
    std::vector<RecordedRequest> Requests(const std::string& route = "") const;
    void ResetLog() const;
    void ExpireToken() const;             // the access tokens handed out so far expire now
    void RefuseRefresh(bool on) const;    // the refresh token is answered with invalid_grant
    void SetTokenLifetime(long seconds) const;
    // The next `count` requests of a route ("*" for any) get a fault: "429", "500", "503",
    // "drop_mid_body", "stall", "no_length", "not_json". extraMembers are further JSON members
    // such as "\"seconds\": 35" or "\"after_bytes\": 1000" (see README.md).
    void Fault(const std::string& route, const std::string& kind, int count = 1,
               const std::string& extraMembers = "") const;
    void ClearFaults() const;
    // Writes a file through the service's store (parents made, case of existing names kept).
    void PutFile(const std::string& dropboxPath, const std::string& bytes) const;
    // Contents of a file of at most 1 MiB; false when there is no file at that path.
    bool GetFile(const std::string& dropboxPath, std::string* bytes) const;
    bool Exists(const std::string& dropboxPath) const;

private:
    void Start();
    void Stop();

    Options m_options;
    std::string m_workDir;
    std::string m_caPath;
    std::string m_rootDir;
    bool m_ownWorkDir = false;
    pid_t m_pid = -1;
    int m_port = 0;
};

// JSON text of a string value, quotes included, for building control arguments.
std::string JsonString(const std::string& text);

}  // namespace larkspan_test
