// The main window's panes, strips, layout files, docking commands, settings file and close.
#include "app/choosing.h"
#include "app/ipsystem/controllerview.h"
#include "app/panes/libgroupview.h"
#include "app/panes/propertiesview.h"
#include "app/docking/dockingpaint.h"
#include "app/docking/editpane.h"
#include "app/panes/sprojectview.h"
#include "app/log/statusview.h"
#include "app/mainfrm.h"
#include "app/canvas/framecanvas.h"
#include "app/customize/commandbarcustomize.h"
#include "app/designer/designer.h"
#include "app/docking/framedocking.h"
#include "app/settings/framesettings.h"
#include "app/log/framelog.h"
#include "app/overip/overipring.h"
#include "app/panes/framepanes.h"
#include "app/project/frameproject.h"
#include "app/selection/selectionrouting.h"
#include "network/ipcommandengine.h"
#include "app/qxtool.h"
#include "app/settings/toolkitstore.h"
#include "common/fakeprompts.h"
#include "common/noreadoverride.h"
#include "common/testutil.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "panels/propertypanel.h"
#include "panels/taskpanel.h"
#include "platform/filereader.h"
#include "platform/inifile.h"
#include "app/devices/devicelinks.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QStyleFactory>
#include <QStyleOptionComboBox>
#include <QTreeWidgetItemIterator>
#include <QPushButton>
#include <QLineEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QPlainTextEdit>
#include <QToolTip>
#include <QHelpEvent>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QToolBar>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using Arrangement = std::vector<std::tuple<int, PaneMode, PaneSide>>;

Arrangement ArrangementOf(const CMainFrame& f) {
  Arrangement out;
  for (const CDockingPane* pane : f.m_Panes.Panes()) {
    const PaneMode mode = f.m_Panes.Mode(pane->Id());
    out.emplace_back(pane->Id(), mode, mode == PaneMode::AutoHidden ? f.m_Panes.StripSide(pane->Id()) : PaneSide::Left);
  }
  return out;
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

int Checked(CMainFrame& f, int id) {
  CCmdUI ui(id, nullptr);
  f.Router().UpdateState(ui);
  return ui.m_nCheck;
}

class Docking : public ::testing::Test {
protected:
  ~Docking() override { g_bPaneSizeLimits = false; }
  QString Path(const char* name) const { return home.Path() + name; }
  TempHome home;
};

TEST_F(Docking, FirstStartArrangementAndItsReturnAfterARestart) {
  Arrangement first;
  {
    CMainFrame f;
    ASSERT_TRUE(f.Create());
    first = ArrangementOf(f);
    EXPECT_EQ(first, (Arrangement{{134, PaneMode::AutoHidden, PaneSide::Bottom},
                                  {130, PaneMode::Docked, PaneSide::Left},
                                  {131, PaneMode::AutoHidden, PaneSide::Left},
                                  {132, PaneMode::AutoHidden, PaneSide::Right},
                                  {133, PaneMode::AutoHidden, PaneSide::Right},
                                  {135, PaneMode::AutoHidden, PaneSide::Right},
                                  {136, PaneMode::AutoHidden, PaneSide::Right},
                                  {137, PaneMode::AutoHidden, PaneSide::Right}}));
    EXPECT_EQ(f.dockWidgetArea(f.m_Panes.FindPane(130)), Qt::LeftDockWidgetArea);
    EXPECT_FALSE(f.m_Panes.FindPane(130)->isHidden());
    // Strip tabs in the order the panes were hidden.
    EXPECT_EQ(f.m_Panes.Strip(PaneSide::Left)->PaneIds(), (std::vector<int>{131}));
    EXPECT_EQ(f.m_Panes.Strip(PaneSide::Bottom)->PaneIds(), (std::vector<int>{134}));
    EXPECT_EQ(f.m_Panes.Strip(PaneSide::Right)->PaneIds(), (std::vector<int>{135, 132, 133, 136, 137}));
    EXPECT_TRUE(f.m_Panes.Strip(PaneSide::Top)->PaneIds().empty());
    EXPECT_FALSE(QFile::exists(Path("ControlLayout.xml")));

    // Move two panes: Status docked, Devices on its strip.
    f.m_Panes.DockPane(134);
    f.m_Panes.FindPane(130)->SetOptions(0);
    f.m_Panes.HidePane(130);
    f.close();
  }
  const QByteArray saved = ReadFile(Path("ControlLayout.xml"));
  EXPECT_TRUE(saved.contains("<DockingPaneLayouts>"));
  EXPECT_TRUE(saved.contains("<MNControlLayout>"));

  CMainFrame again;
  ASSERT_TRUE(again.Create());
  Arrangement expected = first;
  expected[0] = {134, PaneMode::Docked, PaneSide::Left};
  expected[1] = {130, PaneMode::AutoHidden, PaneSide::Left};
  EXPECT_EQ(ArrangementOf(again), expected);
  EXPECT_FALSE(again.m_Panes.FindPane(134)->isHidden());
  EXPECT_EQ(again.dockWidgetArea(again.m_Panes.FindPane(134)), Qt::BottomDockWidgetArea);
  // The program's options came back with the load.
  EXPECT_EQ(again.m_Panes.FindPane(130)->Options(), 7);
}

TEST_F(Docking, StripsSlidePanesOutOverTheCanvasAndBackWhenTheFocusLeaves) {
  CMainFrame f;
  ASSERT_TRUE(f.Create());
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  QApplication::setActiveWindow(&f);

  CAutoHideStrip* bottom = f.m_Panes.Strip(PaneSide::Bottom);
  QTest::mouseClick(bottom, Qt::LeftButton, {}, bottom->TabRect(134).center());
  CAutoHidePanel* panel = f.m_Panes.SlidOutPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->Pane()->Id(), 134);
  EXPECT_EQ(f.Panes().m_pStatusView->parentWidget(), panel);
  EXPECT_TRUE(f.m_Panes.FindPane(134)->isHidden());
  EXPECT_EQ(f.m_Panes.Mode(134), PaneMode::AutoHidden);
  // Over the canvas, along the bottom strip.
  EXPECT_TRUE(panel->geometry().intersects(f.View()->geometry()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !f.m_Panes.Sliding(); }, 5000)) << "the slide never ended";
  EXPECT_EQ(panel->geometry().bottom() + 1, bottom->parentWidget()->geometry().top());

  f.View()->setFocus();
  EXPECT_EQ(f.m_Panes.SlidOutPanel(), nullptr);
  EXPECT_EQ(f.m_Panes.FindPane(134)->widget(), f.Panes().m_pStatusView);

  // The pin of a slid-out pane docks it again; the Devices pane (option 2) has none.
  f.SendCommand(303);
  ASSERT_NE(f.m_Panes.SlidOutPanel(), nullptr);
  CCaptionButton* pin = f.m_Panes.SlidOutPanel()->CaptionBar()->Button(CDockingPanePaintManager::ID_HIDE_BUTTON);
  ASSERT_TRUE(pin->isVisible());
  QTest::mouseClick(pin, Qt::LeftButton, {}, pin->rect().center());
  EXPECT_EQ(f.m_Panes.Mode(134), PaneMode::Docked);
  EXPECT_FALSE(f.m_Panes.FindPane(134)->isHidden());
  EXPECT_TRUE(f.m_Panes.Strip(PaneSide::Bottom)->PaneIds().empty());
  EXPECT_FALSE(f.m_Panes.FindPane(130)->CaptionBar()->Button(CDockingPanePaintManager::ID_HIDE_BUTTON)->isVisible());

  // Mirrored (the frame's edges stay where they are), a pane still slides out beside its strip.
  f.SendCommand(32839);
  QApplication::processEvents();
  f.SendCommand(300);
  ASSERT_NE(f.m_Panes.SlidOutPanel(), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !f.m_Panes.Sliding(); }, 5000)) << "the slide never ended";
  const QRect strip = f.m_Panes.Strip(PaneSide::Left)->parentWidget()->geometry();
  EXPECT_EQ(f.m_Panes.SlidOutPanel()->geometry().left(), strip.right() + 1);
  f.hide();
}

// The Status pane shows its newest line through what moves its end: a pane pinned beside it (its
// lines wrap again, narrower), a pane sliding out over it and back, the pane itself slid out
// after lines came while it was a tab, a scan's burst of lines laid out as they are painted. A
// user who scrolled away keeps the place, until back at the end.
TEST_F(Docking, TheStatusPaneStaysAtItsNewestLine) {
  CMainFrame f;
  ASSERT_TRUE(f.Create());
  f.resize(1500, 900);
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  QApplication::setActiveWindow(&f);
  f.m_Panes.DockPane(CDockingPaneManager::ID_PANE_STATUS);
  QApplication::processEvents();
  CStatusView* view = f.Panes().m_pStatusView;
  QPlainTextEdit* edit = view->LogEdit();
  QScrollBar* bar = edit->verticalScrollBar();
  IDeviceHost& host = f.DeviceLinks();
  int serial = 0;
  // A scan's lines: two a unit, the first long enough to wrap in a narrow pane.
  const auto burst = [&](int units) {
    for (int i = 0; i < units; ++i, ++serial)
      host.AddStatusLineTimed(QStringLiteral("R << (127.0.0.%1) Scan Return >> TX Device Name:Camera %2 %3\r\n"
                                          "          IP Address:127.0.0.%1    Port:9001    Group ID:%2\r\n")
                               .arg(i % 250 + 2)
                               .arg(serial)
                               .arg(QString(90, QLatin1Char('w'))));
    host.AddStatusLineTimed(QStringLiteral("newest %1\r\n").arg(serial));
  };
  // The end of the newest line (before the line end that closes the text).
  const auto NewestLineEnd = [&] {
    QTextCursor end(edit->document());
    end.setPosition(edit->document()->characterCount() - 2);
    return end;
  };
  // Every line in, laid out and painted, the newest in view.
  const auto atNewest = [&] {
    if (view->ShowWaits() || !edit->toPlainText().endsWith(QStringLiteral("newest %1\n").arg(serial)))
      return false;
    return bar->value() == bar->maximum() && edit->viewport()->rect().contains(edit->cursorRect(NewestLineEnd()));
  };
  const auto settled = [&](const char* what) {
    EXPECT_TRUE(QTest::qWaitFor(atNewest, 5000))
        << what << ": at " << bar->value() << " of " << bar->maximum() << ", the newest line's end at "
        << edit->cursorRect(NewestLineEnd()).bottom() << " in " << edit->viewport()->height();
  };
  burst(120);
  settled("a scan's lines");

  const int wide = edit->width();
  f.m_Panes.DockPane(CDockingPaneManager::ID_PANE_PROPERTIES);
  f.m_Panes.DockPane(CDockingPaneManager::ID_PANE_IP_RECEIVERS);
  QApplication::processEvents();
  ASSERT_LT(edit->width(), wide) << "the panes pinned beside it narrow it";
  settled("panes pinned beside it");

  f.m_Panes.HidePane(CDockingPaneManager::ID_PANE_IP_RECEIVERS);
  f.m_Panes.SlideOut(CDockingPaneManager::ID_PANE_IP_RECEIVERS);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !f.m_Panes.Sliding(); }, 5000));
  burst(3);
  settled("a pane slid out over it");
  f.View()->setFocus();
  ASSERT_EQ(f.m_Panes.SlidOutPanel(), nullptr);
  settled("the pane slid back");

  // A tab while lines come, then slid out.
  f.m_Panes.HidePane(CDockingPaneManager::ID_PANE_STATUS);
  burst(60);
  f.m_Panes.SlideOut(CDockingPaneManager::ID_PANE_STATUS);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !f.m_Panes.Sliding(); }, 5000));
  settled("the pane slid out after lines came");
  f.m_Panes.DockPane(CDockingPaneManager::ID_PANE_STATUS);
  burst(60);
  settled("a scan's lines again");

  // Scrolled away, the place stays; back at the end, the view follows again.
  bar->triggerAction(QAbstractSlider::SliderPageStepSub);
  const int place = bar->value();
  ASSERT_LT(place, bar->maximum());
  burst(5);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !view->ShowWaits(); }, 5000));
  QApplication::processEvents();
  EXPECT_EQ(bar->value(), place);
  EXPECT_FALSE(view->FollowsNewest());
  bar->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_TRUE(view->FollowsNewest());
  burst(5);
  settled("back at the end");
  f.hide();
}

// A content that counts its paints.
class PaintCounter : public QWidget {
public:
  PaintCounter() { setFocusPolicy(Qt::StrongFocus); }
  int paints = 0;

protected:
  void paintEvent(QPaintEvent*) override {
    ++paints;
    QPainter(this).fillRect(rect(), Qt::darkCyan);
  }
};

// Animation frames by a test clock, not the wall's.
class StepClock : public QAnimationDriver {
public:
  void Step(int ms) {
    m_Now += ms;
    advance();
  }
  qint64 elapsed() const override { return m_Now; }

protected:
  void start() override {
    m_Now = 0;
    QAnimationDriver::start();
  }

private:
  qint64 m_Now = 0;
};

// A pane slides out as a picture of its content: the content, however costly, is painted once
// for the picture and once when it shows, not at every frame; it ends laid out at the panel's
// size, shown and focused, from each strip.
TEST_F(Docking, ASlideDoesNotPaintThePanesContentAtEveryFrame) {
  CMainFrame f;
  ASSERT_TRUE(f.Create());
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  QApplication::setActiveWindow(&f);
  StepClock clock;
  clock.install();
  for (const int id : {CDockingPaneManager::ID_PANE_IP_SYSTEM, CDockingPaneManager::ID_PANE_PROPERTIES,
                       CDockingPaneManager::ID_PANE_STATUS}) {
    SCOPED_TRACE(id);
    auto* content = new PaintCounter;
    f.m_Panes.AttachView(id, content);
    f.View()->setFocus();
    f.m_Panes.ShowPane(id, true);
    CAutoHidePanel* panel = f.m_Panes.SlidOutPanel();
    ASSERT_NE(panel, nullptr);
    // Each frame the window paints what changed.
    int frames = 0;
    QImage seen;  // what stands over the content halfway
    for (; frames < 40 && f.m_Panes.Sliding(); ++frames) {
      QApplication::processEvents();
      clock.Step(16);
      f.repaint();
      if (frames == 3)
        if (QWidget* picture = panel->findChild<QWidget*>("SlidePicture"))
          seen = picture->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    ASSERT_FALSE(f.m_Panes.Sliding()) << "the slide never ended";
    EXPECT_GE(frames, CDockingPaneManager::kSlideMs / 16);
    f.repaint();
    EXPECT_GE(content->paints, 1);
    EXPECT_LE(content->paints, 2);

    EXPECT_EQ(f.m_Panes.SlidOutPanel(), panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(content->isVisible());
    EXPECT_EQ(panel->findChild<QWidget*>("SlidePicture"), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), content);
    const QRect area = f.m_Panes.DockingArea();
    const QRect at = panel->geometry();
    if (id == CDockingPaneManager::ID_PANE_IP_SYSTEM)
      EXPECT_EQ((std::array{at.left(), at.top(), at.bottom()}), (std::array{area.left(), area.top(), area.bottom()}));
    else if (id == CDockingPaneManager::ID_PANE_PROPERTIES)
      EXPECT_EQ((std::array{at.right(), at.top(), at.bottom()}), (std::array{area.right(), area.top(), area.bottom()}));
    else
      EXPECT_EQ((std::array{at.left(), at.right(), at.bottom()}), (std::array{area.left(), area.right(), area.bottom()}));
    EXPECT_GT(std::min(at.width(), at.height()), 50);
    // Laid out at the panel's size: a fresh layout moves nothing.
    const QRect placed = content->geometry();
    panel->layout()->invalidate();
    panel->layout()->activate();
    EXPECT_EQ(content->geometry(), placed);
    EXPECT_TRUE(panel->rect().contains(placed));
    // Halfway the user saw the content as it shows now.
    EXPECT_EQ(seen, content->grab().toImage().convertToFormat(QImage::Format_RGB32));
    f.m_Panes.SlideIn();
  }
  f.hide();
}

// Work inside a slid-out pane keeps it out: an open combo's list, a dialog it opens, a focused
// button that the pane hides while it shows new content. A click elsewhere still slides it in.
TEST_F(Docking, ASlidOutPaneStaysWhileTheUserWorksInsideIt) {
  CMainFrame f;
  ASSERT_TRUE(f.Create());
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  QApplication::setActiveWindow(&f);
  f.SendCommand(304);  // Properties
  CAutoHidePanel* panel = f.m_Panes.SlidOutPanel();
  ASSERT_NE(panel, nullptr);
  QWidget* content = f.m_Panes.FindPane(135)->Content();
  ASSERT_NE(content, nullptr);
  auto* combo = new QComboBox(content);
  combo->addItems({"One", "Two"});
  auto* button = new QPushButton("Update", content);
  combo->show();
  button->show();

  combo->setFocus();
  combo->showPopup();
  QApplication::processEvents();
  EXPECT_EQ(f.m_Panes.SlidOutPanel(), panel) << "the open list";
  combo->hidePopup();

  QDialog dialog(&f);
  dialog.show();
  auto* inDialog = new QPushButton("OK", &dialog);
  inDialog->show();
  inDialog->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(f.m_Panes.SlidOutPanel(), panel) << "a dialog";
  dialog.hide();
  QApplication::setActiveWindow(&f);

  button->setFocus();
  button->hide();  // the pane shows new content
  QApplication::processEvents();
  EXPECT_EQ(f.m_Panes.SlidOutPanel(), panel) << "a hidden focused button";

  f.View()->setFocus(Qt::MouseFocusReason);
  QApplication::processEvents();
  EXPECT_EQ(f.m_Panes.SlidOutPanel(), nullptr) << "the user went elsewhere";
  f.hide();
}

// At 1600 x 1000 with the default font the first arrangement cuts no text: every tree item, label
// and combo text of the Devices pane, of the IP System pane (slid out, a configuration chosen:
// its inputs three levels down) and of the IP Receivers and IP Transmitters panes (slid out, the
// units a scan found) fits its widget.
TEST_F(Docking, TheFirstArrangementCutsNoTreeItemLabelOrComboText) {
  ASSERT_TRUE(QDir().mkpath(Path("Switchers")));
  WriteFile(Path("Switchers/Site.swt"), R"({"switcher" : {"name" : "Site", "start" : 1, "n_in" : 2, "n_out" : 2,
"inputs" : [{"host" : "0.0.0.0", "id" : 1, "mac" : "00:00:00:00:00:00", "name" : "Camera 1"},
            {"host" : "0.0.0.0", "id" : 2, "mac" : "00:00:00:00:00:00", "name" : "Camera 2"}],
"outputs" : [{"host" : "0.0.0.0", "id" : 1, "mac" : "00:00:00:00:00:00", "name" : "Screen 1"},
             {"host" : "0.0.0.0", "id" : 1, "mac" : "00:00:00:00:00:00", "name" : "Screen 2"}]}})");
  CMainFrame f;
  ASSERT_TRUE(f.Create());
  f.m_Panes.ShowPane(CDockingPaneManager::ID_PANE_IP_SYSTEM, true);  // its view comes at its first showing
  f.resize(1600, 1000);
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  QTest::qWait(50);  // the first arrangement's sizes come once the frame shows
  CControllerView& ip = *f.Panes().ControllerView();
  ASSERT_TRUE(WaitForSwitcherList(ip));
  ip.Combo()->setCurrentIndex(ip.Combo()->findText("Site"));
  emit ip.Combo()->activated(ip.Combo()->currentIndex());
  FinishChoice(ip);
  // The Devices tree after the USB connection, its controller bold as the one on the canvas.
  auto* direct = new QTreeWidgetItem(f.Panes().ProjectView()->Tree(), QStringList{"Single Direct Connection"});
  auto* usb = new QTreeWidgetItem(direct, QStringList{"USB"});
  auto* controllers = new QTreeWidgetItem(usb, QStringList{"Controllers"});
  auto* unit = new QTreeWidgetItem(controllers, QStringList{"192.168.001.100 (QX-HC4100 \"Main\")"});
  QFont bold = unit->font(0);
  bold.setBold(true);
  unit->setFont(0, bold);
  for (QTreeWidgetItem* item : {direct, usb, controllers})
    item->setExpanded(true);
  // The units of the guide's site (docs/guide.md), and one with a LAN address and a longer name.
  CIPCommandEngine& units = f.IPEngine();
  const char* const kAddresses[] = {"127.0.0.2", "127.0.0.3", "192.168.100.200"};
  const char* const kNumbers[] = {"1", "2", "10"};
  for (int i = 0; i < 3; ++i) {
    units.Transmitters[i].IPAddress = kAddresses[i];
    units.Transmitters[i].Name = QStringLiteral("Camera ") + kNumbers[i];
    units.Receivers[i].IPAddress = kAddresses[i];
    units.Receivers[i].Name = QStringLiteral("Screen ") + kNumbers[i];
  }
  units.TransmitterCount = units.ReceiverCount = 3;
  QStringList cut;
  auto check = [&](QWidget* pane) {
    for (auto* tree : pane->findChildren<QTreeWidget*>()) {
      if (!tree->isVisible())
        continue;
      for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        const QFontMetrics fm((*it)->font(0));
        const QRect r = tree->visualItemRect(*it);
        if (r.isEmpty())
          continue;  // under a closed branch
        const int need = r.left() + tree->iconSize().width() + 6 + fm.horizontalAdvance((*it)->text(0));
        if (need > tree->viewport()->width())
          cut << QStringLiteral("item \"%1\": %2 > %3").arg((*it)->text(0)).arg(need).arg(tree->viewport()->width());
      }
    }
    for (auto* label : pane->findChildren<QLabel*>()) {
      if (!label->isVisible() || label->wordWrap() || label->text().isEmpty())
        continue;
      const int need = label->fontMetrics().horizontalAdvance(label->text());
      if (need > label->contentsRect().width())
        cut << QStringLiteral("label \"%1\": %2 > %3").arg(label->text()).arg(need).arg(label->contentsRect().width());
    }
    for (auto* combo : pane->findChildren<QComboBox*>()) {
      if (!combo->isVisible())
        continue;
      QStyleOptionComboBox option;
      option.initFrom(combo);
      const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
      const int need = combo->fontMetrics().horizontalAdvance(combo->currentText());
      if (need > field.width())
        cut << QStringLiteral("combo \"%1\": %2 > %3").arg(combo->currentText()).arg(need).arg(field.width());
    }
  };
  check(f.m_Panes.FindPane(130));
  for (const int command : {300, 301, 302}) {  // IP System, IP Receivers, IP Transmitters
    f.SendCommand(command);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.m_Panes.Sliding(); }, 5000)) << "the slide never ended";
    ASSERT_NE(f.m_Panes.SlidOutPanel(), nullptr) << command;
    if (command != 300) {
      f.OverIP().RefreshOverIPViews();
      auto* tree = f.m_Panes.SlidOutPanel()->findChild<QTreeWidget*>();
      ASSERT_TRUE(tree);
      QTreeWidgetItemIterator first(tree);
      ASSERT_TRUE(*first);
      EXPECT_EQ((*first)->childCount(), 3) << command;
    }
    check(f.m_Panes.SlidOutPanel());
  }
  EXPECT_TRUE(cut.isEmpty()) << cut.join("\n").toStdString();
  f.hide();
}

// The window as the run command sizes it, and four panes pinned one after the other (the Devices
// pane is docked at the start): the canvas keeps the page at a zoom where a unit's address on a
// panel can be read, every pane keeps a width of its own, and a pane widened by hand afterwards
// stays as wide as it was made.
TEST_F(Docking, FourPinnedPanesLeaveTheCanvasAReadableZoom) {
  CMainFrame f;
  ASSERT_TRUE(f.Create());
  f.resize(1500, 900);
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  QTest::qWait(50);
  for (const int id : {CDockingPaneManager::ID_PANE_IP_SYSTEM, CDockingPaneManager::ID_PANE_IP_RECEIVERS,
                       CDockingPaneManager::ID_PANE_PROPERTIES}) {
    f.m_Panes.DockPane(id);
    QApplication::processEvents();
  }
  QTest::qWait(50);
  EXPECT_GE(f.View()->Zoom(), CDockingPaneManager::kReadableZoom);
  for (const int id : {CDockingPaneManager::ID_PANE_DEVICES, CDockingPaneManager::ID_PANE_IP_SYSTEM,
                       CDockingPaneManager::ID_PANE_IP_RECEIVERS, CDockingPaneManager::ID_PANE_PROPERTIES}) {
    QDockWidget* pane = f.m_Panes.FindPane(id);
    EXPECT_TRUE(pane->isVisible() && !pane->isFloating()) << id;
    EXPECT_GE(pane->width(), 120) << id;
  }
  QDockWidget* ipSystem = f.m_Panes.FindPane(CDockingPaneManager::ID_PANE_IP_SYSTEM);
  const int wider = ipSystem->width() + 150;
  f.resizeDocks({ipSystem}, {wider}, Qt::Horizontal);
  QTest::qWait(50);
  EXPECT_EQ(ipSystem->width(), wider);
  f.hide();
}

// Every control of a task panel in the pane can be reached: inside the panel's content, and the
// content wider than its view only with a horizontal scroll bar that reaches its end. Captions
// that do not fit end in an ellipsis and hold their whole text as a tooltip.
QStringList UnreachableControls(CTaskPanel& panel) {
  QStringList out;
  QWidget* content = panel.widget();
  const QScrollBar* bar = panel.horizontalScrollBar();
  const int hidden = content->width() - panel.viewport()->width();
  if (hidden > 0 && (!bar->isVisible() || bar->maximum() != hidden))
    out << QStringLiteral("content %1 px wider than its view, scroll bar to %2").arg(hidden).arg(bar->maximum());
  for (QWidget* w : content->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(content) || !(qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                                      qobject_cast<QLabel*>(w) || qobject_cast<QComboBox*>(w)))
      continue;
    const QRect r(w->mapTo(content, QPoint(0, 0)), w->size());
    if (r.right() >= content->width())
      out << QStringLiteral("%1 \"%2\" ends at %3 of %4").arg(w->metaObject()->className(), w->property("text").toString())
                 .arg(r.right()).arg(content->width());
    if (auto* caption = qobject_cast<CTaskPanelCaption*>(w)) {
      const QString shown = caption->ShownText();
      if (caption->fontMetrics().horizontalAdvance(shown) > caption->width() ||
          (shown != caption->text() && (!shown.endsWith(QChar(0x2026)) || caption->toolTip() != caption->text())))
        out << QStringLiteral("caption \"%1\" shown as \"%2\", tooltip \"%3\"").arg(caption->text(), shown, caption->toolTip());
    }
  }
  return out;
}

// The guide's walk: IP System, IP Receivers and Properties pinned one after the other narrow the
// columns for the canvas. IP System pinned and unpinned again and again comes back at the width
// it was pinned at, and slides out at its own; a pane widened by hand takes that width as its
// own. Properties, showing the HC4100, keeps the width its controls need; narrowed by hand below
// it, it scrolls to them, and its caption ends in an ellipsis.
TEST_F(Docking, PinnedPanesComeBackAtTheirOwnWidthAndKeepTheirControlsReachable) {
  CMainFrame f;
  ASSERT_TRUE(f.Create());
  f.resize(1500, 900);
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  QTest::qWait(50);
  CSDevice hc;
  hc.m_nKind = KIND_HC4100;
  hc.m_Dev.m_strName = "Main";
  hc.m_Dev.m_strIP = "192.168.001.100";
  hc.m_Edit = hc.m_Dev;
  CDockingPane* ip = f.m_Panes.FindPane(CDockingPaneManager::ID_PANE_IP_SYSTEM);
  CDockingPane* properties = f.m_Panes.FindPane(CDockingPaneManager::ID_PANE_PROPERTIES);
  const int own = ip->m_DockedSize.width();
  f.m_Panes.DockPane(CDockingPaneManager::ID_PANE_IP_SYSTEM);
  QApplication::processEvents();
  EXPECT_EQ(ip->width(), own);
  f.m_Panes.DockPane(CDockingPaneManager::ID_PANE_IP_RECEIVERS);
  f.Panes().m_pPropertiesView->EnsureCreated();
  f.Panes().m_pPropertiesView->ShowObject(CDialogProperties::PAGE_DEVICE, &hc);
  f.m_Panes.DockPane(CDockingPaneManager::ID_PANE_PROPERTIES);
  QApplication::processEvents();
  const int pinned = ip->width();
  EXPECT_LT(pinned, own) << "narrowed for the canvas";
  int first = 0;
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    f.m_Panes.HidePane(CDockingPaneManager::ID_PANE_IP_SYSTEM);
    f.m_Panes.SlideOut(CDockingPaneManager::ID_PANE_IP_SYSTEM);
    ASSERT_NE(f.m_Panes.SlidOutPanel(), nullptr);
    // The slide ends at the pane's own width.
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.m_Panes.SlidOutPanel()->width() == own; }))
        << f.m_Panes.SlidOutPanel()->width() << " for " << own;
    f.m_Panes.DockPane(CDockingPaneManager::ID_PANE_IP_SYSTEM);
    QApplication::processEvents();
    // Narrowed from its own width for the canvas each time alike, never further.
    if (round == 1)
      first = ip->width();
    EXPECT_GE(ip->width(), first);
    EXPECT_LT(ip->width(), own);
  }
  // With the other pinned panes gone the canvas has room: it comes back at its own width.
  f.m_Panes.HidePane(CDockingPaneManager::ID_PANE_IP_RECEIVERS);
  f.m_Panes.HidePane(CDockingPaneManager::ID_PANE_PROPERTIES);
  f.m_Panes.HidePane(CDockingPaneManager::ID_PANE_IP_SYSTEM);
  f.m_Panes.DockPane(CDockingPaneManager::ID_PANE_IP_SYSTEM);
  QApplication::processEvents();
  EXPECT_EQ(ip->width(), own);
  f.m_Panes.DockPane(CDockingPaneManager::ID_PANE_IP_RECEIVERS);
  f.m_Panes.DockPane(CDockingPaneManager::ID_PANE_PROPERTIES);
  QApplication::processEvents();
  const int byHand = pinned + 40;
  f.resizeDocks({ip}, {byHand}, Qt::Horizontal);
  QApplication::processEvents();
  ASSERT_EQ(ip->width(), byHand);
  f.m_Panes.HidePane(CDockingPaneManager::ID_PANE_IP_SYSTEM);
  EXPECT_EQ(ip->m_DockedSize.width(), byHand);

  CPropertyPanel* panel = f.Panes().m_pPropertiesView->Host().ShownPanel();
  ASSERT_TRUE(panel && panel->TaskPanel());
  CTaskPanel& tasks = *panel->TaskPanel();
  for (int i = 0; i < tasks.GroupCount(); ++i)
    tasks.Group(i)->SetExpanded(true);  // "Firmware Update" with its "..." among them
  QApplication::processEvents();
  EXPECT_FALSE(tasks.horizontalScrollBar()->isVisible()) << "pinned at " << properties->width();
  EXPECT_TRUE(UnreachableControls(tasks).isEmpty()) << UnreachableControls(tasks).join("\n").toStdString();

  f.resizeDocks({properties}, {200}, Qt::Horizontal);
  QApplication::processEvents();
  ASSERT_EQ(properties->width(), 200);
  EXPECT_TRUE(tasks.horizontalScrollBar()->isVisible());
  EXPECT_TRUE(UnreachableControls(tasks).isEmpty()) << UnreachableControls(tasks).join("\n").toStdString();
  f.Panes().m_pPropertiesView->ShowObject(CDialogProperties::PAGE_NONE, nullptr);
  f.hide();
}

// The window at the size the program opens with, and the guide's walk with Properties pinned
// while empty: a unit's panel chosen afterwards gets the width its controls need (no sideways
// scrolling to Reboot or "..."), and the canvas keeps the page at the readable zoom with the
// three pinned panes. A Properties pane given its width by hand keeps it for a later panel.
TEST_F(Docking, APanelShownAfterThePinGetsItsRoomAndTheCanvasItsZoom) {
  for (const bool byHand : {false, true}) {
    SCOPED_TRACE(byHand ? "width set by hand" : "width the pins gave");
    CMainFrame f;
    ASSERT_TRUE(f.Create());
    ASSERT_EQ(f.size(), QSize(CMainFrame::kWidth, CMainFrame::kHeight));
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    QTest::qWait(50);
    CSDevice hc;
    hc.m_nKind = KIND_HC4100;
    hc.m_Dev.m_strName = "Main";
    hc.m_Dev.m_strIP = "192.168.001.100";
    hc.m_Edit = hc.m_Dev;
    CDockingPane* properties = f.m_Panes.FindPane(CDockingPaneManager::ID_PANE_PROPERTIES);
    for (const int id : {CDockingPaneManager::ID_PANE_IP_SYSTEM, CDockingPaneManager::ID_PANE_IP_RECEIVERS,
                         CDockingPaneManager::ID_PANE_PROPERTIES}) {
      f.m_Panes.DockPane(id);
      QApplication::processEvents();
    }
    EXPECT_LT(properties->width(), properties->m_DockedSize.width()) << "narrowed while empty";
    int handWidth = 0;
    if (byHand) {
      handWidth = properties->width() + 6;
      f.resizeDocks({properties}, {handWidth}, Qt::Horizontal);
      QApplication::processEvents();
      ASSERT_EQ(properties->width(), handWidth);
    }
    f.Selection().ShowPropertiesPage(CDialogProperties::PAGE_DEVICE, &hc);  // as choosing the unit does
    QApplication::processEvents();
    CPropertyPanel* panel = f.Panes().m_pPropertiesView->Host().ShownPanel();
    ASSERT_TRUE(panel && panel->TaskPanel());
    CTaskPanel& tasks = *panel->TaskPanel();
    for (int i = 0; i < tasks.GroupCount(); ++i)
      tasks.Group(i)->SetExpanded(true);  // "Firmware Update" with its "..." among them
    QApplication::processEvents();
    EXPECT_TRUE(UnreachableControls(tasks).isEmpty()) << UnreachableControls(tasks).join("\n").toStdString();
    if (byHand) {
      EXPECT_EQ(properties->width(), handWidth);
      EXPECT_TRUE(tasks.horizontalScrollBar()->isVisible());
    } else {
      EXPECT_FALSE(tasks.horizontalScrollBar()->isVisible()) << "shown at " << properties->width();
      EXPECT_LE(properties->width(), properties->m_DockedSize.width());
      EXPECT_GE(f.View()->Zoom(), CDockingPaneManager::kReadableZoom);
      for (const int id : {CDockingPaneManager::ID_PANE_DEVICES, CDockingPaneManager::ID_PANE_IP_SYSTEM,
                           CDockingPaneManager::ID_PANE_IP_RECEIVERS}) {
        QDockWidget* pane = f.m_Panes.FindPane(id);
        EXPECT_TRUE(pane->isVisible() && !pane->isFloating()) << id;
        EXPECT_GE(pane->width(), 120) << id;
      }
      // IP Receivers, above Properties, widened with its column: unpinned, it keeps its own width.
      CDockingPane* receivers = f.m_Panes.FindPane(CDockingPaneManager::ID_PANE_IP_RECEIVERS);
      const int own = receivers->m_DockedSize.width();
      f.m_Panes.HidePane(CDockingPaneManager::ID_PANE_IP_RECEIVERS);
      EXPECT_EQ(receivers->m_DockedSize.width(), own);
    }
    f.Panes().m_pPropertiesView->ShowObject(CDialogProperties::PAGE_NONE, nullptr);
    f.hide();
  }
}

// Narrow panes end a label that does not fit in an ellipsis and show it whole as a tooltip: a
// Devices tree row, and the Tool 8 pane's group caption.
TEST_F(Docking, ANarrowPaneEndsACutLabelInAnEllipsisAndShowsItWholeAsATooltip) {
  CMainFrame f;
  ASSERT_TRUE(f.Create());
  f.resize(1500, 900);
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  QTest::qWait(50);
  QApplication::setActiveWindow(&f);
  CEditTreeCtrl* tree = f.Panes().ProjectView()->Tree();
  auto* direct = new QTreeWidgetItem(tree, QStringList{"Single Direct Connection"});
  auto* usb = new QTreeWidgetItem(direct, QStringList{"USB"});
  auto* controllers = new QTreeWidgetItem(usb, QStringList{"Controllers"});
  const QString whole = "192.168.001.100 (QX-HC4100 \"Main\")";
  auto* unit = new QTreeWidgetItem(controllers, QStringList{whole});
  for (QTreeWidgetItem* item : {direct, usb, controllers})
    item->setExpanded(true);
  CDockingPane* devices = f.m_Panes.FindPane(CDockingPaneManager::ID_PANE_DEVICES);
  EXPECT_EQ(tree->ShownItemText(unit), whole) << "the first arrangement cuts nothing";
  f.resizeDocks({devices}, {200}, Qt::Horizontal);
  QApplication::processEvents();
  const QString shown = tree->ShownItemText(unit);
  EXPECT_TRUE(shown.endsWith(QChar(0x2026)) && whole.startsWith(shown.chopped(1))) << shown.toStdString();
  const QPoint at = tree->visualItemRect(unit).center();
  QHelpEvent help(QEvent::ToolTip, at, tree->viewport()->mapToGlobal(at));
  QApplication::sendEvent(tree->viewport(), &help);
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), whole);
  QToolTip::hideText();

  // Tool 8 slides out narrower than its caption.
  f.m_Panes.FindPane(CDockingPaneManager::ID_PANE_GROUPS_LIBRARY)->m_DockedSize.setWidth(200);
  f.SendCommand(307);
  QTest::qWait(CDockingPaneManager::kSlideMs + 50);
  ASSERT_NE(f.m_Panes.SlidOutPanel(), nullptr);
  CTaskPanel* search = f.Panes().m_pLibGroupView->TaskPanel();
  ASSERT_TRUE(search && search->isVisible());
  CTaskPanelCaption* caption = search->Group(0)->CaptionButton();
  EXPECT_EQ(caption->text(), CLibGroupView::kGroupCaption);
  EXPECT_TRUE(UnreachableControls(*search).isEmpty()) << UnreachableControls(*search).join("\n").toStdString();
  EXPECT_TRUE(caption->ShownText().endsWith(QChar(0x2026))) << caption->ShownText().toStdString();
  EXPECT_EQ(caption->toolTip(), caption->text());
  f.hide();
}

TEST_F(Docking, ShowPaneCommandsAndTheIdsWithoutAPane) {
  CMainFrame f;
  ASSERT_TRUE(f.Create());
  const Arrangement before = ArrangementOf(f);
  for (int id = 138; id <= 150; ++id)
    EXPECT_TRUE(f.SendCommand(id)) << id;
  EXPECT_EQ(ArrangementOf(f), before);
  EXPECT_EQ(f.m_Panes.SlidOutPanel(), nullptr);

  const std::pair<int, int> commands[] = {{299, 130}, {300, 131}, {301, 132}, {302, 133},
                                          {303, 134}, {304, 135}, {306, 136}, {307, 137}};
  for (const auto& [command, pane] : commands) {
    f.SendCommand(command);
    if (pane == 130)
      EXPECT_EQ(f.m_Panes.SlidOutPanel(), nullptr);
    else
      ASSERT_TRUE(f.m_Panes.SlidOutPanel() && f.m_Panes.SlidOutPanel()->Pane()->Id() == pane) << command;
  }
  // A closed pane comes back docked.
  f.m_Panes.ClosePane(135);
  f.SendCommand(135);
  EXPECT_EQ(f.m_Panes.Mode(135), PaneMode::Docked);
  EXPECT_FALSE(f.m_Panes.FindPane(135)->isHidden());
}

TEST_F(Docking, PresetsSaveModeAndTheDefaultLayout) {
  CMainFrame f;
  ASSERT_TRUE(f.Create());
  const Arrangement start = ArrangementOf(f);
  f.Docking().SaveLayoutToFile(Path("DefaultLayout.xml"), "DefaultLayout");
  const QByteArray defaultFile = ReadFile(Path("DefaultLayout.xml"));

  // Preset 5 was never saved: nothing moves.
  f.m_Panes.DockPane(135);
  const Arrangement moved = ArrangementOf(f);
  f.SendCommand(343);
  EXPECT_EQ(ArrangementOf(f), moved);
  EXPECT_EQ(f.Docking().m_nLayoutSaveMode, 0);
  EXPECT_EQ(f.Docking().m_nCheckedLayoutButton, 343);

  // Save mode, then the default: restored, never written, save mode off.
  f.SendCommand(337);
  EXPECT_EQ(f.Docking().m_nLayoutSaveMode, 1);
  f.SendCommand(338);
  EXPECT_EQ(ArrangementOf(f), start);
  EXPECT_EQ(f.Docking().m_nLayoutSaveMode, 0);
  EXPECT_EQ(ReadFile(Path("DefaultLayout.xml")), defaultFile);
  EXPECT_EQ(f.Docking().m_nCheckedLayoutButton, 338);

  // Save mode, then preset 2: one save of its own section, then loads again.
  f.m_Panes.DockPane(131);
  f.SendCommand(4220);
  f.SendCommand(4202);
  EXPECT_EQ(f.Docking().m_nLayoutSaveMode, 0);
  const QByteArray two = ReadFile(Path("Layout2.xml"));
  EXPECT_EQ(two.count("<ProjectLayout2>"), 1);
  EXPECT_EQ(two.count("<State>"), 1);
  EXPECT_EQ(f.Docking().m_nCheckedLayoutButton, 340);
  const Arrangement withSystem = ArrangementOf(f);
  f.SendCommand(338);
  EXPECT_EQ(ArrangementOf(f), start);
  f.SendCommand(340);
  EXPECT_EQ(ArrangementOf(f), withSystem);
}

TEST_F(Docking, TheShippedDefaultLayoutIsTheFirstStart) {
  QFile::copy(FixturePath("/../res/DefaultLayout.xml"), Path("DefaultLayout.xml"));
  CMainFrame f;
  ASSERT_TRUE(f.Create());
  const Arrangement start = ArrangementOf(f);
  f.m_Panes.DockPane(134);
  f.m_Panes.HidePane(130);
  f.SendCommand(4200);
  EXPECT_EQ(ArrangementOf(f), start);
  EXPECT_EQ(f.m_Panes.FindPane(130)->Options(), 7);
}

TEST_F(Docking, HostileLayoutFilesChangeNothing) {
  CMainFrame f;
  ASSERT_TRUE(f.Create());
  f.m_Panes.DockPane(134);
  const Arrangement before = ArrangementOf(f);
  const QByteArray state = f.saveState();
  CDockingPaneLayout good;
  f.m_Panes.CaptureLayout(good);
  const QByteArray goodXml = good.ToBytes("ProjectLayout1");
  CDockingPaneLayout foreign = good;
  foreign.m_State = QByteArray(200, '\x5a');
  const QByteArray files[] = {
      "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
      "<DockingPaneLayouts><ProjectLayout1>&x;</ProjectLayout1></DockingPaneLayouts>",
      QByteArray(goodXml).replace("DockingPaneLayouts", "Other"),
      goodXml.left(goodXml.size() / 2),
      foreign.ToBytes("ProjectLayout1"),
  };
  for (const QByteArray& xml : files) {
    WriteFile(Path("Layout1.xml"), xml);
    f.SendCommand(339);
    EXPECT_EQ(ArrangementOf(f), before);
    EXPECT_EQ(f.saveState(), state);
    EXPECT_EQ(f.Docking().m_nCheckedLayoutButton, 339);
  }
}

TEST_F(Docking, FloatingSwitchGivesThePanesTheirOptions) {
  CMainFrame f;
  ASSERT_TRUE(f.Create());
  struct { int floating; int devices; int others; } cases[] = {{0, 7, 4}, {1, 3, 0}, {0, 7, 4}};
  for (const auto& c : cases) {
    if (f.Docking().m_bFloatingEnabled != c.floating)
      f.SendCommand(32815);
    EXPECT_EQ(Checked(f, 32815), c.floating);
    for (CDockingPane* pane : f.m_Panes.Panes()) {
      const int expected = pane->Id() == 130 ? c.devices : c.others;
      EXPECT_EQ(pane->Options(), expected) << pane->Id();
      EXPECT_EQ(pane->features().testFlag(QDockWidget::DockWidgetFloatable), !(expected & 4)) << pane->Id();
      EXPECT_EQ(pane->features().testFlag(QDockWidget::DockWidgetClosable), !(expected & 1)) << pane->Id();
    }
  }
}

TEST_F(Docking, ImportKeepsTheFilesCaptionsAndOptionsUntilTheNextLoad) {
  FakePrompts prompts;
  CMainFrame f;
  ASSERT_TRUE(f.Create());
  CDockingPaneLayout layout;
  f.m_Panes.CaptureLayout(layout);
  layout.m_Panes[1].caption = "Foreign";  // pane 130
  layout.m_Panes[1].options = 0;
  ASSERT_TRUE(layout.Save(Path("mine.xml"), "Common"));
  prompts.files.push_back(Path("mine.xml"));
  f.SendCommand(2891);
  EXPECT_EQ(f.m_Panes.FindPane(130)->windowTitle(), "Foreign");
  EXPECT_EQ(f.m_Panes.FindPane(130)->Options(), 0);
  ASSERT_EQ(prompts.choosers.size(), 1u);
  EXPECT_FALSE(prompts.choosers[0].save);

  f.SendCommand(32815);
  EXPECT_EQ(f.m_Panes.FindPane(130)->windowTitle(), "Devices");
  EXPECT_EQ(f.m_Panes.FindPane(130)->Options(), 3);

  // Export writes section "Common", adding the extension; reset has no document to load.
  prompts.files.push_back(Path("out"));
  f.SendCommand(2890);
  EXPECT_EQ(ReadFile(Path("out.xml")).count("<Common>"), 1);
  const Arrangement before = ArrangementOf(f);
  f.SendCommand(2892);
  EXPECT_EQ(ArrangementOf(f), before);
}

TEST_F(Docking, OptionCommandsAndTheirStates) {
  CMainFrame f;
  ASSERT_TRUE(f.Create());
  // Opacity: 255 and 200 alternate; any other value gives 255.
  EXPECT_EQ(Checked(f, 32812), 0);
  f.SendCommand(32812);
  EXPECT_EQ(f.m_Panes.FloatingOpacity(), 200);
  EXPECT_EQ(Checked(f, 32812), 1);
  f.SendCommand(32812);
  EXPECT_EQ(f.m_Panes.FloatingOpacity(), 255);
  f.m_Panes.SetFloatingOpacity(100);
  f.SendCommand(32812);
  EXPECT_EQ(f.m_Panes.FloatingOpacity(), 255);

  // The stickers wait for the alpha context.
  CCmdUI stickers(32795, nullptr);
  f.Router().UpdateState(stickers);
  EXPECT_FALSE(stickers.m_bEnabled);
  f.SendCommand(32794);
  CCmdUI again(32795, nullptr);
  f.Router().UpdateState(again);
  EXPECT_TRUE(again.m_bEnabled);

  // The default pane options: no close buttons anywhere, then the caption menu button.
  EXPECT_EQ(Checked(f, 32797), 1);
  f.SendCommand(32797);
  EXPECT_EQ(Checked(f, 32797), 0);
  for (CDockingPane* pane : f.m_Panes.Panes())
    EXPECT_TRUE(pane->CaptionBar()->Button(CDockingPanePaintManager::ID_CLOSE_BUTTON)->isHidden());
  f.SendCommand(32800);
  EXPECT_EQ(Checked(f, 32800), 1);
  EXPECT_FALSE(f.m_Panes.FindPane(130)->CaptionBar()->Button(CDockingPanePaintManager::ID_MENU_BUTTON)->isHidden());

  // Caption modes are a radio group; mirrored layout follows 32839.
  f.SendCommand(32805);
  EXPECT_EQ(f.m_Panes.m_nCaptionMode, 2);
  EXPECT_EQ(Checked(f, 32805), 1);
  EXPECT_EQ(Checked(f, 32802), 0);
  f.SendCommand(32839);
  EXPECT_EQ(f.layoutDirection(), Qt::RightToLeft);
  EXPECT_EQ(Checked(f, 32839), 1);
}

TEST_F(Docking, SizeLimitsOnAtExitAreSwitchedOffBeforeTheSave) {
  CMainFrame f;
  ASSERT_TRUE(f.Create());
  f.SendCommand(32796);
  EXPECT_TRUE(g_bPaneSizeLimits);
  EXPECT_EQ(Checked(f, 32796), 1);
  EXPECT_EQ(f.m_Panes.FindPane(130)->minimumSize(), QSize(100, 100));
  EXPECT_EQ(f.m_Panes.FindPane(130)->maximumSize(), QSize(150, 150));
  EXPECT_EQ(f.m_Panes.FindPane(131)->maximumSize(), QSize(130, 130));
  CEditPane edit(131, &f.m_Panes);
  edit.OnSize(QSize(40, 30));
  EXPECT_EQ(edit.Text(), QString::asprintf(CEditPane::kTrackingFormat, 130, 130, 130, 130, edit.width(), edit.height()));
  edit.CtlColor();
  EXPECT_EQ(edit.palette().color(QPalette::Base), CEditPane::kLimitsBackground);
  f.close();
  EXPECT_FALSE(g_bPaneSizeLimits);
  for (int id : {130, 131}) {
    EXPECT_EQ(f.m_Panes.FindPane(id)->minimumSize(), QSize(0, 0));
    EXPECT_EQ(f.m_Panes.FindPane(id)->maximumSize(), QSize(32000, 32000));
  }
  EXPECT_TRUE(QFile::exists(Path("ControlLayout.xml")));
}

// --- caption buttons and menus

TEST_F(Docking, AboutButtonOnDockedAndFloatingPanesAndTheCaptionMenus) {
  CMainFrame f;
  ASSERT_TRUE(f.Create());
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  int abouts = 0;
  QObject::connect(&f, &CMainFrame::AppAboutRequested, [&] { ++abouts; });
  std::vector<QStringList> menus;
  int answer = 0;
  f.m_Panes.m_MenuRunner = [&](QMenu& menu, const QPoint&) {
    QStringList texts;
    for (QAction* a : menu.actions())
      texts << a->text();
    menus.push_back(texts);
    return answer;
  };

  CDockingPane* devices = f.m_Panes.FindPane(130);
  CCaptionButton* about = devices->CaptionBar()->Button(CDockingPanePaintManager::ID_ABOUT_BUTTON);
  ASSERT_TRUE(about->isVisible());
  EXPECT_EQ(about->toolTip(), "About");
  QTest::mouseClick(about, Qt::LeftButton, {}, about->rect().center());
  EXPECT_EQ(abouts, 1);

  // A docked caption: menu 400 in id order; the choice shows that pane through its command.
  answer = 134;
  QContextMenuEvent docked(QContextMenuEvent::Mouse, {5, 5}, devices->CaptionBar()->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(devices->CaptionBar(), &docked);
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0], (QStringList{"Devices", "IP System", "IP Receivers", "IP Transmitters", "Status",
                                   "Properties", "Auto Configurator", "Tool 8"}));
  ASSERT_NE(f.m_Panes.SlidOutPanel(), nullptr);
  EXPECT_EQ(f.m_Panes.SlidOutPanel()->Pane()->Id(), 134);

  // Floating: the frame's own button (no tip), and every pane in creation order.
  f.SendCommand(32815);
  f.m_Panes.DockPane(135);
  CDockingPane* properties = f.m_Panes.FindPane(135);
  properties->setFloating(true);
  EXPECT_EQ(f.m_Panes.Mode(135), PaneMode::Floating);
  CCaptionButton* floatingAbout = properties->CaptionBar()->Button(CDockingPanePaintManager::ID_ABOUT_BUTTON);
  ASSERT_TRUE(floatingAbout->isVisible());
  EXPECT_TRUE(floatingAbout->toolTip().isEmpty());
  EXPECT_FALSE(properties->CaptionBar()->Button(CDockingPanePaintManager::ID_HIDE_BUTTON)->isVisible());
  QTest::mouseClick(floatingAbout, Qt::LeftButton, {}, floatingAbout->rect().center());
  EXPECT_EQ(abouts, 2);

  answer = 0;
  QContextMenuEvent client(QContextMenuEvent::Mouse, {5, 5}, properties->mapToGlobal(QPoint(5, 40)));
  QApplication::sendEvent(properties->widget(), &client);
  EXPECT_EQ(menus.size(), 1u);
  QContextMenuEvent caption(QContextMenuEvent::Mouse, {5, 5}, properties->CaptionBar()->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(properties->CaptionBar(), &caption);
  ASSERT_EQ(menus.size(), 2u);
  EXPECT_EQ(menus[1], (QStringList{"Status", "Devices", "IP System", "IP Receivers", "IP Transmitters",
                                   "Properties", "Auto Configurator", "Tool 8"}));
  f.hide();
}

TEST(DockingPaint, QuestionMarkGlyphAndButtonFaces) {
  QImage image(16, 16, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter p(&image);
    CDockingPanePaintManager::DrawCaptionButtonGlyph(p, CDockingPanePaintManager::ID_ABOUT_BUTTON, 8, 8, Qt::black);
  }
  // Marks at origins (6, 7) and (7, 7): the stroke's first point, top, right, stem, the gap
  // left by the stem's unpainted last point, and the dot.
  const std::pair<QPoint, bool> probes[] = {
      {{5, 5}, true},  {{6, 5}, true},  {{6, 4}, true},  {{9, 4}, true},  {{10, 5}, true},
      {{10, 6}, true}, {{9, 7}, true},  {{7, 8}, true},  {{8, 9}, true},  {{7, 10}, false},
      {{8, 10}, false}, {{7, 11}, true}, {{8, 11}, true}, {{4, 5}, false}, {{11, 6}, false},
      {{9, 11}, false}, {{6, 8}, false},
  };
  for (const auto& [at, painted] : probes)
    EXPECT_EQ(image.pixelColor(at) == QColor(Qt::black), painted) << at.x() << "," << at.y();
  int black = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      black += image.pixelColor(x, y) == QColor(Qt::black);
  EXPECT_EQ(black, 18);  // ten pixels each, two shared along the top

  // Faces: hot, pushed on top of hot, outlined; a button neither hot nor pushed has none.
  struct { bool hot, pushed; QColor fill; } faces[] = {
      {true, false, CDockingPanePaintManager::kHotFill},
      {true, true, CDockingPanePaintManager::kPushedFill},
      {false, false, Qt::white},
  };
  for (const auto& c : faces) {
    QImage face(16, 16, QImage::Format_RGB32);
    face.fill(Qt::white);
    QPainter p(&face);
    CDockingPanePaintManager::DrawCaptionButtonFace(p, 0, QRect(0, 0, 16, 16), c.hot, c.pushed, Qt::black);
    p.end();
    EXPECT_EQ(face.pixelColor(3, 3), c.fill);
    EXPECT_EQ(face.pixelColor(0, 8), c.hot || c.pushed ? CDockingPanePaintManager::kOutline : QColor(Qt::white));
  }
  EXPECT_EQ(CDockingPanePaintManager::Instance()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, nullptr), 6);
}

TEST(DockingPaint, AStripBarsFaceDrawnInPiecesIsTheBaseStylesPicture) {
  // A bar's face drawn in pieces along its length (so that no fill or line is long enough for
  // the painter's threads) must be what the base style draws in one piece.
  QMainWindow window;
  auto* bar = new QToolBar(&window);
  std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
  const struct { Qt::ToolBarArea area; QSize size; } bars[] = {
      {Qt::LeftToolBarArea, {24, 701}},  {Qt::RightToolBarArea, {23, 640}},
      {Qt::BottomToolBarArea, {1399, 24}}, {Qt::TopToolBarArea, {1400, 25}},
      {Qt::LeftToolBarArea, {24, 16}},
  };
  for (const auto& c : bars) {
    QStyleOptionToolBar option;
    option.initFrom(bar);
    option.rect = QRect(QPoint(3, 2), c.size);
    option.toolBarArea = c.area;
    option.positionOfLine = QStyleOptionToolBar::OnlyOne;
    const bool across = c.area == Qt::TopToolBarArea || c.area == Qt::BottomToolBarArea;
    option.state = across ? (option.state | QStyle::State_Horizontal) : (option.state & ~QStyle::State_Horizontal);
    const auto draw = [&](const QStyle& style) {
      QImage image(c.size + QSize(6, 4), QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      QPainter p(&image);
      style.drawControl(QStyle::CE_ToolBar, &option, &p, bar);
      return image;
    };
    const QImage pieces = draw(*CDockingPanePaintManager::Instance());
    const QImage whole = draw(*fusion);
    EXPECT_EQ(pieces, whole) << c.area << " " << c.size.width() << "x" << c.size.height();
    QImage blank(pieces.size(), pieces.format());
    blank.fill(Qt::transparent);
    EXPECT_NE(pieces, blank);
  }
}

// --- the settings file and the close

class RefusingFrame : public CMainFrame {
public:
  bool ConfirmSaveSwitcher() override { return false; }
};

TEST_F(Docking, FirstCloseWritesTheWholeSettingsFile) {
  CMainFrame f;
  ASSERT_TRUE(f.Create());
  const QRect r = f.geometry();
  f.close();
  const QString expected = QString::asprintf(
      "[Window]\nleft=%d\nright=%d\ntop=%d\nbottom=%d\nstate=1\nflags=0\n"
      "[Project]\nlogin=\nproject=%s\nuser_filtr=0\nversion= v.1.1.0\n"
      "[Docking]\nside=1\nopacity=255\nShowWhileDragging=0\nsticky=1\nfloat=0\nalpha=0\nlefttoright=0\ntheme=2791\n",
      r.left(), r.left() + r.width(), r.top(), r.top() + r.height(),
      qPrintable(Path("NewProject.qsp")));
  EXPECT_EQ(QString::fromLatin1(ReadFile(Path("QXMS.ini"))), expected);
  EXPECT_TRUE(CToolkitStore().Contains("CommandBars"));
}

// A toolkit state the store cannot take whole is reported at the close, not lost unseen.
TEST_F(Docking, AToolbarStateThatCannotBeStoredSaysSo) {
  FakePrompts prompts;
  const QString store = CToolkitStore::FilePath();
  ASSERT_TRUE(QDir().mkpath(store));  // a folder where the file goes: nothing can be written there
  CMainFrame f;
  ASSERT_TRUE(f.Create());
  f.close();
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].text,
            "Settings not saved: the toolbar state was not saved in \"" + store + "\": it is not a regular file");
  EXPECT_FALSE(ReadFile(Path("QXMS.ini")).isEmpty()) << "the rest is still written";
}

// The toolkit's own settings file is read like every other file: a pipe there (or a link to one)
// held the window's thread in open() for ever, a 1 GB file took twice its size, and the save at
// the close went through a link to a device (as root it replaced the device with the file). Each
// is refused at the start and said in the status log, the bars stay as built, and the close
// says it is not saved and leaves it as it was. A link to a regular file is read and written
// through, as before.
TEST_F(Docking, TheToolkitSettingsFileIsOpenedOnlyWhenItIsARegularFile) {
  const QString store = CToolkitStore::FilePath();
  const QString beside = QFileInfo(store).path() + "/";
  ASSERT_TRUE(QDir().mkpath(beside));
  struct Case {
    const char* name;
    std::function<bool()> put;
    const char* refused;  // the reason the close gives
  };
  const Case cases[] = {
      {"a pipe", [&] { return PutPipe(store); }, "it is not a regular file"},
      {"a link to a pipe", [&] { return PutPipe(beside + "pipe") && QFile::link(beside + "pipe", store); },
       "it is not a regular file"},
      {"a link to a device", [&] { return PutDeviceLink(store); }, "it is not a regular file"},
      {"a 1 GB file (sparse)",
       [&] {
         QFile file(store);
         return file.open(QIODevice::WriteOnly) && file.resize(qint64{1} << 30);
       },
       "it is larger than 1 MB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(beside).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(beside));
    ASSERT_TRUE(c.put());
    struct stat before {}, after {};
    ASSERT_EQ(::stat(QFile::encodeName(store).constData(), &before), 0);
    const QString target = QFileInfo(store).symLinkTarget();
    FakePrompts prompts;
    {
      CMainFrame f;
      ASSERT_TRUE(f.Create());
      const QString said = qxms::FileRefusedText(
          std::strcmp(c.name, "a 1 GB file (sparse)") == 0 ? qxms::WholeFileRead::TooLarge : qxms::WholeFileRead::NotRegular, store,
          qxms::kMaxSettingsFileBytes);
      EXPECT_TRUE(f.Log().m_StatusLog.Text().contains("Settings not read: " + said)) << f.Log().m_StatusLog.Text().toStdString();
      f.close();
    }
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0].text, "Settings not saved: the toolbar state was not saved in \"" + store + "\": " +
                                         QString::fromLatin1(c.refused));
    ASSERT_EQ(::stat(QFile::encodeName(store).constData(), &after), 0);
    EXPECT_EQ(QFileInfo(store).symLinkTarget(), target);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  }

  // A link to a regular file: read through, and the close writes its target.
  QDir(beside).removeRecursively();
  {
    CMainFrame f;
    ASSERT_TRUE(f.Create());
    f.close();
  }
  const QByteArray saved = ReadFile(store);
  ASSERT_TRUE(saved.contains("CommandBars"));
  ASSERT_TRUE(QFile::rename(store, beside + "real.conf"));
  ASSERT_TRUE(QFile::link(beside + "real.conf", store));
  WriteFile(beside + "real.conf", saved + "[Other]\nkept=1\n");
  FakePrompts prompts;
  {
    CMainFrame f;
    ASSERT_TRUE(f.Create());
    EXPECT_FALSE(f.Log().m_StatusLog.Text().contains("Settings not read")) << f.Log().m_StatusLog.Text().toStdString();
    f.close();
  }
  EXPECT_TRUE(prompts.boxes.empty());
  EXPECT_TRUE(QFileInfo(store).isSymLink());
  EXPECT_TRUE(ReadFile(beside + "real.conf").contains("CommandBars"));
  EXPECT_TRUE(ReadFile(beside + "real.conf").contains("kept=1")) << "the file's other keys stay";
}

// A line the settings parser could not read once stopped every later save of the toolbar state
// ("the state cannot be written" at each close). Now the close saves, keeps that line, and keeps
// the keys QSettings renamed ("/a").
TEST_F(Docking, AToolkitStoreLineThatCannotBeReadNeverStopsTheSave) {
  const QString store = CToolkitStore::FilePath();
  struct Case {
    QByteArray before;
    const char* keyThen;  // before the stored state
    const char* after;    // after it
  };
  const Case cases[] = {
      {"t", "[General]\nCommandBars=", "\n\nt"},
      {"[General]\n/a=1\na line cut sh", "[General]\n/a=1\nCommandBars=", "\na line cut sh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before.toStdString());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(store).path()));
    WriteFile(store, c.before);
    FakePrompts prompts;
    CMainFrame f;
    ASSERT_TRUE(f.Create());
    f.close();
    EXPECT_TRUE(prompts.boxes.empty()) << prompts.boxes[0].text.toStdString();
    EXPECT_EQ(ReadFile(store), c.keyThen + CToolkitStoreText::EncodeByteArray(f.Customize().CommandBarsState()) + c.after);
    EXPECT_EQ(CToolkitStore().Value("CommandBars"), f.Customize().CommandBarsState());
  }
}

// A store of 85,000 keys (935 kB) is parsed at the start only; the close writes it once, each of
// its lines as it was.
TEST_F(Docking, ALargeToolkitStoreIsParsedOnceAndKept) {
  const QString store = CToolkitStore::FilePath();
  ASSERT_TRUE(QDir().mkpath(QFileInfo(store).path()));
  QByteArray keys = "[General]\n";
  for (int i = 0; i < 85'000; ++i)
    keys += "k" + QByteArray::number(i) + "=abc\n";
  ASSERT_GT(keys.size(), 900'000);
  WriteFile(store, keys);
  FakePrompts prompts;
  CMainFrame f;
  ASSERT_TRUE(f.Create());
  f.close();
  EXPECT_TRUE(prompts.boxes.empty());
  EXPECT_EQ(f.Settings().ToolkitStore()->Parses(), 1);
  EXPECT_EQ(ReadFile(store), keys + "CommandBars=" + CToolkitStoreText::EncodeByteArray(f.Customize().CommandBarsState()) + "\n");
}

TEST_F(Docking, SettingsReadAtStartAndWrittenBack) {
  WriteFile(Path("QXMS.ini"),
            "[Docking]\r\nopacity=254\r\nside=5\r\nsticky=-3\r\nalpha=-3\r\nlefttoright=1\r\ntheme=2786\r\n"
            "float=1\r\n[Window]\r\nleft=10\r\ntop=20\r\nright=910\r\nbottom=620\r\nstate=3\r\nflags=2\r\n"
            "[Project]\r\nproject=/p/x.qsp\r\n");
  CMainFrame f;
  std::vector<int> sent;
  f.FrameCommands().OnCommand(2786, [&] { sent.push_back(2786); });
  ASSERT_TRUE(f.Create());
  EXPECT_EQ(f.m_Panes.FloatingOpacity(), 200);
  EXPECT_TRUE(f.m_Panes.m_bSideDocking);
  EXPECT_TRUE(f.m_Panes.m_bStickyFloatingFrames);  // -3 leaves it as set up
  EXPECT_FALSE(f.m_Panes.m_bAlphaContext);
  EXPECT_EQ(f.layoutDirection(), Qt::RightToLeft);
  EXPECT_EQ(f.Docking().m_nThemeId, 2786);
  EXPECT_EQ(sent, std::vector<int>{2786});
  EXPECT_EQ(f.Docking().m_bFloatingEnabled, 1);
  EXPECT_EQ(f.m_Panes.FindPane(130)->Options(), 3);
  EXPECT_EQ(f.geometry(), QRect(10, 20, 900, 600));
  EXPECT_EQ(f.Project().m_strProjectPath, "/p/x.qsp");
  EXPECT_FALSE(f.windowState() & Qt::WindowMaximized);
  f.close();

  qxms::CIniFile ini(Path("QXMS.ini"));
  const std::pair<const char*, int> written[] = {{"opacity", 200}, {"side", 1}, {"sticky", 1},
                                                 {"alpha", 0}, {"lefttoright", 1}, {"theme", 2786}, {"float", 1}};
  for (const auto& [key, value] : written)
    EXPECT_EQ(ini.GetProfileInt("Docking", key, -9), value) << key;
  EXPECT_EQ(ini.GetProfileInt("Window", "flags", -9), 2);
  EXPECT_EQ(ini.GetProfileInt("Window", "state", -9), 1);
  EXPECT_EQ(ini.GetProfileInt("Window", "right", -9), 910);
}

// A settings file that is there but that this user may not read is never written: what it holds
// is not known, so a session and its close keep it byte for byte, and the close says so once, in
// its box, as it says the toolkit's file that cannot be read. The tests run as root, which reads
// any file: the window's thread runs without that power here, and the test checks that the file
// really cannot be read.
TEST_F(Docking, ASettingsFileThatCannotBeReadIsKeptAndSaidOnce) {
  const QByteArray settings = "[Project]\r\nlogin=tech\r\nproject=/p/x.qsp\r\n[Docking]\r\ntheme=2786\r\n";
  const QString ini = Path("QXMS.ini");
  WriteFile(ini, settings);
  ASSERT_TRUE(QFile::setPermissions(ini, QFileDevice::Permissions()));
  FakePrompts prompts;
  QString log;
  {
    NoReadOverride asAUser;
    QFile probe(ini);
    ASSERT_FALSE(probe.open(QIODevice::ReadOnly)) << "the file can be read here: the test would show nothing";
    CMainFrame f;
    ASSERT_TRUE(f.Create());
    EXPECT_EQ(f.Project().m_strProjectPath, Path("NewProject.qsp")) << "nothing was read";
    f.show();
    QTest::qWait(20);
    f.close();
    log = f.Log().m_StatusLog.Text();
  }
  ASSERT_TRUE(QFile::setPermissions(ini, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
  EXPECT_EQ(ReadFile(ini), settings);
  const QString said = qxms::FileUnreadableText(ini);
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].text, "Settings not saved: " + said);
  EXPECT_FALSE(log.contains(said)) << "said once";
  EXPECT_TRUE(CToolkitStore().Contains("CommandBars")) << "the toolkit's file is still written";
}

TEST_F(Docking, ACancelledSwitcherQuestionOrAFailedCreationWritesNothing) {
  {
    RefusingFrame f;
    ASSERT_TRUE(f.Create());
    f.show();
    f.Canvas().PushUndoCommand(std::make_unique<CUndoRecord>());
    EXPECT_FALSE(f.close());
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.Designer().m_UndoHistory.UndoCount(), 1u);
    f.hide();
  }
  {
    CMainFrame notCreated;
    notCreated.show();
    EXPECT_TRUE(notCreated.close());
  }
  EXPECT_FALSE(QFile::exists(Path("QXMS.ini")));
  EXPECT_FALSE(QFile::exists(Path("ControlLayout.xml")));
  EXPECT_FALSE(CToolkitStore().Contains("CommandBars"));
}

}  // namespace
