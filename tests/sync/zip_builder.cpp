/*
 * Writes real zip archives from in-memory items through wxWidgets' zip stream, corrupts one byte
 * of a stored entry inside such a file, and lists a folder sorted by name. The first two work as a
 * pair: an item written with stored set keeps its bytes uncompressed in the archive, so
 * DamageStoredData can find them verbatim and alter them in place.
 */
#include "zip_builder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include <wx/wfstream.h>
#include <wx/zipstrm.h>

namespace sync_test {

void WriteZip(const std::string& path, const std::vector<ZipItem>& items)
{
    wxFFileOutputStream file(path, "wb");
    wxZipOutputStream zip(file);
    for (const ZipItem& item : items) {
        if (item.directory) {
            zip.PutNextDirEntry(wxString::FromUTF8(item.name));
            continue;
        }
        auto entry = std::make_unique<wxZipEntry>(wxString::FromUTF8(item.name));
        entry->SetSize(item.data.size());
        if (item.stored)
            entry->SetMethod(wxZIP_METHOD_STORE);
        // PutNextEntry takes ownership of the entry, so the unique_ptr gives it up here rather
        // than deleting it.
        zip.PutNextEntry(entry.release());
        zip.Write(item.data.data(), item.data.size());
    }
    // Closing the zip stream writes the central directory; only when both closes succeed is the
    // file a complete archive.
    if (!zip.Close() || !file.Close())
        throw std::runtime_error("cannot write " + path);
}

void DamageStoredData(const std::string& path, const std::string& data)
{
    std::string bytes = ReadFile(path);
    const auto at = bytes.find(data);
    if (at == std::string::npos)
        throw std::runtime_error("data not found in " + path);
    // Alters the middle byte of the match: for 10 bytes of data found at offset 100, byte 105
    // changes.
    bytes[at + data.size() / 2] ^= 0x5A;
    WriteFile(path, bytes);
}

std::vector<std::string> ListFolder(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator yields entries in no fixed order, so sorting makes the result comparable
    // in tests.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace sync_test
