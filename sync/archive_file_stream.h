// The package archive as the zip reader reads it: a seekable stream over the file that keeps
// two windows of it in memory. The reader alternates between the central directory at the
// end of the archive and each entry's data; with one window for each, an archive of many
// small files is read with a handful of system calls instead of several per entry.
#pragma once

#include <vector>

#include <wx/stream.h>

class ArchiveFileStream : public wxInputStream {
public:
    explicit ArchiveFileStream(const wxString& path);
    ~ArchiveFileStream() override;
    ArchiveFileStream(const ArchiveFileStream&) = delete;
    ArchiveFileStream& operator=(const ArchiveFileStream&) = delete;

    bool IsOk() const override { return m_fd >= 0 && wxInputStream::IsOk(); }
    bool IsSeekable() const override { return true; }
    wxFileOffset GetLength() const override { return m_size; }

protected:
    size_t OnSysRead(void* buffer, size_t size) override;
    wxFileOffset OnSysSeek(wxFileOffset offset, wxSeekMode mode) override;
    wxFileOffset OnSysTell() const override { return m_position; }

private:
    struct Window {
        std::vector<char> data;
        wxFileOffset start = 0;
        size_t length = 0;
        unsigned long lastUse = 0;
        bool Holds(wxFileOffset position) const
        {
            return position >= start && position < start + static_cast<wxFileOffset>(length);
        }
    };

    // The window holding position, loaded from the file when none does; null on a read error.
    Window* WindowAt(wxFileOffset position);

    int m_fd = -1;
    wxFileOffset m_size = 0;
    wxFileOffset m_position = 0;
    Window m_windows[2];
    unsigned long m_uses = 0;
};
