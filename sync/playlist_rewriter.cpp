/*
 * Copies a playlist entry line by line: directive lines pass unchanged, empty lines are dropped,
 * and every other line is cut down to its file name by WindowsPath::FileName. The output is UTF-8
 * with CR LF line ends. The overload that takes a window only routes the failure messages to
 * message boxes.
 */
#include "sync/playlist_rewriter.h"

#include <boost/filesystem/fstream.hpp>
#include <wx/convauto.h>
#include <wx/txtstrm.h>

#include "sync/messages.h"
#include "sync/windows_path.h"

namespace {

const char kLineEnd[] = "\r\n";

bool IsDirective(const wxString& line)
{
    // Only these two prefixes count as directives; any other line starting with '#' goes through
    // the file-name rewrite like a path.
    return line.StartsWith("#EXTM3U") || line.StartsWith("#EXTINF");
}

}  // namespace

bool RewritePlaylistLine(const wxString& line, wxString& output)
{
    if (IsDirective(line)) {
        output = line;
        return true;
    }
    // Only a truly empty line is dropped; a line holding only spaces is passed to FileName.
    if (line.empty())
        return false;
    // For example "C:\Music\Song.mp3" and "sub/Song.mp3" both become "Song.mp3".
    output = WindowsPath::FileName(line);
    return true;
}

bool RewritePlaylistText(wxInputStream& entry, std::ostream& out, wxString& parseError)
{
    // No word separators: the reader is only asked for whole lines.
    wxTextInputStream text(entry, wxEmptyString, wxConvAuto());
    unsigned lineNumber = 0;
    // Eof() alone would never come for an entry whose data fails its checksum.
    while (entry.GetLastError() == wxSTREAM_NO_ERROR) {
        const wxString line = text.ReadLine();
        // The counter advances before the empty-line skip, so a reported number matches the line's
        // place in the entry, empty lines included.
        ++lineNumber;
        wxString output;
        if (!RewritePlaylistLine(line, output))
            continue;
        const wxScopedCharBuffer utf8 = output.utf8_str();
        // utf8_str gives an empty buffer when the conversion fails, so empty bytes from non-empty
        // text mark a line that cannot be encoded.
        if (utf8.length() == 0 && !output.empty()) {
            parseError = wxString::Format("line %u cannot be written as UTF-8", lineNumber);
            return false;
        }
        out.write(utf8.data(), utf8.length());
        out << kLineEnd;
    }
    return true;
}

bool RewritePlaylist(wxInputStream& entry, const boost::filesystem::path& target, const ErrorSink& showError)
{
    // Binary mode: the line ends are written as CR LF by hand on every platform.
    boost::filesystem::ofstream out(target, std::ios::out | std::ios::trunc | std::ios::binary);
    // No message here; an unopenable target is left to the caller to report.
    if (!out.is_open())
        return false;
    wxString parseError;
    if (!RewritePlaylistText(entry, out, parseError)) {
        showError("Error parsing playlist file: " + parseError);
        return false;
    }
    out.flush();
    if (!out.good())
        showError("Error occurred writing playlist file");
    // A good flush does not guarantee a good close, so both decide the result, while only the
    // flush failure gets a message.
    const bool written = out.good();
    out.close();
    return written && !out.fail();
}

bool RewritePlaylist(wxWindow* window, wxInputStream& entry, const boost::filesystem::path& target)
{
    return RewritePlaylist(entry, target, [window](const wxString& message) {
        ShowMessage(window, message, wxOK | wxICON_ERROR);
    });
}
