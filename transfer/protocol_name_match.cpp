/*
 * Compares a plug-in's protocol name with the configured one case-insensitively under the global
 * locale, so "folder" matches "Folder".
 */
#include "transfer/protocol_name_match.h"

#include <locale>

#include <boost/algorithm/string/predicate.hpp>

namespace TonnikaExpress {

bool ProtocolNamesMatch(const wxString& pluginName, const wxString& configured)
{
    return boost::algorithm::iequals(pluginName.ToStdWstring(), configured.ToStdWstring(),
                                     std::locale());
}

}  // namespace TonnikaExpress
