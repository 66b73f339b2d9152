// The request layer's pure parts: text conversion, the exact bytes of arguments and header
// lines, the response check, percentages, log redaction and the plug-in's settings file.
#include <gtest/gtest.h>

#include <syslog.h>

#include "log_capture.h"
#include "plugins/skyferry/plugin_config.h"
#include "plugins/skyferry/plugin_log.h"
#include "plugins/skyferry/skyferry.h"
#include "plugins/skyferry/text_convert.h"

using namespace skyferry;

namespace {

std::vector<std::string> Lines(const HeaderList& list)
{
    std::vector<std::string> lines;
    for (const curl_slist* item = list.get(); item; item = item->next)
        lines.emplace_back(item->data);
    return lines;
}

}  // namespace

TEST(TextConversion, WideStringsBecomeUtf8WithIllFormedCodePointsDropped)
{
    struct Case {
        std::wstring wide;
        std::string utf8;
    };
    const Case cases[] = {
        {L"index.xml", "index.xml"},
        {L"Gr\u00fc\u00dfe \u20ac", "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac"},
        {L"\U0001F3B5.mp3", "\xf0\x9f\x8e\xb5.mp3"},
        {std::wstring{L'a', wchar_t(0xD800), L'b'}, "ab"},          // lone high surrogate
        {std::wstring{L'a', wchar_t(0xDC00), L'b'}, "ab"},          // lone low surrogate
        {std::wstring{L'a', wchar_t(0x110000), L'b'}, "ab"},        // beyond Unicode
        {std::wstring{wchar_t(0x10FFFF)}, "\xf4\x8f\xbf\xbf"},      // the last code point
        {L"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WideToUtf8(c.wide.c_str()), c.utf8);
}

TEST(TextConversion, HeaderSafeJsonEscapesDeleteAndEverythingOutsideAscii)
{
    EXPECT_EQ(HeaderSafeJson(R"({"path":"/a b\"c"})"), R"({"path":"/a b\"c"})");
    EXPECT_EQ(HeaderSafeJson("\"\xc3\xbc\x7f\""), R"("\u00fc\u007f")");
    EXPECT_EQ(HeaderSafeJson("\"\xe2\x82\xac\""), R"("\u20ac")");
    EXPECT_EQ(HeaderSafeJson("\"\xf0\x9f\x8e\xb5\""), R"("\ud83c\udfb5")");
    // Not UTF-8: refused rather than sent half-escaped.
    EXPECT_EQ(HeaderSafeJson("\"\xc3\""), "");
    EXPECT_EQ(HeaderSafeJson("\"\xed\xa0\x80\""), "");  // an encoded surrogate
    EXPECT_EQ(HeaderSafeJson("\"\xc0\xaf\""), "");      // an overlong slash
}

TEST(RequestArguments, PathArgumentBytes)
{
    const Skyferry session("Radio One", "rt-for-argument-tests");
    struct Case {
        std::string name;
        bool overwrite;
        std::string json;
    };
    const Case cases[] = {
        {"index.xml", false, R"({"path":"/Radio One/index.xml"})"},
        {"index.xml", true, R"({"path":"/Radio One/index.xml","mode":"overwrite"})"},
        {"", false, R"({"path":"/Radio One"})"},
        {"a\"b\\c", false, R"({"path":"/Radio One/a\"b\\c"})"},
        {"tab\there", false, R"({"path":"/Radio One/tab\there"})"},
        {"x\x01y", false, R"({"path":"/Radio One/x\u0001y"})"},
        {"sub/f.zip", false, R"({"path":"/Radio One/sub/f.zip"})"},
        // JSON bodies carry names outside ASCII as raw UTF-8.
        {"Gr\xc3\xbc\xc3\x9f" "e", false, "{\"path\":\"/Radio One/Gr\xc3\xbc\xc3\x9f" "e\"}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(session.BuildPathArg(c.name, c.overwrite), c.json) << c.name;
}

TEST(RequestArguments, ApiArgHeaderLineIsHeaderSafe)
{
    const Skyferry session("F\xc3\xb6lder", "rt-for-argument-tests");
    EXPECT_EQ(session.BuildApiArgHeader("\xf0\x9f\x8e\xb5 \"q\".zip", true),
              R"(Dropbox-API-Arg: {"path":"/F\u00f6lder/\ud83c\udfb5 \"q\".zip","mode":"overwrite"})");
    EXPECT_EQ(session.BuildApiArgHeader("", false), R"(Dropbox-API-Arg: {"path":"/F\u00f6lder"})");
    // A line break in a name can never split the header line.
    EXPECT_EQ(session.BuildApiArgHeader("a\r\nX-Evil: 1", false),
              R"(Dropbox-API-Arg: {"path":"/F\u00f6lder/a\r\nX-Evil: 1"})");
}

TEST(RequestArguments, SessionArgumentsCarryPlainIntegerOffsets)
{
    EXPECT_EQ(BuildAppendArgHeader("sid:1", 0),
              R"(Dropbox-API-Arg: {"cursor":{"session_id":"sid:1","offset":0},"close":false})");
    EXPECT_EQ(BuildAppendArgHeader("sid", 3000000000ULL),
              R"(Dropbox-API-Arg: {"cursor":{"session_id":"sid","offset":3000000000},"close":false})");
    EXPECT_EQ(BuildAppendArgHeader("sid", 9007199254740993ULL),  // beyond a double's exact range
              R"(Dropbox-API-Arg: {"cursor":{"session_id":"sid","offset":9007199254740993},"close":false})");

    const Skyferry session("Radio", "rt-for-argument-tests");
    EXPECT_EQ(session.BuildFinishArgHeader("big.zip", "sid", 314572800),
              R"(Dropbox-API-Arg: {"cursor":{"session_id":"sid","offset":314572800},)"
              R"("commit":{"path":"/Radio/big.zip","mode":"overwrite","autorename":false,"mute":false,"strict_conflict":false}})");
    // The separator is written even for an empty name.
    EXPECT_NE(session.BuildFinishArgHeader("", "sid", 1).find(R"("path":"/Radio/")"), std::string::npos);

    const JsonTree cursor = BuildCursor("sid", 146800640);
    ASSERT_TRUE(cursor);
    JsonText printed(cJSON_PrintUnformatted(cursor.get()));
    EXPECT_STREQ(printed.get(), R"({"session_id":"sid","offset":146800640})");
}

TEST(RequestArguments, AuthorisationHeaderLines)
{
    g_accessToken = "sl.token-value";
    EXPECT_EQ(Lines(BuildAuthHeaders(false)), std::vector<std::string>{"Authorization: Bearer sl.token-value"});
    EXPECT_EQ(Lines(BuildAuthHeaders(true)),
              (std::vector<std::string>{"Authorization: Bearer sl.token-value", "Content-Type: application/json"}));
    g_accessToken.clear();
}

TEST(ResponseCheck, JudgesTheBodyAlone)
{
    skyferry_test::LogCapture log;
    EXPECT_TRUE(Skyferry::ValidateReturnResponse("null"));
    EXPECT_TRUE(Skyferry::ValidateReturnResponse(R"({"name":"index.xml"})"));
    EXPECT_TRUE(Skyferry::ValidateReturnResponse(R"({"error":"something"} trailing)"));
    EXPECT_EQ(log.Text(), "");

    EXPECT_FALSE(Skyferry::ValidateReturnResponse("<html><body>502 Bad Gateway</body></html>"));
    EXPECT_NE(log.Text().find("Skyferry::ValidateReturnResponse - unexpected status response"), std::string::npos);
    log.Clear();

    const std::string error = R"({"error_summary": "path/conflict/folder/..", "error": {}})";
    EXPECT_FALSE(Skyferry::ValidateReturnResponse(error));
    EXPECT_NE(log.Text().find("Skyferry::ValidateReturnResponse: " + error), std::string::npos);
    // The member lookup ignores letter case, as Dropbox's own clients do.
    EXPECT_FALSE(Skyferry::ValidateReturnResponse(R"({"Error_Summary":"x"})"));
}

TEST(Progress, PercentagesAreTruncatedExactly)
{
    EXPECT_EQ(Percentage(0, 1000), 0);
    EXPECT_EQ(Percentage(999, 1000), 99);
    EXPECT_EQ(Percentage(1000, 1000), 100);
    EXPECT_EQ(Percentage(29, 100), 29);  // 0.29 * 100 is 28.999... in floating point
    EXPECT_EQ(Percentage(57, 100), 57);
    EXPECT_EQ(Percentage(314572799, 314572800), 99);
}

TEST(LogRedaction, SecretsNeverReachTheLog)
{
    AddSecret("known-refresh-token-123");
    struct Case {
        std::string text;
        std::string hidden;  // must not appear
        std::string kept;    // must still appear
    };
    const Case cases[] = {
        {R"({"access_token": "sl.AAAbbbCCC", "expires_in": 14400})", "sl.AAAbbbCCC", "expires_in"},
        {R"({"refresh_token":"rt\"x","a":1})", "rt\\\"x", "\"a\":1"},
        {"echo: Authorization: Bearer sl.secret.token\r\nHost: x", "sl.secret.token", "Host: x"},
        {R"({"headers":{"Authorization":"Basic dGVzdGFwcGtleTp0ZXN0c2VjcmV0"}})", "dGVzdGFwcGtleTp0ZXN0c2VjcmV0", "headers"},
        {"AUTHORIZATION : bearer abc.def-ghi\nfrom you", "abc.def-ghi", "from you"},
        {"authorization:Basic  QWxhZGRpbjpvcGVu", "QWxhZGRpbjpvcGVu", "authorization:"},
        {"grant_type=refresh_token&refresh_token=r%20t&client_secret=s3cr3t", "s3cr3t", "grant_type=refresh_token"},
        {"grant_type=refresh_token&refresh_token=r%20t", "r%20t", "grant_type"},
        {"unknown token known-refresh-token-123 echoed", "known-refresh-token-123", "echoed"},
        {"Skyferry::Download 'index.xml'", "<hidden>", "Skyferry::Download 'index.xml'"},
    };
    for (const auto& c : cases) {
        const std::string out = RedactSecrets(c.text);
        EXPECT_EQ(out.find(c.hidden), std::string::npos) << out;
        EXPECT_NE(out.find(c.kept), std::string::npos) << out;
    }
}

// "Bearer" and "Basic" are credential schemes only inside an Authorization header; in a file
// name they are words like any other.
TEST(LogRedaction, SchemeWordsOutsideAnAuthorizationHeaderAreKept)
{
    skyferry_test::LogCapture log;
    LogLine(LOG_INFO, "Skyferry::Download '%s'", "Basic Rock Hits.zip");
    LogLine(LOG_INFO, "Skyferry::Upload '%s'", "bearer of news/Bearer Of News.mp3");
    LogLine(LOG_ERR, "Skyferry::Delete echoed: %s", "Authorization: Basic QWxhZGRpbjpvcGVu\r\nHost: x");
    const std::string text = log.Text();
    EXPECT_NE(text.find("Skyferry::Download 'Basic Rock Hits.zip'"), std::string::npos) << text;
    EXPECT_NE(text.find("Skyferry::Upload 'bearer of news/Bearer Of News.mp3'"), std::string::npos) << text;
    EXPECT_NE(text.find("Authorization: <hidden>"), std::string::npos) << text;
    EXPECT_EQ(text.find("QWxhZGRpbjpvcGVu"), std::string::npos) << text;
}

TEST(PluginSettings, FileIsReadAndChecked)
{
    PluginConfig config;
    std::string problem;
    ASSERT_TRUE(ParseConfig("# comment\n\napp_key = abcdefghij12345\napp_secret=zyxwvutsrq98765\r\n", config, problem))
        << problem;
    EXPECT_EQ(config.appKey, "abcdefghij12345");
    EXPECT_EQ(config.appSecret, "zyxwvutsrq98765");
    EXPECT_EQ(config.apiHost, "api.dropboxapi.com");
    EXPECT_EQ(config.contentHost, "content.dropboxapi.com");
    EXPECT_EQ(config.caBundle, "");

    ASSERT_TRUE(ParseConfig("app_key=abcdefghij12345\napp_secret=zyxwvutsrq98765\napi_host=127.0.0.1:4443\n"
                            "content_host=localhost:4443\nca_bundle=/tmp/ca dir/ca.pem\n",
                            config, problem));
    EXPECT_EQ(config.apiHost, "127.0.0.1:4443");
    EXPECT_EQ(config.contentHost, "localhost:4443");
    EXPECT_EQ(config.caBundle, "/tmp/ca dir/ca.pem");

    const std::string secret = "SECRETSECRETSEC";
    const std::string refused[] = {
        "app_key=abcdefghij12345\n",                                          // no secret
        "app_key=abcdefghij1234\napp_secret=zyxwvutsrq98765\n",                // 14 characters
        "app_key=abcdefghij12345\napp_secret=" + secret + "\n",               // upper case
        "app_key=abcdefghij12345\napp_secret=zyxwvutsrq9876_\n",               // not a letter or digit
        "app_key=abcdefghij12345\napp_secret=zyxwvutsrq98765\napi_host=evil/path\n",
        "app_key=abcdefghij12345\napp_secret=zyxwvutsrq98765\ncontent_host=https://x\n",
        "app_key=abcdefghij12345\napp_secret=zyxwvutsrq98765\nproxy=x\n",
        "app_key abcdefghij12345\n",
    };
    for (const auto& text : refused) {
        problem.clear();
        EXPECT_FALSE(ParseConfig(text, config, problem)) << text;
        EXPECT_FALSE(problem.empty());
        EXPECT_EQ(problem.find(secret), std::string::npos);
    }
}
