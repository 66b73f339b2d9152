#include "sync/pending_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Makes a finished rename survive a power cut; a folder that cannot be synced is no failure
// of the write itself.
void SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// A file that replaces another keeps the old one's permissions and group, as a file rewritten
// in place would: the playout system may read the media folder as another user or group.
// Best effort: an owner change the user may not make leaves the user's own group.
void KeepPermissionsOf(const boost::filesystem::path& target, const std::string& replacement)
{
    struct stat old {};
    if (::lstat(target.c_str(), &old) != 0 || !S_ISREG(old.st_mode))
        return;
    if (::lchown(replacement.c_str(), static_cast<uid_t>(-1), old.st_gid) != 0) {
        // Not a member of the old file's group: the user's own group stays.
    }
    ::chmod(replacement.c_str(), old.st_mode & 07777);
}

}  // namespace

PendingFile::PendingFile(const boost::filesystem::path& target, Durability durability)
    : m_target(target), m_durability(durability)
{
    // A new hidden name in the target's folder, created exclusively with mode 0666 so that
    // the user's umask decides the permissions, as for any file the user's programs make
    // (and without touching the process-wide umask).
    static std::atomic<unsigned> counter{0};
    const std::string prefix = (target.parent_path() / ".larkspan-").string() + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = prefix + std::to_string(counter++);
        m_fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd >= 0) {
            m_path = name;
            return;
        }
        if (errno != EEXIST)
            return;
    }
}

PendingFile::~PendingFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_path.empty() && !m_committed)
        ::unlink(m_path.c_str());
}

bool PendingFile::Write(const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(m_fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool PendingFile::Close()
{
    if (m_fd < 0)
        return !m_path.empty();
    const bool synced = m_durability != Durability::Synced || ::fsync(m_fd) == 0;
    const int result = ::close(m_fd);
    m_fd = -1;
    return synced && result == 0;
}

bool PendingFile::Commit()
{
    if (m_path.empty() || !Close())
        return false;
    if (m_keepPermissions)
        KeepPermissionsOf(m_target, m_path);
    if (std::rename(m_path.c_str(), m_target.string().c_str()) != 0)
        return false;
    m_committed = true;
    if (m_durability == Durability::Synced) {
        const boost::filesystem::path folder = m_target.parent_path();
        SyncFolder(folder.empty() ? std::string(".") : folder.string());
    }
    return true;
}
