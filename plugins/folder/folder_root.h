// The folder that stands in for the cloud folder, and the rule that keeps remote names in it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace FolderPlugin {

class FolderRoot {
public:
    // The folder at path (made absolute, symbolic links resolved), when it exists as a folder
    // that this process may list and enter.
    static std::optional<FolderRoot> Open(const std::string& path);

    // Where a remote name leads, when it stays inside the folder: the name must be relative,
    // without ".." components, and any symbolic link on the way must lead to a place inside.
    // Missing trailing components are allowed (the result then names a file to be created).
    std::optional<std::filesystem::path> Resolve(const std::string& remoteName) const;

    // Like Resolve, but the last component is kept as named instead of followed, so that a
    // link inside the folder can be removed itself. Fails for a name ending in "." or "/".
    std::optional<std::filesystem::path> ResolveEntry(const std::string& remoteName) const;

    const std::filesystem::path& Path() const { return m_path; }

private:
    explicit FolderRoot(std::filesystem::path path) : m_path(std::move(path)) {}
    bool Contains(const std::filesystem::path& resolved) const;

    std::filesystem::path m_path;
};

}  // namespace FolderPlugin
