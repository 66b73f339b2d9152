/*
 * Builds a file URL for the help page and starts the default browser on it directly, using
 * FindDefaultBrowserEntry and DesktopEntryCommand.
 */
#include "app/help_launcher.h"

#include <vector>

#include <wx/filename.h>
#include <wx/utils.h>

#include "app/default_browser.h"
#include "app/desktop_entry.h"

namespace {

// Longest address the help opener hands to a browser, its terminating NUL included.
constexpr size_t kMaxUrlLength = 2084;

}  // namespace

wxString FileUrlFromPath(const wxString& path)
{
    static const char hex[] = "0123456789ABCDEF";
    const wxScopedCharBuffer utf8 = path.utf8_str();
    wxString url = "file://";
    for (size_t i = 0; i < utf8.length(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8.data()[i]);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 0xF];
        }
    }
    return url;
}

void ShowHelpFrom(const wxString& programFolder, const wxString& anchor)
{
    const wxString helpFile = programFolder + "/help/index.html";
    if (!wxFileName::FileExists(helpFile))
        return;
    const wxString entry = FindDefaultBrowserEntry();
    if (entry.empty())
        return;
    const wxString url = FileUrlFromPath(helpFile) + anchor;
    // Counting room for the NUL, the longest URL accepted has 2083 characters.
    if (url.length() >= kMaxUrlLength)
        return;
    const std::vector<wxString> args = DesktopEntryCommand(entry, url);
    if (args.empty())
        return;

    std::vector<const wchar_t*> argv;
    for (const wxString& arg : args)
        argv.push_back(arg.wc_str());
    // wxExecute's vector form needs a null-terminated array, and with wxEXEC_ASYNC it returns
    // without waiting for the browser.
    argv.push_back(nullptr);
    wxExecute(argv.data(), wxEXEC_ASYNC);
}
