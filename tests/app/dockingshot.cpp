// Pictures of panes dragged by their captions (not a test): stickers with the alpha preview, a
// docking outline, a floating frame moving with its contents and as an outline, a frame that
// snapped to its neighbour, and the thin floating-frame caption. Run under a display inside
// `unshare -n`: dockingshot FOLDER
#include "app/mainfrm.h"

#include "common/loopbacknetwork.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

namespace {

constexpr int kDevices = 130, kStatus = 134, kProperties = 135, kLibrary = 136;

QRect ScreenRect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

class Shots {
public:
  Shots(CMainFrame& frame, QDir out) : f(frame), m_Out(std::move(out)) {}

  void Set(int command, bool on) {
    CCmdUI ui(command, nullptr);
    f.Router().UpdateState(ui);
    if ((ui.m_nCheck != 0) != on)
      f.SendCommand(command);
  }
  QWidget* Caption(int id) { return f.m_Panes.FindPane(id)->CaptionBar(); }
  QPoint Grip(int id) { return Caption(id)->mapToGlobal(QPoint(40, Caption(id)->height() / 2)); }
  void Press(int id) { QTest::mousePress(Caption(id), Qt::LeftButton, {}, Caption(id)->mapFromGlobal(Grip(id))); }
  void MoveTo(int id, const QPoint& screen) {
    // In steps, as a hand moves.
    const QPoint from = m_Last.isNull() ? Grip(id) : m_Last;
    for (int i = 1; i <= 6; ++i)
      QTest::mouseMove(Caption(id), Caption(id)->mapFromGlobal(from + (screen - from) * i / 6));
    m_Last = screen;
  }
  void Release(int id) {
    QTest::mouseRelease(Caption(id), Qt::LeftButton, {}, Caption(id)->mapFromGlobal(m_Last));
    m_Last = QPoint();
  }
  void Shoot(const QString& name) {
    QTest::qWait(400);
    m_bOk = f.screen()->grabWindow(0, 0, 0, 1500, 900).save(m_Out.filePath(name)) && m_bOk;
  }
  CDockingPane* Float(int id, const QRect& rect) {
    f.m_Panes.DockPane(id);
    CDockingPane* pane = f.m_Panes.FindPane(id);
    pane->setFloating(true);
    pane->setGeometry(rect);
    QTest::qWait(200);
    return pane;
  }
  bool Ok() const { return m_bOk; }

private:
  CMainFrame& f;
  QDir m_Out;
  QPoint m_Last;
  bool m_bOk = true;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: dockingshot FOLDER\n");
    return 2;
  }
  QTemporaryDir home;
  qputenv("QXMS_HOME", home.path().toLocal8Bit());
  CMainFrame f(std::make_unique<LoopbackNetwork>());
  if (!f.Create())
    return 1;
  f.move(0, 0);
  f.resize(1200, 760);
  f.show();
  if (!QTest::qWaitForWindowExposed(&f))
    return 1;
  for (int id : {kStatus, kProperties})
    f.m_Panes.DockPane(id);
  f.AddStatusLine(QStringLiteral("Ready."));
  Shots s(f, QDir(QString::fromLocal8Bit(argv[1])));
  constexpr int ID_FLOATING = 32815, ID_ALPHA = 32794, ID_STICKERS = 32795, ID_CONTENTS = 32809, ID_STYLE = 32793;

  // Stickers and the alpha preview: Devices over the upper side of Status.
  s.Set(ID_ALPHA, true);
  s.Set(ID_STICKERS, true);
  QTest::qWait(300);
  const QRect status = ScreenRect(f.m_Panes.FindPane(kStatus));
  s.Press(kDevices);
  s.MoveTo(kDevices, status.center() + QPoint(0, -60));
  const QPoint top = status.center() - QPoint(0, CDockingSticker::kSize + CDockingContext::kStickerGap);
  s.MoveTo(kDevices, top);
  s.Shoot(QStringLiteral("drag_stickers_alpha.png"));
  s.Release(kDevices);
  f.m_Panes.FindPane(kDevices)->setFloating(false);
  f.addDockWidget(Qt::LeftDockWidgetArea, f.m_Panes.FindPane(kDevices));

  // Without the alpha context the place is an outline.
  s.Set(ID_ALPHA, false);
  s.Press(kDevices);
  s.MoveTo(kDevices, QPoint(ScreenRect(&f).right() - 40, status.top() - 150));
  const QRect area = f.m_Panes.DockingArea().translated(f.mapToGlobal(QPoint(0, 0)));
  s.MoveTo(kDevices, QPoint(area.right() - 8, area.center().y()));
  s.Shoot(QStringLiteral("drag_dock_outline.png"));
  s.Release(kDevices);

  // A floating frame with its contents, then as an outline.
  s.Set(ID_FLOATING, true);
  const QRect start(area.left() + 380, area.top() + 60, 300, 260);
  CDockingPane* library = s.Float(kLibrary, start);
  s.Set(ID_CONTENTS, true);
  s.Press(kLibrary);
  s.MoveTo(kLibrary, s.Grip(kLibrary) + QPoint(160, 90));
  s.Shoot(QStringLiteral("drag_with_contents.png"));
  s.Release(kLibrary);
  library->setGeometry(start);
  s.Set(ID_CONTENTS, false);
  s.Press(kLibrary);
  s.MoveTo(kLibrary, s.Grip(kLibrary) + QPoint(160, 90));
  s.Shoot(QStringLiteral("drag_outline.png"));
  s.Release(kLibrary);

  // A frame let go 6 pixels off its neighbour's right edge, over the canvas, meets it.
  const QRect left(area.left() + 20, area.top() + 40, 190, 220);
  library->setGeometry(left);
  CDockingPane* properties = s.Float(kProperties, QRect(left.left(), left.bottom() + 40, 190, 180));
  const QPoint offset = s.Grip(kProperties) - properties->frameGeometry().topLeft();
  s.Press(kProperties);
  s.MoveTo(kProperties, QPoint(left.right() + 1 + 6, left.top() + 4) + offset);
  s.Release(kProperties);
  s.Shoot(QStringLiteral("snapped.png"));

  // The thin caption of the other floating-frame style.
  s.Set(ID_STYLE, false);
  s.Shoot(QStringLiteral("floating_thin.png"));
  return s.Ok() ? 0 : 1;
}
