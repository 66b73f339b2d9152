#include "plugins/folder/file_copy.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "plugins/common/pending_file.h"

namespace fs = std::filesystem;

namespace FolderPlugin {
namespace {

// Large enough that a 1 GiB copy is a few hundred calls, small enough that progress moves
// about every percent on files of a few hundred megabytes.
constexpr std::size_t kKernelChunk = 8u << 20;
// Fits the processor's cache, which matters more than fewer system calls (cp uses the same).
constexpr std::size_t kBufferSize = 128u << 10;

bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The kernel copies without a trip through user space when both files allow it (the same
// thing cp does); otherwise a fixed buffer carries the data. Memory use never depends on the
// size of the file.
bool CopyStream(int in, int out, std::uint64_t expected, ProgressReporter& progress)
{
    ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
    bool kernelCopy = true;
    std::vector<char> buffer;
    std::uint64_t copied = 0;
    for (;;) {
        ssize_t n;
        if (kernelCopy) {
            n = ::copy_file_range(in, nullptr, out, nullptr, kKernelChunk, 0);
            // Some file systems cannot, or report 0 before the end: read() decides from here.
            if (n == 0 || (n < 0 && errno != EINTR && errno != EIO && errno != ENOSPC && errno != EDQUOT)) {
                kernelCopy = false;
                continue;
            }
        } else {
            if (buffer.empty())
                buffer.resize(kBufferSize);
            n = ::read(in, buffer.data(), buffer.size());
            if (n > 0 && !WriteAll(out, buffer.data(), static_cast<std::size_t>(n)))
                return false;
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        copied += static_cast<std::uint64_t>(n);
        progress.ReportBytes(copied, expected);
    }
}

}  // namespace

void ProgressReporter::Report(int percent)
{
    if (!m_callback || percent <= m_last)
        return;
    m_last = percent;
    m_callback(m_context, percent);
}

void ProgressReporter::ReportBytes(std::uint64_t copied, std::uint64_t expected)
{
    // 100 is kept for the file in place; a file that grew while being copied shows no more.
    if (copied < expected)
        Report(static_cast<int>(copied * 100 / expected));
}

bool CopyIntoPlace(int sourceFd, std::uint64_t expectedSize, const fs::path& target, ProgressReporter& progress)
{
    plugin_common::PendingFile temporary(target.string());
    if (!temporary.Open())
        return false;
    progress.Report(0);
    if (!CopyStream(sourceFd, temporary.Fd(), expectedSize, progress))
        return false;
    std::string problem;
    if (!temporary.Commit(problem))
        return false;
    progress.Report(100);
    return true;
}

}  // namespace FolderPlugin
