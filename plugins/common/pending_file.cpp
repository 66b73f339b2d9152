/*
 * Writes a file beside its target under a hidden, unique temporary name and renames it into place
 * on Commit. Open creates the file, Fd or Stream give it to the writer, Commit closes and renames,
 * and the destructor removes the temporary whenever Commit did not succeed. Close may run more
 * than once.
 */
#include "plugins/common/pending_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace plugin_common {
namespace {

constexpr std::size_t kLongestBaseName = 180;  // leaves room for the suffix within NAME_MAX

// ".<name>.part-<process>-<count>" in the target's folder: hidden, and never a name the
// cloud index or a package uses.
std::string TemporaryNameFor(const std::string& target)
{
    static std::atomic<unsigned> counter{0};
    const auto slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base.size() > kLongestBaseName)
        base.resize(kLongestBaseName);
    // Example: "/data/pkg.zip" in process 4242 gives "/data/.pkg.zip.part-4242-0"; the counter
    // keeps calls apart, the process id processes.
    return folder + "." + base + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

}  // namespace

PendingFile::PendingFile(std::string target) : m_target(std::move(target)) {}

PendingFile::~PendingFile()
{
    Close();
    if (!m_committed && !m_temporary.empty())
        ::unlink(m_temporary.c_str());
}

bool PendingFile::Open()
{
    if (m_fd >= 0 || m_target.empty() || m_target.back() == '/')
        return false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = TemporaryNameFor(m_target);
        // 0666 so the finished file gets the permissions the user's umask asks for.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            // O_EXCL refuses an existing name, so no file is ever reused; a clash moves on to the
            // next counter, up to 100 names.
            if (errno == EEXIST)
                continue;
            return false;
        }
        m_fd = fd;
        m_temporary = name;
        return true;
    }
    return false;
}

std::FILE* PendingFile::Stream()
{
    if (!m_stream && m_fd >= 0)
        m_stream.reset(::fdopen(m_fd, "wb"));
    return m_stream.get();
}

bool PendingFile::Close()
{
    if (m_stream) {
        std::FILE* file = m_stream.release();
        m_fd = -1;
        const bool written = std::fflush(file) == 0 && !std::ferror(file);
        // fclose may change errno, so the flush error is kept and restored as the reason reported.
        const int flushError = errno;
        const bool closed = std::fclose(file) == 0;
        if (!written)
            errno = flushError;
        return written && closed;
    }
    if (m_fd < 0)
        return true;
    const int fd = m_fd;
    m_fd = -1;
    return ::close(fd) == 0;
}

bool PendingFile::Commit(std::string& problem)
{
    if (m_temporary.empty() || m_committed) {
        problem = "no file";
        return false;
    }
    if (!Close()) {
        problem = std::strerror(errno);
        return false;
    }
    // The temporary sits in the target's folder, so one rename replaces the target; on failure
    // m_committed stays false and the destructor removes the temporary.
    if (std::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        problem = std::strerror(errno);
        return false;
    }
    m_committed = true;
    return true;
}

}  // namespace plugin_common
