/*
 * Performs download, upload and delete inside an opened FolderRoot. Names are resolved through the
 * root, and files are opened with descriptors owned by FileDescriptor. Each file is checked to be
 * a regular file and then handed to CopyIntoPlace, which writes through a temporary file. Each
 * operation logs to syslog and answers a small integer code.
 */
#include "plugins/folder/folder_transfer.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace FolderPlugin {
namespace {

// Owns one descriptor and closes it on every return path. Copying is disabled so the descriptor
// cannot be closed twice; a negative value means the open failed.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int Get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd;
};

// Non-blocking so that a FIFO placed in the folder cannot hang the caller; such files are
// refused after the open anyway.
int OpenForReading(const fs::path& path, bool followLastLink)
{
    // Uploads pass true because the local path is the caller's own; downloads pass false.
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLastLink ? 0 : O_NOFOLLOW));
}

bool IsRegularFile(int fd, std::uint64_t& size)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // The size only scales progress; the copy itself reads until end of file.
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

// ENOTDIR also counts as absent. A name that passes through an ordinary file, such as "a.txt/b",
// cannot exist.
bool IsAbsentError(int error) { return error == ENOENT || error == ENOTDIR; }

}  // namespace

int DownloadFile(const FolderRoot& root, const std::string& remoteName, const std::string& localPath,
                 ProgressReporter& progress)
{
    const auto source = root.Resolve(remoteName);
    if (!source) {
        syslog(LOG_ERR, "Folder::Download refused a name outside the folder: '%s'", remoteName.c_str());
        return 2;
    }
    // The resolved path has no links left; one appearing now is not followed.
    FileDescriptor in(OpenForReading(*source, false));
    if (!in) {
        // errno still holds the open's error here, because nothing runs between the open and this
        // test.
        if (IsAbsentError(errno))
            return 1;
        syslog(LOG_ERR, "Folder::Download cannot open '%s': %m", remoteName.c_str());
        return 2;
    }
    std::uint64_t size = 0;
    // An empty local path is refused here too, before anything is created.
    if (!IsRegularFile(in.Get(), size) || localPath.empty()) {
        syslog(LOG_ERR, "Folder::Download '%s' is not a regular file", remoteName.c_str());
        return 2;
    }
    if (!CopyIntoPlace(in.Get(), size, localPath, progress)) {
        syslog(LOG_ERR, "Folder::Download '%s' failed: %m", remoteName.c_str());
        return 2;
    }
    syslog(LOG_INFO, "Folder::Download '%s' complete", remoteName.c_str());
    return 0;
}

int UploadFile(const FolderRoot& root, const std::string& localPath, const std::string& remoteName,
               ProgressReporter& progress)
{
    const auto target = root.Resolve(remoteName);
    // A name that resolves to the folder itself, such as ".", cannot be a file target.
    if (!target || *target == root.Path()) {
        syslog(LOG_ERR, "Folder::Upload refused a name outside the folder: '%s'", remoteName.c_str());
        return 2;
    }
    FileDescriptor in(OpenForReading(localPath, true));
    std::uint64_t size = 0;
    if (!in || !IsRegularFile(in.Get(), size))
        return 2;
    std::error_code ec;
    // Missing parent folders are created first. Resolve has already placed the target inside the
    // root, so these folders lie inside it as well.
    fs::create_directories(target->parent_path(), ec);
    if (ec || !CopyIntoPlace(in.Get(), size, *target, progress)) {
        syslog(LOG_ERR, "Folder::Upload '%s' failed", remoteName.c_str());
        return 2;
    }
    syslog(LOG_INFO, "Folder::Upload '%s' complete", remoteName.c_str());
    return 0;
}

int DeleteFile(const FolderRoot& root, const std::string& remoteName)
{
    const auto entry = root.ResolveEntry(remoteName);
    if (!entry) {
        syslog(LOG_ERR, "Folder::Delete refused a name outside the folder: '%s'", remoteName.c_str());
        // A refusal answers 0, which is the delete failure code.
        return 0;
    }
    struct stat st {};
    // lstat examines a link itself, not what it points to.
    if (::lstat(entry->c_str(), &st) != 0)
        return IsAbsentError(errno) ? 1 : 0;
    // Folders are left alone and reported as failure.
    if (S_ISDIR(st.st_mode))
        return 0;
    // ENOENT after a successful lstat means the file vanished in between, which still counts as
    // deleted.
    if (::unlink(entry->c_str()) != 0 && errno != ENOENT) {
        syslog(LOG_ERR, "Folder::Delete '%s' failed: %m", remoteName.c_str());
        return 0;
    }
    return 1;
}

}  // namespace FolderPlugin
