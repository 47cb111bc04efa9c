// Command templates and requests: a driver command becomes the bytes a device receives.
#include "library/csconnection.h"

#include "core/texthelpers.h"
#include "library/base64.h"
#include "library/cslibrary.h"
#include "platform/prompts.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <locale>
#include <sstream>

namespace {

// Carriage kinds of a driver: what follows the template's bytes.
enum Carriage : int {
  kCarriageNone = 0,
  kCarriageCR = 1,
  kCarriageLF = 2,
  kCarriageCRLF = 3,
  kCarriageLFCR = 4,
  kCarriageSumNegated = 5,      // 8-bit sum, negated, at "%c" or the end
  kCarriageSum16Negated = 6,    // 16-bit sum of signed bytes, negated, low byte first
  kCarriageCrc16 = 7,           // CRC-16 with the driver's polynomial, low byte first
  kCarriageSum = 8,             // 8-bit sum, at "%c" or the end
  kCarriageSum7Bit = 9,         // 8-bit sum AND 0x7F, at "%c" or the end
  kCarriageSumNegatedHex = 10,  // negated 8-bit sum as two upper-case hex characters
  kCarriageCrc16Too = 11,       // as 7
  kCarriageCrc8 = 12,           // Dallas/Maxim CRC-8 from 0xFF
  kCarriageSum16 = 13,          // 16-bit sum of signed bytes, low byte first
};
// From this kind on, an unnamed command's template gets the driver's carriage.
constexpr int kFirstChecksumCarriage = kCarriageSumNegated;

constexpr uint8_t kCrc8Start = 0xFF;
constexpr int kMaxParameters = 4;
constexpr int kMaxWidth = 99;

constexpr std::array<uint8_t, 256> MakeCrc8Table() {
  std::array<uint8_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    uint8_t crc = static_cast<uint8_t>(i);
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<uint8_t>(crc & 1 ? (crc >> 1) ^ 0x8C : crc >> 1);
    table[static_cast<size_t>(i)] = crc;
  }
  return table;
}
constexpr std::array<uint8_t, 256> kCrc8Table = MakeCrc8Table();
static_assert(kCrc8Table[1] == 0x5E);

// Template tokens and what they write.
enum class Token { LastTwoHex, ChecksumHere, Decimal, FirstTwoHex, Pairs, PairsOfDigits, Skip, Hex };
struct TokenRow {
  const char* text;
  Token token;
  int width;  // characters the digits are padded to, for Pairs
};
constexpr TokenRow kTokens[] = {
    {"%x", Token::LastTwoHex, 0},   {"%c", Token::ChecksumHere, 0}, {"%d", Token::Decimal, 0},
    {"%1", Token::FirstTwoHex, 0},  {"%2", Token::Pairs, 4},        {"%3", Token::Pairs, 6},
    {"%4", Token::Pairs, 8},        {"%s", Token::PairsOfDigits, 0}, {"%e", Token::Skip, 0},
};

// A hexadecimal text (at most two characters here) as wcstoul reads it, low 8 bits.
uint8_t HexByte(QStringView text) {
  int value = 0;
  ScanHexNumbers(CStringToStdString(text.toString()), '\0', &value, 1);
  return static_cast<uint8_t>(value);
}

void AppendPairs(std::vector<uint8_t>& out, const QString& digits, qsizetype from) {
  for (qsizetype i = from; i < digits.size(); i += 2)
    out.push_back(HexByte(QStringView(digits).mid(i, 2)));
}

uint8_t Sum8(const std::vector<uint8_t>& bytes, size_t from, size_t to) {
  uint8_t sum = 0;
  for (size_t i = from; i < to; ++i)
    sum = static_cast<uint8_t>(sum + bytes[i]);
  return sum;
}

// Each byte counts as a signed value, as the devices' own tools add them.
uint16_t SignedSum16(const std::vector<uint8_t>& bytes, size_t from) {
  uint16_t sum = 0;
  for (size_t i = from; i < bytes.size(); ++i)
    sum = static_cast<uint16_t>(sum + static_cast<int8_t>(bytes[i]));
  return sum;
}

void AppendLowFirst(std::vector<uint8_t>& bytes, uint16_t value) {
  bytes.push_back(static_cast<uint8_t>(value & 0xFF));
  bytes.push_back(static_cast<uint8_t>(value >> 8));
}

// How a type letter is read and printed.
enum class Kind { Integer, Real, Text, Boolean };
struct LetterRow {
  char letter;
  Kind kind;
  char conversion;
  const char* error;
};
constexpr char kIntegerError[] = "Error: Parameter %d should be INTEGER!";
constexpr char kRealError[] = "Error: Parameter %d should be FLOATING POINT!";
constexpr char kBooleanError[] = "Error: Parameter %d should be TRUE, FALSE, 1 or 0!";
constexpr LetterRow kLetters[] = {
    {'d', Kind::Integer, 'd', kIntegerError}, {'D', Kind::Integer, 'd', kIntegerError},
    {'x', Kind::Integer, 'x', kIntegerError}, {'X', Kind::Integer, 'X', kIntegerError},
    {'f', Kind::Real, 'f', kRealError},       {'F', Kind::Real, 'f', kRealError},
    {'s', Kind::Text, 's', nullptr},          {'S', Kind::Text, 's', nullptr},
    {'b', Kind::Boolean, 0, kBooleanError},   {'B', Kind::Boolean, 0, kBooleanError},
};

// A number as a standard input stream reads one: leading blanks, then as much as fits; false
// when nothing can be read or the value does not fit.
template <class T> bool ReadNumber(const QString& value, T& out) {
  std::istringstream in(CStringToStdString(value));
  in.imbue(std::locale::classic());
  in >> out;
  return !in.fail();
}

template <class T> void AppendPrinted(std::string& out, const char* format, T value) {
  const int n = std::snprintf(nullptr, 0, format, value);
  if (n <= 0)
    return;
  const size_t at = out.size();
  out.resize(at + static_cast<size_t>(n) + 1);
  std::snprintf(out.data() + at, static_cast<size_t>(n) + 1, format, value);
  out.resize(at + static_cast<size_t>(n));
}

// CheckParameterTypes with the letter's row reported, so that an empty text tells itself
// apart from an unknown letter.
int FormatParameter(std::string& out, char letter, int width, const QString& value, int number,
                    bool* known) {
  const LetterRow* row = nullptr;
  for (const LetterRow& r : kLetters)
    if (r.letter == letter)
      row = &r;
  *known = row != nullptr;
  if (!row)
    return 0;
  width = std::min(width, kMaxWidth);
  if (width < 1)
    width = 0;
  const size_t before = out.size();

  auto fail = [&]() {
    qxms::AppMessageBox(QString::fromLatin1(row->error).replace(QLatin1String("%d"), QString::number(number)),
                        qxms::MB_OK);
    return -1;
  };
  // "%" and the conversion, or "%", the width as "%02d" and the conversion: widths below 10
  // pad with zeros, wider ones with blanks.
  char format[8];
  if (width == 0)
    std::snprintf(format, sizeof format, "%%%c", row->conversion);
  else
    std::snprintf(format, sizeof format, "%%%02d%c", width, row->conversion);

  switch (row->kind) {
  case Kind::Integer: {
    int n = 0;
    if (!ReadNumber(value, n))
      return fail();
    if (row->conversion == 'd')
      AppendPrinted(out, format, n);
    else
      AppendPrinted(out, format, static_cast<unsigned>(n));
    break;
  }
  case Kind::Real: {
    double d = 0.0;
    if (!ReadNumber(value, d))
      return fail();
    AppendPrinted(out, format, d);
    break;
  }
  case Kind::Text: {
    // Padded here rather than printed, so that a NUL in the text is written too.
    const std::string text = CStringToStdString(value);
    if (text.size() < static_cast<size_t>(width))
      out.append(static_cast<size_t>(width) - text.size(), ' ');
    out += text;
    break;
  }
  case Kind::Boolean: {
    bool truth = false;
    if (value == QLatin1String("true") || value == QLatin1String("TRUE") || value == QLatin1String("1"))
      truth = true;
    else if (!(value == QLatin1String("false") || value == QLatin1String("FALSE") || value == QLatin1String("0")))
      return fail();
    if (width > 0)
      out += truth ? "1" : "0";
    else if (letter == 'b')
      out += truth ? "true" : "false";
    else
      out += truth ? "TRUE" : "FALSE";
    break;
  }
  }
  return static_cast<int>(out.size() - before);
}

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

bool HasControlCharacter(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

}  // namespace

uint16_t Crc16Update(uint16_t crc, uint8_t byte, uint16_t polynom) {
  crc ^= byte;
  for (int bit = 0; bit < 8; ++bit)
    crc = static_cast<uint16_t>(crc & 1 ? (crc >> 1) ^ polynom : crc >> 1);
  return crc;
}

uint8_t Crc8Update(uint8_t crc, uint8_t byte) { return kCrc8Table[crc ^ byte]; }

void AppendCarriage(std::vector<uint8_t>& bytes, int carriage, int headLen, uint16_t polynom,
                    qsizetype checksumAt) {
  const size_t size = bytes.size();
  const size_t from = static_cast<size_t>(std::clamp<int64_t>(headLen, 0, static_cast<int64_t>(size)));
  // The 8-bit sums cover up to "%c" and go there; the others cover everything and follow it.
  const size_t at = checksumAt >= 0 ? std::min(static_cast<size_t>(checksumAt), size) : size;
  const size_t sumTo = std::max(at, from);
  auto insert = [&](std::initializer_list<uint8_t> put) {
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), put);
  };
  switch (carriage) {
  case kCarriageCR:
    bytes.push_back('\r');
    break;
  case kCarriageLF:
    bytes.push_back('\n');
    break;
  case kCarriageCRLF:
    bytes.insert(bytes.end(), {'\r', '\n'});
    break;
  case kCarriageLFCR:
    bytes.insert(bytes.end(), {'\n', '\r'});
    break;
  case kCarriageSumNegated:
    insert({static_cast<uint8_t>(-Sum8(bytes, from, sumTo))});
    break;
  case kCarriageSum:
    insert({Sum8(bytes, from, sumTo)});
    break;
  case kCarriageSum7Bit:
    insert({static_cast<uint8_t>(Sum8(bytes, from, sumTo) & 0x7F)});
    break;
  case kCarriageSumNegatedHex: {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const uint8_t sum = static_cast<uint8_t>(-Sum8(bytes, from, sumTo));
    insert({static_cast<uint8_t>(kHex[sum >> 4]), static_cast<uint8_t>(kHex[sum & 15])});
    break;
  }
  case kCarriageSum16Negated:
    AppendLowFirst(bytes, static_cast<uint16_t>(-SignedSum16(bytes, from)));
    break;
  case kCarriageSum16:
    AppendLowFirst(bytes, SignedSum16(bytes, from));
    break;
  case kCarriageCrc16:
  case kCarriageCrc16Too: {
    uint16_t crc = 0;
    for (size_t i = from; i < size; ++i)
      crc = Crc16Update(crc, bytes[i], polynom);
    AppendLowFirst(bytes, crc);
    break;
  }
  case kCarriageCrc8: {
    uint8_t crc = kCrc8Start;
    for (size_t i = from; i < size; ++i)
      crc = Crc8Update(crc, bytes[i]);
    bytes.push_back(crc);
    break;
  }
  default:
    break;  // kind 0 and unknown kinds add nothing
  }
}

int CSConnection::ExpandCommandTemplate(const QString& commandTemplate, std::vector<uint8_t>& out,
                                        const CSLibrary* driver, const QString (&parameters)[4]) {
  out.clear();
  out.reserve(static_cast<size_t>(commandTemplate.size() / 3 + 20));
  qsizetype checksumAt = -1;
  int index = 0;
  for (qsizetype i = 0; i < commandTemplate.size(); i += 3) {
    const QStringView token = QStringView(commandTemplate).mid(i, 2);
    const TokenRow* row = nullptr;
    for (const TokenRow& r : kTokens)
      if (token == QLatin1String(r.text))
        row = &r;
    if (!row) {
      out.push_back(HexByte(token));
      continue;
    }
    if (row->token == Token::ChecksumHere) {
      checksumAt = static_cast<qsizetype>(out.size());
      continue;
    }
    // Every other token uses up a parameter, and writes only while there is one.
    const bool write = index < kMaxParameters;
    const QString parameter = write ? parameters[index] : QString();
    ++index;
    if (!write)
      continue;
    QString digits = parameter;
    digits.remove(QLatin1Char(','));
    switch (row->token) {
    case Token::LastTwoHex:
      out.push_back(HexByte(QStringView(parameter).right(2)));
      break;
    case Token::Decimal:
      out.push_back(static_cast<uint8_t>(ParseUnsignedInt(parameter) & 0xFF));
      break;
    case Token::FirstTwoHex:
      out.push_back(HexByte(QStringView(digits).left(2)));
      break;
    case Token::Pairs: {
      // Padded on the left; longer digits are not cut, their first pairs are taken.
      const QString padded = digits.rightJustified(row->width, QLatin1Char('0'));
      for (int k = 0; k < row->width; k += 2)
        out.push_back(HexByte(QStringView(padded).mid(k, 2)));
      break;
    }
    case Token::PairsOfDigits:
      if (digits.isEmpty()) {
        out.push_back(0);
      } else if (digits.size() % 2) {
        out.push_back(HexByte(QStringView(digits).left(1)));
        AppendPairs(out, digits, 1);
      } else {
        AppendPairs(out, digits, 0);
      }
      break;
    default:
      break;  // "%e" skips its parameter
    }
  }
  if (driver)
    AppendCarriage(out, driver->carriage, driver->headLen, driver->polynom, checksumAt);
  return static_cast<int>(out.size());
}

int CSConnection::CheckParameterTypes(std::string* out, char letter, int width, const QString& value,
                                      int number) {
  if (!out)
    return -2;
  bool known = false;
  return FormatParameter(*out, letter, width, value, number, &known);
}

int CSConnection::SubstituteParameters(std::string* out, const char* text, int length,
                                       const QStringList* parameters) {
  if (!out || !text)
    return 0;
  length = std::max(length, 0);
  const size_t before = out->size();
  const int count = parameters ? static_cast<int>(std::min<qsizetype>(parameters->size(), kMaxParameters)) : 0;
  if (count == 0) {
    out->append(text, static_cast<size_t>(length));
    return length;
  }
  int j = 0;
  for (int i = 0; i < length;) {
    if (text[i] == '%' && i + 1 < length && j < count) {
      const QString& value = parameters->at(j);
      bool known = false;
      int n = FormatParameter(*out, text[i + 1], 0, value, j, &known);
      if (n < 0)
        return -1;
      // A known letter uses up its parameter even when it wrote nothing (an empty text).
      if (known) {
        i += 2;
        ++j;
        continue;
      }
      if (i + 3 < length && IsDecimalDigit(text[i + 1]) && IsDecimalDigit(text[i + 2])) {
        const int width = (text[i + 1] - '0') * 10 + (text[i + 2] - '0');
        n = FormatParameter(*out, text[i + 3], width, value, j, &known);
        if (n < 0)
          return -1;
        if (known) {
          i += 4;
          ++j;
          continue;
        }
      }
    }
    out->push_back(text[i++]);
  }
  return static_cast<int>(out->size() - before);
}

bool CSConnection::BuildHttpGet(const std::vector<uint8_t>& path, std::string& out) const {
  // Anything that could end a line would let the path or a field add lines of its own.
  if (HasControlCharacter(host) || HasControlCharacter(port) || HasControlCharacter(login) ||
      HasControlCharacter(pass) ||
      std::any_of(path.begin(), path.end(), [](uint8_t b) { return b < 0x20 || b == 0x7F; }))
    return false;
  out = "GET ";
  out.append(path.begin(), path.end());
  out += " HTTP/1.1\r\n";
  out += "Host: " + CStringToStdString(host) + ":" + CStringToStdString(port) + "\r\n";
  if (!login.isEmpty()) {
    const std::string credentials = CStringToStdString(login) + ":" + CStringToStdString(pass);
    std::string encoded;
    if (Base64Encode(&encoded, credentials.data(), credentials.size()) > 0)
      out += "Authorization: Basic " + encoded + "\r\n";
  }
  out += "Connection: close\r\n\r\n";
  return true;
}

bool CSConnection::BuildRequest(const CSLibrary* driver, CLibraryKeyData* command,
                                const QStringList* parameters, uint16_t value) {
  if (!command)
    return false;
  QString p[kMaxParameters];
  for (int i = 0; parameters && i < kMaxParameters && i < parameters->size(); ++i)
    p[i] = parameters->at(i);

  const bool built = command->requestBytes.empty();
  if (built) {
    std::vector<uint8_t> request;
    switch (type) {
    case kConnectionIR: {
      const std::string data = CStringToStdString(command->data);
      request.assign(data.begin(), data.end());
      break;
    }
    case kConnectionRS232:
    case kConnectionTCP:
    case kConnectionOther:
      if (command->data.isEmpty())
        break;
      if (command->name.isEmpty()) {
        // Line ends 1 to 4 are for named commands; an unnamed one gets only a checksum.
        if (!command->blockUnnamed)
          ExpandCommandTemplate(command->data, request,
                                driver && driver->carriage >= kFirstChecksumCarriage ? driver : nullptr, p);
      } else {
        if (!driver)
          return false;
        std::vector<uint8_t> expanded;
        ExpandCommandTemplate(command->data, expanded, driver, p);
        if (driver->encrypt != QLatin1String("ASCII"))
          request = std::move(expanded);
      }
      break;
    default:
      break;  // Zigbee, Relay and Sensor connections build nothing
    }
    command->requestBytes = std::move(request);
  }

  // The HTTP form goes out in place of the bytes for this send only, so that a command that
  // carries its bytes is wrapped once per send, not once more on every call.
  std::vector<uint8_t> carried;
  const bool wrapped = isURL != 0 && !command->requestBytes.empty();
  if (wrapped) {
    std::string http;
    if (!BuildHttpGet(command->requestBytes, http)) {
      if (built)
        command->requestBytes = std::vector<uint8_t>();
      return false;
    }
    carried.swap(command->requestBytes);
    command->requestBytes.assign(http.begin(), http.end());
  }

  const bool result = SendCommand(driver, command, 0, value, 0);

  if (built)
    command->requestBytes = std::vector<uint8_t>();
  else if (wrapped)
    command->requestBytes = std::move(carried);
  return result;
}

bool CSConnection::SendCommand(const CSLibrary*, CLibraryKeyData*, int, uint16_t, int) { return false; }

bool CSConnection::SendText(const QString& text, double seconds, int flags) {
  const std::string bytes = CStringToStdString(text);
  return SendRaw(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(text.size()), seconds, flags);
}

bool CSConnection::SendRaw(const uint8_t*, int, double, int) { return false; }

bool CSConnection::QueryText(QString* reply, const QString&) {
  if (reply)
    reply->clear();
  return false;
}
