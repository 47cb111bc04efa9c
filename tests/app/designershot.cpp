// A picture of the designer to look at (not a test): the small panel fixture on the canvas
// with the designer paths on, three elements focused under the Horizontal Dividing tool (its
// two reference elements marked) and the Element menu open over the selected element.
// Run under a display inside `unshare -n`: designershot FILE.png
#include "app/canvas/framecanvas.h"
#include "app/designer/designer.h"

#include "common/loopbacknetwork.h"
#include "common/panelfixture.h"
#include "common/testwindow.h"
#include "pagemodel/element.h"
#include "platform/folders.h"
#include "project/childview.h"
#include "project/deviceproject.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: designershot FILE.png\n");
    return 2;
  }
  QTemporaryDir home;
  qputenv("QXMS_HOME", home.path().toLocal8Bit());
  qxms::ResetFolders();
  QDir().mkpath(home.path() + "/res");
  for (const char* pic : {"knob.png", "output_down.png", "output_up.png", "touchpad.png"})
    QFile::copy(panelfixture::Folder() + "/" + pic, home.path() + "/res/" + pic);
  CTestWindow frame(std::make_unique<LoopbackNetwork>());
  if (!frame.Create())
    return 1;
  frame.Canvas().m_bCanvasOwner = false;
  frame.Window().resize(1400, 850);
  frame.Window().show();
  auto owned = std::make_unique<CDeviceProject>(nullptr, &frame.Canvas());
  CDeviceProject* project = owned.get();
  frame.View()->SetProject(std::move(owned));
  if (!project->LoadJson(panelfixture::ProjectRoot(), 0, false))
    return 1;
  project->ResetRuntime();
  project->ShowPage(QStringLiteral("Main_Page"), QString(), QString());
  QTest::qWait(300);
  CElement* selected = nullptr;
  for (const char* name : {"ButtonOutput_1", "Title", "Volume"})
    if (CElement* e = project->FindElement(name, "Main_Page", QString(), QString())) {
      e->SetFocus();
      selected = e;
    }
  frame.View()->SetTool(8, false);
  frame.Designer().m_nEditMode = CDesigner::kEditModeElement;
  frame.Canvas().OnCanvasHook(selected, true);
  frame.View()->viewport()->update();
  QTest::qWait(300);
  if (selected) {
    const PanelRect r = selected->GetVisibleRect();
    const CanvasRect& d = frame.View()->Layout().display;
    const int zoom = frame.View()->Zoom();
    frame.Canvas().ShowElementMenu(d.left + (r.left + r.right) / 2 * zoom / 100, d.top + (r.top + r.bottom) / 2 * zoom / 100);
  }
  QTest::qWait(500);
  const bool ok = QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(argv[1]));
  return ok ? 0 : 1;
}
