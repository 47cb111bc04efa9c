// The device model table (one row per kind code) and the small tables the device layer walks:
// serial-line vocabularies and the 30 serial port entries the USB and RS-232 scans try.
#pragma once

#include <QString>
#include <QStringList>
#include <array>

enum DeviceKind : int {
  KIND_UNKNOWN = 0,
  KIND_VEL6X6NT = 1,
  KIND_VEL8X8NT = 2,
  KIND_QRN4X2 = 3,
  KIND_ZQ4X4VEL = 4,
  KIND_VEL2X1 = 5,
  KIND_VEL4X1 = 6,
  KIND_4X4PAQ = 7,
  KIND_8X8PAQ = 8,
  KIND_VEL6X6R = 9,
  KIND_VEL8X8R = 10,
  KIND_TAR8X8 = 11,
  KIND_LU4X4E = 12,
  KIND_LU8X8E = 13,
  KIND_Y515 = 14,
  KIND_RL300 = 32,
  KIND_8X8SLIM = 33,
  KIND_HC4100 = 34,
  KIND_NV070TX = 35,
  KIND_NV070RX = 36,
  KIND_NV540ENC = 37,
  KIND_NV540DEC = 38,
  KIND_NV540_SWITCHER = 39,
  KIND_IP_SWITCHER = 40,
};

constexpr int kDeviceKindCount = 41;

struct DeviceModelRow {
  int kind;            // the row's own index; 0 in the placeholder rows 15..31
  const char* model;   // model text
  int treeImage;       // image in tree and list views
  int selectedImage;   // image of the selected state (same as treeImage)
  int reserved1;       // 0, unread
  int reserved2;       // 0, unread
  int reserved3;       // 43, unread
};

// Row lookup; a code outside 0..40 reads as row 0.
const DeviceModelRow& DeviceModel(int kind);
QString DeviceModelText(int kind);
const std::array<DeviceModelRow, kDeviceKindCount>& DeviceModelTable();

// Kinds whose network link keeps a controller session (read-all or keep-alive).
bool KindKeepsNetworkSession(int kind);
// Kinds whose idle controller link sends status polls.
bool KindSendsStatusPolls(int kind);

// Serial-line vocabularies.
extern const std::array<const char*, 10> kBaudRateList;
extern const std::array<const char*, 4> kDataBitsList;
extern const std::array<const char*, 4> kParityList;
extern const std::array<const char*, 2> kTwoStateList;
extern const std::array<const char*, 3> kStopBitsList;

// The serial port entries the scans walk, index 0..29. On this platform the entries are
// device paths: from QXMS_SERIAL_PORTS (a list separated by ':' or ','), else
// /dev/ttyACM0..14 then /dev/ttyUSB0..14. /dev/ttyS* never belong here: those nodes open
// with nothing attached, and a scan would write protocol bytes to them.
constexpr int kComPortCount = 30;
QString ComPortPath(int index);   // empty outside 0..29 or for an unused entry
QString ComPortName(int index);   // the name the status log shows for the entry
// Reads QXMS_SERIAL_PORTS again (tests change it).
void ReloadComPortTable();
