// Firmware delivery built without the window: the settings decide where the video image goes.
#include "app/firmware/firmwaredelivery.h"
#include "common/fakeloadingdialog.h"
#include "common/testutil.h"

#include "platform/inifile.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>

namespace {

// Gives the delivery a host without a window. The calls do nothing except that the loading dialog
// is a fake whose status the test reads.
class FakeHost : public IFirmwareDeliveryHost {
public:
  void AddTimer(int, double) override {}
  void KillTimerByKind(int) override {}
  void DropReplySlots() override {}
  ILoadingDialog* FirmwareLoadingDialog() override { return &dialog; }
  void AddStatusLineTimed(const QString&) override {}
  void PostStatusLine(const QString&) override {}
  QWidget* DialogParent() override { return nullptr; }
  CSDevice* CanvasObject() override { return nullptr; }
  int RequestNextPreview(CSDevice&) override { return 0; }
  // A reference needs an object and there is none here, so a call ends the test program.
  ESTextureCache& TextureCache() override { std::abort(); }
  void InvalidateCanvas() override {}
  qxms::IMessagePoster* MessagePoster() override { return nullptr; }

  FakeLoadingDialog dialog;
};

}  // namespace

// The upload goes to the settings' TFTP port; a port a datagram cannot have goes to the TFTP
// default, as does none.
TEST(FirmwareDelivery, TheSettingsTftpPortTakesTheUploadAndAnImpossibleOneTheDefault) {
  ASSERT_TRUE(EnterPrivateNetNamespace());
  const struct {
    const char* line;
    int port;
  } cases[] = {{"TftpPort=6969\n", 6969}, {"TftpPort=0\n", 69}, {"TftpPort=65536\n", 69}, {"", 69}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    QTemporaryDir dir;
    const QString iniPath = dir.filePath("QXMS.ini");
    {
      QFile ini(iniPath);
      ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
      // The case's line comes last and so falls in the [Network] section; the empty one leaves the
      // port unset.
      ini.write(QByteArray("[Firmware]\nWebServer=http://127.0.0.1:9\n[Network]\n") + c.line);
    }
    // Declared before the delivery, so it outlives the delivery that refers to it.
    FakeHost host;
    CFirmwareDelivery delivery(host, "QXMS/1.1.0");
    delivery.ReadSettings(qxms::CIniFile(iniPath));
    EXPECT_EQ(delivery.WebServer(), "http://127.0.0.1:9");

    QProcess sim;
    sim.start(SimPath("/sim_tftp"), {"--bind", "127.0.35.2", "--port", QString::number(c.port), "--dir", dir.path()});
    // The simulator must be listening before the upload starts, or the first datagram could be
    // lost.
    ASSERT_TRUE(sim.waitForReadyRead(30000) && sim.readLine().startsWith("READY"));  // a hang guard
    auto image = std::make_shared<std::vector<uint8_t>>(1000);
    // The i / 256 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, byte 256 is
    // 1 and byte 512 is 2, so blocks swapped or sent twice show.
    for (size_t i = 0; i < image->size(); ++i)
      (*image)[i] = static_cast<uint8_t>(i * 31 + i / 256);
    ASSERT_EQ(delivery.Upload().StartFirmwareTransfer("127.0.35.2", "allc.bin", image, 1000), 0);
    const QDeadlineTimer guard(std::chrono::seconds(10));  // a hang guard: the ticks end it
    // The fake host's AddTimer does nothing, so the ticks are given by hand.
    while (delivery.Upload().TransferTicks() != 0 && !guard.hasExpired())
      delivery.Upload().OnWaitTick();
    EXPECT_EQ(host.dialog.status, "Firmware Successfully Loaded!");
    QFile written(dir.filePath("allc.bin"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray(reinterpret_cast<const char*>(image->data()), 1000));
    sim.closeWriteChannel();
    sim.terminate();
    // Three cases use port 69, so the simulator must be gone before the next one starts.
    if (!sim.waitForFinished(2000))
      sim.kill();
  }
}
