#include "tests/dropbox_service/service_fixture.h"

#include <cjson/cJSON.h>
#include <curl/curl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>

// The process environment, handed unchanged to each spawned child.
extern char** environ;

namespace larkspan_test {
namespace {

namespace fs = std::filesystem;

// Both paths come from build definitions: the folder holding the service script and CA script, and
// the Python interpreter to run it with.
const char* const kServiceDir = LARKSPAN_DROPBOX_SERVICE_DIR;
const char* const kPython = LARKSPAN_PYTHON3;

struct JsonDeleter {
    void operator()(cJSON* json) const { cJSON_Delete(json); }
};
using JsonPtr = std::unique_ptr<cJSON, JsonDeleter>;

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct CurlListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// libcurl's write callback: size * count bytes arrive per call. Returning that full count tells
// libcurl all of them were taken.
size_t AppendToString(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// Runs a program to its end; its exit status, or -1 when it could not be started.
int RunAndWait(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // The pointers borrow from args, which outlives the spawn. execve-style argv needs a null
    // terminator.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // argv[0] is used as the program path, so it must be a full path: posix_spawn does not search
    // PATH.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    // Retries waits interrupted by signals. Any other error ends the loop, and status stays 0.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal also counts as -1, like one that never started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The service records each byte of a header as one code point (Latin-1); cJSON hands those
// back as UTF-8. This turns them into the original bytes again.
std::string Latin1Bytes(const char* utf8) {
    std::string out;
    if (!utf8) return out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8); *p;) {
        if (*p < 0x80) {
            out.push_back(static_cast<char>(*p++));
        } else if ((*p & 0xE0) == 0xC0 && p[1]) {
            out.push_back(static_cast<char>(((p[0] & 0x1F) << 6) | (p[1] & 0x3F)));
            p += 2;
        } else {
            out.push_back('?');  // not produced by the service
            ++p;
        }
    }
    return out;
}

std::string Base64Encode(const std::string& data) {
    static const char* const table =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Each full group of 3 input bytes becomes 4 characters of the standard base64 alphabet, 6
    // bits each.
    for (; i + 2 < data.size(); i += 3) {
        unsigned v = (static_cast<unsigned char>(data[i]) << 16) |
                     (static_cast<unsigned char>(data[i + 1]) << 8) |
                     static_cast<unsigned char>(data[i + 2]);
        out += table[v >> 18];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += table[v & 63];
    }
    // One or two bytes remain. Two give three characters and one '=', one gives two characters and
    // "==". For example, "ab" gives 3 characters plus '='.
    if (i < data.size()) {
        unsigned v = static_cast<unsigned char>(data[i]) << 16;
        if (i + 1 < data.size()) v |= static_cast<unsigned char>(data[i + 1]) << 8;
        out += table[v >> 18];
        out += table[(v >> 12) & 63];
        out += i + 1 < data.size() ? table[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string Base64Decode(const char* text) {
    std::string out;
    if (!text) return out;
    unsigned v = 0;
    int bits = 0;
    // Decoding stops at the first '=' or the end. Characters outside the alphabet, such as line
    // breaks, are skipped.
    for (const char* p = text; *p && *p != '='; ++p) {
        const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const char* at = std::strchr(table, *p);
        if (!at) continue;
        v = (v << 6) | static_cast<unsigned>(at - table);
        bits += 6;
        // Once 8 or more bits are pending, the top 8 of them become a byte. Only the low bits of v
        // are ever read, so the high bits shifted out of the unsigned value do not matter.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((v >> bits) & 0xFF));
        }
    }
    return out;
}

std::string StringItem(const cJSON* object, const char* name) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    // A missing member or one of another type gives "", the same as an empty string.
    return cJSON_IsString(item) ? std::string(item->valuestring) : std::string();
}

// Compares byte by byte with ASCII case folding, which is enough for HTTP header names.
bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

}  // namespace

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
    }
    return out + "\"";
}

// The first matching header wins, case-insensitively. A missing header gives "", so HeaderCount is
// the way to tell absence or repetition apart.
std::string RecordedRequest::Header(const std::string& name) const {
    for (const auto& h : headers) {
        if (EqualsIgnoringCase(h.name, name)) return h.value;
    }
    return std::string();
}

int RecordedRequest::HeaderCount(const std::string& name) const {
    int n = 0;
    for (const auto& h : headers) n += EqualsIgnoringCase(h.name, name) ? 1 : 0;
    return n;
}

DropboxService::DropboxService() : DropboxService(Options()) {}

// A throwing constructor never runs the destructor. This catch is what ends a half-started process
// and removes a folder made so far, before rethrowing.
DropboxService::DropboxService(Options options) : m_options(std::move(options)) {
    try {
        Start();
    } catch (...) {
        Stop();
        throw;
    }
}

DropboxService::~DropboxService() { Stop(); }

void DropboxService::Start() {
    m_workDir = m_options.workDir;
    // Without a given folder, a unique one is made under TMPDIR or /tmp. Only such a folder is
    // marked as owned, and so removed by Stop.
    if (m_workDir.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/dropbox-service-XXXXXX";
        // mkdtemp rewrites the XXXXXX in place, so it needs a writable, null-terminated buffer,
        // not the std::string's own characters.
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data())) throw std::runtime_error("cannot make a folder for the Dropbox service");
        m_workDir = buf.data();
        m_ownWorkDir = true;
    }
    fs::create_directories(m_workDir);
    const std::string caDir = m_workDir + "/ca";
    m_caPath = caDir + "/ca.pem";
    m_rootDir = m_workDir + "/root";
    fs::create_directories(m_rootDir);
    // The script puts ca.pem, server.pem and server.key into caDir. The service and Control both
    // depend on those files.
    if (RunAndWait({"/bin/sh", std::string(kServiceDir) + "/make_test_ca.sh", caDir}) != 0)
        throw std::runtime_error("make_test_ca.sh failed");

    const std::string readyFile = m_workDir + "/port";
    // Removes any port left from an earlier run in the same folder, so the wait below only reads a
    // fresh one.
    fs::remove(readyFile);
    // Port 0 lets the service choose a free port and report it through the ready file. The parent
    // pid and maximum lifetime arguments let the service stop if the test process is gone.
    std::vector<std::string> args = {
        kPython, std::string(kServiceDir) + "/dropbox_service.py",
        "--root", m_rootDir,
        "--port", "0",
        "--cert", caDir + "/server.pem",
        "--key", caDir + "/server.key",
        "--ready-file", readyFile,
        "--state-dir", m_workDir + "/state",
        "--app-key", m_options.appKey,
        "--app-secret", m_options.appSecret,
        "--refresh-token", m_options.refreshToken,
        "--token-lifetime", std::to_string(m_options.tokenLifetime),
        "--parent-pid", std::to_string(getpid()),
        "--max-lifetime", "3600"};
    const char* verbose = std::getenv("LARKSPAN_DROPBOX_SERVICE_VERBOSE");
    // The verbose flag is passed on when the environment variable is set to anything but empty or
    // "0".
    if (verbose && *verbose && std::string(verbose) != "0") args.push_back("--verbose");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The service keeps none of the test's descriptors (its connections, say) open.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Closes every descriptor from 3 upward in the child, keeping only stdin, stdout and stderr.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    const int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        m_pid = -1;
        throw std::runtime_error(std::string("cannot start ") + kPython);
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls every 20 ms for up to 30 s. The port counts only once the file holds a positive
    // number. If the child has already exited, startup fails at once instead of waiting out the
    // deadline.
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream ready(readyFile);
        if (ready >> m_port && m_port > 0) return;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            // The child has already been reaped by that waitpid, so m_pid is cleared to keep Stop
            // from signalling a reused process id.
            m_pid = -1;
            throw std::runtime_error("the Dropbox service stopped while starting (see its output)");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw std::runtime_error("the Dropbox service did not become ready within 30 s");
}

void DropboxService::Stop() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        bool ended = false;
        // Gives the service 250 checks, 20 ms apart, to end after SIGTERM. After that, SIGKILL and
        // a blocking wait make sure the child is reaped.
        for (int i = 0; i < 250 && !ended; ++i) {   // up to 5 s
            ended = waitpid(m_pid, &status, WNOHANG) == m_pid;
            if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!ended) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
        }
        // Clearing the pid makes Stop harmless to call again, as the destructor does after a
        // failed constructor.
        m_pid = -1;
    }
    const char* keep = std::getenv("LARKSPAN_KEEP_DROPBOX_SERVICE");
    // The folder is kept when LARKSPAN_KEEP_DROPBOX_SERVICE is set to anything non-empty, and a
    // folder passed in through the options is never removed. Removal errors are ignored.
    if (m_ownWorkDir && !m_workDir.empty() && !(keep && *keep)) {
        std::error_code ignored;
        fs::remove_all(m_workDir, ignored);
    }
}

std::string DropboxService::Host() const { return "127.0.0.1:" + std::to_string(m_port); }

std::string DropboxService::BaseUrl() const { return "https://" + Host(); }

// Plain concatenation: a Dropbox path such as "/a/b.txt" maps to <root>/a/b.txt, so it must begin
// with "/".
std::string DropboxService::DiskPath(const std::string& dropboxPath) const {
    return m_rootDir + dropboxPath;
}

std::string DropboxService::Control(const std::string& verb, const std::string& json) const {
    // A new curl handle for each call. The handle and its header list are freed by the deleters on
    // every path, including the throws below.
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) throw std::runtime_error("curl_easy_init failed");
    std::unique_ptr<curl_slist, CurlListDeleter> headers(
        curl_slist_append(nullptr, "Content-Type: application/json"));
    std::string answer;
    const std::string url = BaseUrl() + "/__control/" + verb;
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    // Only the test CA's certificate is trusted, which is what lets the service's self-made server
    // certificate pass verification.
    curl_easy_setopt(curl.get(), CURLOPT_CAINFO, m_caPath.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, json.c_str());
    // The body size is given explicitly, so libcurl sends exactly json.size() bytes and does not
    // measure the string itself.
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(json.size()));
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, AppendToString);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 60L);
    const CURLcode rc = curl_easy_perform(curl.get());
    if (rc != CURLE_OK)
        throw std::runtime_error("control " + verb + ": " + curl_easy_strerror(rc));
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    // Any answer other than 200 is an error, and the service's reply text goes into the message.
    if (status != 200)
        throw std::runtime_error("control " + verb + " answered " + std::to_string(status) + ": " + answer);
    return answer;
}

std::vector<RecordedRequest> DropboxService::Requests(const std::string& route) const {
    // An empty route asks for the whole log. Otherwise the service is asked for the requests of
    // that route only.
    const std::string arg = route.empty() ? "{}" : "{\"route\": " + JsonString(route) + "}";
    JsonPtr root(cJSON_Parse(Control("requests", arg).c_str()));
    std::vector<RecordedRequest> out;
    const cJSON* list = cJSON_GetObjectItemCaseSensitive(root.get(), "requests");
    const cJSON* item = nullptr;
    // A reply without a "requests" array gives an empty list. cJSON_ArrayForEach runs no
    // iterations on a null array.
    cJSON_ArrayForEach(item, list) {
        RecordedRequest r;
        const cJSON* seq = cJSON_GetObjectItemCaseSensitive(item, "seq");
        r.seq = cJSON_IsNumber(seq) ? static_cast<long>(seq->valuedouble) : 0;
        r.method = StringItem(item, "method");
        // The path, route and header texts are recorded one code point per byte, so they are
        // turned back into the raw bytes the client sent.
        r.path = Latin1Bytes(StringItem(item, "path").c_str());
        r.route = Latin1Bytes(StringItem(item, "route").c_str());
        const cJSON* header = nullptr;
        cJSON_ArrayForEach(header, cJSON_GetObjectItemCaseSensitive(item, "headers")) {
            r.headers.push_back({Latin1Bytes(StringItem(header, "line").c_str()),
                                 Latin1Bytes(StringItem(header, "name").c_str()),
                                 Latin1Bytes(StringItem(header, "value").c_str())});
        }
        const cJSON* b64 = cJSON_GetObjectItemCaseSensitive(item, "body_b64");
        // hasBody tells "no body recorded" from an empty body. Length, hash and completeness are
        // read separately, since they need not match the decoded bytes.
        r.hasBody = cJSON_IsString(b64);
        if (r.hasBody) r.body = Base64Decode(b64->valuestring);
        const cJSON* length = cJSON_GetObjectItemCaseSensitive(item, "body_length");
        r.bodyLength = cJSON_IsNumber(length) ? static_cast<std::uint64_t>(length->valuedouble) : 0;
        r.bodySha256 = StringItem(item, "body_sha256");
        r.bodyComplete = cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(item, "body_complete"));
        r.chunked = cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(item, "chunked"));
        const cJSON* status = cJSON_GetObjectItemCaseSensitive(item, "status");
        // Members that are missing or of another type fall back to 0, "" or false, so a sparse log
        // entry still parses.
        r.status = cJSON_IsNumber(status) ? status->valueint : 0;
        r.fault = StringItem(item, "fault");
        out.push_back(std::move(r));
    }
    return out;
}

void DropboxService::ResetLog() const { Control("reset_log"); }

void DropboxService::ExpireToken() const { Control("expire_token"); }

void DropboxService::RefuseRefresh(bool on) const {
    Control("refuse_refresh", on ? "{\"on\": true}" : "{\"on\": false}");
}

void DropboxService::SetTokenLifetime(long seconds) const {
    Control("token_lifetime", "{\"seconds\": " + std::to_string(seconds) + "}");
}

void DropboxService::Fault(const std::string& route, const std::string& kind, int count,
                           const std::string& extraMembers) const {
    // extraMembers is raw JSON text placed inside the same object after "count". It must already
    // be valid members, such as "\"status\": 500".
    std::string arg = "{\"route\": " + JsonString(route) + ", \"kind\": " + JsonString(kind) +
                      ", \"count\": " + std::to_string(count);
    if (!extraMembers.empty()) arg += ", " + extraMembers;
    Control("fault", arg + "}");
}

void DropboxService::ClearFaults() const { Control("clear_faults"); }

void DropboxService::PutFile(const std::string& dropboxPath, const std::string& bytes) const {
    // The bytes travel as base64, so any content, including NULs and non-UTF-8, survives the JSON
    // request.
    Control("put_file", "{\"path\": " + JsonString(dropboxPath) + ", \"data_b64\": \"" +
                            Base64Encode(bytes) + "\"}");
}

bool DropboxService::GetFile(const std::string& dropboxPath, std::string* bytes) const {
    JsonPtr root(cJSON_Parse(Control("get_file", "{\"path\": " + JsonString(dropboxPath) + "}").c_str()));
    // False both for a missing path and for an answer without "data_b64". A null bytes pointer
    // turns this into a check that just skips the decoding.
    if (!cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(root.get(), "exists"))) return false;
    const cJSON* data = cJSON_GetObjectItemCaseSensitive(root.get(), "data_b64");
    if (!cJSON_IsString(data)) return false;   // a folder, or a file too large to hand over
    if (bytes) *bytes = Base64Decode(data->valuestring);
    return true;
}

// Uses the same get_file request as GetFile but reads only "exists", so it also answers true where
// GetFile gives no data.
bool DropboxService::Exists(const std::string& dropboxPath) const {
    JsonPtr root(cJSON_Parse(Control("get_file", "{\"path\": " + JsonString(dropboxPath) + "}").c_str()));
    return cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(root.get(), "exists"));
}

}  // namespace larkspan_test
