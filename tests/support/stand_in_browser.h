// A stand-in web browser, registered as the user's default browser for the life of the object
// (in the test's private XDG folders), that records the arguments it is started with. Lets a
// test see exactly what the help opener or the framework's browser launch passed.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace larkspan_test {

class StandInBrowser {
public:
    // folderName becomes part of the browser's path: give it a space to check quoting.
    explicit StandInBrowser(const std::string& folderName = "stand-in browser");
    ~StandInBrowser();

    StandInBrowser(const StandInBrowser&) = delete;
    StandInBrowser& operator=(const StandInBrowser&) = delete;

    // The arguments of the next start (argv[1] onwards), or nothing when the browser was not
    // started within timeoutMs. Each start is returned once.
    std::optional<std::vector<std::string>> WaitForStart(int timeoutMs = 10000);
    // True when the browser has not been started (waiting briefly for a late start).
    bool NotStarted(int waitMs = 1000);

    const std::string& ProgramPath() const { return m_program; }

private:
    std::string m_folder;
    std::string m_program;
    std::string m_record;
    std::string m_mimeApps;
    std::string m_desktopEntry;
};

}  // namespace larkspan_test
