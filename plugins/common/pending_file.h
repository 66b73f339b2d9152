// A local file written under a temporary name beside its final path; it takes the final name
// (one rename) only when it is complete, so the final path never holds a partial or wrong file.
// Without wxWidgets, for the plug-ins.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace plugin_common {

class PendingFile {
public:
    explicit PendingFile(std::string target);
    // Closes the temporary file and removes it unless Commit succeeded.
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Creates the temporary file, exclusively, in the target's folder, with the permissions the
    // user's umask gives new files. False when it cannot be created or the target names no file.
    bool Open();
    // The open temporary file, for writing with system calls; -1 before Open.
    int Fd() const { return m_fd; }
    // The same file as a stdio stream (made on first use), for writers that want one; null
    // when it cannot be made.
    std::FILE* Stream();
    // Finishes writing (flushes the stream, closes the file) and renames it over the target.
    // On failure `problem` says why and the target is left as it was.
    bool Commit(std::string& problem);

private:
    struct StreamClose {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    // Closes the file; false (errno set) when buffered data could not be written or the system
    // reports a failure on close.
    bool Close();

    std::string m_target;
    std::string m_temporary;
    int m_fd = -1;
    std::unique_ptr<std::FILE, StreamClose> m_stream;  // owns m_fd once made
    bool m_committed = false;
};

}  // namespace plugin_common
