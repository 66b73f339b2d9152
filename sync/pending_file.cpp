#include "sync/pending_file.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// New files get the permissions any program of the user would give them.
mode_t NewFileMode()
{
    static const mode_t mode = [] {
        const mode_t mask = umask(0);
        umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

}  // namespace

PendingFile::PendingFile(const boost::filesystem::path& target) : m_target(target)
{
    std::string pattern = (target.parent_path() / ".larkspan-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    m_fd = mkstemp(name.data());
    if (m_fd < 0)
        return;
    m_path = name.data();
    fchmod(m_fd, NewFileMode());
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
    const int result = ::close(m_fd);
    m_fd = -1;
    return result == 0;
}

bool PendingFile::Commit()
{
    if (m_path.empty() || !Close())
        return false;
    if (std::rename(m_path.c_str(), m_target.string().c_str()) != 0)
        return false;
    m_committed = true;
    return true;
}
