// The program version, as the window title and the about box show it.
#pragma once

#include <locale>

#include <wx/string.h>

// The version the program was built as, with one decimal's worth of meaning (1.2 for 1.2.0);
// 1.0 when the build carries none.
float GetProgramVersion();

// The longest leading decimal number of text ("1.2.0.0" gives 1.2); 1.0 when there is none.
float ParseProgramVersion(const wxString& text);

// The version in fixed notation with one decimal, with the decimal separator of locale (a locale
// that Boost.Locale generated; the classic locale gives a point).
wxString FormatProgramVersion(float version, const std::locale& locale);
