// Base64 with the standard alphabet: the one encoder behind the HTTP credentials and the codec
// over texts that the XML reader's users share.
#pragma once

#include <QString>
#include <cstddef>
#include <string>

// Appends the Base64 form of length bytes to out ("=" padded) and returns the number of
// characters appended: 4 * ((length + 2) / 3); 0, with nothing written, for no out, no input or
// length 0.
int Base64Encode(std::string* out, const void* data, size_t length);

// The codec over texts: each character stands for one byte (its low 8 bits).
class CBase64 {
public:
  // 0-25 "A"-"Z", 26-51 "a"-"z", 52-61 "0"-"9", 62 "+", any other value "/".
  static QChar EncodeChar(int value);
  // The inverse; every character outside the alphabet gives 63.
  static int DecodeChar(QChar c);

  // The first count characters (0, or more than there are: the whole text).
  static QString Encode(const QString& text, int count = 0);
  // Groups of four (missing characters count as "A"); a "=" in the third or fourth place
  // leaves out the byte it stands for. The result holds the bytes as characters; count (when
  // given) receives their number, which is also the result's length.
  static QString Decode(const QString& text, int* count = nullptr);
};
