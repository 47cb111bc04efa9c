// The program's string table: the prompt texts of commands and the captions of the ribbon's
// tabs and groups. A prompt holds "tooltip\ncaption"; a text without a line break is its own
// caption. Shared by the ribbon (captions, tooltips) and customizing (the command lists), so it
// is src/app's, not one job's.
#pragma once

#include <QString>

namespace stringtable {

// The text of string `id`; empty when the table has none.
QString Load(int id);
bool Has(int id);
// The part after the line break (the whole text when there is none).
QString Caption(int id);
// The part before the line break (empty when there is none).
QString Tooltip(int id);

}  // namespace stringtable
