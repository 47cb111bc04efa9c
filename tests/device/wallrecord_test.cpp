// The 36-byte video-wall placement record, byte for byte.
#include "device/wallrecord.h"

#include <QByteArray>
#include <gtest/gtest.h>

namespace {

QByteArray Hex(const std::string& record) { return QByteArray::fromStdString(record).toHex(' ').toUpper(); }

TEST(WallRecord, FieldsGoLowByteFirstAndTheCheckMakesTheSumZero) {
  IODeviceInfo out;
  auto& v = out.m_aStream;
  v[SV_VID] = 1;  // wallH to scaleV are 1 at creation
  v[SV_SWL] = 1920;
  v[SV_SHL] = 1080;
  v[SV_MSL] = 70;
  v[SV_SRR] = 2;
  // Bytes 3 to 32 add up to 0x0123: the check value is 0xFEDD, sent DD FE.
  const std::string r = BuildVideoWallRecord(13, out);
  ASSERT_EQ(r.size(), size_t(kWallRecordBytes));
  EXPECT_EQ(Hex(r), "53 56 57 0D 00 01 01 01 01 01 01 01 01 00 01 00 80 07 38 04 46 00 00 00 00 00 00 00 01 00 01 00 "
                    "02 DD FE 0D");
}

TEST(WallRecord, EveryValueIsCutToItsField) {
  IODeviceInfo out;
  auto& v = out.m_aStream;
  v[SV_VID] = 0x1FF;      // one byte: FF
  v[SV_MWP] = -1;         // FF
  v[SV_BWL] = 0x12345;    // two bytes: 45 23
  v[SV_MSD] = -2;         // FE FF
  v[SV_SUV] = 0x10000;    // 00 00
  v[SV_SRR] = 258;        // 02
  const std::string r = BuildVideoWallRecord(0x10203, out);
  EXPECT_EQ(Hex(r), "53 56 57 03 02 FF 01 01 FF 01 01 01 45 23 01 00 01 00 01 00 00 00 00 00 00 00 FE FF 01 00 00 00 "
                    "02 8D FB 0D");
}

}  // namespace
