// An instant as the operator reads it: in local time, written the way the user's locale
// writes a date and a time.
#pragma once

#include <wx/string.h>

#include "index/time_stamp.h"

// The locale's standard date format, a space, and its standard time format. Uses the
// process-wide locale when the program installed one, otherwise the user's locale from the
// environment.
wxString FormatLocalDateTime(PackageTime instant);
