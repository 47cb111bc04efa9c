/*
 * Checks the lookup tables for device kinds, serial settings and serial ports, including their
 * edges. A kind indexes the model table directly, and values in its gap or outside it give the
 * unknown row. The port table is process-wide state built from QXMS_SERIAL_PORTS, so its test
 * reloads after each change to the variable and restores the default at the end.
 */
#include "device/devicetables.h"

#include <gtest/gtest.h>

namespace {

TEST(DeviceTables, ModelRows) {
  struct Row { int kind; const char* model; int image; };
  const Row rows[] = {
      {0, "unknown", 0},         {1, "QX-VEL6x6NT", 1},   {2, "QX-VEL8x8NT", 2},
      {3, "QX-QRN4x2", 3},       {10, "QX-Vel8x8R", 3},   {11, "QX-Tar8x8", 3},
      {14, "QX-Y515", 3},        {15, "unknown", 0},      {31, "unknown", 0},
      {32, "QX-RL300", 3},       {33, "QX-8x8SLIM", 3},   {34, "QX-HC4100", 3},
      {35, "QX-NV070TX", 3},     {36, "QX-NV070RX", 3},   {37, "QX-NV540ENC", 3},
      {38, "QX-NV540DEC", 3},    {39, "NV540-Switcher", 3}, {40, "IP-Switcher", 3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.kind);
    EXPECT_EQ(DeviceModelText(r.kind), r.model);
    EXPECT_EQ(DeviceModel(r.kind).treeImage, r.image);
    EXPECT_EQ(DeviceModel(r.kind).selectedImage, r.image);
  }
  ASSERT_EQ(DeviceModelTable().size(), 41u);
  for (int k = 0; k < kDeviceKindCount; ++k) {
    const DeviceModelRow& row = DeviceModel(k);
    // Kinds 15 to 31 are a gap whose rows carry kind 0, so row.kind cannot be relied on to equal
    // the index.
    EXPECT_EQ(row.kind, (k >= 15 && k <= 31) ? 0 : k);
    EXPECT_EQ(row.reserved3, 43);
    const QString model = DeviceModelText(k);
    if (model != "unknown" && k < 39) {
      EXPECT_TRUE(model.startsWith("QX-")) << k;
    }
  }
  EXPECT_EQ(DeviceModelText(41), "unknown");  // outside the table: row 0, never past it
  EXPECT_EQ(DeviceModelText(-1), "unknown");
}

TEST(DeviceTables, KindFamilies) {
  for (int k = 0; k < kDeviceKindCount; ++k) {
    const bool session = k == 34 || k == 32 || k == 11 || k == 37 || k == 38;
    const bool polls = k == 1 || k == 2 || (k >= 5 && k <= 8) || k == 10 || k == 12 || k == 13;
    EXPECT_EQ(KindKeepsNetworkSession(k), session) << k;
    EXPECT_EQ(KindSendsStatusPolls(k), polls) << k;
  }
}

TEST(DeviceTables, Vocabularies) {
  EXPECT_STREQ(kBaudRateList.front(), "1200");
  EXPECT_STREQ(kBaudRateList.back(), "115200");
  EXPECT_STREQ(kParityList[3], "Mark");
  EXPECT_STREQ(kStopBitsList[1], "1.5");
}

TEST(DeviceTables, SerialPortEntries) {
  qunsetenv("QXMS_SERIAL_PORTS");
  ReloadComPortTable();
  EXPECT_EQ(ComPortPath(0), "/dev/ttyACM0");
  EXPECT_EQ(ComPortPath(14), "/dev/ttyACM14");
  // The default table holds 15 ttyACM entries and then 15 ttyUSB ones, so index 15 starts again at
  // 0.
  EXPECT_EQ(ComPortPath(15), "/dev/ttyUSB0");
  EXPECT_EQ(ComPortPath(29), "/dev/ttyUSB14");
  EXPECT_EQ(ComPortPath(30), "");
  EXPECT_EQ(ComPortPath(-1), "");
  for (int i = 0; i < kComPortCount; ++i)
    EXPECT_FALSE(ComPortPath(i).startsWith("/dev/ttyS")) << i;
  EXPECT_EQ(ComPortName(15), "ttyUSB0");

  // Both ':' and ',' separate paths, giving three entries here.
  qputenv("QXMS_SERIAL_PORTS", "/tmp/none1:/dev/pts/7,/tmp/x");
  ReloadComPortTable();
  EXPECT_EQ(ComPortPath(1), "/dev/pts/7");
  EXPECT_EQ(ComPortPath(2), "/tmp/x");
  EXPECT_EQ(ComPortPath(3), "");
  EXPECT_EQ(ComPortName(1), "7");
  // An entry without a path is named after its number, index + 1, hence COM5 for index 4.
  EXPECT_EQ(ComPortName(4), "COM5");
  qunsetenv("QXMS_SERIAL_PORTS");
  ReloadComPortTable();
}

}  // namespace
