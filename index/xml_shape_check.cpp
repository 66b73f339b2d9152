/*
 * Runs expat over a whole document with handlers that only look for what to refuse: element depth,
 * a document type declaration, entity declarations, and encodings expat lacks. Each handler
 * reaches the shared ScanState through the user-data pointer; the first refusal records itself and
 * halts the parser, and CheckXmlShape turns any other parse error into kMalformed. The report
 * holds at most one problem.
 */
#include "index/xml_shape_check.h"

#include <algorithm>
#include <memory>

#include <expat.h>
#include <wx/strconv.h>

namespace {

struct ScanState {
    XML_Parser parser = nullptr;
    int depth = 0;
    XmlShapeReport report;
};

void Refuse(ScanState& state, XmlShape shape, const char* problem)
{
    // Only the first problem is kept; XML_StopParser makes the running XML_Parse return an error,
    // which CheckXmlShape leaves unrecorded because the shape is no longer kAccepted.
    if (state.report.shape == XmlShape::kAccepted) {
        state.report.shape = shape;
        state.report.problem = problem;
        state.report.line = static_cast<int>(XML_GetCurrentLineNumber(state.parser));
        XML_StopParser(state.parser, XML_FALSE);
    }
}

extern "C" void OnStartElement(void* data, const XML_Char*, const XML_Char**)
{
    auto& state = *static_cast<ScanState*>(data);
    // depth counts open elements, so with kMaxXmlDepth 64 the 65th nested start is refused.
    if (++state.depth > kMaxXmlDepth)
        Refuse(state, XmlShape::kTooDeep, "elements nested too deeply");
}

extern "C" void OnEndElement(void* data, const XML_Char*)
{
    --static_cast<ScanState*>(data)->depth;
}

extern "C" void OnStartDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    Refuse(*static_cast<ScanState*>(data), XmlShape::kDocumentType,
           "document type declaration not accepted");
}

// Entity declarations can only stand in a document type declaration, which is refused as
// soon as it starts; this stops any that a parser might still hand over.
extern "C" void OnEntityDecl(void* data, const XML_Char*, int, const XML_Char*, int,
                             const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
{
    Refuse(*static_cast<ScanState*>(data), XmlShape::kDocumentType,
           "document type declaration not accepted");
}

// Encodings expat does not know itself, read as the document classes read them: one byte
// per character through the framework's converter. Bytes the encoding leaves undefined are
// errors; multi-byte encodings beyond those expat knows are not supported.
extern "C" int OnUnknownEncoding(void*, const XML_Char* name, XML_Encoding* info)
{
    wxCSConv conv(wxString::FromUTF8(name));
    if (!conv.IsOk())
        return XML_STATUS_ERROR;
    for (int byte = 0; byte < 256; ++byte) {
        const char in[2] = {static_cast<char>(byte), 0};
        wchar_t out[4] = {0};
        // map holds a Unicode value per byte and -1 for an invalid byte; byte 0 is set directly
        // because as input it would be an empty string. Empty results and values above 0xFFFF
        // count as invalid.
        if (byte == 0)
            info->map[byte] = 0;
        else if (conv.MB2WC(out, in, 4) == wxCONV_FAILED || out[0] == 0 || out[0] > 0xFFFF)
            info->map[byte] = -1;
        else
            info->map[byte] = static_cast<int>(out[0]);
    }
    info->data = nullptr;
    // No convert callback: each byte is one character.
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

struct ParserDeleter {
    void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};

}  // namespace

XmlShapeReport CheckXmlShape(const std::string& document)
{
    // A null encoding lets the document's own declaration or byte order mark choose it; the
    // deleter frees the parser on every return.
    std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreate(nullptr));
    if (!parser) {
        XmlShapeReport noParser;
        noParser.shape = XmlShape::kMalformed;
        noParser.problem = wxS("out of memory");
        return noParser;
    }

    ScanState state;
    state.parser = parser.get();
    XML_SetUserData(parser.get(), &state);
    XML_SetElementHandler(parser.get(), OnStartElement, OnEndElement);
    XML_SetStartDoctypeDeclHandler(parser.get(), OnStartDoctype);
    XML_SetEntityDeclHandler(parser.get(), OnEntityDecl);
    XML_SetUnknownEncodingHandler(parser.get(), OnUnknownEncoding, nullptr);

    // In pieces that fit the parser's int lengths.
    constexpr std::size_t kPiece = 1 << 20;
    std::size_t offset = 0;
    for (;;) {
        // Example: 2.5 MiB goes in as 1 MiB, 1 MiB and 0.5 MiB with last set on the third; an
        // empty document makes one final call of length 0, which expat reports as an error, so
        // kMalformed.
        const std::size_t length = std::min(kPiece, document.size() - offset);
        const bool last = offset + length == document.size();
        if (XML_Parse(parser.get(), document.data() + offset, static_cast<int>(length), last) !=
            XML_STATUS_OK) {
            if (state.report.shape == XmlShape::kAccepted) {
                state.report.shape = XmlShape::kMalformed;
                state.report.problem = wxString::FromUTF8(XML_ErrorString(XML_GetErrorCode(parser.get())));
                state.report.line = static_cast<int>(XML_GetCurrentLineNumber(parser.get()));
            }
            break;
        }
        if (last)
            break;
        offset += length;
    }
    return state.report;
}
