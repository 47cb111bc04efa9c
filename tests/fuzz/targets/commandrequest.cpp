// A driver command through template expansion, parameter substitution and request building.
// Byte 0: carriage kind (mod 16); byte 1: headLen (signed); bytes 2-3: polynomial; byte 4:
// connection kind (bits 0-2, mod 7), URL connection (bit 3), unnamed command (bit 4), unnamed
// commands let through (bit 5), no driver (bit 6), bytes carried in (bit 7); byte 5: a type
// letter and byte 6 its width for one more parameter check; then template, four parameters
// and the fields of the connection (host, port, login, pass), Latin-1, split at NULs.
#include "fuzztargets.h"

#include "library/csconnection.h"
#include "library/cslibrary.h"
#include "platform/prompts.h"

#include <QString>
#include <QStringList>
#include <cstring>
#include <string>
#include <vector>

namespace {

class Recording : public CSConnection {
public:
  Recording() : CSConnection(0) {}
  bool SendCommand(const CSLibrary*, CLibraryKeyData* command, int, uint16_t, int) override {
    sent.emplace_back(command->requestBytes.begin(), command->requestBytes.end());
    return true;
  }
  std::vector<std::string> sent;
};

// Rejected parameters show a message box: answered quietly, so the fuzzer's output stays its own.
class QuietPrompts : public qxms::IPrompts {
public:
  int MessageBox(QObject*, const QString&, const QString&, unsigned type) override { return qxms::DefaultAnswer(type); }
  QString GetOpenFileName(QObject*, const QString&, const QString&, const QString&) override { return {}; }
  QString GetSaveFileName(QObject*, const QString&, const QString&, const QString&, const QString&) override {
    return {};
  }
  bool ShellOpen(const QString&) override { return false; }
  QString GetText(QObject*, const QString&, const QString&, bool) override { return {}; }
};

// Bytes a carriage kind adds.
int CarriageBytes(int kind) {
  static constexpr int kAdded[] = {0, 1, 1, 2, 2, 1, 2, 2, 1, 1, 2, 2, 1, 2};
  return kind >= 0 && kind < 14 ? kAdded[kind] : 0;
}

}  // namespace

int FuzzCommandRequest(const uint8_t* data, size_t size) {
  if (size < 7)
    return 0;
  static QuietPrompts quiet;
  struct Install {
    Install() { qxms::SetPrompts(&quiet); }
  };
  static Install installed;
  const int carriage = data[0] & 15;
  const int headLen = static_cast<int8_t>(data[1]);
  const uint16_t polynom = static_cast<uint16_t>(data[2] | data[3] << 8);
  const uint8_t flags = data[4];
  const char letter = static_cast<char>(data[5]);
  const int width = static_cast<int8_t>(data[6]);

  QString parts[9];
  const char* p = reinterpret_cast<const char*>(data + 7);
  size_t left = size - 7;
  for (QString& part : parts) {
    const void* nul = std::memchr(p, 0, left);
    const size_t n = nul ? static_cast<size_t>(static_cast<const char*>(nul) - p) : left;
    part = QString::fromLatin1(p, static_cast<qsizetype>(n));
    p += n + (nul ? 1 : 0);
    left -= n + (nul ? 1 : 0);
  }
  const QString& commandTemplate = parts[0];
  const QString parameters[4] = {parts[1], parts[2], parts[3], parts[4]};

  CSLibrary driver;
  driver.carriage = carriage;
  driver.headLen = headLen;
  driver.polynom = polynom;

  // The carriage only adds: the bytes before it are the plain expansion's.
  std::vector<uint8_t> plain, withDriver;
  const int n = CSConnection::ExpandCommandTemplate(commandTemplate, plain, nullptr, parameters);
  FUZZ_CHECK(n == static_cast<int>(plain.size()));
  size_t bound = static_cast<size_t>((commandTemplate.size() + 2) / 3) * 4;
  for (const QString& s : parameters)
    bound += static_cast<size_t>(s.size()) / 2 + 1;
  FUZZ_CHECK(plain.size() <= bound);
  CSConnection::ExpandCommandTemplate(commandTemplate, withDriver, &driver, parameters);
  FUZZ_CHECK(withDriver.size() == plain.size() + static_cast<size_t>(CarriageBytes(carriage)));
  if (!commandTemplate.contains(QLatin1String("%c")))
    FUZZ_CHECK(std::equal(plain.begin(), plain.end(), withDriver.begin()));

  const QStringList list(std::begin(parameters), std::end(parameters));
  const std::string text = commandTemplate.toLatin1().toStdString();
  std::string out = "x";
  const int written = CSConnection::SubstituteParameters(&out, text.data(), static_cast<int>(text.size()), &list);
  FUZZ_CHECK(written == -1 || written == static_cast<int>(out.size()) - 1);
  out.clear();
  const int checked = CSConnection::CheckParameterTypes(&out, letter, width, parameters[0], 0);
  FUZZ_CHECK(checked >= -1 && (checked < 0 ? out.empty() : checked == static_cast<int>(out.size())));

  Recording c;
  c.type = (flags & 7) % 7;
  c.isURL = flags >> 3 & 1;
  c.host = parts[5];
  c.port = parts[6];
  c.login = parts[7];
  c.pass = parts[8];
  CLibraryKeyData command;
  command.name = flags & 0x10 ? QString() : QStringLiteral("Power");
  command.data = commandTemplate;
  command.blockUnnamed = flags & 0x20 ? 0 : 1;
  if (flags & 0x80)
    command.requestBytes.assign(plain.begin(), plain.end());
  const std::vector<uint8_t> carried = command.requestBytes;
  const CSLibrary* with = flags & 0x40 ? nullptr : &driver;
  for (int round = 0; round < 2; ++round) {
    if (!c.BuildRequest(with, &command, &list, 0))
      continue;
    const std::string& sent = c.sent.back();
    if (c.isURL && !sent.empty()) {
      // One request line, one header block, and nothing after its end.
      FUZZ_CHECK(sent.rfind("GET ", 0) == 0);
      FUZZ_CHECK(sent.find("\r\n\r\n") == sent.size() - 4);
      FUZZ_CHECK(sent.find('\n') == sent.find("\r\n") + 1);
    }
  }
  FUZZ_CHECK(command.requestBytes == carried);
  FUZZ_CHECK(c.sent.size() != 2 || c.sent[0] == c.sent[1]);
  return 0;
}
