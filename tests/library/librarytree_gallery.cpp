// The driver library fixture built by brand into the panes' tree control, to look at. Run it
// under any display; with "--shot FILE" it saves the screen and quits.
#include "core/jsonfile.h"
#include "common/testutil.h"
#include "library/cslibrarymanager.h"
#include "ui/dragdroptreectrl.h"
#include "ui/edittreewriter.h"

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <vector>

namespace {

// One coloured square per image number; the library's numbers are 71 to 82.
std::vector<QIcon> Images() {
  std::vector<QIcon> icons;
  for (int i = 0; i < 84; ++i) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    const QColor c = QColor::fromHsv((i * 47) % 360, 160, 200);
    p.setPen(c.darker(160));
    p.setBrush(c);
    if (i >= 76)
      p.drawEllipse(3, 3, 10, 10);  // commands
    else
      p.drawRect(1, 2, 13, 11);
    icons.emplace_back(pixmap);
  }
  return icons;
}

void AddCommand(CSLibrary& d, const QString& name, int id) {
  CLibraryKeyData c;
  c.name = name;
  c.id = id;
  c.data = "x";
  c.defined = 1;
  d.commands.push_back(c);
  d.commandNames.append(name);
  d.commandItems.push_back(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QString shot;
  for (int i = 1; i + 1 < argc; ++i)
    if (QString(argv[i]) == "--shot")
      shot = argv[i + 1];
  Json::Value root;
  if (!LoadJsonFile(FixturePath("/library/fixtures/library_sat.js"), root))
    return 1;
  CSLibraryManager lib;
  lib.LoadJson(root, "sat", false, false, false);
  CSLibrary* tuner = lib.drivers.front().get();
  tuner->swout = 2;
  AddCommand(*tuner, "VolUp", 4);
  AddCommand(*tuner, "Sat", 103);
  AddCommand(*tuner, "Vol2", 2004);
  AddCommand(*tuner, "Blink", 0);
  lib.SetExpandAll(true);  // the fixture collapses some nodes; open them to see it all
  CDragDropTreeCtrl tree;
  tree.SetImageList(Images());
  tree.setWindowTitle("Driver library by brand");
  tree.resize(360, 420);
  CEditTreeWriter writer(tree);
  lib.BuildTree(&writer, nullptr, true, false);
  tree.show();
  if (!shot.isEmpty())
    QTimer::singleShot(800, [&] {
      QGuiApplication::primaryScreen()->grabWindow(0).save(shot);
      app.quit();
    });
  return app.exec();
}
