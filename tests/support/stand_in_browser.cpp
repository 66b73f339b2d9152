/*
 * Builds a throwaway shell script in a fresh scratch folder, then points the XDG
 * default-application files at it for http, https and HTML, so any browser launch in the test runs
 * the script. The script writes its arguments to a record file. WaitForStart polls for that file,
 * reads it and deletes it, and NotStarted is the same wait with the answer inverted. The
 * destructor removes only the desktop entry and mimeapps.list; the script folder stays below the
 * test home.
 */
#include "support/stand_in_browser.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <wx/app.h>

#include "support/files.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace larkspan_test {
namespace {

// The variable counts only when it holds an absolute path. If it is unset, empty or relative, the
// test home plus fallback is used: with XDG_DATA_HOME unset the result is TestHome() +
// "/.local/share".
std::string XdgFolder(const char* name, const std::string& fallback)
{
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? value : TestHome() + fallback;
}

}  // namespace

StandInBrowser::StandInBrowser(const std::string& folderName)
{
    m_folder = MakeTempDir("browser") + "/" + folderName;
    fs::create_directories(m_folder);
    m_program = m_folder + "/browser";
    m_record = m_folder + "/arguments";
    // One argument per line; written under another name first so a reader never sees half.
    WriteFile(m_program, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + m_record +
                             ".part\"\nmv \"" + m_record + ".part\" \"" + m_record + "\"\n");
    // owner_all replaces the whole mode with read, write and execute for the owner only; without
    // the execute bit the desktop entry could not start the script.
    fs::permissions(m_program, fs::perms::owner_all);

    m_desktopEntry = XdgFolder("XDG_DATA_HOME", "/.local/share") + "/applications/larkspan-stand-in-browser.desktop";
    WriteFile(m_desktopEntry, "[Desktop Entry]\nType=Application\nName=Stand-in browser\nExec=\"" + m_program +
                                  "\" %u\n");
    m_mimeApps = XdgFolder("XDG_CONFIG_HOME", "/.config") + "/mimeapps.list";
    WriteFile(m_mimeApps,
              "[Default Applications]\n"
              "x-scheme-handler/http=larkspan-stand-in-browser.desktop\n"
              "x-scheme-handler/https=larkspan-stand-in-browser.desktop\n"
              "text/html=larkspan-stand-in-browser.desktop\n");
}

StandInBrowser::~StandInBrowser()
{
    std::error_code ignored;
    fs::remove(m_mimeApps, ignored);
    fs::remove(m_desktopEntry, ignored);
}

std::optional<std::vector<std::string>> StandInBrowser::WaitForStart(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!fs::exists(m_record)) {
        // The deadline is checked before yielding. A record that appears after the timeout is not
        // read by this call and stays for the next one.
        if (std::chrono::steady_clock::now() > deadline)
            return std::nullopt;
        if (wxTheApp)
            wxTheApp->Yield(true);  // lets the framework reap the finished browser process
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::ifstream in(m_record);
    std::vector<std::string> args;
    for (std::string line; std::getline(in, line);)
        args.push_back(line);
    in.close();
    // Deleting the record is what returns each start only once; the next start's mv creates it
    // again.
    fs::remove(m_record);
    return args;
}

// Consumes a start if one arrives, so a later WaitForStart will not see it.
bool StandInBrowser::NotStarted(int waitMs) { return !WaitForStart(waitMs).has_value(); }

}  // namespace larkspan_test
