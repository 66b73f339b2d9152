// A local file that is written under a temporary name beside its final path and takes the
// final name only when it is complete, so the final path never holds a partial or wrong file.
#pragma once

#include <cstdio>
#include <string>

#include "plugins/skyferry/curl_resources.h"

namespace skyferry {

class PendingFile {
public:
    explicit PendingFile(std::string target);
    // Removes the temporary file unless Commit succeeded.
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Creates the temporary file in the target's folder; false when it cannot be created.
    bool Open();
    std::FILE* File() const { return m_file.get(); }
    // Closes the temporary file and renames it over the target. On failure `problem` says why.
    bool Commit(std::string& problem);

private:
    std::string m_target;
    std::string m_temporary;
    LocalFile m_file;
    bool m_committed = false;
};

}  // namespace skyferry
