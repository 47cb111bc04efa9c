// Text, number and address helpers: how every part of the program compares texts, reads
// numbers and compares IPv4 and MAC addresses held as text. Numbers are 32-bit, as the
// devices and files expect, whatever the platform's long is.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <string>

bool IsSameString(const QString& a, const QString& b);
std::string CStringToStdString(const QString& text);  // Latin-1, '?' above 255
QString TrimRightBlanks(const QString& text);          // only code 32 is removed
QString ReplaceCharacter(const QString& text, QChar find, QChar put);

int CountLeadingDigits(const QString& text);
int ParseSignedInt(const QString& text);           // -1 for no number; saturates at 32 bits
// A TCP or UDP port is 1 to 65535: a larger number cannot be one.
constexpr int kMaxPortNumber = 65535;
uint32_t ParseUnsignedInt(const QString& text);    // wcstoul base 10, 32-bit saturation
bool IsSameNumber(const QString& a, const QString& b);
int HexToBytes(uint8_t* out, const std::string& text, int n);
int HexDigitValue(int c);  // 0-15 for a hexadecimal digit of either case, else -1

bool IsSameIPAddress(const QString& a, const QString& b);
// The same comparison against an address held as a number (host order, first byte highest),
// as a packet or a socket gives it: no text is made for it.
bool IsSameIPAddress(const QString& text, uint32_t address);
bool IsSameSubnet(const QString& a, const QString& b);
bool IsIPAddressLess(const QString& a, const QString& b);
QString NormalizeIPAddress(const QString& text);    // "%03d.%03d.%03d.%03d"
// What a typed text is as NormalizeIPAddress reads it: an address (the numbers it does not
// reach are 0), or no address whatever its zero-padded form shows: a number outside 0 to 255,
// or text the reading does not reach (a fifth number, a letter, a blank after the last number).
enum class IPAddressText { Address, NumberOutOfRange, TextBeyond };
IPAddressText JudgeIPAddressText(const QString& text);
QString FormatIPAddress(const QString& text);       // "%d.%d.%d.%d" or "0.0.0.0"
QString FormatIPLastOctets(const QString& text);    // ".%03d.%03d"
bool IsSameMACAddress(const QString& a, const QString& b);
// The numbers the two comparisons above compare, for keying addresses in a table: two texts
// compare equal exactly when their numbers do.
std::array<int, 4> IPAddressNumbers(const QString& text);
std::array<int, 6> MACAddressNumbers(const QString& text);

// The scanf-style readers behind the address helpers: each fills up to `count` numbers
// separated by `sep` and leaves the numbers it does not reach untouched.
int ScanDecimalNumbers(const std::string& text, char sep, int* values, int count);
int ScanHexNumbers(const std::string& text, char sep, int* values, int count);
