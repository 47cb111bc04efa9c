// Firmware files and web copies: what is taken, what is refused before anything is sent.
#include "firmwarefakes.h"

#include "common/fakeprompts.h"
#include "common/heldfilepool.h"
#include "device/csdevice.h"
#include "device/firmwareread.h"
#include "device/devicetables.h"
#include "device/hc_controller.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test gets a fresh device tied to a host that records logs and supplies web records. The
// device is declared last, so it is destroyed first and never outlives the host, the prompts or
// the folder it uses.
class FirmwareLoader : public ::testing::Test {
protected:
  void SetUp() override { d.SetOwner(&host); }
  // Writes the bytes unchanged and returns the full path. The QFile closes when the function
  // returns, so the data is on disk before a caller loads it. A name used twice replaces the
  // earlier file.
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
  // LoadFirmwareFile only starts the read, and the device's fields change once the result is taken
  // in. Checks placed before this wait would see the old state.
  ASSERT_TRUE(WaitForFirmwareRead(d));
  ASSERT_NE(d.m_pFirmwareImage, nullptr);
  EXPECT_EQ(d.m_nFirmwareLength, 300);
  EXPECT_EQ(std::string(d.m_pFirmwareImage->begin(), d.m_pFirmwareImage->end()), image);
  // The flag is 1 for an image read from a file and 0 for one shared with the web cache.
  EXPECT_EQ(d.m_bOwnsFirmwareImage, 1);
  EXPECT_EQ(d.m_strFwFileModel, "QX-HC4100");
  // The QxfBytes call above passes no version or date, so these two texts are the helper's
  // defaults, carried through the header.
  EXPECT_EQ(d.m_strFwFileVersion, "1.07");
  EXPECT_EQ(d.m_strFwFileDate, "2026-11-30");
  EXPECT_TRUE(d.m_strFwFilePath.endsWith("hc.qxf"));
  EXPECT_EQ(host.shown, std::vector<CSDevice*>{&d});
  EXPECT_TRUE(prompts.boxes.empty());
}

// A good 20-byte image is loaded first, so that every refusal has something to damage: image,
// length and path must all survive it.
TEST_F(FirmwareLoader, FilesThatAreRefusedChangeNothingAndSayWhy) {
  d.LoadFirmwareFile(Write("good.qxf", QxfBytes("QX-RL300", 20, TestImage(20))));
  ASSERT_TRUE(WaitForFirmwareRead(d));
  // Kept to compare by pointer: equality later means the very same buffer is in place, not an
  // equal copy loaded again.
  const FirmwareBytes before = d.m_pFirmwareImage;
  struct Case {
    std::string bytes;
    const char* why;
  };
  // The reasons also fix the order of the checks. The row claiming 16777217 bytes carries only 10,
  // yet it must be refused for its size, not for missing bytes; 16777216 itself is still allowed.
  // A model name with unprintable bytes counts as no name, and so does a header whose first 17
  // bytes are all Q.
  const Case cases[] = {
      {QxfBytes("QX-RL300", 0, ""), "its header gives an image length of 0"},
      {QxfBytes("QX-RL300", -5, "abc"), "its header gives a negative image length (-5)"},
      {std::string(100, 'x'), "it holds 100 bytes, fewer than the 296 of a firmware file's header"},
      {QxfBytes("QX-RL300", 301, TestImage(300)), "its header gives an image of 301 bytes, but only 300 follow the header"},
      {QxfBytes("QX-RL300", 16 * 1024 * 1024 + 1, TestImage(10)),
       "its image of 16777217 bytes is larger than the 16777216 bytes a download takes"},
      {QxfBytes("", 10, TestImage(10)), "it is not a firmware file (its header names no model)"},
      {QxfBytes("\x89PNG\r\n", 10, TestImage(10)), "it is not a firmware file (its header names no model)"},
      {std::string(17, 'Q') + QxfBytes("", 10, TestImage(10)).substr(17), "it is not a firmware file (its header names no model)"},
  };
  for (const Case& c : cases) {
    // Emptied on each pass, so the single box expected below belongs to this file and not to the
    // one before.
    prompts.boxes.clear();
    d.LoadFirmwareFile(Write("bad.qxf", c.bytes));
    ASSERT_TRUE(WaitForFirmwareRead(d));
    EXPECT_EQ(d.m_pFirmwareImage, before) << c.why;
    EXPECT_EQ(d.m_nFirmwareLength, 20) << c.why;
    EXPECT_TRUE(d.m_strFwFilePath.endsWith("good.qxf")) << c.why;
    ASSERT_EQ(prompts.boxes.size(), 1u) << c.why;
    // The box gives the bare file name, without its folder, followed by the reason.
    EXPECT_EQ(prompts.boxes[0].text, QStringLiteral("The file 'bad.qxf' is not loaded: %1.").arg(c.why));
  }
  prompts.boxes.clear();

  // A file that cannot be found has a fixed text instead of the "is not loaded" form. The boxes
  // are not cleared from here on, so their count climbs from 1 to 3.
  d.LoadFirmwareFile(dir.path() + "/missing.qxf");
  ASSERT_TRUE(WaitForFirmwareRead(d));
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].text, "File Not found");
  d.LoadVideoFirmwareFile(dir.path() + "/missing.bin");
  ASSERT_TRUE(WaitForFirmwareRead(d));
  ASSERT_EQ(prompts.boxes.size(), 2u);
  EXPECT_EQ(prompts.boxes[1].text, "Video File Not found");
  d.LoadVideoFirmwareFile(Write("empty.bin", ""));
  ASSERT_TRUE(WaitForFirmwareRead(d));
  ASSERT_EQ(prompts.boxes.size(), 3u);
  EXPECT_EQ(prompts.boxes[2].text, "The file 'empty.bin' is not loaded: it is empty.");
  // Failed video loads must leave the controller image alone as well, as the two are kept apart.
  EXPECT_EQ(d.m_pFirmwareImage, before);
}

// An image is taken only where its header names the unit's model; a unit not yet known takes it.
TEST_F(FirmwareLoader, AFileForAnotherModelIsRefusedWhereTheModelIsKnown) {
  const std::string vel = QxfBytes("QX-Vel8x8R", 30, TestImage(30));
  struct Case {
    int kind;
    const char* model;
    std::string file;
    bool taken;
  };
  // A file fits if its model equals either the name belonging to the unit's kind or the name the
  // unit reported, whatever the letter case. A unit of kind KIND_TAR8X8 reporting QX-Tar4x4
  // therefore takes both QX-Tar8x8 and QX-TAR4X4.
  const Case cases[] = {
      {KIND_UNKNOWN, "Other", vel, true},
      {KIND_HC4100, "QX-HC4100", vel, false},
      {KIND_HC4100, "QXS-HC4100", QxfBytes("QX-HC4100", 30, TestImage(30)), true},  // the short report's name
      {KIND_TAR8X8, "QX-Tar4x4", QxfBytes("QX-Tar8x8", 30, TestImage(30)), true},   // the kind's image
      {KIND_TAR8X8, "QX-Tar4x4", QxfBytes("QX-TAR4X4", 30, TestImage(30)), true},   // its own name, in capitals
      {KIND_NV540DEC, "NV540-Decoder", QxfBytes("QX-NV540ENC", 30, TestImage(30)), false},
      {KIND_VEL8X8R, "QX-Vel8x8R", vel, true},
      // A unit of a known kind that has reported no model yet keeps the default "Other": a
      // header naming that placeholder (or "unknown") names no model and is no fit.
      {KIND_HC4100, "Other", QxfBytes("Other", 30, TestImage(30)), false},
      {KIND_RL300, "Other", QxfBytes("other", 30, TestImage(30)), false},
      {KIND_HC4100, "unknown", QxfBytes("unknown", 30, TestImage(30)), false},
      {KIND_HC4100, "Other", QxfBytes("QX-HC4100", 30, TestImage(30)), true},
  };
  for (const Case& c : cases) {
    // A new unit for each row starts with no image, so a refusal shows as length 0 instead of the
    // 30 bytes left by an earlier row.
    CSDevice unit;
    unit.SetOwner(&host);
    unit.m_nKind = c.kind;
    unit.m_strModel = c.model;
    prompts.boxes.clear();
    unit.LoadFirmwareFile(Write("fw.qxf", c.file));
    ASSERT_TRUE(WaitForFirmwareRead(unit));
    EXPECT_EQ(unit.m_nFirmwareLength, c.taken ? 30 : 0) << c.kind << " " << c.model;
    // A box must appear exactly when the file is refused: a fitting file is taken silently.
    EXPECT_EQ(prompts.boxes.empty(), c.taken) << c.kind << " " << c.model;
  }
  // The last row is a fitting file, so no box is left over and the counts below start from zero.
  ASSERT_EQ(prompts.boxes.size(), 0u);

  // The HC4100 refused the Vel8x8R image naming both models.
  d.m_nKind = KIND_HC4100;
  d.m_strModel = "QX-HC4100";
  d.LoadFirmwareFile(Write("vel.qxf", vel));
  ASSERT_TRUE(WaitForFirmwareRead(d));
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].text,
            "The file 'vel.qxf' is not loaded: it is firmware for QX-Vel8x8R, and this unit is a QX-HC4100.");
  EXPECT_EQ(d.m_pFirmwareImage, nullptr);
  EXPECT_TRUE(d.m_strFwFilePath.isEmpty());

  // A web copy is held to the same rule.
  FirmwareRecord& record = host.web[KIND_HC4100];
  // Built with an empty image, so the string is just a header stating 8 bytes. The record's image
  // does hold 8, which leaves the model as the only ground for refusal.
  const std::string header = QxfBytes("QX-RL300", 8, "");
  record.header.Read(reinterpret_cast<const uint8_t*>(header.data()), header.size());
  record.image = std::make_shared<std::vector<uint8_t>>(8, 1);
  // A web choice needs no wait: the image is already in memory and the outcome is there when the
  // call returns.
  d.SelectFirmwareFromWeb();
  EXPECT_EQ(d.m_pFirmwareImage, nullptr);
  ASSERT_EQ(prompts.boxes.size(), 2u);
  EXPECT_EQ(prompts.boxes[1].text,
            "The web firmware is not taken: it is firmware for QX-RL300, and this unit is a QX-HC4100.");
}

// An image taken while the unit was not known is not sent once it is known as another model.
TEST_F(FirmwareLoader, UpdateRefusesAnImageForAModelLearntSince) {
  // The device has no known kind yet, so the Vel8x8R file is accepted here; the model check has to
  // be made again at the start of the update.
  d.LoadFirmwareFile(Write("vel.qxf", QxfBytes("QX-Vel8x8R", 16, TestImage(16))));
  ASSERT_TRUE(WaitForFirmwareRead(d));
  ASSERT_EQ(d.m_nFirmwareLength, 16);
  d.m_nKind = KIND_RL300;
  d.m_strModel = "QX-RL300";
  // With a link and an image both present, the model is the only thing left that can stop the
  // update.
  d.m_pController = std::make_unique<CControllerLink>(&d, KIND_RL300);
  d.StartDownloadIfReady();
  // An empty queue is the proof that nothing was sent, not even the command that opens the
  // session.
  EXPECT_TRUE(d.m_pController->IsQueueEmpty());
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].text,
            "Update Firmware not started: it is firmware for QX-Vel8x8R, and this unit is a QX-RL300.");
  EXPECT_TRUE(host.log.contains("Update Firmware not started: it is firmware for QX-Vel8x8R")) << host.log.toStdString();
}

TEST_F(FirmwareLoader, AFileIsReadBesideTheWindowAndTheLatestChoiceCounts) {
  d.m_nKind = KIND_RL300;
  d.m_pController = std::make_unique<CControllerLink>(&d, KIND_RL300);
  d.LoadFirmwareFile(Write("old.qxf", QxfBytes("QX-RL300", 16, TestImage(16))));
  ASSERT_TRUE(WaitForFirmwareRead(d));
  const FirmwareBytes old = d.m_pFirmwareImage;
  {
    // The checks in this block rely on file reads staying pending while the pool is held. Leaving
    // the block lets them run, so everything that must happen before a read ends belongs inside
    // it.
    HeldFilePool pool;
    // The window's thread is back before the file is read; the image chosen before stays.
    d.LoadFirmwareFile(Write("new.qxf", QxfBytes("QX-RL300", 20, TestImage(20))));
    d.LoadVideoFirmwareFile(Write("all.bin", TestImage(1000)));
    EXPECT_TRUE(d.FirmwareFileReadUnderway());
    EXPECT_EQ(d.m_pFirmwareImage, old);
    // An update now would send the image the user no longer wants: it is refused and said.
    d.StartDownloadIfReady();
    // Controller and video updates are each refused on account of their own pending read, and each
    // has its own log line.
    d.StartVideoFirmwareUpload();
    EXPECT_TRUE(d.m_pController->IsQueueEmpty());
    EXPECT_TRUE(host.log.contains("Update Firmware not started: the firmware file is still being read.\r\n"));
    EXPECT_TRUE(host.log.contains("Video firmware upload not started: the file is still being read.\r\n"));
    // A web image chosen after the file replaces the read under way.
    FirmwareRecord& record = host.webVideo[KIND_RL300];
    // The video read of 1000 bytes is still pending when this 64-byte image is chosen. Its late
    // result must be dropped, so the length ends as 64.
    record.header.m_nLength = 64;
    record.image = std::make_shared<std::vector<uint8_t>>(64, 1);
    d.SelectVideoFirmwareFromWeb();
    // A device gone before its read ends takes nothing in.
    auto gone = std::make_unique<CSDevice>();
    gone->SetOwner(&host);
    gone->LoadVideoFirmwareFile(Write("gone.bin", TestImage(10)));
    // Destroyed while its read is still pending, so the result arrives with no device left to
    // receive it.
    gone.reset();
  }
  ASSERT_TRUE(WaitForFirmwareRead(d));
  // The wait above watches only d. Draining the pool and then delivering posted events makes the
  // destroyed device's read finish here, where a stray access would show within this test.
  qxms::FileWorkPool().waitForDone();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(d.m_nFirmwareLength, 20);
  EXPECT_TRUE(d.m_strFwFilePath.endsWith("new.qxf"));
  EXPECT_EQ(d.m_nVideoLength, 64) << "the web image chosen last";
  // A read that was overtaken or lost its device is dropped without a box.
  EXPECT_TRUE(prompts.boxes.empty());
}

// A video file has no header to parse: its length is simply the file's size, here 1000.
TEST_F(FirmwareLoader, VideoFileIsTakenWhole) {
  d.LoadVideoFirmwareFile(Write("all.bin", TestImage(1000)));
  ASSERT_TRUE(WaitForFirmwareRead(d));
  ASSERT_NE(d.m_pVideoImage, nullptr);
  EXPECT_EQ(d.m_nVideoLength, 1000);
  EXPECT_EQ(d.m_bOwnsVideoImage, 1);
  EXPECT_TRUE(d.m_strFwVideoPath.endsWith("all.bin"));
}

TEST_F(FirmwareLoader, AWebImageStaysTheCachesAfterAFileIsLoaded) {
  d.m_nKind = KIND_HC4100;
  d.SelectFirmwareFromWeb();  // no record for the kind: nothing taken, and the log says so
  EXPECT_EQ(d.m_pFirmwareImage, nullptr);
  // Only the kind was set, so the log names the unit by its default model text, "Other".
  EXPECT_EQ(host.log.toStdString(), "12:00:00    Firmware not taken from the web: there is no web firmware for "
                                    "Other; choose a file with \"...\".\r\n");
  host.log.clear();

  const std::string image = TestImage(400);
  // A reference into the host's records: the edits below are what the device finds at its next web
  // choice.
  FirmwareRecord& record = host.web[KIND_HC4100];
  const std::string header = QxfBytes("QX-HC4100", 400, "", "2.00", "2026-12-01");
  record.header.Read(reinterpret_cast<const uint8_t*>(header.data()), header.size());
  d.SelectFirmwareFromWeb();  // a failed download: a record without an image
  EXPECT_EQ(d.m_pFirmwareImage, nullptr);

  record.image = std::make_shared<std::vector<uint8_t>>(image.begin(), image.end());
  // A weak pointer watches the cached image without keeping it alive, so it would show if loading
  // a file released the cache's copy.
  const std::weak_ptr<const std::vector<uint8_t>> cached = record.image;
  d.SelectFirmwareFromWeb();
  // Equal pointers mean that the device shares the cache's buffer and makes no copy, hence the
  // ownership flag of 0.
  EXPECT_EQ(d.m_pFirmwareImage, record.image);
  EXPECT_EQ(d.m_nFirmwareLength, 400);
  EXPECT_EQ(d.m_bOwnsFirmwareImage, 0);
  EXPECT_EQ(d.m_bFirmwareFromWeb, 1);
  EXPECT_EQ(d.m_strFwFileVersion, "2.00");
  EXPECT_EQ(d.m_strFwFilePath, "http://127.0.0.1:8080/downloads/QX-HC4100.qxf");
  // The log was last cleared before the choice of the record without an image, so this exact match
  // also shows that the earlier choice wrote no line.
  EXPECT_EQ(host.log, "12:00:00    Firmware Select Successful\r\n");

  d.LoadFirmwareFile(Write("file.qxf", QxfBytes("QX-HC4100", 10, TestImage(10))));
  ASSERT_TRUE(WaitForFirmwareRead(d));
  EXPECT_EQ(d.m_nFirmwareLength, 10);
  EXPECT_EQ(d.m_bOwnsFirmwareImage, 1);
  ASSERT_FALSE(cached.expired());
  EXPECT_EQ(cached.lock()->size(), 400u) << "the cache's image is intact";

  // A record whose header claims more than its image is refused.
  record.header.m_nLength = 401;
  // The header now claims 401 bytes for an image of 400. The refusal keeps the 10-byte image
  // loaded from the file.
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
  // The file name follows from the kind alone, since the test sets no model.
  EXPECT_EQ(d.m_strFwVideoPath, "http://127.0.0.1:8080/downloads/QXNV540DEC.bin");
  EXPECT_EQ(host.log, "12:00:00    Video Firmware Select Successful\r\n");
}

TEST_F(FirmwareLoader, UpdateStartsTheJumpOnlyWithAnImageALinkAndNoDownloadRunning) {
  d.m_nKind = KIND_RL300;
  // Without a controller there is no queue to inspect; the call just has to return harmlessly.
  d.StartDownloadIfReady();  // no link, no image
  d.m_pController = std::make_unique<CControllerLink>(&d, KIND_RL300);
  d.StartDownloadIfReady();  // no image
  EXPECT_TRUE(d.m_pController->IsQueueEmpty());
  d.LoadFirmwareFile(Write("rl.qxf", QxfBytes("QX-RL300", 16, TestImage(16))));
  ASSERT_TRUE(WaitForFirmwareRead(d));
  // Set by hand to imitate a running download. Link and image are both present by now, so this
  // flag alone holds the start back.
  d.m_bDownloading = 1;
  d.StartDownloadIfReady();  // one runs
  EXPECT_TRUE(d.m_pController->IsQueueEmpty());
  d.m_bDownloading = 0;
  d.StartDownloadIfReady();
  EXPECT_EQ(d.m_pController->m_nPurpose, kPurposeEnterBootloader);
  // Word 0 is the command that opens a session. It is the only word queued at first, with the
  // purpose telling the link what to do next.
  EXPECT_EQ(d.m_pController->QueuedWords(), std::vector<int>{0});
}

}  // namespace
