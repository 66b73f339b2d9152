// The plug-in's system-log lines. The host opened the log; the plug-in only writes to it.
// Every line passes through RedactSecrets first, so a token or the application secret that a
// server echoes back never reaches the log.
#pragma once

#include <string>

namespace skyferry {

// Writes one line with syslog at the given priority (LOG_DEBUG, LOG_INFO, LOG_ERR).
void LogLine(int priority, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Makes a value known as secret, so that every later log line has it hidden. Values shorter
// than a few characters are not worth hiding (and would garble every line).
void AddSecret(const std::string& value);

// The text with known secrets, Authorization header values (with their scheme) and the token
// members of JSON or form texts replaced by "<hidden>".
std::string RedactSecrets(const std::string& text);

}  // namespace skyferry
