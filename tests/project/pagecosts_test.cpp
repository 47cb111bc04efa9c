// What a page of many pictures costs the window and the decodes, in counts that do not depend
// on the machine: the page drawn from nothing, the files read, the decodes begun. A picture that
// comes is drawn where it lies; each file is read once for all the objects that show it.
#include "common/fakehost.h"
#include "common/panelfixture.h"
#include "common/quietcanvashost.h"
#include "common/testpictures.h"
#include "common/testutil.h"
#include "common/waitpictures.h"
#include "device/csdevice.h"
#include "platform/folders.h"
#include "project/childview.h"
#include "project/deviceproject.h"
#include "project/esscene.h"
#include "project/estexture.h"
#include "project/picturedecodes.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

namespace {

template <class Done>
void TurnUntil(Done done) {
  while (!done())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Holds every decode at its first step until the test lets it go: the pictures then come one
// decode at a time, each in turns of its own.
class DecodeGate {
public:
  DecodeGate() : m_state(std::make_shared<State>()) {
    // Each decode takes its own copy of the guard, and with it its own mark.
    ESTexture::SetDecodeStop([state = m_state, passed = false]() mutable {
      while (!passed) {
        int let = state->let;
        if (state->open || (let > 0 && state->let.compare_exchange_strong(let, let - 1)))
          passed = true;
        else
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      return false;
    });
  }
  ~DecodeGate() {
    m_state->open = true;
    ESTexture::SetDecodeStop({});
  }
  void LetOne() { ++m_state->let; }
  void Open() { m_state->open = true; }
  // Let go and not yet taken by a decode.
  int Left() const { return m_state->let; }

private:
  struct State {
    std::atomic<bool> open{false};
    std::atomic<int> let{0};
  };
  std::shared_ptr<State> m_state;
};

// 600 pictures naming 6 files, each file's pictures spread over the page and stacked 4 deep.
constexpr int kFiles = 6, kPictures = 600, kSide = 24;

class PageOfFewFiles : public ::testing::Test {
protected:
  void SetUp() override {
    qxms::ResetFolders();
    QDir().mkpath(home.Path() + "res");
    for (int f = 0; f < kFiles; ++f) {
      QImage picture(kSide, kSide, QImage::Format_RGB32);
      picture.fill(QColor::fromHsv(f * 60, 200, 220));
      // A progressive JPEG: its decode asks the guard at every scan, so the gate holds it.
      QFile file(home.Path() + QStringLiteral("res/few%1.jpg").arg(f));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(testpictures::QtJpeg(picture, true));
    }
    root = panelfixture::ProjectRoot();
    Json::Value& page = root["landscapeView"]["mainPages"][0];
    Json::Value elements(Json::arrayValue);
    for (int i = 0; i < kPictures; ++i) {
      const int spot = i / 4;
      Json::Value e;
      e["body"]["value"] = QStringLiteral("few%1.jpg").arg(i % kFiles).toStdString();
      e["depth"] = 2;
      e["expand"] = 0;
      e["fixtype"] = 0;
      e["lock"] = 0;
      e["pos"] = 0;
      e["visible"] = 1.0;
      e["name"] = QStringLiteral("Few%1").arg(i).toStdString();
      e["type"] = "image";
      e["x"] = 10 + (spot % 30) * 32 + i % 4;
      e["y"] = 60 + (spot / 30) * 40 + i % 4;
      e["width"] = kSide;
      e["height"] = kSide;
      elements.append(e);
    }
    page["elements"] = elements;
    page["pages"] = Json::Value(Json::arrayValue);
    device.SetOwner(&deviceHost);
    view.SetMainFrame(&canvasHost);
    view.resize(1028 + view.frameWidth() * 2, 772 + view.frameWidth() * 2);
    view.show();
    QApplication::processEvents();
  }
  void TearDown() override {
    view.SetProject(nullptr);
    WaitForPictures(canvasHost.cache);
  }

  TempHome home;
  Json::Value root;
  FakeDeviceHost deviceHost;
  CSDevice device;
  QuietCanvasHost canvasHost;
  CChildView view;
};

TEST_F(PageOfFewFiles, PicturesThatComeAreDrawnWhereTheyLieAndEachFileIsReadOnce) {
  DecodeGate gate;
  ESTextureCache& store = canvasHost.cache;
  auto project = std::make_unique<CDeviceProject>(&device, &canvasHost);
  ASSERT_TRUE(project->LoadJson(root, 0, false));
  project->ResetRuntime();
  CDeviceProject* shown = project.get();
  view.SetProject(std::move(project));
  const qint64 readsBefore = store.Decodes().FileReads();
  const qint64 begunBefore = store.DecodesBegun();
  shown->ShowPage(QStringLiteral("Main_Page"), QString(), QString());
  ESScene& scene = shown->Scene();
  // Shown with no picture in yet: the page's first draw, once its frame of waiting ends.
  TurnUntil([&] { return view.ShowsThePanelsPage() && scene.ShowsPending() == 0 && store.AsksQueued() == 0; });
  ASSERT_EQ(scene.PicturesWaiting(), kPictures);
  const int drawsShown = view.PageDrawsAnew();
  // The decodes end a few at a time, each in turns of its own, and the page shows their
  // pictures: one let go at a time, another only once it is taken (a build that decodes more
  // than one a file takes more).
  while (scene.PicturesWaiting() > 0) {
    const int waiting = scene.PicturesWaiting();
    const int paints = view.WholePagePaints();
    while (scene.PicturesWaiting() == waiting) {
      if (gate.Left() == 0)
        gate.LetOne();
      bool turned = false;
      QTimer::singleShot(1, [&] { turned = true; });
      TurnUntil([&] { return turned; });
    }
    TurnUntil([&] { return view.WholePagePaints() > paints; });
  }
  gate.Open();
  WaitForPictures(store);
  TurnUntil([&] { return !view.PicturesPending() && !store.DecodesPending(); });
  EXPECT_EQ(scene.PicturesWaiting(), 0);
  EXPECT_EQ(view.PageDrawsAnew(), drawsShown) << "a picture that comes is drawn where it lies, not the page anew";
  EXPECT_EQ(store.DecodesBegun() - begunBefore, kFiles) << "one decode a file, for all its objects";
  EXPECT_EQ(store.Decodes().FileReads() - readsBefore, kFiles) << "one read a file, for all its objects";
  // What was drawn piece by piece is the whole page drawn afresh.
  const float r = view.Layout().renderScale;
  const QImage kept = view.RenderPage(r);
  scene.DamageAll();
  EXPECT_TRUE(kept == view.RenderPage(r));
}

}  // namespace
