// Firmware files and web copies: what is taken, what is refused before anything is sent.
#include "firmwarefakes.h"

#include "common/fakeprompts.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/hc_controller.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class FirmwareLoader : public ::testing::Test {
protected:
  void SetUp() override { d.SetOwner(&host); }
  QString Write(const QString& name, const std::string& bytes) {
    const QString path = dir.path() + "/" + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return path;
  }

  QTemporaryDir dir;
  FakePrompts prompts;
  FirmwareHost host;
  CSDevice d;
};

TEST_F(FirmwareLoader, AQxfFileGivesItsImageAndTexts) {
  const std::string image = TestImage(300);
  d.LoadFirmwareFile(Write("hc.qxf", QxfBytes("QX-HC4100", 300, image)));
  ASSERT_NE(d.m_pFirmwareImage, nullptr);
  EXPECT_EQ(d.m_nFirmwareLength, 300);
  EXPECT_EQ(std::string(d.m_pFirmwareImage->begin(), d.m_pFirmwareImage->end()), image);
  EXPECT_EQ(d.m_bOwnsFirmwareImage, 1);
  EXPECT_EQ(d.m_strFwFileModel, "QX-HC4100");
  EXPECT_EQ(d.m_strFwFileVersion, "1.07");
  EXPECT_EQ(d.m_strFwFileDate, "2026-11-30");
  EXPECT_TRUE(d.m_strFwFilePath.endsWith("hc.qxf"));
  EXPECT_EQ(host.shown, std::vector<CSDevice*>{&d});
  EXPECT_TRUE(prompts.boxes.empty());
}

TEST_F(FirmwareLoader, FilesThatAreRefusedChangeNothing) {
  d.LoadFirmwareFile(Write("good.qxf", QxfBytes("QX-RL300", 20, TestImage(20))));
  const FirmwareBytes before = d.m_pFirmwareImage;
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"296 bytes declaring 0", QxfBytes("QX-RL300", 0, "")},
      {"a negative length", QxfBytes("QX-RL300", -5, "abc")},
      {"shorter than its header", std::string(100, 'x')},
      {"a length past the file's end", QxfBytes("QX-RL300", 301, TestImage(300))},
      {"a length past 16 MiB", QxfBytes("QX-RL300", 16 * 1024 * 1024 + 1, TestImage(10))},
  };
  for (const Case& c : cases) {
    d.LoadFirmwareFile(Write("bad.qxf", c.bytes));
    EXPECT_EQ(d.m_pFirmwareImage, before) << c.what;
    EXPECT_EQ(d.m_nFirmwareLength, 20) << c.what;
    EXPECT_TRUE(d.m_strFwFilePath.endsWith("good.qxf")) << c.what;
  }
  EXPECT_TRUE(prompts.boxes.empty()) << "refused without a message";

  d.LoadFirmwareFile(dir.path() + "/missing.qxf");
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].text, "File Not found");
  d.LoadVideoFirmwareFile(dir.path() + "/missing.bin");
  ASSERT_EQ(prompts.boxes.size(), 2u);
  EXPECT_EQ(prompts.boxes[1].text, "Video File Not found");
  EXPECT_EQ(d.m_pFirmwareImage, before);
}

TEST_F(FirmwareLoader, VideoFileIsTakenWhole) {
  d.LoadVideoFirmwareFile(Write("empty.bin", ""));
  EXPECT_EQ(d.m_pVideoImage, nullptr);
  d.LoadVideoFirmwareFile(Write("all.bin", TestImage(1000)));
  ASSERT_NE(d.m_pVideoImage, nullptr);
  EXPECT_EQ(d.m_nVideoLength, 1000);
  EXPECT_EQ(d.m_bOwnsVideoImage, 1);
  EXPECT_TRUE(d.m_strFwVideoPath.endsWith("all.bin"));
}

TEST_F(FirmwareLoader, AWebImageStaysTheCachesAfterAFileIsLoaded) {
  d.m_nKind = KIND_HC4100;
  d.SelectFirmwareFromWeb();  // no record for the kind: nothing
  EXPECT_EQ(d.m_pFirmwareImage, nullptr);
  EXPECT_TRUE(host.log.isEmpty());

  const std::string image = TestImage(400);
  FirmwareRecord& record = host.web[KIND_HC4100];
  const std::string header = QxfBytes("QX-HC4100", 400, "", "2.00", "2026-12-01");
  record.header.Read(reinterpret_cast<const uint8_t*>(header.data()), header.size());
  d.SelectFirmwareFromWeb();  // a failed download: a record without an image
  EXPECT_EQ(d.m_pFirmwareImage, nullptr);

  record.image = std::make_shared<std::vector<uint8_t>>(image.begin(), image.end());
  const std::weak_ptr<const std::vector<uint8_t>> cached = record.image;
  d.SelectFirmwareFromWeb();
  EXPECT_EQ(d.m_pFirmwareImage, record.image);
  EXPECT_EQ(d.m_nFirmwareLength, 400);
  EXPECT_EQ(d.m_bOwnsFirmwareImage, 0);
  EXPECT_EQ(d.m_bFirmwareFromWeb, 1);
  EXPECT_EQ(d.m_strFwFileVersion, "2.00");
  EXPECT_EQ(d.m_strFwFilePath, "http://127.0.0.1:8080/downloads/QX-HC4100.qxf");
  EXPECT_EQ(host.log, "12:00:00    Firmware Select Successful\r\n");

  d.LoadFirmwareFile(Write("file.qxf", QxfBytes("QX-HC4100", 10, TestImage(10))));
  EXPECT_EQ(d.m_nFirmwareLength, 10);
  EXPECT_EQ(d.m_bOwnsFirmwareImage, 1);
  ASSERT_FALSE(cached.expired());
  EXPECT_EQ(cached.lock()->size(), 400u) << "the cache's image is intact";

  // A record whose header claims more than its image is refused.
  record.header.m_nLength = 401;
  d.SelectFirmwareFromWeb();
  EXPECT_EQ(d.m_nFirmwareLength, 10);
}

TEST_F(FirmwareLoader, WebVideoNamesByKind) {
  d.m_nKind = KIND_NV540DEC;
  FirmwareRecord& record = host.webVideo[KIND_NV540DEC];
  record.header.m_nLength = 64;
  record.image = std::make_shared<std::vector<uint8_t>>(64, 1);
  d.SelectVideoFirmwareFromWeb();
  EXPECT_EQ(d.m_nVideoLength, 64);
  EXPECT_EQ(d.m_strFwVideoPath, "http://127.0.0.1:8080/downloads/QXNV540DEC.bin");
  EXPECT_EQ(host.log, "12:00:00    Video Firmware Select Successful\r\n");
}

TEST_F(FirmwareLoader, UpdateStartsTheJumpOnlyWithAnImageALinkAndNoDownloadRunning) {
  d.m_nKind = KIND_RL300;
  d.StartDownloadIfReady();  // no link, no image
  d.m_pController = std::make_unique<CControllerLink>(&d, KIND_RL300);
  d.StartDownloadIfReady();  // no image
  EXPECT_TRUE(d.m_pController->IsQueueEmpty());
  d.LoadFirmwareFile(Write("rl.qxf", QxfBytes("QX-RL300", 16, TestImage(16))));
  d.m_bDownloading = 1;
  d.StartDownloadIfReady();  // one runs
  EXPECT_TRUE(d.m_pController->IsQueueEmpty());
  d.m_bDownloading = 0;
  d.StartDownloadIfReady();
  EXPECT_EQ(d.m_pController->m_nPurpose, kPurposeEnterBootloader);
  EXPECT_EQ(d.m_pController->QueuedWords(), std::vector<int>{0});
}

}  // namespace
