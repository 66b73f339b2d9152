// A first pass over an XML file, before the document classes build a tree from it, that
// refuses what no package index has and what could harm the program reading it.
#pragma once

#include <string>

#include <wx/string.h>

enum class XmlShape {
    kAccepted,      // well formed and safe to load
    kMalformed,     // not well-formed XML (or an encoding the parser cannot read)
    kDocumentType,  // declares a document type: the door to entity expansion and external entities
    kTooDeep,       // nested deeper than kMaxXmlDepth
};

// An index is three levels deep; the document classes build and free their trees
// recursively, so far deeper nesting could exhaust the stack.
constexpr int kMaxXmlDepth = 64;

struct XmlShapeReport {
    XmlShape shape = XmlShape::kAccepted;
    wxString problem;  // the parser's description of the problem, empty when accepted
    int line = 0;      // where the problem was found
};

// Scans a whole document with the same parser the document classes use. Only a document
// that is kAccepted should be loaded, and from these very bytes.
XmlShapeReport CheckXmlShape(const std::string& document);
