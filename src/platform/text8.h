// The one conversion between the program's UTF-16 text and 8-bit text at files and links.
#pragma once

#include <QString>
#include <string>
#include <vector>

namespace qxms {

// Each character 0..255 becomes the byte of the same value; anything above becomes '?'.
std::string ToEightBit(const QString& text);
// Each byte becomes the character of the same value.
QString FromEightBit(const std::string& bytes);
QString FromEightBit(const char* bytes, size_t length);

// The characters of `text` that 8-bit text cannot hold (above 255), each once, in the order they
// first appear; a surrogate pair counts as the one character it makes, and a lone half of one
// as itself. Empty: ToEightBit keeps the text whole.
std::vector<char32_t> CharactersBeyondEightBit(const QString& text);

}  // namespace qxms
