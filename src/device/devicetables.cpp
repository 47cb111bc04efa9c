/*
 * Answers look-ups by device kind code and by serial port index. The kind side reads constant
 * tables and needs no lock. The port side is shared state behind one mutex: the first request
 * fills the table from the environment or from built-in paths, and later requests reuse it until a
 * reload. Port texts are returned by value, so a reload does not disturb a path a caller already
 * holds.
 */
#include "device/devicetables.h"

#include <QFileInfo>
#include <mutex>

namespace {

// The kind code is the index, so the filler rows keep code 32 at position 32; removing one would
// shift each later model.
constexpr std::array<DeviceModelRow, kDeviceKindCount> kModels = {{
    {0, "unknown", 0, 0, 0, 0, 43},
    {1, "QX-VEL6x6NT", 1, 1, 0, 0, 43},
    {2, "QX-VEL8x8NT", 2, 2, 0, 0, 43},
    {3, "QX-QRN4x2", 3, 3, 0, 0, 43},
    {4, "QX-ZQ4x4VEL", 3, 3, 0, 0, 43},
    {5, "QX-VEL2x1", 3, 3, 0, 0, 43},
    {6, "QX-VEL4x1", 3, 3, 0, 0, 43},
    {7, "QX-4x4PAQ", 3, 3, 0, 0, 43},
    {8, "QX-8x8PAQ", 3, 3, 0, 0, 43},
    {9, "QX-Vel6x6R", 3, 3, 0, 0, 43},
    {10, "QX-Vel8x8R", 3, 3, 0, 0, 43},
    {11, "QX-Tar8x8", 3, 3, 0, 0, 43},
    {12, "QX-LU4x4E", 3, 3, 0, 0, 43},
    {13, "QX-LU8x8E", 3, 3, 0, 0, 43},
    {14, "QX-Y515", 3, 3, 0, 0, 43},
    {0, "unknown", 0, 0, 0, 0, 43}, {0, "unknown", 0, 0, 0, 0, 43},  // 15, 16
    {0, "unknown", 0, 0, 0, 0, 43}, {0, "unknown", 0, 0, 0, 0, 43},  // 17, 18
    {0, "unknown", 0, 0, 0, 0, 43}, {0, "unknown", 0, 0, 0, 0, 43},  // 19, 20
    {0, "unknown", 0, 0, 0, 0, 43}, {0, "unknown", 0, 0, 0, 0, 43},  // 21, 22
    {0, "unknown", 0, 0, 0, 0, 43}, {0, "unknown", 0, 0, 0, 0, 43},  // 23, 24
    {0, "unknown", 0, 0, 0, 0, 43}, {0, "unknown", 0, 0, 0, 0, 43},  // 25, 26
    {0, "unknown", 0, 0, 0, 0, 43}, {0, "unknown", 0, 0, 0, 0, 43},  // 27, 28
    {0, "unknown", 0, 0, 0, 0, 43}, {0, "unknown", 0, 0, 0, 0, 43},  // 29, 30
    {0, "unknown", 0, 0, 0, 0, 43},                                  // 31
    {32, "QX-RL300", 3, 3, 0, 0, 43},
    {33, "QX-8x8SLIM", 3, 3, 0, 0, 43},
    {34, "QX-HC4100", 3, 3, 0, 0, 43},
    {35, "QX-NV070TX", 3, 3, 0, 0, 43},
    {36, "QX-NV070RX", 3, 3, 0, 0, 43},
    {37, "QX-NV540ENC", 3, 3, 0, 0, 43},
    {38, "QX-NV540DEC", 3, 3, 0, 0, 43},
    {39, "NV540-Switcher", 3, 3, 0, 0, 43},
    {40, "IP-Switcher", 3, 3, 0, 0, 43},
}};

constexpr int kSessionKinds[] = {KIND_HC4100, KIND_RL300, KIND_TAR8X8, KIND_NV540ENC, KIND_NV540DEC};
constexpr int kPollKinds[] = {1, 2, 5, 6, 7, 8, 10, 12, 13};

template <size_t N>
bool Contains(const int (&list)[N], int kind) {
  for (int k : list)
    if (k == kind)
      return true;
  return false;
}

std::mutex g_portMutex;
std::array<QString, kComPortCount> g_portPaths;
// A separate flag, because a table whose entries are all empty is a valid result and must not be
// loaded again on each call.
bool g_portsLoaded = false;

// The caller must hold g_portMutex; std::mutex is not recursive, so it must not be locked again
// here.
void LoadPortsLocked() {
  g_portPaths = {};
  const QByteArray env = qgetenv("QXMS_SERIAL_PORTS");
  // A variable that is set but empty still counts: the default paths are not used and the entries
  // stay empty.
  if (!env.isNull()) {
    QString list = QString::fromLocal8Bit(env);
    list.replace(',', ':');
    // Empty pieces keep their place: "/dev/ttyUSB3,,/dev/ttyACM0" fills entries 0 and 2 and leaves
    // 1 empty.
    const QStringList paths = list.split(':');
    for (int i = 0; i < kComPortCount && i < paths.size(); ++i)
      g_portPaths[static_cast<size_t>(i)] = paths[i].trimmed();
  } else {
    // Two runs of 15 fill the 30 entries: ttyACM4 is entry 4, ttyUSB4 is entry 19.
    for (int i = 0; i < 15; ++i) {
      g_portPaths[static_cast<size_t>(i)] = QStringLiteral("/dev/ttyACM%1").arg(i);
      g_portPaths[static_cast<size_t>(i + 15)] = QStringLiteral("/dev/ttyUSB%1").arg(i);
    }
  }
  g_portsLoaded = true;
}

}  // namespace

const std::array<const char*, 10> kBaudRateList = {"1200",  "2400",  "4800",  "9600",  "14400",
                                                   "19200", "28800", "38400", "57600", "115200"};
const std::array<const char*, 4> kDataBitsList = {"5", "6", "7", "8"};
const std::array<const char*, 4> kParityList = {"None", "Odd", "Even", "Mark"};
const std::array<const char*, 2> kTwoStateList = {"0", "1"};
const std::array<const char*, 3> kStopBitsList = {"1", "1.5", "2"};

const std::array<DeviceModelRow, kDeviceKindCount>& DeviceModelTable() { return kModels; }

const DeviceModelRow& DeviceModel(int kind) {
  if (kind < 0 || kind >= kDeviceKindCount)
    kind = 0;
  return kModels[static_cast<size_t>(kind)];
}

QString DeviceModelText(int kind) { return QString::fromLatin1(DeviceModel(kind).model); }

bool KindKeepsNetworkSession(int kind) { return Contains(kSessionKinds, kind); }
bool KindSendsStatusPolls(int kind) { return Contains(kPollKinds, kind); }

QString ComPortPath(int index) {
  if (index < 0 || index >= kComPortCount)
    return {};
  std::lock_guard lock(g_portMutex);
  if (!g_portsLoaded)
    LoadPortsLocked();
  return g_portPaths[static_cast<size_t>(index)];
}

QString ComPortName(int index) {
  const QString path = ComPortPath(index);
  // An unused entry 4 shows as "COM5", while "/dev/ttyUSB3" shows as "ttyUSB3".
  if (path.isEmpty())
    return QStringLiteral("COM%1").arg(index + 1);
  return QFileInfo(path).fileName();
}

void ReloadComPortTable() {
  std::lock_guard lock(g_portMutex);
  LoadPortsLocked();
}
