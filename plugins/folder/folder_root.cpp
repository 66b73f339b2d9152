/*
 * Keeps remote names inside one folder. Open resolves the folder once to an absolute path with no
 * links. Resolve and ResolveEntry reject absolute names and names with "..", then resolve the rest
 * under that folder. Contains then requires the result to begin with the root's path components,
 * which refuses links that lead outside.
 */
#include "plugins/folder/folder_root.h"

#include <algorithm>
#include <system_error>

#include <unistd.h>

namespace fs = std::filesystem;

namespace FolderPlugin {
namespace {

// Relative and free of "..": the only names a producer's index can legitimately carry.
bool IsPlainRelativeName(const fs::path& name)
{
    if (name.empty() || name.has_root_name() || name.has_root_directory())
        return false;
    return std::none_of(name.begin(), name.end(), [](const fs::path& part) { return part == ".."; });
}

}  // namespace

std::optional<FolderRoot> FolderRoot::Open(const std::string& path)
{
    if (path.empty())
        return std::nullopt;
    std::error_code ec;
    // canonical fails on a missing path, so a folder that does not exist cannot be opened.
    fs::path resolved = fs::canonical(path, ec);
    if (ec || !fs::is_directory(resolved, ec))
        return std::nullopt;
    if (::access(resolved.c_str(), R_OK | X_OK) != 0)
        return std::nullopt;
    return FolderRoot(std::move(resolved));
}

bool FolderRoot::Contains(const fs::path& resolved) const
{
    // The comparison is by component, not by string. So /data/box2 is not inside /data/box,
    // because "box2" and "box" differ as whole components.
    auto [rootEnd, _] = std::mismatch(m_path.begin(), m_path.end(), resolved.begin(), resolved.end());
    return rootEnd == m_path.end();
}

std::optional<fs::path> FolderRoot::Resolve(const std::string& remoteName) const
{
    const fs::path name(remoteName);
    if (!IsPlainRelativeName(name))
        return std::nullopt;
    std::error_code ec;
    // weakly_canonical follows links in the part that exists and keeps the missing tail as
    // written. A link pointing outside is therefore followed and then refused by Contains.
    fs::path resolved = fs::weakly_canonical(m_path / name, ec);
    if (ec || !Contains(resolved))
        return std::nullopt;
    return resolved;
}

std::optional<fs::path> FolderRoot::ResolveEntry(const std::string& remoteName) const
{
    const fs::path name(remoteName);
    const fs::path leaf = name.filename();
    if (leaf.empty() || leaf == "." || !Resolve(remoteName))
        return std::nullopt;
    std::error_code ec;
    // Only the parent is resolved and the leaf is appended as named, so deleting a link removes
    // the link itself.
    fs::path parent = fs::weakly_canonical(m_path / name.parent_path(), ec);
    if (ec || !Contains(parent))
        return std::nullopt;
    fs::path entry = parent / leaf;
    // A name that would stand for the folder itself is refused.
    if (entry == m_path)
        return std::nullopt;
    return entry;
}

}  // namespace FolderPlugin
