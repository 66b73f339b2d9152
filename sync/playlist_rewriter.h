// Rewrites a package's "playlist.m3u8" so that every media line names its file by bare file
// name: the package's media land side by side in one folder, wherever the producer kept them.
#pragma once

#include <functional>
#include <ostream>

#include <boost/filesystem/path.hpp>
#include <wx/stream.h>
#include <wx/string.h>
#include <wx/window.h>

// Shows one failure message to the operator.
using ErrorSink = std::function<void(const wxString& message)>;

// What a playlist line becomes: a directive line unchanged, an empty line nothing (false),
// any other line its file name.
bool RewritePlaylistLine(const wxString& line, wxString& output);

// Reads the playlist text from entry (encoding detected from a byte-order mark, else UTF-8
// falling back to ISO 8859-1; LF, CR and CR LF line ends) and writes the rewritten lines to
// out as UTF-8, each ended by CR LF. A line that cannot be written as UTF-8 stops the
// rewrite: parseError then describes it and the result is false.
bool RewritePlaylistText(wxInputStream& entry, std::ostream& out, wxString& parseError);

// Writes the rewritten playlist to target (created or truncated). False when the target
// cannot be opened (no message), a line cannot be parsed or a write failed (messages through
// showError); the lines written so far stay in the file.
bool RewritePlaylist(wxInputStream& entry, const boost::filesystem::path& target, const ErrorSink& showError);

// The same with modal message boxes parented by window.
bool RewritePlaylist(wxWindow* window, wxInputStream& entry, const boost::filesystem::path& target);
