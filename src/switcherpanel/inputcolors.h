// The colours of the switcher inputs: the frame of an input on the video-wall page's strip and
// an input's marks on the video wall, as RRGGBBAA texts.
#pragma once

#include <QString>
#include <array>

// Entry n - 1 is input n's colour; entries 54 to 61 repeat earlier ones.
extern const std::array<const char*, 64> g_arrInputColors;

// Input n's colour: the table's entry for 1 to 64, the table again from its start above 64,
// and a neutral grey for 0 or less (a wall cell may hold no input).
QString InputColor(int input);
// The same colour fully transparent: its first six characters and "00".
QString InputFillColor(int input);
