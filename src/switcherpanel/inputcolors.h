// The input colour table: input n of an IP switcher panel is drawn in entry n (from 1), an
// RRGGBBAA text. A highlight is taken off by the same colour with alpha "00".
#pragma once

#include <QString>
#include <array>

extern const std::array<const char*, 64> g_arrInputColors;

// Input n's colour; numbers past the table start it over (input 65 takes entry 1).
QString InputColor(int input);
// The colour's first six characters followed by "00": fully transparent.
QString InputColorClear(int input);
