// The time of a package's last change: an instant to the whole second, kept in UTC.
#pragma once

#include <chrono>
#include <optional>
#include <string>

// Seconds since 1970-01-01T00:00:00 UTC. Compared as instants: a later instant is greater,
// equal instants are equal.
using PackageTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::seconds>;

// Reads the text of a TimeStamp element: "2023-05-01T12:34:56", optionally followed by "Z"
// (and whatever follows the "Z"); the date parts may be separated by "-", "/", ".", "," or a
// space, and a fraction of a second is dropped. The time is UTC.
// Empty when the text is not of that form, names an impossible date, a year outside 1400 to
// 9999, or an instant before 1970-01-01T00:00:00 UTC.
std::optional<PackageTime> ParseTimeStamp(const std::string& text);

// "%Y-%m-%dT%T" in UTC, as in 2023-05-01T12:34:56: no "Z", no fraction.
std::string FormatTimeStamp(PackageTime instant);
