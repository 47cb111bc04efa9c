/*
 * Follows a command from its template text to the bytes handed to the sending step. The first
 * tests expand templates and checksums, the next ones format and substitute typed parameters, and
 * the last ones run BuildRequest, which picks a form by connection kind. Recording overrides the
 * two virtual send methods, so the finished bytes can be compared without a network. The last test
 * passes such bytes through a real socket to a local web server to show that the request is
 * understood.
 */
#include "library/csconnection.h"

#include "common/fakeprompts.h"
#include "library/cslibrary.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<uint8_t>;

// Takes at most four parameters, as the array has four slots and the loop does not check. Slots
// not given stay null strings. Each call also checks that the returned count equals the size of
// the output.
Bytes Expanded(const char* commandTemplate, std::initializer_list<const char*> parameters,
               const CSLibrary* driver = nullptr) {
  QString p[4];
  int i = 0;
  for (const char* s : parameters)
    p[i++] = QString::fromLatin1(s);
  Bytes out;
  const int n = CSConnection::ExpandCommandTemplate(QString::fromLatin1(commandTemplate), out, driver, p);
  EXPECT_EQ(n, static_cast<int>(out.size()));
  return out;
}

// Built from the iterator range, so zero bytes inside the request are kept.
std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// "%x" and "%d" give one byte, the low one: "1A2B" becomes 2B, and 300 becomes 300 - 256 = 2C.
// "%1" to "%4" give that many bytes, padded with zeros on the left, and "%s" gives as many as its
// digits need. Commas between digits are dropped. Here an unknown token such as "%e" writes
// nothing yet uses up its parameter, so the "%x" after it gets "41". Tokens past the fourth
// parameter write nothing, as does "%c" without a driver.
TEST(CommandTemplate, TokensAndTheirParameters) {
  const struct {
    const char* commandTemplate;
    std::initializer_list<const char*> parameters;
    Bytes bytes;
  } cases[] = {
      {"02 %x 03", {"1A2B"}, {0x02, 0x2B, 0x03}},
      {"%x", {"7"}, {0x07}},
      {"%x", {}, {0x00}},
      {"%2", {"1,234"}, {0x12, 0x34}},
      {"%2", {"5"}, {0x00, 0x05}},
      {"%2", {"123456"}, {0x12, 0x34}},  // longer digits: the first pairs
      {"%3", {"ABCDE"}, {0x0A, 0xBC, 0xDE}},
      {"%4", {"1"}, {0x00, 0x00, 0x00, 0x01}},
      {"%1", {"1,234"}, {0x12}},
      {"%s", {"ABC"}, {0x0A, 0xBC}},
      {"%s", {"1,2"}, {0x12}},
      {"%s", {""}, {0x00}},
      {"%d", {"300"}, {0x2C}},
      {"%d", {"-1"}, {0xFF}},
      {"01 %e %x", {"7", "41"}, {0x01, 0x41}},
      {"%x %x %x %x %x", {"1", "2", "3", "4"}, {0x01, 0x02, 0x03, 0x04}},
      {"%c 05 %c", {}, {0x05}},
      {"GG zz -1 1", {}, {0x00, 0x00, 0xFF, 0x01}},  // a one-character last token too
      {"0a0b", {}, {0x0A, 0x0B}},
      {"", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.commandTemplate);
    EXPECT_EQ(Expanded(c.commandTemplate, c.parameters), c.bytes);
  }
}

// A driver with just the three fields that shape the end of a command: the carriage kind, the
// number of leading bytes left out of a checksum, and the polynomial for a CRC.
struct Driver : CSLibrary {
  Driver(int carriage, int headLen = 0, uint16_t polynom = 0xA001) {
    this->carriage = carriage;
    this->headLen = headLen;
    this->polynom = polynom;
  }
};

TEST(CommandTemplate, OneTemplateThroughEveryCarriageKind) {
  // 81 02 | 03: the 8-bit sums cover up to "%c" and go there; the others cover all and follow.
  const Bytes kinds[] = {
      {0x81, 0x02, 0x03},              // 0
      {0x81, 0x02, 0x03, 0x0D},        // 1
      {0x81, 0x02, 0x03, 0x0A},        // 2
      {0x81, 0x02, 0x03, 0x0D, 0x0A},  // 3
      {0x81, 0x02, 0x03, 0x0A, 0x0D},  // 4
      {0x81, 0x02, 0x7D, 0x03},        // 5: -0x83
      {0x81, 0x02, 0x03, 0x7A, 0x00},  // 6: -(-127 + 2 + 3)
      {0x81, 0x02, 0x03, 0x11, 0x49},  // 7: CRC-16/ARC
      {0x81, 0x02, 0x83, 0x03},        // 8
      {0x81, 0x02, 0x03, 0x03},        // 9: bit 7 cleared
      {0x81, 0x02, '7', 'D', 0x03},    // 10
      {0x81, 0x02, 0x03, 0x11, 0x49},  // 11
      {0x81, 0x02, 0x03, 0x68},        // 12: CRC-8
      {0x81, 0x02, 0x03, 0x86, 0xFF},  // 13: -122
  };
  for (int kind = 0; kind < 14; ++kind) {
    SCOPED_TRACE(kind);
    Driver driver(kind);
    EXPECT_EQ(Expanded("81 02 %c 03", {}, &driver), kinds[kind]);
  }
  // A kind outside the known ones adds nothing, just like kind 0.
  Driver unknown(99);
  EXPECT_EQ(Expanded("81 02 %c 03", {}, &unknown), kinds[0]);
}

TEST(CommandTemplate, ChecksumsOfTheParts) {
  // The head of one byte keeps AA out of the sum: 01 + 02 = 03, negated FD. The 03 after "%c" is
  // not covered either.
  Driver sum(5, 1);
  EXPECT_EQ(Expanded("AA 01 02 %c 03", {}, &sum), (Bytes{0xAA, 0x01, 0x02, 0xFD, 0x03}));
  // Without "%c" in the template the sum covers everything and goes to the end.
  Driver hex(10);
  EXPECT_EQ(Expanded("01 02", {}, &hex), (Bytes{0x01, 0x02, 'F', 'D'}));
  // FF counts as -1, so the sum is 0 and both bytes are zero; unsigned adding would have given
  // 256.
  Driver signedSum(13);
  EXPECT_EQ(Expanded("01 FF", {}, &signedSum), (Bytes{0x01, 0xFF, 0x00, 0x00}));

  // The usual check input for CRCs, which makes the results comparable with other implementations.
  // CRC-16/ARC gives BB3D, sent low byte first as 3D BB.
  const char* digits = "31 32 33 34 35 36 37 38 39";  // "123456789"
  Driver arc(7);
  EXPECT_EQ(Expanded(digits, {}, &arc), (Bytes{0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3D, 0xBB}));
  // Kind 11 works with the driver's own polynomial: 0x8408 gives 2189 here, while the default
  // 0xA001 gave the same bytes as kind 7 above.
  Driver kermit(11, 0, 0x8408);
  EXPECT_EQ(Text(Expanded(digits, {}, &kermit)).substr(9), "\x89\x21");
  Driver crc8(12);
  EXPECT_EQ(Text(Expanded(digits, {}, &crc8)).substr(9), "\x0B");

  // headLen is held to the bytes: -1 covers all, past the end covers none.
  Driver before(8, -1), after(8, 10), crcAfter(7, 10);
  EXPECT_EQ(Expanded("01 02", {}, &before), (Bytes{0x01, 0x02, 0x03}));
  EXPECT_EQ(Expanded("01 02", {}, &after), (Bytes{0x01, 0x02, 0x00}));
  EXPECT_EQ(Expanded("01 02", {}, &crcAfter), (Bytes{0x01, 0x02, 0x00, 0x00}));
  // "%c" before headLen: an empty sum.
  Driver late(5, 2);
  // The checksum is placed after one byte but would start at the second, so its range is empty and
  // the result is 0, not a sum over a negative length.
  EXPECT_EQ(Expanded("01 %c 02 03", {}, &late), (Bytes{0x01, 0x00, 0x02, 0x03}));
}

TEST(CommandTemplate, HostileSizesGrowTheBuffer) {
  const std::string longDigits(10000, '7');
  // Two digits make one byte, so 10000 digits give 5000 bytes.
  Bytes out = Expanded("%s", {longDigits.c_str()});
  EXPECT_EQ(out.size(), 5000u);
  EXPECT_EQ(out.back(), 0x77);

  QString many;
  for (int i = 0; i < 2000; ++i)
    many += QStringLiteral("%4 ");
  QString p[4] = {QStringLiteral("123456789ABCDEF0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
  // The output is replaced, not appended to: 5000 bytes shrink to 16. Only the first four of the
  // 2000 tokens find a parameter, four bytes each, and the sixteen digits of the first are cut to
  // 12 34 56 78.
  CSConnection::ExpandCommandTemplate(many, out, nullptr, p);
  EXPECT_EQ(out.size(), 16u);
  EXPECT_EQ(out[3], 0x78);

  QString pairs;
  for (int i = 0; i < 2000; ++i)
    pairs += QStringLiteral("%2 ");
  CSConnection::ExpandCommandTemplate(pairs, out, nullptr, p);
  EXPECT_EQ(out.size(), 8u);
}

TEST(ParameterTypes, FormatsEachLetter) {
  // The case of the letter sets the case of hex digits and truth words. A truth value becomes a
  // word at width 0 and a digit at width 2. Integers of width 5 are padded with zeros, those of
  // width 12 with spaces. Numbers are read from the front, so "12abc" counts as 12, and a negative
  // one in hex shows its 32-bit pattern.
  const struct {
    char letter;
    int width;
    const char* value;
    std::string text;
  } cases[] = {
      {'x', 4, "255", "00ff"},        {'X', 0, "255", "FF"},        {'B', 0, "1", "TRUE"},
      {'b', 2, "false", "0"},         {'b', 0, "TRUE", "true"},     {'B', 0, "0", "FALSE"},
      {'d', 5, "42", "00042"},        {'D', 12, "42", std::string(10, ' ') + "42"},
      {'d', 0, "12abc", "12"},        {'d', 0, " -7", "-7"},        {'x', 0, "-1", "ffffffff"},
      {'f', 0, "1.5", "1.500000"},    {'F', 10, "2", "  2.000000"}, {'s', 3, "ab", " ab"},
      {'S', 0, "\xE9", "\xE9"},       {'s', 0, "", ""},             {'d', 0, "2147483647", "2147483647"},
      {'d', 150, "1", std::string(98, ' ') + "1"},  // widths above 99 count as 99
      {'d', -3, "1", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(1, c.letter) + " " + std::to_string(c.width) + " " + c.value);
    // The text already there must survive, since the method appends; its return value counts only
    // the characters added.
    std::string out = "pre";
    EXPECT_EQ(CSConnection::CheckParameterTypes(&out, c.letter, c.width, QString::fromLatin1(c.value), 0),
              static_cast<int>(c.text.size()));
    EXPECT_EQ(out, "pre" + c.text);
  }
  std::string out;
  // Three outcomes must be told apart: 0 for a letter that is no type, -2 for a missing output,
  // and -1, tested below, for a value that does not fit its type.
  EXPECT_EQ(CSConnection::CheckParameterTypes(&out, 'q', 0, QStringLiteral("1"), 0), 0);
  EXPECT_EQ(CSConnection::CheckParameterTypes(nullptr, 'd', 0, QStringLiteral("1"), 0), -2);
  EXPECT_TRUE(out.empty());
}

TEST(ParameterTypes, RejectedValuesShowTheirError) {
  // Range counts as well as form: 3000000000 does not fit a signed 32-bit integer, even for hex
  // output, and 1e999 does not fit a double. Truth values are accepted only in the listed
  // spellings, so the mixed-case "True" fails.
  const struct {
    char letter;
    const char* value;
    const char* message;
  } cases[] = {
      {'d', "abc", "Error: Parameter 3 should be INTEGER!"},
      {'X', "3000000000", "Error: Parameter 3 should be INTEGER!"},
      {'d', "", "Error: Parameter 3 should be INTEGER!"},
      {'f', "x1", "Error: Parameter 3 should be FLOATING POINT!"},
      {'f', "1e999", "Error: Parameter 3 should be FLOATING POINT!"},
      {'b', "True", "Error: Parameter 3 should be TRUE, FALSE, 1 or 0!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // New for each case, so that exactly one box can be expected. The 3 passed as the last
    // argument is the number shown in the message.
    FakePrompts prompts;
    std::string out;
    EXPECT_EQ(CSConnection::CheckParameterTypes(&out, c.letter, 0, QString::fromLatin1(c.value), 3), -1);
    EXPECT_TRUE(out.empty());
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0].text, QString::fromLatin1(c.message));
    EXPECT_EQ(prompts.boxes[0].type & qxms::MB_TYPEMASK, qxms::MB_OK);
  }
}

// Passes the text by pointer and length, and returns what was written even when an error code is
// expected, so partial output can be checked.
std::string Substituted(const std::string& text, const QStringList* list, int expect) {
  std::string out;
  EXPECT_EQ(CSConnection::SubstituteParameters(&out, text.data(), static_cast<int>(text.size()), list), expect);
  return out;
}

TEST(ParameterTypes, SubstitutionFillsUpToFourParameters) {
  // Unlike in a command template, an unknown letter is copied as it stands and spends no
  // parameter. There is no escape for a percent sign: in "%%d" the first one is copied and "%d" is
  // then filled. A lone "%" at the end stays, and so does a fifth placeholder, because four
  // parameters are the limit.
  const struct {
    std::string text;
    QStringList parameters;
    std::string out;
  } cases[] = {
      {"VOL %03d\r", {"7"}, "VOL 007\r"},
      {"X%q %d", {"7"}, "X%q 7"},   // an unknown letter leaves the parameter for the next "%"
      {"%s|%d", {"", "5"}, "|5"},   // an empty text is used up too
      {"%12q", {"1"}, "%12q"},
      {"ab%", {"1"}, "ab%"},
      {"%d%d%d%d%d", {"1", "2", "3", "4", "5"}, "1234%d"},
      {"%B,%x,%f", {"1", "255", "0.5"}, "TRUE,ff,0.500000"},
      {"%99s.", {"a"}, std::string(98, ' ') + "a."},
      {"%%d", {"1"}, "%1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Substituted(c.text, &c.parameters, static_cast<int>(c.out.size())), c.out);
  }
  const QStringList none;
  // An empty list and a null list both mean plain copying.
  EXPECT_EQ(Substituted("a%d", &none, 3), "a%d");
  EXPECT_EQ(Substituted("a%d", nullptr, 3), "a%d");
  std::string out;
  EXPECT_EQ(CSConnection::SubstituteParameters(nullptr, "x", 1, &none), 0);
  EXPECT_EQ(CSConnection::SubstituteParameters(&out, nullptr, 1, &none), 0);
}

TEST(ParameterTypes, SubstitutionStopsAtTheFirstBadParameter) {
  FakePrompts prompts;
  const QStringList list = {"1", "x", "2"};
  // What was written before the bad value stays in the output, so callers must look at the -1
  // before using it. The message counts parameters from 0, hence 1 for "x".
  EXPECT_EQ(Substituted("A%dB%dC%d", &list, -1), "A1B");
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].text, QStringLiteral("Error: Parameter 1 should be INTEGER!"));
  const QStringList wide = {"x"};
  EXPECT_EQ(Substituted("%05d", &wide, -1), "");
}

// What BuildRequest hands over, seen where the sending would start.
class Recording : public CSConnection {
public:
  Recording() : CSConnection(0) {}
  // Copies the bytes during the call, because BuildRequest empties those it built itself before it
  // returns.
  bool SendCommand(const CSLibrary*, CLibraryKeyData* command, int, uint16_t value, int) override {
    sent.push_back(Text(command->requestBytes));
    values.push_back(value);
    return answer;
  }
  bool SendRaw(const uint8_t* bytes, int length, double, int) override {
    raw.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    return answer;
  }
  std::vector<std::string> sent;
  std::vector<uint16_t> values;
  std::string raw;
  // What both overrides return; set to false, it shows whether a failed send reaches the caller.
  bool answer = true;
};

CLibraryKeyData Command(const char* name, const char* data) {
  CLibraryKeyData c;
  c.name = QString::fromLatin1(name);
  c.data = QString::fromLatin1(data);
  return c;
}

TEST(BuildRequest, AnHttpGetForAUrlConnection) {
  Recording c;
  c.type = kConnectionIR;
  c.isURL = 1;
  c.host = QStringLiteral("10.0.0.5");
  c.port = QStringLiteral("80");
  CLibraryKeyData command = Command("", "/cmd?x=1");
  // With isURL set, the command's data becomes the path of a GET request, and the number 9 must
  // reach the send step unchanged.
  EXPECT_TRUE(c.BuildRequest(nullptr, &command, nullptr, 9));
  ASSERT_EQ(c.sent.size(), 1u);
  EXPECT_EQ(c.sent[0], "GET /cmd?x=1 HTTP/1.1\r\nHost: 10.0.0.5:80\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(c.values[0], 9);
  EXPECT_TRUE(command.requestBytes.empty());  // built for this send only

  // A login adds the Authorization header even without a password: "user:" with its colon is
  // encoded.
  c.login = QStringLiteral("user");
  c.BuildRequest(nullptr, &command, nullptr, 0);
  EXPECT_EQ(c.sent[1], "GET /cmd?x=1 HTTP/1.1\r\nHost: 10.0.0.5:80\r\nAuthorization: Basic dXNlcjo=\r\n"
                       "Connection: close\r\n\r\n");

  // Long credentials: the whole of login ":" password, in Base64.
  c.login = QString(300, QLatin1Char('u'));
  c.pass = QString(300, QLatin1Char('p'));
  c.BuildRequest(nullptr, &command, nullptr, 0);
  const std::string& sent = c.sent[2];
  // Skips the six characters of "Basic ". 300 + 1 + 300 = 601 bytes make 201 groups of three, the
  // last one padded, with four characters each: 804.
  const size_t from = sent.find("Basic ") + 6;
  EXPECT_EQ(sent.find("\r\n", from) - from, 4u * 201);
  c.answer = false;
  EXPECT_FALSE(c.BuildRequest(nullptr, &command, nullptr, 0));
}

TEST(BuildRequest, CarriedBytesAreSentAndKept) {
  Recording c;
  c.type = kConnectionTCP;
  CLibraryKeyData command = Command("Power", "01 02");
  // Bytes already in the command win over its data, so "01 02" is never expanded, and they still
  // belong to the command after the send.
  command.requestBytes = {'/', 'a'};
  EXPECT_TRUE(c.BuildRequest(nullptr, &command, nullptr, 0));
  EXPECT_EQ(c.sent.back(), "/a");
  EXPECT_EQ(command.requestBytes, (Bytes{'/', 'a'}));

  // Wrapped for each send, never twice.
  c.isURL = 1;
  c.BuildRequest(nullptr, &command, nullptr, 0);
  c.BuildRequest(nullptr, &command, nullptr, 0);
  EXPECT_EQ(c.sent[1], c.sent[2]);
  EXPECT_EQ(c.sent[2].rfind("GET /a HTTP/1.1\r\n", 0), 0u);
  EXPECT_EQ(command.requestBytes, (Bytes{'/', 'a'}));
}

TEST(BuildRequest, WhatEachConnectionKindBuilds) {
  // The sum kind gives 01 + 7F = 80. The ASCII driver differs from the first one only in its
  // encrypt text, yet an empty command goes out.
  Driver crlf(3), sum(8), ascii(3);
  ascii.encrypt = QStringLiteral("ASCII");
  const QStringList parameters = {"7F"};
  // An empty text still means one send call with no bytes, as for relay, Zigbee and sensor kinds
  // or a blocked unnamed command. Only a named command without a driver makes no call and returns
  // false. IR data goes out as written, neither expanded nor given an ending.
  const struct {
    int type;
    const CSLibrary* driver;
    CLibraryKeyData command;
    uint8_t blockUnnamed;
    bool result;
    std::string sent;  // "-" for no call
  } cases[] = {
      {kConnectionTCP, &crlf, Command("Power", "01 %x"), 1, true, "\x01\x7F\r\n"},
      {kConnectionRS232, &crlf, Command("Power", "01 %x"), 1, true, "\x01\x7F\r\n"},
      {kConnectionOther, &sum, Command("Power", "01 %x"), 1, true, std::string("\x01\x7F\x80", 3)},
      // Unnamed: only a checksum kind is added, and only while unnamed commands are let through.
      {kConnectionTCP, &crlf, Command("", "01 %x"), 0, true, "\x01\x7F"},
      {kConnectionTCP, &sum, Command("", "01 %x"), 0, true, "\x01\x7F\x80"},
      {kConnectionTCP, &sum, Command("", "01 %x"), 1, true, ""},
      {kConnectionTCP, nullptr, Command("", "01 %x"), 0, true, "\x01\x7F"},
      {kConnectionTCP, nullptr, Command("Power", "01"), 1, false, "-"},
      {kConnectionTCP, &ascii, Command("Power", "01"), 1, true, ""},
      {kConnectionTCP, &crlf, Command("Power", ""), 1, true, ""},
      {kConnectionIR, &crlf, Command("Power", "0000 006D"), 1, true, "0000 006D"},
      {kConnectionRelay, &crlf, Command("Power", "01"), 1, true, ""},
      {kConnectionZigbee, &crlf, Command("Power", "01"), 1, true, ""},
      {kConnectionSensor, &crlf, Command("Power", "01"), 1, true, ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.type) + " " + k.command.name.toStdString() + " " + k.command.data.toStdString());
    Recording c;
    c.type = k.type;
    // A copy, as BuildRequest changes the command it is given.
    CLibraryKeyData command = k.command;
    command.blockUnnamed = k.blockUnnamed;
    EXPECT_EQ(c.BuildRequest(k.driver, &command, &parameters, 0), k.result);
    if (k.sent == "-") {
      EXPECT_TRUE(c.sent.empty());
    } else {
      ASSERT_EQ(c.sent.size(), 1u);
      EXPECT_EQ(c.sent[0], k.sent);
    }
    EXPECT_TRUE(command.requestBytes.empty());
  }
  Recording c;
  EXPECT_FALSE(c.BuildRequest(&crlf, nullptr, nullptr, 0));
}

TEST(BuildRequest, LineBreaksInTheRequestFieldsAreRefused) {
  // A line break inside a field would end its header line and start a new one of the field's
  // choosing. Each row spoils one field, and the tab in the last row shows that other control
  // characters in the path are refused as well.
  const struct {
    const char* host;
    const char* port;
    const char* login;
    const char* path;
  } cases[] = {
      {"10.0.0.5\r\nX: y", "80", "", "/a"}, {"10.0.0.5", "80\n", "", "/a"}, {"h", "80", "u\r", "/a"},
      {"h", "80", "", "/a\r\nX: y"},        {"h", "80", "", "/a\tb"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.host + std::string("|") + k.port + "|" + k.login + "|" + k.path);
    Recording c;
    c.type = kConnectionIR;
    c.isURL = 1;
    c.host = QString::fromLatin1(k.host);
    c.port = QString::fromLatin1(k.port);
    c.login = QString::fromLatin1(k.login);
    CLibraryKeyData command = Command("", k.path);
    EXPECT_FALSE(c.BuildRequest(nullptr, &command, nullptr, 0));
    EXPECT_TRUE(c.sent.empty());
    EXPECT_TRUE(command.requestBytes.empty());

    // Carried bytes stay as they were.
    command.requestBytes = {'/', 'k'};
    c.pass = QStringLiteral("\n");
    EXPECT_FALSE(c.BuildRequest(nullptr, &command, nullptr, 0));
    EXPECT_EQ(command.requestBytes, (Bytes{'/', 'k'}));
  }
}

TEST(BuildRequest, TheSendOperationsSendNothing) {
  // The plain class, whose own send methods report failure, in contrast to Recording.
  CSConnection c(0);
  CLibraryKeyData command = Command("", "01");
  c.type = kConnectionTCP;
  command.blockUnnamed = 0;
  EXPECT_FALSE(c.BuildRequest(nullptr, &command, nullptr, 0));
  EXPECT_FALSE(c.SendText(QStringLiteral("x"), 0.0, 0));
  QString reply = QStringLiteral("old");
  // A failed query still clears the reply, so an old answer cannot be taken for a new one.
  EXPECT_FALSE(c.QueryText(&reply, QStringLiteral("q")));
  EXPECT_TRUE(reply.isEmpty());

  Recording r;
  // Text is sent as Latin-1: U+00E9 becomes the single byte E9, while U+0141 has no place there
  // and turns into "?".
  EXPECT_TRUE(r.SendText(QStringLiteral("a\u00E9\u0141"), 0.5, 1));
  EXPECT_EQ(r.raw, "a\xE9?");
}

// A real web server on loopback answers the request built for a URL connection.
TEST(BuildRequest, PythonsHttpServerAnswersTheRequest) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QFile file(dir.filePath(QStringLiteral("status.txt")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("unit ready\n");
  file.close();

  QProcess server;
  server.setWorkingDirectory(dir.path());
  server.setProcessChannelMode(QProcess::MergedChannels);
  // The system's own interpreter starts faster than a version manager's shim in front of it.
  const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
  server.start(python.isEmpty() ? QStringLiteral("python3") : python,
               {"-u", "-m", "http.server", "--bind", "127.0.0.1", "0"});
  ASSERT_TRUE(server.waitForStarted(30000));  // hang guards: Python starts slowly on a loaded machine
  QByteArray banner;
  int port = 0;
  // Port 0 on the command line lets the system pick a free port, which the server then prints;
  // "-u" makes that line arrive without buffering. The digits count only once a space follows
  // them, so a half-received number is not taken. On a timeout the loop ends with port 0 and the
  // check below fails.
  while (port == 0 && server.waitForReadyRead(30000)) {
    banner += server.readAll();
    const qsizetype at = banner.indexOf(" port ");
    if (at >= 0 && banner.indexOf(' ', at + 6) > 0)
      port = banner.mid(at + 6, banner.indexOf(' ', at + 6) - at - 6).toInt();
  }
  ASSERT_GT(port, 0) << banner.toStdString();

  Recording c;
  c.type = kConnectionIR;
  c.isURL = 1;
  c.host = QStringLiteral("127.0.0.1");
  c.port = QString::number(port);
  // Adds an Authorization header to the request, which this server must accept without being
  // confused by it.
  c.login = QStringLiteral("admin");
  CLibraryKeyData command = Command("", "/status.txt");
  ASSERT_TRUE(c.BuildRequest(nullptr, &command, nullptr, 0));

  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::send(fd, c.sent[0].data(), c.sent[0].size(), 0), static_cast<ssize_t>(c.sent[0].size()));
  std::string reply;
  pollfd p{fd, POLLIN, 0};
  char buffer[4096];
  // The request asks for "Connection: close", so the reply is complete when recv returns 0. Three
  // seconds of silence end the loop too.
  while (::poll(&p, 1, 3000) > 0) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0)
      break;
    reply.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  // The server would run on by itself, so it is killed before the reply is judged.
  server.kill();
  server.waitForFinished(3000);

  // The version, such as "HTTP/1.0", takes eight characters, so the status code with its spaces
  // starts at 8.
  EXPECT_EQ(reply.substr(0, reply.find("\r\n")).find(" 200 "), 8u) << reply;
  // The body is the last 11 characters, the length of the file's text.
  EXPECT_EQ(reply.substr(reply.size() - 11), "unit ready\n");
}

}  // namespace
