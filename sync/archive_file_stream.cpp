/*
 * Provides a seekable input stream over a regular file by reading with pread at the stream's own
 * position, so seeking never moves the descriptor's offset. Small reads are served from two 256
 * KiB windows held in memory. When neither window holds the position, the least recently used one
 * is reloaded. Reads of at least a window's size bypass the windows. A failed open leaves the
 * descriptor at -1 and the stream in read error.
 */
#include "sync/archive_file_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kWindowSize = 256 * 1024;

}  // namespace

ArchiveFileStream::ArchiveFileStream(const wxString& path)
{
    // Only regular files are accepted: a directory or device is closed again and m_fd stays -1,
    // which IsOk reports.
    m_fd = ::open(path.fn_str(), O_RDONLY | O_CLOEXEC);
    struct stat info;
    if (m_fd >= 0 && (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_fd < 0) {
        m_lasterror = wxSTREAM_READ_ERROR;
        return;
    }
    // The size comes from the fstat at open; later growth of the file is not seen.
    m_size = info.st_size;
    for (Window& window : m_windows)
        window.data.resize(kWindowSize);
}

ArchiveFileStream::~ArchiveFileStream()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

ArchiveFileStream::Window* ArchiveFileStream::WindowAt(wxFileOffset position)
{
    // m_uses ticks on every lookup, and each window's lastUse records the tick it was last hit.
    ++m_uses;
    for (Window& window : m_windows) {
        if (window.Holds(position)) {
            window.lastUse = m_uses;
            return &window;
        }
    }
    // Ties go to window 0: both start at 0, so the first load fills window 0 (tick 1) and the
    // second fills window 1.
    Window& window = m_windows[0].lastUse <= m_windows[1].lastUse ? m_windows[0] : m_windows[1];
    ssize_t count;
    do
        count = ::pread(m_fd, window.data.data(), window.data.size(), position);
    while (count < 0 && errno == EINTR);
    // A count of zero means end of file; a negative count is a read error; both give null.
    if (count <= 0)
        return nullptr;
    window.start = position;
    window.length = static_cast<size_t>(count);
    window.lastUse = m_uses;
    return &window;
}

size_t ArchiveFileStream::OnSysRead(void* buffer, size_t size)
{
    char* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < size) {
        // Checked before each piece, so reading stops at the size recorded at open.
        if (m_position >= m_size) {
            m_lasterror = wxSTREAM_EOF;
            break;
        }
        const size_t wanted = size - done;
        // Large reads of entry data go straight from the file into the caller's buffer.
        if (wanted >= kWindowSize) {
            const ssize_t count = ::pread(m_fd, out + done, wanted, m_position);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0) {
                m_lasterror = count == 0 ? wxSTREAM_EOF : wxSTREAM_READ_ERROR;
                break;
            }
            done += static_cast<size_t>(count);
            m_position += count;
            continue;
        }
        const Window* window = WindowAt(m_position);
        if (!window) {
            m_lasterror = wxSTREAM_READ_ERROR;
            break;
        }
        // For example, a window starting at 1000 with 262144 bytes and a position of 1500 gives
        // offset 500, so at most 261644 bytes are copied; the loop fetches the rest from the next
        // window.
        const size_t offset = static_cast<size_t>(m_position - window->start);
        const size_t count = std::min(wanted, window->length - offset);
        std::memcpy(out + done, window->data.data() + offset, count);
        done += count;
        m_position += static_cast<wxFileOffset>(count);
    }
    return done;
}

wxFileOffset ArchiveFileStream::OnSysSeek(wxFileOffset offset, wxSeekMode mode)
{
    wxFileOffset position = offset;
    if (mode == wxFromCurrent)
        position = m_position + offset;
    else if (mode == wxFromEnd)
        position = m_size + offset;
    // Seeking past the end is allowed; the next read then reports end of file.
    if (position < 0)
        return wxInvalidOffset;
    m_position = position;
    return m_position;
}
