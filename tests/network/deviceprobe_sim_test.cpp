// The probe against simulated NV540 units on their own loopback addresses, port 23.
// A few seconds on a quiet machine; on a loaded one the probe's read windows grow with the
// wake-up round trip measured first (up to the program's own, about 20 s for the entry), so a
// late simulator is not taken for a silent unit.
#include "common/probetimings.h"
#include "common/testutil.h"
#include "controller/simnv540.h"
#include "network/deviceprobe.h"

#include <gtest/gtest.h>
#include <chrono>
#include <memory>
#include <thread>

namespace {

uint32_t Ip(const QString& text) {
  uint32_t a = 0;
  EXPECT_TRUE(ParseDottedAddress(text, a)) << text.toStdString();
  return a;
}

struct ProbeRun {
  ProbeTable table;
  CDeviceProbe probe{table};
  std::vector<std::unique_ptr<SimNV540Server>> units;

  explicit ProbeRun(const char* own = "127.0.0.1") {
    // Port 23 of these addresses belongs to this test alone.
    EXPECT_TRUE(EnterPrivateNetNamespace());
    table.entries[0].address = QString::fromLatin1(own);
    probe.SetTimings(ProbeTimingsForThisMachine());
  }
  void AddUnit(int entry, const QString& address, SimNV540Options options) {
    auto unit = std::make_unique<SimNV540Server>();
    ASSERT_TRUE(unit->Start(Ip(address), 23, options, ""));
    units.push_back(std::move(unit));
    table.entries[entry].address = address;
  }
  // The test thread stands in for the scan timer's ticks. The limit only guards against a
  // probe that never ends: a loaded machine takes long.
  void RunToEnd() {
    probe.Reset();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (probe.Step() != 0) {
      ASSERT_LT(std::chrono::steady_clock::now(), end);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
};

}  // namespace

TEST(DeviceProbeSim, ShortStatusGetsTheIdentityCommandsAndClosingUnitIsAlive) {
  ProbeRun run;
  SimNV540Options shortSta;
  shortSta.shortStatus = true;
  shortSta.name = "Desk";
  SimNV540Options closes;
  closes.closeAfterStatus = true;
  closes.decoder = true;
  run.AddUnit(1, QStringLiteral("127.0.0.2"), shortSta);
  run.AddUnit(2, QStringLiteral("127.0.0.3"), closes);
  run.RunToEnd();
  const ProbeEntry& a = run.table.entries[1];
  EXPECT_EQ(a.alive, 1);
  EXPECT_EQ(a.reply, "(OpenIP)(WENDALUSK)(ReadDN)(Desk)(ReadUN)(QX-NV540ENC)");
  const ProbeEntry& b = run.table.entries[2];
  EXPECT_EQ(b.alive, 1);
  EXPECT_TRUE(b.reply.contains("QX-NV540DEC"));
  EXPECT_TRUE(b.capture.isEmpty());
  EXPECT_EQ(run.table.entries[3].alive, 0);  // nothing listens there
}

TEST(DeviceProbeSim, TwoEncodersCaptureOnceAndSilentCaptureKeepsNone) {
  {
    ProbeRun run;
    run.AddUnit(1, QStringLiteral("127.0.0.4"), {});
    run.AddUnit(2, QStringLiteral("127.0.0.5"), {});
    run.RunToEnd();
    int captures = 0;
    for (int e : {1, 2}) {
      const ProbeEntry& entry = run.table.entries[e];
      EXPECT_EQ(entry.alive, 1);
      EXPECT_TRUE(entry.reply.indexOf("QX-NV540ENC") > 0);
      if (!entry.capture.isEmpty()) {
        ++captures;
        EXPECT_GT(entry.capture.size(), 160);
        EXPECT_TRUE(entry.capture.endsWith("QX-NV540>"));
        EXPECT_TRUE(entry.captureLog.contains("STAA(")) << entry.captureLog.toStdString();
      }
    }
    EXPECT_EQ(captures, 1);
  }
  {
    ProbeRun run;
    SimNV540Options silent;
    silent.silentCapture = true;
    run.AddUnit(1, QStringLiteral("127.0.0.6"), silent);
    run.RunToEnd();
    const ProbeEntry& entry = run.table.entries[1];
    EXPECT_TRUE(entry.capture.isEmpty());
    EXPECT_TRUE(entry.captureLog.endsWith("STAA STOP(25): \r\n")) << entry.captureLog.toStdString();
  }
}
