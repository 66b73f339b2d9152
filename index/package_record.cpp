#include "index/package_record.h"

#include <wx/xml/xml.h>

namespace {

const wxString kDatabaseAudio = wxS("Database Audio");

// Adds an element holding one text node as the first child of parent.
void PrependTextElement(wxXmlNode& parent, const wxString& name, const wxString& text)
{
    auto* element = new wxXmlNode(wxXML_ELEMENT_NODE, name);  // owned by parent from here on
    element->AddChild(new wxXmlNode(wxXML_TEXT_NODE, wxString(), text));
    parent.InsertChild(element, nullptr);
}

}  // namespace

PackageRecord::PackageRecord(const wxString& filename, const wxString& type, const wxString& name,
                             PackageTime timeStamp)
    : m_complete(!filename.empty() && !type.empty() && !name.empty()),
      m_filename(filename),
      m_type(type),
      m_name(name),
      m_timeStamp(timeStamp)
{
}

bool PackageRecord::ReadFromElement(const wxXmlNode& package)
{
    *this = PackageRecord();
    int found = 0;
    bool timeStampSeen = false;
    bool timeStampReadable = true;
    for (const wxXmlNode* child = package.GetChildren(); child; child = child->GetNext()) {
        if (child->GetType() != wxXML_ELEMENT_NODE)
            continue;
        const wxString& name = child->GetName();
        if (name == wxS("Filename")) {
            m_filename = child->GetNodeContent();
            found += !m_filename.empty();
        } else if (name == wxS("Type")) {
            m_type = child->GetNodeContent();
            found += !m_type.empty();
        } else if (name == wxS("Name")) {
            m_name = child->GetNodeContent();
            found += !m_name.empty();
        } else if (name == wxS("TimeStamp")) {
            // A time that cannot be read makes the package unusable: it is never given an
            // invented time, so it is dropped like an incomplete one.
            const auto time = ParseTimeStamp(child->GetNodeContent().utf8_string());
            if (time)
                m_timeStamp = *time;
            else
                timeStampReadable = false;
            timeStampSeen = true;
            ++found;
        }
    }
    // Four counted elements alone could also be a repeated Filename and no TimeStamp, or a
    // Name given once filled and once empty: a record is complete only when what it holds
    // is complete.
    m_complete = found == 4 && timeStampSeen && timeStampReadable && !m_filename.empty() &&
                 !m_type.empty() && !m_name.empty();
    return m_complete;
}

void PackageRecord::WriteToElement(wxXmlNode& root) const
{
    auto* package = new wxXmlNode(wxXML_ELEMENT_NODE, wxS("Package"));  // owned by root
    root.InsertChild(package, nullptr);
    PrependTextElement(*package, wxS("Filename"), m_filename);
    PrependTextElement(*package, wxS("Type"), m_type);
    PrependTextElement(*package, wxS("Name"), m_name);
    PrependTextElement(*package, wxS("TimeStamp"), wxString::FromUTF8(FormatTimeStamp(m_timeStamp)));
}

bool PackageRecord::IsDatabaseAudio() const
{
    return m_type == kDatabaseAudio;
}
