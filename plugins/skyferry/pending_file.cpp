/*
 * Creates a file under a unique hidden temporary name in the target's folder and moves it onto the
 * target only after everything written has reached it. Open picks and exclusively creates the
 * temporary name, the caller writes through File(), and Commit flushes, closes and renames. If
 * Commit never succeeds, the destructor deletes the temporary file, so an abandoned or failed
 * write leaves the target as it was.
 */
#include "plugins/skyferry/pending_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace skyferry {
namespace {

constexpr std::size_t kLongestBaseName = 180;  // leaves room for the suffix within NAME_MAX

std::string TemporaryNameFor(const std::string& target, unsigned attempt)
{
    // Splits off the folder so the temporary name stays beside the target, e.g. "/data/a.zip"
    // gives ".../data/.a.zip.part-<pid>-<n>-<0..999999>".
    const auto slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base.size() > kLongestBaseName)
        base.resize(kLongestBaseName);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    static unsigned counter = 0;
    return folder + "." + base + ".part-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + "-" +
           std::to_string((now.tv_nsec + attempt) % 1000000);
}

}  // namespace

PendingFile::PendingFile(std::string target) : m_target(std::move(target)) {}

PendingFile::~PendingFile()
{
    m_file.reset();
    if (!m_committed && !m_temporary.empty())
        unlink(m_temporary.c_str());
}

bool PendingFile::Open()
{
    if (m_target.empty() || m_target.back() == '/')
        return false;
    // O_EXCL makes open fail with EEXIST when the name is already taken, so up to 16 fresh names
    // are tried before giving up.
    for (unsigned attempt = 0; attempt < 16; ++attempt) {
        const std::string name = TemporaryNameFor(m_target, attempt);
        // 0666 so the finished file gets the permissions the user's umask asks for.
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        m_file.reset(fdopen(fd, "wb"));
        if (!m_file) {
            close(fd);
            unlink(name.c_str());
            return false;
        }
        m_temporary = name;
        return true;
    }
    return false;
}

bool PendingFile::Commit(std::string& problem)
{
    if (!m_file) {
        problem = "no file";
        return false;
    }
    // Releasing first leaves m_file empty whatever happens next, so a second Commit reports "no
    // file" and the stream is closed only once.
    std::FILE* file = m_file.release();
    const bool written = std::fflush(file) == 0 && !std::ferror(file);
    // Saved because fclose may overwrite errno.
    const int flushError = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        problem = std::strerror(written ? errno : flushError);
        return false;
    }
    // On failure m_committed stays false and the destructor removes the temporary file.
    if (std::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        problem = std::strerror(errno);
        return false;
    }
    m_committed = true;
    return true;
}

}  // namespace skyferry
