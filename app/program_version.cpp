#include "app/program_version.h"

#include <iomanip>
#include <sstream>

#include "resources/version.h"

float GetProgramVersion() { return ParseProgramVersion(LARKSPAN_VERSION_STRING); }

float ParseProgramVersion(const wxString& text)
{
    // Read under the classic locale: the build's version is always written with a point.
    std::wistringstream in(text.ToStdWstring());
    in.imbue(std::locale::classic());
    double value = 0;
    if (!(in >> value))
        return 1.0f;
    return static_cast<float>(value);
}

wxString FormatProgramVersion(float version, const std::locale& locale)
{
    std::wostringstream out;
    out.imbue(locale);
    out << std::fixed << std::setprecision(1) << version;
    return out.str();
}
