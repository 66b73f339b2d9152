#include "app/program_version.h"

#include <iomanip>
#include <sstream>

#include <boost/locale/formatting.hpp>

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
    // Boost.Locale writes numbers the locale's way only when asked to; a locale without its
    // facets (the classic one) ignores the request and writes a point.
    out << boost::locale::as::number << std::fixed << std::setprecision(1) << version;
    return out.str();
}
