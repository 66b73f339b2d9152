// Unpacks one package archive into its target folder: entry by entry, streamed, each file
// written beside its target under a temporary name and renamed into place only once its
// data was read whole with a good checksum, so an existing file is never left half-replaced.
#pragma once

#include <wx/string.h>

enum class OverwriteAnswer { Yes, No, YesToAll, NoToAll };

// What the extraction needs from whoever shows it: progress, the overwrite question and the
// failure messages. The program answers through dialogs; tests and benchmarks answer directly.
class ExtractionObserver {
public:
    virtual ~ExtractionObserver() = default;
    // The archive is open; its central directory lists totalEntries entries.
    virtual void Started(int totalEntries) = 0;
    // entriesDone entries are finished. Also called, with the same value, while a large entry
    // is being copied, so that a display can stay responsive; callers throttle as they need.
    virtual void Progress(int entriesDone) = 0;
    // A file named fileName already exists in the target folder.
    virtual OverwriteAnswer AskOverwrite(const wxString& fileName) = 0;
    virtual void ShowError(const wxString& message) = 0;
};

struct ExtractionRules {
    // Reproduce the archive's folder tree; otherwise every file lands directly in the target.
    bool treeLayout = false;
    // Rewrite the top-level "playlist.m3u8" into the target; otherwise leave it out.
    bool writePlaylist = true;
};

class PackageExtractor {
public:
    PackageExtractor(ExtractionObserver& observer, const ExtractionRules& rules);

    // True when every entry of the archive was handled to the end without an error. Every
    // failure has been shown through the observer when this returns false.
    bool Extract(const wxString& archivePath, const wxString& targetFolder);

private:
    ExtractionObserver& m_observer;
    ExtractionRules m_rules;
};
