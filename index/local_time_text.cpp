/*
 * Formats a PackageTime as a local date and time in the user's locale, then converts that text
 * from the locale's encoding into a wide wxString.
 */
#include "index/local_time_text.h"

#include <ctime>
#include <sstream>

#include <boost/locale.hpp>

namespace {

std::locale UserLocale()
{
    // The global locale is taken only when it has boost::locale's info facet, needed below;
    // otherwise one is built once from the environment.
    const std::locale global;
    if (std::has_facet<boost::locale::info>(global))
        return global;
    static const std::locale fromEnvironment = boost::locale::generator()("");
    return fromEnvironment;
}

}  // namespace

wxString FormatLocalDateTime(PackageTime instant)
{
    const std::time_t seconds = static_cast<std::time_t>(instant.time_since_epoch().count());
    const std::locale locale = UserLocale();
    std::ostringstream text;
    text.imbue(locale);
    text << boost::locale::as::local_time << boost::locale::as::date << seconds << ' '
         << boost::locale::as::time << seconds;
    // The stream wrote in the locale's encoding, which is converted to wide characters.
    const std::string encoding = std::use_facet<boost::locale::info>(locale).encoding();
    return wxString(boost::locale::conv::to_utf<wchar_t>(text.str(), encoding));
}
