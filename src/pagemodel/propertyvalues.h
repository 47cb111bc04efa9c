// How property values, which are texts, are read as numbers, and the property labels an
// editor lists. Numbers print with a '.' decimal point whatever the locale.
#pragma once

#include <QString>

namespace propvalue {

// A decimal integer as a stream extraction reads it: leading white space, an optional sign,
// digits, stopping at the first other character ("  25px" is 25). False when no digit starts
// the number or it does not fit in 32 bits.
bool ReadInt(const QString& text, int& out);
// A real number the same way ("0", "0.5", "1e0"); false for no number or one out of range.
bool ReadReal(const QString& text, double& out);
// One comma-separated piece, as the C library's text-to-long conversion reads it: leading white
// space, an optional sign, digits; 0 when there are no digits; saturated at 32 bits.
int ReadLong(const QString& text);

}  // namespace propvalue

// The property labels with their type tags: (I) integer, (S) text, (D) real. Declared with the
// element model; the listing operations emit their own labels.
constexpr int kPropertyLabelCount = 38;
extern const char* const kPropertyLabels[kPropertyLabelCount];
