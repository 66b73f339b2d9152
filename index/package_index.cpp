/*
 * Loads a package index from XML into an ordered vector of records plus a map from Filename to its
 * first record's position, and writes it back as XML. Loading reads the bytes once, checks their
 * shape, parses those same bytes and appends each Package element that reads in; every insertion
 * passes through Append, which keeps the map in step with the vector. Saving builds the whole
 * document in memory and only then replaces the file.
 */
#include "index/package_index.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>

#include "index/xml_shape_check.h"
#include "sync/pending_file.h"

namespace {

const wxString kRootName = wxS("TonnikaPackages");
const wxString kPackageName = wxS("Package");

// Closes a POSIX file descriptor on every path.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() { Close(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return m_fd; }
    bool Close()
    {
        // After the first call m_fd is -1, so the destructor never closes a descriptor twice;
        // returns whether close succeeded.
        if (m_fd < 0)
            return true;
        const bool ok = ::close(m_fd) == 0;
        m_fd = -1;
        return ok;
    }

private:
    int m_fd;
};

// Replaces the file at path with bytes so that a reader, a crash or a full disk sees either
// the old file whole or the new one whole.
bool ReplaceFileAtomically(const wxString& path, const void* bytes, size_t size)
{
    const std::string target(path.fn_str());
    if (target.empty())
        return false;
    // Write and Commit run only when the file opened, and the result is true only if all three
    // succeed.
    PendingFile file(boost::filesystem::path(target), PendingFile::Durability::Synced);
    return file.IsOpen() && file.Write(static_cast<const char*>(bytes), size) && file.Commit();
}

bool ReadWholeFile(const wxString& path, std::string& bytes)
{
    const std::string name(path.fn_str());
    FileDescriptor file(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0)
        return false;
    struct stat info {};
    // Directories, FIFOs and other non-regular files are refused; each early return closes the
    // descriptor through its destructor.
    if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    bytes.clear();
    // st_size only sizes the reservation; the loop reads until EOF, so a file that changes length
    // while being read is still read whole.
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(file.Get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace

PackageIndex::PackageIndex(const wxString& path)
{
    // A missing file, an unreadable one, a parse failure or a wrong root all leave the index
    // empty; only a shape refusal is logged.
    if (!wxFileName::FileExists(path))
        return;

    // The cloud index comes from outside: it is read once, checked, and the tree is built from
    // the very bytes that were checked.
    std::string bytes;
    if (!ReadWholeFile(path, bytes))
        return;
    const XmlShapeReport shape = CheckXmlShape(bytes);
    if (shape.shape != XmlShape::kAccepted) {
        wxLogError(_("XML parsing error: '%s' at line %d"), shape.problem, shape.line);
        return;
    }

    wxXmlDocument document;
    {
        // The stream is scoped so it is gone before bytes is released below.
        wxMemoryInputStream stream(bytes.data(), bytes.size());
        if (!document.Load(stream, wxS("UTF-8"), wxXMLDOC_NONE))
            return;
    }
    // Swapping with an empty string releases the buffer's capacity, which clear would keep, before
    // the records are built.
    std::string().swap(bytes);
    const wxXmlNode* root = document.GetRoot();
    if (!root || root->GetName() != kRootName)
        return;

    m_dbUniqueId = root->GetAttribute(wxS("DBUniqueId"), wxString()).utf8_string();
    // Every child is counted, text and comment nodes included, so the reservation is an upper
    // bound on the records.
    std::size_t children = 0;
    for (const wxXmlNode* child = root->GetChildren(); child; child = child->GetNext())
        ++children;
    m_records.reserve(children);
    m_firstByFilename.reserve(children);
    for (const wxXmlNode* child = root->GetChildren(); child; child = child->GetNext()) {
        if (child->GetType() != wxXML_ELEMENT_NODE || child->GetName() != kPackageName)
            continue;
        PackageRecord record;
        // A record that fails to read is dropped alone; repeated Filenames are all appended, and
        // the map keeps the first.
        if (record.ReadFromElement(*child))
            Append(record);
    }
}

bool PackageIndex::Save(const wxString& path) const
{
    wxXmlDocument document;
    auto* root = new wxXmlNode(wxXML_ELEMENT_NODE, kRootName);  // owned by the document
    document.SetRoot(root);
    for (const PackageRecord& record : m_records)
        record.WriteToElement(*root);
    document.SetFileType(wxTextFileType_Unix);

    wxMemoryOutputStream bytes;
    // The second argument is the indentation step.
    if (!document.Save(bytes, 2))
        return false;
    const wxStreamBuffer& buffer = *bytes.GetOutputStreamBuffer();
    return ReplaceFileAtomically(path, buffer.GetBufferStart(), bytes.GetLength());
}

PackageIndex::const_iterator PackageIndex::FindByFilename(const wxString& filename) const
{
    const auto found = m_firstByFilename.find(filename);
    return found == m_firstByFilename.end() ? m_records.end()
                                            : m_records.begin() + static_cast<std::ptrdiff_t>(found->second);
}

void PackageIndex::AddOrReplace(const PackageRecord& record)
{
    // Example: with records a, b, a at positions 0, 1, 2, adding a new a overwrites position 0 and
    // leaves position 2 as it was.
    const auto found = m_firstByFilename.find(record.GetFilename());
    if (found == m_firstByFilename.end())
        Append(record);
    else
        m_records[found->second] = record;
}

void PackageIndex::Append(const PackageRecord& record)
{
    m_records.push_back(record);
    // After push_back the new record sits at size() - 1.
    Remember(m_records.size() - 1);
}

void PackageIndex::Remember(std::size_t position)
{
    // emplace keeps an existing entry: the first record with a Filename stays the one found.
    m_firstByFilename.emplace(m_records[position].GetFilename(), position);
}
