// The panel's small printf-like formatter: texts in, numbers read from them where a conversion
// asks for one. Used by the project's FormatText for text elements that show a value.
#pragma once

#include <QString>

// Fills d, x, X, s and f conversions (digits and one point between "%" and the letter) from up to
// four texts; the first empty text ends the list. Anything else inside a conversion, or an empty
// first text, gives the format back unchanged.
QString FormatArgs(QString format, QString a1, QString a2, QString a3, QString a4);
