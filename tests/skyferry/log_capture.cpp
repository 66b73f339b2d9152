#include "log_capture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

namespace skyferry_test {

LogCapture::LogCapture()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/skyferry-log-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        throw std::runtime_error("cannot make the log capture file " + pattern);
    m_path = pattern;
    std::fflush(stderr);
    m_savedStderr = dup(STDERR_FILENO);
    dup2(fd, STDERR_FILENO);
    close(fd);
    openlog("Larkspan", LOG_PID | LOG_PERROR, LOG_USER);
}

LogCapture::~LogCapture()
{
    std::fflush(stderr);
    if (m_savedStderr >= 0) {
        dup2(m_savedStderr, STDERR_FILENO);
        close(m_savedStderr);
    }
    unlink(m_path.c_str());
}

std::string LogCapture::Text() const
{
    std::fflush(stderr);
    std::ifstream file(m_path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void LogCapture::Clear()
{
    std::fflush(stderr);
    if (ftruncate(STDERR_FILENO, 0) != 0)
        return;
    lseek(STDERR_FILENO, 0, SEEK_SET);
}

}  // namespace skyferry_test
