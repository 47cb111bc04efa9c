// How the system reaches one driven device of another maker: the connection record (kind,
// addresses, credentials, serial line) with its JSON form, and the request a driver command
// becomes over it (csconnection_request.cpp).
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <json/json.h>
#include <string>
#include <vector>

class CSLibrary;
struct CLibraryKeyData;

// The serial line of an RS232 connection.
class CRS232 {
public:
  CRS232();
  virtual ~CRS232() = default;

  // Into `value` itself (index < 0) or its element [index].
  virtual void SaveJson(Json::Value& value, int index) const;
  // Takes each key that holds a string; always true.
  virtual bool LoadJson(const Json::Value& value, int unused);
  void SetDefaults();

  QString bitrate;
  QString stop;
  QString parity;
  QString flowcontrol;
};

// Connection kinds: indices into PortTypeNames.
enum ConnectionType : int {
  kConnectionIR = 0,
  kConnectionRS232 = 1,
  kConnectionTCP = 2,
  kConnectionZigbee = 3,
  kConnectionRelay = 4,
  kConnectionSensor = 5,
  kConnectionOther = 6,
};

class CSConnection {
public:
  explicit CSConnection(int kind);
  virtual ~CSConnection() = default;

  // Into `value` itself (index < 0) or its element [index] (an array is made as needed).
  virtual void SaveJson(Json::Value& value, int index) const;
  // SetDefaults, then every key of the kind it takes; others are skipped. Always true.
  virtual bool LoadJson(const Json::Value& value, int unused);
  // Everything but the five switches, DDNSname and kind.
  void SetDefaults();

  // --- Requests ---

  // The bytes of a command template (two-character tokens three characters apart) with up to
  // four parameters; with a driver, its line end or checksum follows. Returns the byte count.
  static int ExpandCommandTemplate(const QString& commandTemplate, std::vector<uint8_t>& out,
                                   const CSLibrary* driver, const QString (&parameters)[4]);
  // Appends one typed parameter to out (printf style, width 0 to 99); the count appended, 0 for
  // an unknown letter, -1 after showing the error, -2 for no out.
  static int CheckParameterTypes(std::string* out, char letter, int width, const QString& value,
                                 int number);
  // Appends text to out with "%<letter>" and "%<two digits><letter>" filled from the first
  // four parameters; the count appended, 0 for no out or text, -1 after a parameter error.
  static int SubstituteParameters(std::string* out, const char* text, int length,
                                  const QStringList* parameters);
  // Builds the command's request (an HTTP GET on a URL connection) and hands the command to
  // SendCommand; false for no command, a failed step or what SendCommand answers. Bytes the
  // command carried on entry stay with it; bytes built here are dropped after the send.
  bool BuildRequest(const CSLibrary* driver, CLibraryKeyData* command, const QStringList* parameters,
                    uint16_t value);

  // The transmitting side is not part of the record: these send nothing and answer false.
  virtual bool SendCommand(const CSLibrary* driver, CLibraryKeyData* command, int, uint16_t value, int);
  bool SendText(const QString& text, double, int);
  virtual bool SendRaw(const uint8_t* bytes, int length, double, int);
  virtual bool QueryText(QString* reply, const QString& text);

  int type;
  QString name;
  QString host;
  QString port;
  QString login;
  QString pass;  // kept in the file, never logged or shown
  QString ghost;
  QString gport;
  CRS232 rs232;
  uint8_t hasRs232;
  double time;
  int isURL;
  int isDHCP;
  int isDDNS;
  int isBuff;
  int isServer;
  QString DDNSname;
  int kind;  // not stored

private:
  bool BuildHttpGet(const std::vector<uint8_t>& path, std::string& out) const;
};

// One byte into a reflected CRC-16 with the given polynomial.
uint16_t Crc16Update(uint16_t crc, uint8_t byte, uint16_t polynom);
// One byte into the Dallas/Maxim CRC-8 (reflected 0x8C).
uint8_t Crc8Update(uint8_t crc, uint8_t byte);
// A driver's line end or checksum (carriage kinds 0-13) over bytes; checksumAt is where a
// "%c" token stood (-1 for none). headLen is clamped to the bytes.
void AppendCarriage(std::vector<uint8_t>& bytes, int carriage, int headLen, uint16_t polynom,
                    qsizetype checksumAt);
