// The preview cycle: requests, answers, the settling ticks, the download from the unit
// simulator and the texture, with a recording host.
#include "common/testutil.h"
#include "netfixtures.h"

#include "network/previews.h"
#include "project/estexture.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <mutex>

namespace {

// Drives CPreviewReceivers by hand, with no real timer or message loop. A tick asks the host for a
// channel, a response ties that channel to a receiver, and further ticks let it settle until its
// download begins. The download's completion arrives as a message in the host's RecordingPoster,
// and the test passes its index to OnPreviewImage, which leads to the texture and the panel. The
// fake host records each effect, while a child process plays the unit that serves the picture.
class FakePreviewHost : public IPreviewHost {
public:
  bool HasCanvasObject() override { return canvas; }
  // Counts calls even when nextChannel is 0, so requests measures how often the receivers asked,
  // not how many channels they got.
  int RequestNextPreview() override {
    ++requests;
    return nextChannel;
  }
  void AddTimer(int kind, double seconds) override { timers.push_back({kind, seconds}); }
  void KillTimerByKind(int kind) override { killed.push_back(kind); }
  void AddStatusLineTimed(const QString& text) override { log << text; }
  // Takes the mutex, so a download's thread may call it. The log and panel lists have no lock and
  // rely on calls from the test's own thread.
  void PostStatusLine(const QString& text) override {
    std::lock_guard lock(mutex);
    posted << text;
  }
  void FindOrAddTexture(const QString& name, const uint8_t* bytes, int size) override {
    // This QByteArray constructor copies the bytes, so the cache does not depend on the caller's
    // buffer.
    textures.FindOrAdd(name, QByteArray(reinterpret_cast<const char*>(bytes), size), true);
    textureNames << name;
  }
  void SetInputPreviewImage(const QString& element, const QString& texture) override {
    panel << "in " + element + " " + texture;
  }
  void SetOutputPreviewImage(const QString& element, const QString& texture) override {
    panel << "out " + element + " " + texture;
  }
  void InvalidateCanvas() override { ++redraws; }
  qxms::IMessagePoster* PreviewWindow() override { return &poster; }

  bool canvas = true;
  int nextChannel = 3;
  int requests = 0;
  int redraws = 0;
  std::vector<std::pair<int, double>> timers;
  std::vector<int> killed;
  QStringList log, panel, textureNames;
  std::mutex mutex;
  QStringList posted;
  ESTextureCache textures;
  RecordingPoster poster;
};

class Simulator {
public:
  explicit Simulator(const QStringList& args) {
    m_process.start(SimPath("/sim_tftp"), QStringList{"--bind", "127.0.35.2"} + args);
    // Stays false if nothing is printed within 30 seconds or the first line is something else.
    // Tests assert it before going on, so that no download begins before the server is up.
    ready = m_process.waitForReadyRead(30000) && m_process.readLine().startsWith("READY");
  }
  ~Simulator() {
    // Closing its input lets the simulator end by itself; it is killed only if it is still there
    // after two seconds.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(2000))
      m_process.kill();
  }
  bool ready = false;

private:
  QProcess m_process;
};

}  // namespace

class Previews : public ::testing::Test {
protected:
  // Ticks until the receiver's download has started, then waits for its 6310 and hands it in.
  void RunToPicture(int receiver) {
    for (int tick = 0; tick < CPreviewReceivers::kSettleTicks && previews.Step(receiver) != 21; ++tick)
      previews.OnPreviewTimer();
    // A fatal assertion here leaves only this helper, and the calling test carries on with its own
    // checks.
    ASSERT_EQ(previews.Step(receiver), 21);
    // Messages are not cleared first, so a second call in the same test would be satisfied by the
    // earlier message.
    ASSERT_TRUE(host.poster.WaitFor(qxms::WM_TFTP_PREVIEW_DONE, 1, 4000));
    const intptr_t index = host.poster.Messages().back().lParam;
    EXPECT_EQ(index, receiver);
    // The result 1 and the return to step 0 mean that the receiver is free again, not that the
    // picture was accepted: a picture of the wrong size passes here too.
    EXPECT_EQ(previews.OnPreviewImage(index), 1);
    EXPECT_EQ(previews.Step(receiver), 0);
  }

  // Declared before previews, so it is destroyed after it and the pointer given to previews stays
  // valid throughout.
  FakePreviewHost host;
  CPreviewReceivers previews{&host};
};

TEST_F(Previews, InputPictureReachesTheTextureAndThePanel) {
  // Has to precede the simulator, because a child process inherits the network namespace its
  // parent is in when it starts.
  ASSERT_TRUE(EnterPrivateNetNamespace());
  Simulator sim({"--size", "518464"});
  ASSERT_TRUE(sim.ready);
  EXPECT_EQ(previews.StartPreview(), 0);
  // The timer would tick every 0.1 seconds; the test calls OnPreviewTimer itself instead of
  // waiting.
  EXPECT_EQ(host.timers.front(), (std::pair<int, double>{23, 0.1}));

  previews.OnPreviewTimer();
  EXPECT_EQ(host.log.last(), "Preview 7 ch-3 Requested.\r\n");  // the highest idle receiver
  previews.OnPreviewTimer();
  EXPECT_EQ(host.requests, 1);  // one request at a time
  EXPECT_EQ(previews.OnPreviewResponse("127.0.35.2", 3, 37), 0);
  EXPECT_EQ(host.log.last(), "Preview 7 ch-3 Responded.\r\n");
  EXPECT_EQ(previews.Step(7), 1);
  // The first answer used up the pending request, so repeating it is rejected with -2.
  EXPECT_EQ(previews.OnPreviewResponse("127.0.35.2", 3, 37), -2);

  host.nextChannel = 0;  // nothing more to ask for meanwhile
  RunToPicture(7);
  EXPECT_TRUE(host.log.contains("Preview 7 Started.\r\n"));
  EXPECT_EQ(host.log.last(), "Preview Image Good.\r\n");
  EXPECT_EQ(host.panel, QStringList{"in ImagePreviewInput_3 ImagePreviewInput_3.bmp"});
  const ESTexture* picture = host.textures.Find("ImagePreviewInput_3.bmp");
  ASSERT_TRUE(picture->HasImage());
  EXPECT_EQ(picture->Image().size(), QSize(480, 270));
  EXPECT_EQ(host.redraws, 1);
}

TEST_F(Previews, OutputOfTheWrongSizeIsRefused) {
  ASSERT_TRUE(EnterPrivateNetNamespace());
  // One byte less than the size accepted in the test above.
  Simulator sim({"--size", "518463"});
  ASSERT_TRUE(sim.ready);
  previews.StartPreview();
  host.nextChannel = 5;
  previews.OnPreviewTimer();
  host.nextChannel = 0;
  ASSERT_EQ(previews.OnPreviewResponse("127.0.35.2", 5, 38), 0);
  RunToPicture(7);
  EXPECT_EQ(host.log.last(), "Wrong Preview Image Size: 518463.\r\n");
  EXPECT_TRUE(host.panel.isEmpty());
  EXPECT_TRUE(host.textureNames.isEmpty());
}

TEST_F(Previews, BusyChannelFailureAndFullReceivers) {
  previews.StartPreview();
  previews.OnPreviewTimer();  // receiver 7, channel 3
  previews.OnPreviewResponse("127.0.35.2", 3, 37);
  previews.OnPreviewTimer();  // receiver 6 asks for channel 3 again while 7 still settles
  ASSERT_TRUE(previews.IsRequestPending());
  // Returns 0 although the answer is not used: receiver 7 already holds channel 3, so receiver 6
  // goes back to idle and the request is closed.
  EXPECT_EQ(previews.OnPreviewResponse("127.0.35.2", 3, 37), 0);
  EXPECT_EQ(host.log.last(), "Ch 7 In Used.\r\n");
  EXPECT_FALSE(previews.IsRequestPending());
  EXPECT_EQ(previews.Step(6), 0);

  host.nextChannel = 4;
  previews.OnPreviewTimer();
  // The failure names the channel, not the receiver; receiver 6, which asked for channel 4, is the
  // one released.
  previews.OnPreviewFailed(4);
  EXPECT_EQ(host.log.last(), "Preview Failed.\r\n");
  EXPECT_EQ(previews.Channel(6), 0);
  EXPECT_FALSE(previews.IsRequestPending());

  // Every receiver settling: no request.
  for (int channel = 10; channel < 17; ++channel) {
    host.nextChannel = channel;
    previews.OnPreviewTimer();
    previews.OnPreviewResponse("127.0.35.2", channel, 37);
  }
  const int asked = host.requests;
  previews.OnPreviewTimer();
  EXPECT_EQ(host.requests, asked);

  host.canvas = false;
  const QStringList before = host.log;
  previews.OnPreviewTimer();
  EXPECT_EQ(host.log, before);
}

TEST_F(Previews, StopJoinsTheDownloadsAndStoppingTwiceDoesNothing) {
  ASSERT_TRUE(EnterPrivateNetNamespace());
  // With no data coming, the download is still under way when StopPreview is called, which the two
  // assertions before that call confirm.
  Simulator sim({"--silent"});
  ASSERT_TRUE(sim.ready);
  // Stopping before any start must not kill a timer that was never added.
  previews.StopPreview();
  EXPECT_TRUE(host.killed.empty());
  previews.StartPreview();
  previews.OnPreviewTimer();
  previews.OnPreviewResponse("127.0.35.2", 3, 37);
  for (int tick = 0; tick < 20; ++tick)
    previews.OnPreviewTimer();
  ASSERT_EQ(previews.Step(7), 21);
  ASSERT_NE(previews.Client(7).GetState(), CTftpClient::kIdle);
  previews.StopPreview();
  EXPECT_EQ(host.killed, std::vector<int>{23});
  EXPECT_EQ(previews.Step(7), 0);
  // Checked without waiting: the client has to be idle by the time StopPreview returns.
  EXPECT_EQ(previews.Client(7).GetState(), CTftpClient::kIdle);
  EXPECT_FALSE(previews.IsRunning());
  // An aborted download posts no completion, so no message is left for a receiver that has been
  // reset.
  EXPECT_EQ(host.poster.Count(qxms::WM_TFTP_PREVIEW_DONE), 0u);
}
