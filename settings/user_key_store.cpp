#include "settings/user_key_store.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/confbase.h>
#include <wx/tokenzr.h>
#include <wx/utils.h>

#include "settings/store_file_format.h"

namespace Tonnika {
namespace {

// Anything larger is not a settings file of ours; it is read as empty.
constexpr off_t kMaxStoreFileSize = 1 << 20;

std::string ConfigHome()
{
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules say.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.config";
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
        return std::string(pw->pw_dir) + "/.config";
    return std::string();
}

// "SOFTWARE\Vendor\Program" becomes <config home>/Vendor/Program.conf: the leading "SOFTWARE"
// says no more than the config home does. Components that could leave the folder make the
// key unusable rather than pointing somewhere else.
wxString StoreFileFor(const wxString& keyPath)
{
    wxArrayString parts = wxStringTokenize(keyPath, "\\", wxTOKEN_STRTOK);
    if (!parts.empty() && parts[0].CmpNoCase("SOFTWARE") == 0)
        parts.RemoveAt(0);
    const std::string base = ConfigHome();
    if (parts.empty() || base.empty())
        return wxString();
    wxString file = wxString::FromUTF8(base.c_str());
    for (const wxString& part : parts) {
        if (part == "." || part == ".." || part.find('/') != wxString::npos ||
            part.find(wxUniChar(0)) != wxString::npos)
            return wxString();
        file += "/" + part;
    }
    return file + ".conf";
}

std::string Utf8Path(const wxString& path) { return std::string(path.utf8_str()); }

bool MakeFolders(const std::string& folder)
{
    std::string::size_type pos = 1;
    while (true) {
        pos = folder.find('/', pos);
        const std::string prefix = folder.substr(0, pos);
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (pos == std::string::npos)
            break;
        ++pos;
    }
    struct stat st;
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Read: the content is there. Replaceable: there is no file, or something that is not ours
// (not a regular file, or far too large), which the next save replaces. Failed: the file is
// there but could not be read, so a save must not replace it with a file of one value.
enum class ReadOutcome { Read, Replaceable, Failed };

ReadOutcome ReadWholeFile(const std::string& path, std::string& content)
{
    content.clear();
    // Non-blocking, so a FIFO put in the store file's place cannot hang the program.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? ReadOutcome::Replaceable : ReadOutcome::Failed;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        close(fd);
        return ReadOutcome::Failed;
    }
    if (!S_ISREG(st.st_mode) || st.st_size > kMaxStoreFileSize) {
        close(fd);
        return ReadOutcome::Replaceable;
    }
    ReadOutcome outcome = ReadOutcome::Read;
    char buffer[8192];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            outcome = ReadOutcome::Failed;
        if (n <= 0)
            break;
        content.append(buffer, static_cast<size_t>(n));
        if (content.size() > static_cast<size_t>(kMaxStoreFileSize)) {
            outcome = ReadOutcome::Replaceable;
            break;
        }
    }
    close(fd);
    if (outcome != ReadOutcome::Read)
        content.clear();
    return outcome;
}

bool WriteAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Writes a temporary file beside the target (mode 0600) and renames it over the target, so
// readers see the old file or the new one, never a mixture.
bool ReplaceFile(const std::string& path, const std::string& data)
{
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos || !MakeFolders(path.substr(0, slash)))
        return false;
    std::string temp = path + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    temp = name.data();
    bool ok = fchmod(fd, 0600) == 0 && WriteAll(fd, data) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok)
        ok = rename(temp.c_str(), path.c_str()) == 0;
    if (!ok)
        unlink(temp.c_str());
    return ok;
}

}  // namespace

UserKeyStore::UserKeyStore(KeyHive, const wxString& keyPath) : m_file(StoreFileFor(keyPath)) {}

bool UserKeyStore::Create(bool okIfExists)
{
    if (m_file.empty())
        return false;
    if (Exists())
        return okIfExists;
    return Save(Values());
}

bool UserKeyStore::Exists() const
{
    struct stat st;
    return !m_file.empty() && stat(Utf8Path(m_file).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool UserKeyStore::HasValue(const wxString& name) const { return GetValueType(name) != Type_None; }

UserKeyStore::ValueType UserKeyStore::GetValueType(const wxString& name) const
{
    Values values;
    Load(values);
    const auto it = values.find(name);
    return it == values.end() ? Type_None : it->second.type;
}

bool UserKeyStore::QueryValue(const wxString& name, wxString& value, bool raw) const
{
    Values values;
    Load(values);
    const auto it = values.find(name);
    if (it == values.end())
        return false;
    switch (it->second.type) {
    case Type_String:
        value = it->second.text;
        return true;
    case Type_Expand_String:
        value = raw ? it->second.text : wxExpandEnvVars(it->second.text);
        return true;
    default:
        return false;
    }
}

bool UserKeyStore::QueryValue(const wxString& name, long* value) const
{
    Values values;
    Load(values);
    const auto it = values.find(name);
    if (it == values.end() || it->second.type != Type_Dword || !value)
        return false;
    *value = it->second.number;
    return true;
}

bool UserKeyStore::SetValue(const wxString& name, const wxString& value)
{
    Value v;
    v.type = Type_String;
    v.text = value;
    return Change(name, &v);
}

bool UserKeyStore::SetValue(const wxString& name, long value)
{
    if (value < INT32_MIN || value > INT32_MAX)
        return false;
    Value v;
    v.type = Type_Dword;
    v.number = value;
    return Change(name, &v);
}

bool UserKeyStore::DeleteValue(const wxString& name) { return Change(name, nullptr); }

bool UserKeyStore::Load(Values& values, bool* replaceable) const
{
    values.clear();
    if (replaceable)
        *replaceable = false;
    if (m_file.empty())
        return false;
    std::string content;
    const ReadOutcome outcome = ReadWholeFile(Utf8Path(m_file), content);
    if (replaceable)
        *replaceable = outcome != ReadOutcome::Failed;
    if (outcome != ReadOutcome::Read)
        return false;
    ParseStoreFile(content, values);
    return true;
}

bool UserKeyStore::Save(const Values& values) const
{
    std::string content;
    if (m_file.empty() || !FormatStoreFile(values, content))
        return false;
    return ReplaceFile(Utf8Path(m_file), content);
}

// Each write starts from the file as it is now, so values written by another store object
// (or by hand) since this one was made are kept.
bool UserKeyStore::Change(const wxString& name, const Value* value)
{
    if (m_file.empty() || !IsStorableName(name) || (value && !IsStorableText(value->text)))
        return false;
    Values values;
    bool replaceable = false;
    if (!Load(values, &replaceable) && !replaceable)
        return false;  // the other values are there but unreadable: never write over them
    if (value)
        values[name] = *value;
    else if (values.erase(name) == 0)
        return false;
    return Save(values);
}

}  // namespace Tonnika
