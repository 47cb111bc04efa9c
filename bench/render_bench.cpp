// Drawing a typical 1024 x 600 panel page (texts on one and several lines, rounded and gradient
// graphics, pictures, a list) through the render scene into a QImage, side by side with a plain
// QPainter loop that draws the same primitives straight from the same element values each
// frame. Ours is timed with every body made again from its element each frame (the like for
// like pair), warm (bodies cached, blitted) and with the zoom changing every frame (the bodies
// kept and scaled, as a zoom does). The sides take turns; the bench prints the frame times and
// ours/reference speed (above 1 = we are faster) as min/median/max over the runs.
//
//   render_bench [frames] [runs]        (default 60 frames, 7 runs, at least 5)
#include "benchpanel.h"
#include "benchstats.h"
#include "common/fakepanelproject.h"
#include "common/panelfixture.h"
#include "pagemodel/graphicelement.h"
#include "pagemodel/imageelement.h"
#include "pagemodel/screen.h"
#include "pagemodel/textelement.h"
#include "platform/folders.h"
#include "project/esgraphic.h"
#include "project/esobject.h"
#include "project/esscene.h"
#include "project/esstring.h"
#include "project/estexture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kPageW = 1024, kPageH = 600;

class BenchProject : public RecordingProject {
public:
  BenchProject() { scene.SetTextureCache(&cache); }
  IRenderObject* CreateRenderObject(CElement* e) override { return scene.Add(e); }
  IRenderObject* CreateImageRenderObject(CElement* e, const QString& picture) override {
    return scene.AddImage(e, picture);
  }
  void DestroyRenderObject(IRenderObject* o) override {
    if (o)
      scene.Remove(static_cast<ESObject*>(o));
  }
  ESTextureCache cache;
  ESScene scene;
};

using benchpanel::Element;

// The fixture's list and button, then a grid of typical elements.
Json::Value MakeScreen() {
  Json::Value root = panelfixture::ProjectRoot()["landscapeView"];
  Json::Value& page = root["mainPages"][0];
  Json::Value kept(Json::arrayValue);
  for (const auto& e : page["elements"])
    if (e["type"].asString() == "list" || e["type"].asString() == "button")
      kept.append(e);
  page["elements"] = kept;
  page["pages"] = Json::Value(Json::arrayValue);
  page["height"] = kPageH;
  Json::Value& elements = page["elements"];
  for (int i = 0; i < 16; ++i) {
    Json::Value t;
    t["value"] = i % 4 == 0 ? "Zone " + std::to_string(i) + "\r\nSecond line" : "Label " + std::to_string(i);
    t["font"] = "HelveticaNeue";
    t["size"] = 14 + i % 3 * 2;
    t["flags"] = i % 4 == 0 ? 4 : 0;
    t["align"] = i % 2 ? "left" : "center";
    elements.append(Element("T" + std::to_string(i), "text", 360 + (i % 4) * 160, 20 + (i / 4) * 50, 150, 40, t));
  }
  for (int i = 0; i < 12; ++i) {
    Json::Value g;
    g["value"] = "";
    g["flags"] = 3;
    g["radius"] = i % 3 == 0 ? 0 : 12;
    g["gradient"] = i % 2 ? "ver" : "none";
    g["st_color"] = "202020FF";
    g["fl_color"] = "3070C0FF";
    g["fl2_color"] = "A0C8F0FF";
    Json::Value points(Json::arrayValue);
    for (auto [x, y] : {std::pair{0, 0}, {139, 0}, {139, 69}, {0, 69}}) {
      Json::Value p;
      p["x"] = x;
      p["y"] = y;
      points.append(p);
    }
    g["points"] = points;
    elements.append(Element("G" + std::to_string(i), "graphic", 360 + (i % 4) * 160, 230 + (i / 4) * 80, 140, 70, g));
  }
  for (int i = 0; i < 6; ++i) {
    Json::Value p;
    p["value"] = "pic" + std::to_string(i % 3) + ".png";
    elements.append(Element("P" + std::to_string(i), "image", 20 + (i % 3) * 110, 460 + (i / 3) * 70, 96, 64, p));
  }
  return root;
}

// The same primitives, drawn straight from the element values.
void DrawReference(QPainter& p, const std::vector<ESObject*>& objects) {
  p.setRenderHint(QPainter::Antialiasing, false);
  for (ESObject* o : objects) {
    CElement* e = o->GetElement();
    if (!e || e->GetRuntimeVisible() == 0.0)
      continue;
    const PanelRect v = o->GetVisibleRect();
    const QRectF dest(v.left, v.top, v.Width(), v.Height());
    if (dynamic_cast<CImageElement*>(e->GetAnyBody())) {
      if (o->GetTexture() && o->GetTexture()->HasImage())
        p.drawImage(dest, o->GetTexture()->Image());
    } else if (auto* text = dynamic_cast<CTextElement*>(e->GetAnyBody())) {
      QFont font(InstalledFamily(SubstituteFont(text->GetFont())));
      font.setPixelSize(std::max(1, static_cast<int>(text->GetSize())));
      font.setStyleStrategy(QFont::NoAntialias);
      double r, g, b, a;
      text->GetColor(r, g, b, a);
      p.setFont(font);
      p.setPen(QColor::fromRgbF(r, g, b, a));
      p.drawText(dest, Qt::AlignVCenter | (text->GetAlign() == 0 ? Qt::AlignLeft : Qt::AlignHCenter),
                 text->GetDisplayText());
    } else if (auto* graphic = dynamic_cast<CGraphicElement*>(e->GetAnyBody())) {
      QBrush brush(ParseGraphicColor(graphic->GetFillColor()));
      if (graphic->GetGradient() != 0) {
        QLinearGradient gradient(dest.topLeft(), dest.bottomLeft());
        gradient.setColorAt(0, ParseGraphicColor(graphic->GetFillColor()));
        gradient.setColorAt(1, ParseGraphicColor(graphic->GetFill2Color()));
        brush = QBrush(gradient);
      }
      p.setBrush(brush);
      p.setPen(ParseGraphicColor(graphic->GetStrokeColor()));
      p.drawRoundedRect(dest.adjusted(0.5, 0.5, -0.5, -0.5), graphic->GetRadius(), graphic->GetRadius());
    }
  }
}

template <typename F>
double PerFrame(int frames, F&& frame) {
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < frames; ++i)
    frame(i);
  return timer.nsecsElapsed() / 1e6 / frames;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const int frames = std::max(1, argc > 1 ? std::atoi(argv[1]) : 60);
  const int runs = std::max(5, argc > 2 ? std::atoi(argv[2]) : 7);

  QTemporaryDir home;
  qputenv("QXMS_HOME", home.path().toLocal8Bit());
  qxms::ResetFolders();
  QDir().mkpath(home.filePath("res"));
  for (const char* pic : {"knob.png", "output_down.png", "output_up.png", "touchpad.png"})
    QFile::copy(panelfixture::Folder() + "/" + pic, home.filePath(QStringLiteral("res/") + pic));
  for (int i = 0; i < 3; ++i) {
    QImage pic(192, 128, QImage::Format_ARGB32);
    pic.fill(QColor::fromHsv(i * 100, 200, 220));
    QPainter(&pic).fillRect(20, 20, 80, 60, Qt::white);
    pic.save(home.filePath(QStringLiteral("res/pic%1.png").arg(i)));
  }

  BenchProject project;
  auto screen = std::make_unique<CScreen>(&project, 1);
  if (!screen->LoadJson(MakeScreen(), 0, false)) {
    std::fprintf(stderr, "cannot load the page\n");
    return 1;
  }
  screen->ShowPage("Main_Page", QString(), QString());
  const std::vector<ESObject*> objects = project.scene.DepthOrder();

  QImage canvas(kPageW, kPageH, QImage::Format_ARGB32_Premultiplied);
  const PanelRect view{0, 0, kPageW, kPageH};
  auto ours = [&](float zoom) {
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    project.scene.Draw(p, view, zoom);
  };
  auto reference = [&] {
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    DrawReference(p, objects);
  };
  ours(1.0f);  // first build of the bodies

  // Every body made again from its element, as the reference draws every primitive from its
  // element's values.
  auto remade = [&] {
    for (ESObject* o : objects) {
      if (o->TextBody())
        o->BuildText();
      else if (o->GraphicBody())
        o->BuildGraphic();
    }
    ours(1.0f);
  };

  std::vector<double> warm, zoomed, made, ref, warmRatio, madeRatio;
  for (int r = 0; r < runs; ++r) {
    // The like for like pair takes turns; warm frames blit cached bodies, and a changing zoom
    // scales the bodies it has.
    TakeTurns(
        r, [&] { made.push_back(PerFrame(frames, [&](int) { remade(); })); },
        [&] { ref.push_back(PerFrame(frames, [&](int) { reference(); })); });
    warm.push_back(PerFrame(frames, [&](int) { ours(1.0f); }));
    zoomed.push_back(PerFrame(frames, [&](int i) { ours(i % 2 ? 1.0f : 0.75f); }));
    warmRatio.push_back(ref.back() / warm.back());
    madeRatio.push_back(ref.back() / made.back());
  }
  ours(1.0f);
  const Summary w = Summarise(warm), z = Summarise(zoomed), m = Summarise(made), q = Summarise(ref),
                wr = Summarise(warmRatio), mr = Summarise(madeRatio);
  std::printf("page %d x %d: %zu shown objects; %d frames a run, %d runs\n", kPageW, kPageH, objects.size(), frames,
              runs);
  std::printf("  ours, warm:                 min %.3f ms  median %.3f ms  max %.3f ms\n", w.min, w.median, w.max);
  std::printf("  ours, zoom changing:        min %.3f ms  median %.3f ms  max %.3f ms\n", z.min, z.median, z.max);
  std::printf("  ours, every body made:      min %.3f ms  median %.3f ms  max %.3f ms\n", m.min, m.median, m.max);
  std::printf("  plain QPainter loop:        min %.3f ms  median %.3f ms  max %.3f ms\n", q.min, q.median, q.max);
  std::printf("  ratio ours/reference speed, every body made, like for like (above 1 = we are faster): min %.2f  median "
              "%.2f  max %.2f\n",
              mr.min, mr.median, mr.max);
  std::printf("  ratio warm (cached bodies) to the same reference, not like for like:               min %.2f  median %.2f"
              "  max %.2f\n",
              wr.min, wr.median, wr.max);
  screen.reset();
  return 0;
}
