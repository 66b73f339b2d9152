// A file being written beside its final place under a private temporary name; it replaces
// the final file only through Commit (one rename), and is removed if never committed.
// Serves the unpacked media files and the local package index alike.
#pragma once

#include <cstddef>
#include <string>

#include <boost/filesystem/path.hpp>

class PendingFile {
public:
    enum class Durability {
        // The rename alone: a crash may lose the new file's data, never leave it half-written
        // under the final name. Enough for files that can be fetched again.
        Renamed,
        // The data reaches the disk before the rename, and the rename itself is synced with its
        // folder afterwards (a folder that cannot be synced is no failure of the write): a
        // power cut leaves the old file whole or the new one whole.
        Synced,
    };

    // Creates the temporary file in the folder of target, exclusively (never replacing
    // anything), with the permissions the user's umask gives new files.
    explicit PendingFile(const boost::filesystem::path& target, Durability durability = Durability::Renamed);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    // The temporary file's path, for writers that open it by name.
    const std::string& GetPath() const { return m_path; }

    // Appends all of data; false on any write error.
    bool Write(const char* data, std::size_t size);
    // Closes the temporary file (after syncing it, when durable); false when the system reports
    // a failure.
    bool Close();
    // Moves the closed temporary file into place, replacing the target (a file or a symbolic
    // link, never following it). False when the rename fails; the temporary file is then
    // removed on destruction.
    bool Commit();
    // Commit gives the file the permissions and group of the file it replaces, as a file
    // rewritten in place keeps them: other programs (the playout system) may read it as another
    // user or group.
    void KeepPermissionsOfReplacedFile() { m_keepPermissions = true; }

private:
    boost::filesystem::path m_target;
    Durability m_durability;
    std::string m_path;
    int m_fd = -1;
    bool m_committed = false;
    bool m_keepPermissions = false;
};
