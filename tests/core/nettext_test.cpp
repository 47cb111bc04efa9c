#include "core/nettext.h"

#include <gtest/gtest.h>

// Texts from the network keep every printable character, Latin-1 and beyond, and lose every
// control character: C0 (line breaks, tab, NUL), DEL, C1 and the Unicode line separators.
TEST(NetText, ControlCharactersAreReplaced) {
  struct Case {
    QString text;
    QString clean;
  };
  const Case cases[] = {
      {"Lobby 1", "Lobby 1"},
      {"a\r\nb", "a??b"},
      {QString("a") + QChar(0) + "b\tc\x7f", "a?b?c?"},
      {QString::fromLatin1("\x80\x85\x9f\xa0\xe9"), QString::fromLatin1("???\xa0\xe9")},
      {QString(QChar(0x2028)) + "x" + QChar(0x2029) + QChar(0x20AC), QString("?x?") + QChar(0x20AC)},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReplaceControlCharacters(c.text), c.clean) << c.text.toStdString();
}
