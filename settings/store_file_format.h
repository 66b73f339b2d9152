// The text form of one key of the user key store: a comment header, then one value per line,
//   name=kind:value
// with kind "text", "expandable" or "number". Names and texts are UTF-8; backslash escapes
// (\\ \n \r \t \xHH) carry the characters that would break a line. Reading keeps every
// well-formed line and skips the rest, so a damaged or hand-edited file never stops the
// program; a line cut off by a missing final newline is not trusted.
#pragma once

#include <string>

#include "settings/user_key_store.h"

namespace Tonnika {

void ParseStoreFile(const std::string& content, UserKeyStore::Values& values);
// False when a name or text holds a character that cannot be stored (a lone surrogate).
bool FormatStoreFile(const UserKeyStore::Values& values, std::string& content);

bool IsStorableText(const wxString& text);
bool IsStorableName(const wxString& name);

}  // namespace Tonnika
