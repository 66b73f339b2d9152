/*
 * Turns a desktop entry file into an argument vector that starts its application on one URL.
 * ReadEntryGroup parses the [Desktop Entry] group into a key map. DesktopEntryCommand checks Type,
 * Hidden, Exec and TryExec, hands Exec to ExpandExecValue to split it and fill in field codes, and
 * resolves the program through PATH. Any failed step yields an empty vector.
 */
#include "app/desktop_entry.h"

#include <map>

#include <unistd.h>

#include <wx/ffile.h>
#include <wx/tokenzr.h>
#include <wx/utils.h>

namespace {

// The [Desktop Entry] group's keys, with the string escapes of the format undone. Localised
// keys (Name[de]) are kept under their full name and so never hide the plain ones.
std::map<wxString, wxString> ReadEntryGroup(const wxString& path)
{
    std::map<wxString, wxString> keys;
    wxFFile file(path, "rb");
    wxString content;
    // Files over 1 MiB or that cannot be read give an empty map, which DesktopEntryCommand rejects
    // for lacking a Type.
    if (!file.IsOpened() || file.Length() > (1 << 20) || !file.ReadAll(&content, wxConvUTF8))
        return keys;
    bool inEntry = false;
    for (wxString line : wxStringTokenize(content, "\n", wxTOKEN_RET_EMPTY)) {
        line.Trim(true).Trim(false);
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        const size_t equals = line.find('=');
        if (!inEntry || equals == wxString::npos)
            continue;
        wxString key = line.substr(0, equals), raw = line.substr(equals + 1), value;
        key.Trim(true);
        raw.Trim(false);
        // The escapes \s, \n, \t and \r become their characters, any other escaped character
        // stands for itself, and a backslash that ends the value is kept.
        for (size_t i = 0; i < raw.length(); ++i) {
            if (raw[i] == '\\' && i + 1 < raw.length()) {
                const wxUniChar next = raw[++i];
                value += next == 's' ? wxUniChar(' ') : next == 'n' ? wxUniChar('\n') : next == 't' ? wxUniChar('\t')
                       : next == 'r' ? wxUniChar('\r') : next;
            } else {
                value += raw[i];
            }
        }
        // The first occurrence of a key wins; later duplicates are ignored.
        if (keys.find(key) == keys.end())
            keys[key] = value;
    }
    return keys;
}

bool IsExecutableFile(const wxString& path)
{
    return wxFileExists(path) && access(path.fn_str(), X_OK) == 0;
}

// A program name without a slash is looked up in PATH, as the desktop does.
wxString ResolveProgram(const wxString& program)
{
    if (program.empty())
        return wxString();
    if (program.find('/') != wxString::npos)
        return IsExecutableFile(program) ? program : wxString();
    wxString path;
    // An unset PATH falls back to the usual system folders; a PATH that is set but empty finds
    // nothing.
    if (!wxGetEnv("PATH", &path))
        path = "/usr/local/bin:/usr/bin:/bin";
    for (const wxString& folder : wxStringTokenize(path, ":", wxTOKEN_STRTOK)) {
        const wxString candidate = folder + "/" + program;
        if (IsExecutableFile(candidate))
            return candidate;
    }
    return wxString();
}

}  // namespace

std::vector<wxString> ExpandExecValue(const wxString& exec, const wxString& url, const wxString& name,
                                      const wxString& icon, const wxString& entryPath)
{
    std::vector<wxString> args;
    bool urlPlaced = false;
    wxString current;
    bool inArgument = false, quoted = false;

    const auto finish = [&]() {
        if (inArgument)
            args.push_back(current);
        current.clear();
        inArgument = false;
    };

    // Splits on unquoted spaces and tabs. Inside double quotes a backslash takes the next
    // character literally and field codes stay unexpanded. A quote only toggles quoting, so a"b
    // c"d is the single argument ab cd, and "" gives an empty argument.
    for (size_t i = 0; i < exec.length(); ++i) {
        const wxUniChar c = exec[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < exec.length()) {
                current += exec[++i];
            } else {
                current += c;
            }
            continue;
        }
        if (c == ' ' || c == '\t') {
            finish();
            continue;
        }
        inArgument = true;
        if (c == '"') {
            quoted = true;
        } else if (c == '%' && i + 1 < exec.length()) {
            const wxUniChar code = exec[++i];
            switch (static_cast<char>(code.GetValue())) {
            case 'f': case 'F': case 'u': case 'U':
                current += url;
                urlPlaced = true;
                break;
            case '%':
                current += '%';
                break;
            case 'c':
                current += name;
                break;
            case 'k':
                current += entryPath;
                break;
            case 'i':
                // Expands to two arguments, or to nothing without an icon.
                if (!icon.empty() && current.empty()) {
                    // With icon "web", a lone %i gives "--icon" now and "web" as the argument that
                    // finish pushes later; inside other text %i adds nothing.
                    args.push_back("--icon");
                    current = icon;
                } else if (current.empty()) {
                    inArgument = false;
                }
                break;
            default:
                // Deprecated codes (%d, %n, %m, ...) are dropped.
                if (current.empty())
                    inArgument = false;
                break;
            }
        } else {
            // A % that ends the value has no code after it, so it lands here and is kept
            // literally.
            current += c;
        }
    }
    if (quoted)
        return {};
    finish();
    // Without a URL code the URL goes last, so "firefox --new-window" gives firefox, --new-window,
    // url.
    if (!args.empty() && !urlPlaced)
        args.push_back(url);
    return args;
}

std::vector<wxString> DesktopEntryCommand(const wxString& entryPath, const wxString& url)
{
    const std::map<wxString, wxString> keys = ReadEntryGroup(entryPath);
    const auto value = [&keys](const char* key) {
        const auto it = keys.find(key);
        return it == keys.end() ? wxString() : it->second;
    };
    if (value("Type") != "Application" || value("Hidden") == "true" || value("Exec").empty())
        return {};
    // A TryExec program that cannot be found rejects the entry.
    if (!value("TryExec").empty() && ResolveProgram(value("TryExec")).empty())
        return {};
    std::vector<wxString> args = ExpandExecValue(value("Exec"), url, value("Name"), value("Icon"), entryPath);
    if (args.empty())
        return {};
    // Only the program word is looked up; if it is not executable, there is no command.
    args[0] = ResolveProgram(args[0]);
    if (args[0].empty())
        return {};
    return args;
}
