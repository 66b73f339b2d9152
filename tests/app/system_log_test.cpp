// The system log as the program opens it: ident "Larkspan" and the process id on every line.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include "app/system_log.h"
#include "support/test_env.h"

namespace {

TEST(SystemLog, LinesCarryTheIdentAndTheProcessId)
{
    // LOG_PERROR copies every line to stderr, where the test can read it.
    const std::string capture = larkspan_test::MakeTempDir("log") + "/stderr";
    const int saved = dup(STDERR_FILENO);
    const int file = open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    dup2(file, STDERR_FILENO);
    close(file);

    set_syslog_conf_dir("/opt/larkspan/");
    OpenSystemLog(LOG_PERROR);
    syslog(LOG_DEBUG, "Skyferry::Init");
    syslog(LOG_ERR, "Skyferry::Upload Curl request failed: %s", "timeout");

    dup2(saved, STDERR_FILENO);
    close(saved);
    closelog();

    std::ifstream in(capture);
    std::stringstream text;
    text << in.rdbuf();
    const std::string prefix = "Larkspan[" + std::to_string(getpid()) + "]: ";
    EXPECT_NE(text.str().find(prefix + "Skyferry::Init"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find(prefix + "Skyferry::Upload Curl request failed: timeout"), std::string::npos)
        << text.str();
}

}  // namespace
