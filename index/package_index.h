// A package index: the ordered packages of an "index.xml" file and the database identifier
// of the producer that published it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <wx/string.h>

#include "index/package_record.h"

class PackageIndex {
public:
    using Records = std::vector<PackageRecord>;
    using const_iterator = Records::const_iterator;

    // An empty index with an empty DBUniqueId.
    PackageIndex() = default;
    // Reads the index file at path. A missing file, a file that is not a well-formed
    // package index, or one that is refused as hostile (a DOCTYPE, nesting far deeper than
    // an index has) gives an empty index. Incomplete <Package> elements are dropped alone.
    explicit PackageIndex(const wxString& path);

    // Writes the index to path, replacing any file there only once the new one is complete:
    // on failure the previous file is left as it was. Returns whether the file was written.
    bool Save(const wxString& path) const;

    // The first record, in sequence order, whose Filename equals filename exactly; end()
    // when there is none. Average constant time.
    const_iterator FindByFilename(const wxString& filename) const;
    bool Contains(const wxString& filename) const { return FindByFilename(filename) != end(); }

    // Replaces, in place, the first record with the same Filename, or appends the record.
    void AddOrReplace(const PackageRecord& record);
    // Appends the record, even when its Filename is already present.
    void Append(const PackageRecord& record);

    // The producer's database identifier (UTF-8), empty when the file had none.
    std::string GetDBUniqueId() const { return m_dbUniqueId; }

    // The records in sequence order. Iterators are invalidated by Append and AddOrReplace.
    const_iterator begin() const { return m_records.begin(); }
    const_iterator end() const { return m_records.end(); }
    std::size_t size() const { return m_records.size(); }
    bool empty() const { return m_records.empty(); }
    // The record at a 0-based position (position < size()).
    const PackageRecord& operator[](std::size_t position) const { return m_records[position]; }
    const PackageRecord& At(std::size_t position) const { return m_records.at(position); }

private:
    struct FilenameHash {
        std::size_t operator()(const wxString& s) const
        {
            return std::hash<std::wstring_view>()(std::wstring_view(s.wc_str(), s.length()));
        }
    };

    void Remember(std::size_t position);

    Records m_records;
    std::string m_dbUniqueId;
    // Filename -> position of the first record with it, kept beside m_records.
    std::unordered_map<wxString, std::size_t, FilenameHash> m_firstByFilename;
};
