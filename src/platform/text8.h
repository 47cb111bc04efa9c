// The one conversion between the program's UTF-16 text and 8-bit text at files and links.
#pragma once

#include <QString>
#include <string>

namespace qxms {

// Each character 0..255 becomes the byte of the same value; anything above becomes '?'.
std::string ToEightBit(const QString& text);
// Each byte becomes the character of the same value.
QString FromEightBit(const std::string& bytes);
QString FromEightBit(const char* bytes, size_t length);

}  // namespace qxms
