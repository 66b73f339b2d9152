// One package of a package index: its archive file name (the key), type, display name and
// the time of its last change.
#pragma once

#include <wx/string.h>

#include "index/time_stamp.h"

class wxXmlNode;

class PackageRecord {
public:
    // An empty record that is not valid.
    PackageRecord() = default;
    // A record built in memory; valid when filename, type and name are all non-empty.
    PackageRecord(const wxString& filename, const wxString& type, const wxString& name,
                  PackageTime timeStamp);

    // Fills the record from a <Package> element. The record is valid only when Filename,
    // Type and Name were each given once with non-empty text and TimeStamp once with a
    // readable time. Returns IsValid().
    bool ReadFromElement(const wxXmlNode& package);
    // Adds a <Package> element for this record as the first child of root.
    void WriteToElement(wxXmlNode& root) const;

    bool IsValid() const { return m_complete; }
    wxString GetFilename() const { return m_filename; }
    wxString GetType() const { return m_type; }
    wxString GetName() const { return m_name; }
    PackageTime GetTimeStamp() const { return m_timeStamp; }
    // Type is exactly "Database Audio".
    bool IsDatabaseAudio() const;

private:
    bool m_complete = false;
    wxString m_filename;
    wxString m_type;
    wxString m_name;
    PackageTime m_timeStamp{};
};
