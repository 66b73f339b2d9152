#include "sync/package_extractor.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>
#include <wx/log.h>
#include <wx/zipstrm.h>

#include "sync/archive_file_stream.h"
#include "sync/pending_file.h"
#include "sync/playlist_rewriter.h"
#include "sync/windows_path.h"

namespace fs = boost::filesystem;

namespace {

const wxString kPlaylistEntry = "playlist.m3u8";
const wxString kIndexEntry = "list.xml";
constexpr std::size_t kCopyBufferSize = 1 << 20;
constexpr std::size_t kSmallestChunk = 4096;
constexpr std::size_t kUnknownSizeChunk = 64 * 1024;

fs::path ToPath(const wxString& text) { return fs::path(std::string(text.fn_str())); }
wxString ToText(const fs::path& path) { return wxString(path.string().c_str(), *wxConvFileName); }

wxString WriteError(const wxString& target) { return "Error writing audio file '" + target + "'"; }

// Anything at all, a dangling symbolic link included, counts as an existing file.
bool SomethingExists(const fs::path& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// One flush of the target's file system per package, rather than one per file.
bool SyncFolderFileSystem(const fs::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::syncfs(fd) == 0;
    ::close(fd);
    return synced;
}

bool ReadWhole(const wxInputStream& entry)
{
    const wxStreamError state = entry.GetLastError();
    return state == wxSTREAM_NO_ERROR || state == wxSTREAM_EOF;
}

// One extraction: the state that lives for the entries of one archive.
class Extraction {
public:
    Extraction(ExtractionObserver& observer, const ExtractionRules& rules, const wxString& targetFolder)
        : m_observer(observer), m_rules(rules), m_folder(ToPath(targetFolder)), m_buffer(kCopyBufferSize)
    {
    }

    bool Run(wxZipInputStream& zip)
    {
        for (std::unique_ptr<wxZipEntry> entry(zip.GetNextEntry()); entry; entry.reset(zip.GetNextEntry())) {
            if (!Handle(zip, *entry))
                return false;
            m_observer.Progress(++m_entriesDone);
        }
        return true;
    }

    int EntriesSeen() const { return m_entriesDone; }

private:
    // False when the extraction must stop; the failure has been shown.
    bool Handle(wxZipInputStream& zip, const wxZipEntry& entry)
    {
        const wxString name = entry.GetName(wxPATH_NATIVE);
        const bool isPlaylist = name == kPlaylistEntry;
        // A playlist the package does not install is skipped before the overwrite question:
        // asking about a file that is never written would only confuse the operator.
        if (entry.IsDir() || name == kIndexEntry || (isPlaylist && !m_rules.writePlaylist))
            return true;

        const WindowsPath::Split split = WindowsPath::SplitName(name);
        const bool unsafe = m_rules.treeLayout ? WindowsPath::EscapesFolder(split) : WindowsPath::UnsafeLeaf(split.leaf);
        if (unsafe) {
            // The name would place the file outside the target folder, or name no file at all.
            m_observer.ShowError(WriteError(ToText(m_folder / ToPath(name))));
            return false;
        }

        bool ok = true;
        fs::path folder = m_folder;
        if (m_rules.treeLayout) {
            for (const wxString& component : split.folders)
                folder /= ToPath(component);
            ok = MakeFolder(folder);
        }
        const fs::path target = folder / ToPath(split.leaf);

        if (ok && SomethingExists(target) && !DecideToWrite(split.leaf))
            return true;

        const bool written = isPlaylist ? WritePlaylist(zip, target) : CopyEntry(zip, entry, target);
        return ok && written;
    }

    bool MakeFolder(const fs::path& folder)
    {
        try {
            if (!folder.empty() && !fs::is_directory(folder))
                fs::create_directories(folder);
            return true;
        } catch (const fs::filesystem_error& error) {
            m_observer.ShowError(wxString("Error creating folder structure: ") + wxString(error.what(), *wxConvFileName));
            return false;
        }
    }

    bool DecideToWrite(const wxString& fileName)
    {
        if (!m_askEach)
            return m_replaceAll;
        switch (m_observer.AskOverwrite(fileName)) {
        case OverwriteAnswer::No:
            return false;
        case OverwriteAnswer::YesToAll:
            m_askEach = false;
            m_replaceAll = true;
            return true;
        case OverwriteAnswer::NoToAll:
            m_askEach = false;
            m_replaceAll = false;
            return false;
        case OverwriteAnswer::Yes:
            break;
        }
        return true;
    }

    // The framework clears the whole requested length on every read, so a small entry is read
    // in a piece just larger than itself rather than a full buffer.
    static std::size_t ChunkSize(const wxZipEntry& entry)
    {
        const wxFileOffset size = entry.GetSize();
        if (size < 0)
            return kUnknownSizeChunk;
        return std::min(kCopyBufferSize, std::max<std::size_t>(static_cast<std::size_t>(size) + 1, kSmallestChunk));
    }

    bool CopyEntry(wxZipInputStream& zip, const wxZipEntry& entry, const fs::path& target)
    {
        PendingFile pending(target);
        pending.KeepPermissionsOfReplacedFile();
        bool written = pending.IsOpen();
        const std::size_t chunk = ChunkSize(entry);
        while (written) {
            zip.Read(m_buffer.data(), chunk);
            const std::size_t count = zip.LastRead();
            if (count == 0)
                break;
            written = pending.Write(m_buffer.data(), count);
            m_observer.Progress(m_entriesDone);
        }
        written = pending.Close() && written;
        if (!written || !ReadWhole(zip) || !pending.Commit()) {
            m_observer.ShowError(WriteError(ToText(target)));
            return false;
        }
        return true;
    }

    bool WritePlaylist(wxZipInputStream& zip, const fs::path& target)
    {
        PendingFile pending(target);
        pending.KeepPermissionsOfReplacedFile();
        if (!pending.Close())
            return false;
        const ErrorSink showError = [this](const wxString& message) { m_observer.ShowError(message); };
        if (!RewritePlaylist(zip, fs::path(pending.GetPath()), showError))
            return false;
        if (!ReadWhole(zip) || !pending.Commit()) {
            m_observer.ShowError(WriteError(ToText(target)));
            return false;
        }
        return true;
    }

    ExtractionObserver& m_observer;
    const ExtractionRules m_rules;
    const fs::path m_folder;
    std::vector<char> m_buffer;
    bool m_askEach = true;
    bool m_replaceAll = false;
    int m_entriesDone = 0;
};

}  // namespace

PackageExtractor::PackageExtractor(ExtractionObserver& observer, const ExtractionRules& rules)
    : m_observer(observer), m_rules(rules)
{
}

bool PackageExtractor::Extract(const wxString& archivePath, const wxString& targetFolder)
{
    // The framework's own log lines about the archive would pop up after the operator has
    // already read our message about the same failure.
    wxLogNull quiet;
    ArchiveFileStream file(archivePath);
    if (!file.IsOk()) {
        m_observer.ShowError("Error opening package archive");
        return false;
    }
    wxZipInputStream zip(file);
    if (!zip.IsOk()) {
        m_observer.ShowError("Error opening package archive");
        return false;
    }
    const int totalEntries = zip.GetTotalEntries();
    if (!zip.IsOk()) {
        m_observer.ShowError("Error opening package archive");
        return false;
    }
    m_observer.Started(totalEntries);
    Extraction extraction(m_observer, m_rules, targetFolder);
    bool ok = extraction.Run(zip);
    // The reader ends at the first entry it cannot read: an archive cut short or damaged
    // between entries is a failure, not a complete package, and one without a single
    // readable entry is no archive at all.
    if (ok && zip.GetLastError() == wxSTREAM_READ_ERROR) {
        if (extraction.EntriesSeen() == 0) {
            m_observer.ShowError("Error opening package archive");
            return false;
        }
        ok = false;
    }
    // The package is recorded as installed once this returns true: its files must be on the
    // disk by then, or a power cut could leave a recorded package with empty media files.
    if (ok && !SyncFolderFileSystem(ToPath(targetFolder)))
        ok = false;
    if (!ok)
        m_observer.ShowError("Error extracting package archive");
    return ok;
}
