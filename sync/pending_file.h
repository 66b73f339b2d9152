// A file being written beside its final place under a private temporary name; it replaces
// the final file only through Commit (one rename), and is removed if never committed.
#pragma once

#include <cstddef>
#include <string>

#include <boost/filesystem/path.hpp>

class PendingFile {
public:
    // Creates the temporary file in the folder of target (never replacing anything).
    explicit PendingFile(const boost::filesystem::path& target);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    // The temporary file's path, for writers that open it by name.
    const std::string& GetPath() const { return m_path; }

    // Appends all of data; false on any write error.
    bool Write(const char* data, std::size_t size);
    // Closes the temporary file; false when the system reports a failure on close.
    bool Close();
    // Moves the closed temporary file into place, replacing the target (a file or a symbolic
    // link, never following it). False when the rename fails; the temporary file is then
    // removed on destruction.
    bool Commit();

private:
    boost::filesystem::path m_target;
    std::string m_path;
    int m_fd = -1;
    bool m_committed = false;
};
