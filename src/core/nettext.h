// Names and texts that came from the network (discovery names, unit names, report texts) on
// their way to the status log, the trees and the panels.
#pragma once

#include <QString>

// Every control character (C0, DEL and C1, line breaks included, and the Unicode line and
// paragraph separators) becomes '?': a name cannot write a log line or a tree row of its own.
QString ReplaceControlCharacters(const QString& text);
