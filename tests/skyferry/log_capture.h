// Reads back what the code under test writes to the system log: the log is opened with
// LOG_PERROR, as the program opens it, and stderr is captured into a file meanwhile.
#pragma once

#include <string>

namespace skyferry_test {

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Everything logged since the capture started (or since the last Clear).
    std::string Text() const;
    void Clear();

private:
    int m_savedStderr = -1;
    std::string m_path;
};

}  // namespace skyferry_test
