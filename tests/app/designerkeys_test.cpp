// The designer keyboard through real key presses on the shown main window: what the key table
// takes and what it passes on, the arrow keys' tool stepping and nudge, the F keys, the global
// switches, the keys a text input keeps, and the idle clock.
#include "app/canvas/framecanvas.h"
#include "app/designer/designer.h"
#include "app/keys/designerkeys.h"
#include "app/log/framelog.h"
#include "app/panes/framepanes.h"
#include "app/project/frameproject.h"
#include "app/ribbon/framebars.h"
#include "app/selection/selectionrouting.h"
#include "app/panes/propertiesview.h"
#include "common/fakeprompts.h"
#include "common/loopbacknetwork.h"
#include "common/panelfixture.h"
#include "common/testutil.h"
#include "common/testwindow.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "pagemodel/element.h"
#include "panels/taskpaneldlg.h"
#include "panels/tasknv540properties.h"
#include "platform/appglobals.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "project/childview.h"
#include "project/deviceproject.h"
#include "project/esobject.h"
#include "app/devices/devicelinks.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QAbstractItemView>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class KeysFrame : public CTestWindow {
public:
  KeysFrame() : CTestWindow(std::make_unique<LoopbackNetwork>()) {
    hooks.postCommand = [this](int id, const Base&) { posted.push_back(id); };
    hooks.invalidateCanvas = [this](const Base& base) {
      ++repaints;
      base();
    };
  }
  std::vector<int> posted;
  int repaints = 0;
};

// Counts the presses of one key that reach a widget past the window's hook (the modifier
// keys pressed with it are presses of their own).
class PressCounter : public QObject {
public:
  PressCounter(QObject* target, int key) : m_key(key) { target->installEventFilter(this); }
  int presses = 0;

protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == m_key)
      ++presses;
    return false;
  }

private:
  int m_key;
};

class DesignerKeys : public ::testing::Test {
protected:
  void SetUp() override {
    qxms::ResetFolders();
    qxms::SetClock(&clock);
    ASSERT_TRUE(frame.Create());
    frame.Canvas().m_bCanvasOwner = false;
    auto project = std::make_unique<CDeviceProject>(nullptr, &frame.Canvas());
    shown = project.get();
    frame.View()->SetProject(std::move(project));
    ASSERT_TRUE(shown->LoadJson(panelfixture::ProjectRoot(), 0, false));
    shown->ResetRuntime();
    shown->ShowPage(QStringLiteral("Main_Page"), QString(), QString());
    frame.Window().show();
    QApplication::processEvents();
    QApplication::setActiveWindow(&frame.Window());
    frame.View()->setFocus();
    frame.View()->RenderCanvas(frame.View()->viewport()->width(), frame.View()->viewport()->height());
  }
  void TearDown() override { qxms::SetClock(nullptr); }

  // A press on the canvas; true when it went on past the hook (to the canvas or a shortcut).
  bool Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, QWidget* target = nullptr) {
    target = target ? target : frame.View();
    PressCounter counter(target, key);
    int shortcuts = 0;
    std::vector<QMetaObject::Connection> links;
    for (QShortcut* s : frame.Window().findChildren<QShortcut*>())
      links.push_back(QObject::connect(s, &QShortcut::activated, [&] { ++shortcuts; }));
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
    for (const auto& link : links)
      QObject::disconnect(link);
    return counter.presses + shortcuts > 0;
  }
  CElement* Find(const char* name) { return shown->FindElement(name, "Main_Page", QString(), QString()); }
  // How often the window's shortcuts for command `id` fire on one press on the canvas (558 has
  // two keys, each its own shortcut).
  int Fired(int id, int key, Qt::KeyboardModifiers modifiers) {
    const auto shortcuts = frame.Window().findChildren<QShortcut*>(QStringLiteral("Key_%1").arg(id));
    EXPECT_FALSE(shortcuts.isEmpty()) << id;
    int count = 0;
    std::vector<QMetaObject::Connection> links;
    for (QShortcut* shortcut : shortcuts)
      links.push_back(QObject::connect(shortcut, &QShortcut::activated, [&] { ++count; }));
    QTest::keyClick(frame.View(), static_cast<Qt::Key>(key), modifiers);
    for (const auto& link : links)
      QObject::disconnect(link);
    return count;
  }
  // A design click on the element: the scene and the window select it.
  void ClickOn(CElement* e) {
    const PanelRect r = e->GetRect();
    const CanvasLayout& layout = frame.View()->Layout();
    const int zoom = frame.View()->Zoom();
    const int x = layout.display.left + (r.left + r.right) / 2 * zoom / 100;
    const int y = layout.display.top + (r.top + r.bottom) / 2 * zoom / 100;
    frame.View()->OnLButtonDown(0, x, y);
    frame.View()->OnLButtonUp(0, x, y);
    frame.Designer().m_nEditMode = CDesigner::kEditModeElement;
  }
  // The pointer rests on the canvas away from the page.
  void PointerInside() { frame.View()->OnMouseMove(0, 1, 1); }

  TempHome home;
  FakePrompts prompts;
  qxms::FakeClock clock;
  KeysFrame frame;
  CDeviceProject* shown = nullptr;
};

TEST_F(DesignerKeys, TheTableTakesItsKeysAndPassesTheRest) {
  const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
  const struct {
    int key;
    Qt::KeyboardModifiers modifiers;
    int inPlaceEdit;
    bool passed;
  } cases[] = {
      {Qt::Key_Backspace, {}, 0, false}, {Qt::Key_Delete, {}, 0, false},     {Qt::Key_Backspace, {}, 1, true},
      {Qt::Key_Delete, {}, 1, true},     {Qt::Key_Escape, {}, 0, false},     {Qt::Key_Escape, {}, 1, false},
      {Qt::Key_C, ctrl, 0, false},       {Qt::Key_C, ctrl, 1, true},         {Qt::Key_C, ctrl | Qt::ShiftModifier, 0, false},
      {Qt::Key_V, ctrl, 0, false},       {Qt::Key_V, ctrl, 1, true},         {Qt::Key_X, ctrl, 0, true},
      {Qt::Key_X, ctrl, 1, true},        {Qt::Key_D, ctrl, 0, false},        {Qt::Key_D, ctrl, 1, true},
      {Qt::Key_Q, ctrlAlt, 0, false},    {Qt::Key_Q, ctrl, 0, true},         {Qt::Key_S, ctrl, 0, true},
      {Qt::Key_K, ctrl, 0, true},        {Qt::Key_P, ctrl, 0, true},         {Qt::Key_T, ctrl, 0, true},
      {Qt::Key_A, {}, 0, true},          {Qt::Key_A, ctrl, 0, true},         {Qt::Key_F5, {}, 0, true},
      {Qt::Key_F9, {}, 0, true},         {Qt::Key_Left, {}, 0, true},        {Qt::Key_Z, {}, 0, true},
  };
  for (const auto& c : cases) {
    frame.Designer().m_bInPlaceEdit = c.inPlaceEdit;
    EXPECT_EQ(Press(c.key, c.modifiers), c.passed) << c.key << " " << c.modifiers << " edit " << c.inPlaceEdit;
    EXPECT_EQ(frame.DesignerKeys().m_bKeyBusy, 0);
  }
  frame.Designer().m_bInPlaceEdit = 0;

  // Without a selection F6 and Ctrl+L reach the window's shortcuts.
  EXPECT_EQ(Fired(57680, Qt::Key_F6, {}), 1);
  frame.View()->setFocus();
  EXPECT_EQ(Fired(592, Qt::Key_L, ctrl), 1);
}

// Ctrl+S, Ctrl+X and Shift+Delete are also the IP switcher's save and delete shortcuts: the
// designer takes them only while an element on the canvas is selected in the element edit mode.
TEST_F(DesignerKeys, TheSwitcherShortcutsWorkUnlessAnElementIsSelected) {
  const struct {
    int id, key;
    Qt::KeyboardModifiers modifiers;
  } keys[] = {{571, Qt::Key_S, Qt::ControlModifier}, {558, Qt::Key_X, Qt::ControlModifier},
              {558, Qt::Key_Delete, Qt::ShiftModifier}};
  CElement* button = Find("ButtonOutput_1");
  ASSERT_NE(button, nullptr);
  for (const int state : {0, 1, 2}) {  // nothing selected, selected, selected in the page mode
    if (state == 1)
      ClickOn(button);
    if (state == 2)
      frame.Designer().m_nEditMode = CDesigner::kEditModePage;
    ASSERT_EQ(frame.Designer().m_pSelectedElement, state == 0 ? nullptr : button);
    for (const auto& k : keys) {
      frame.View()->setFocus();
      EXPECT_EQ(Fired(k.id, k.key, k.modifiers), state == 1 ? 0 : 1) << k.key << " in state " << state;
    }
  }
  // Delete alone is no shortcut: the designer takes it in every case.
  frame.Designer().m_pSelectedElement = nullptr;
  EXPECT_FALSE(Press(Qt::Key_Delete));
}

TEST_F(DesignerKeys, GlobalSwitches) {
  // Ctrl+Alt+P: the detail log on and off again.
  EXPECT_FALSE(Press(Qt::Key_P, Qt::ControlModifier | Qt::AltModifier));
  EXPECT_EQ(frame.Log().m_bDetailLog, 1);
  EXPECT_FALSE(Press(Qt::Key_P, Qt::ControlModifier | Qt::AltModifier));
  EXPECT_EQ(frame.Log().m_bDetailLog, 0);

  // Ctrl+M posts Edit Module, or Exit while a module is edited; nothing runs at once.
  EXPECT_FALSE(Press(Qt::Key_M, Qt::ControlModifier));
  frame.Designer().m_nModuleEditDepth = 1;
  EXPECT_FALSE(Press(Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier));
  EXPECT_EQ(frame.posted, (std::vector<int>{479, 212}));
  EXPECT_TRUE(frame.Window().isVisible());
  frame.Designer().m_nModuleEditDepth = 0;

  // Ctrl+W toggles fit-to-window; Ctrl+E the emulation of the shown panel.
  const int fit = frame.Bars().m_bFitToWindow;
  EXPECT_FALSE(Press(Qt::Key_W, Qt::ControlModifier));
  EXPECT_EQ(frame.Bars().m_bFitToWindow, !fit);
  EXPECT_EQ(frame.View()->FitToWindow(), !fit);
  EXPECT_FALSE(Press(Qt::Key_E, Qt::ControlModifier));
  EXPECT_EQ(frame.Designer().m_bEmulation, 1);
  EXPECT_FALSE(Press(Qt::Key_E, Qt::ControlModifier));
  EXPECT_EQ(frame.Designer().m_bEmulation, 0);

  // Ctrl+I: the next paint of the canvas writes the snapshot (beside the window).
  g_strProjectFolder = home.Path();
  g_strProjectName = QStringLiteral("Lobby.qsp");
  EXPECT_FALSE(Press(Qt::Key_I, Qt::ControlModifier));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  frame.View()->viewport()->repaint();
  QApplication::processEvents();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !frame.View()->SnapshotRequested(); }, 4000));
  EXPECT_TRUE(QFileInfo::exists(home.Path() + "Lobby_00.png"));
}

TEST_F(DesignerKeys, FirmwareControlsKeyFillsTheShownPanelAgain) {
  CSDevice decoder(&frame.DeviceLinks());
  decoder.m_nKind = KIND_NV540DEC;
  frame.m_Panes.ShowPane(CDockingPaneManager::ID_PANE_PROPERTIES, true);
  frame.Selection().ShowPropertiesPage(CDialogProperties::PAGE_DEVICE, &decoder);
  auto* panel = dynamic_cast<CTaskNV540Properties*>(frame.Panes().m_pPropertiesView->Host().ShownPanel());
  ASSERT_NE(panel, nullptr);
  const auto enabled = [&] {
    return panel->VideoFileButtons()->GetDlgItem(CFileTaskPanelDlg::IDC_UPDATE_FIRMWARE)->isEnabled() &&
           panel->VideoFileButtons()->GetDlgItem(CFileTaskPanelDlg::IDC_WEB)->isEnabled();
  };
  EXPECT_FALSE(enabled());
  frame.View()->setFocus();
  for (const int expected : {1, 0}) {
    EXPECT_FALSE(Press(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier));
    EXPECT_EQ(frame.FirmwareControls(), expected);
    EXPECT_EQ(frame.Panes().m_pPropertiesView->Host().ShownPanel(), panel);
    EXPECT_EQ(enabled(), expected == 1);
  }
  frame.FirmwareControls() = -3;  // at or below 0 it turns on
  Press(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(frame.FirmwareControls(), 1);
  frame.ClearProperties();
}

TEST_F(DesignerKeys, ArrowsStepTheToolWhileThePointerIsOnTheCanvas) {
  // The whole table: Left, Up, Right, Down from each of the 18 tools.
  const int steps[18][4] = {
      {5, 3, 5, 2},     {5, 1, 5, 3},     {5, 2, 5, 1},     {6, 2, 5, 2},     {4, 2, 6, 2},     {5, 2, 4, 2},
      {9, 11, 8, 11},   {7, 11, 9, 11},   {8, 11, 7, 11},   {8, 12, 8, 11},   {8, 10, 8, 12},   {8, 11, 8, 10},
      {16, 18, 14, 14}, {13, 13, 15, 15}, {14, 14, 18, 16}, {17, 15, 13, 17}, {18, 16, 16, 18}, {15, 17, 17, 13},
  };
  const int arrows[4] = {Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down};
  PointerInside();
  CChildView* view = frame.View();
  for (int tool = 1; tool <= 18; ++tool)
    for (int a = 0; a < 4; ++a) {
      view->SetTool(tool, false);
      ASSERT_EQ(view->GetTool(), tool);
      EXPECT_FALSE(Press(arrows[a])) << tool << " " << a;
      EXPECT_EQ(view->GetTool(), steps[tool - 1][a]) << "tool " << tool << " arrow " << a;
    }

  // Tool 19 (Control-click) has no steps: the key is taken all the same.
  view->SetTool(0, true);
  view->OnLButtonDown(CChildView::kFlagControl, 1, 1);
  ASSERT_EQ(view->GetTool(), 19);
  EXPECT_FALSE(Press(Qt::Key_Right));
  EXPECT_EQ(view->GetTool(), 19);
  view->OnLButtonUp(0, 1, 1);

  // With the left button held, or the pointer gone, or no panel shown, the arrows go on.
  view->SetTool(0, true);
  view->SetTool(4, false);
  PointerInside();
  view->OnLButtonDown(0, 1, 1);
  EXPECT_TRUE(Press(Qt::Key_Left));
  EXPECT_EQ(view->GetTool(), 4);
  view->OnLButtonUp(0, 1, 1);
  view->OnMouseLeave();
  EXPECT_TRUE(Press(Qt::Key_Left));
  EXPECT_EQ(view->GetTool(), 4);
  PointerInside();
  view->SetProject(nullptr);
  EXPECT_TRUE(Press(Qt::Key_Left));
  EXPECT_EQ(view->GetTool(), 4);
}

TEST_F(DesignerKeys, ArrowNudgesTheSelectionOnePixelAsOneUndoStep) {
  CElement* button = Find("ButtonOutput_1");
  ASSERT_NE(button, nullptr);
  ClickOn(button);
  ASSERT_EQ(frame.Designer().m_pSelectedElement, button);
  ASSERT_EQ(shown->Scene().GetSelected()->GetElement(), button);
  frame.View()->OnMouseLeave();  // the element edit mode alone lets the arrows nudge

  const PanelRect start = button->GetRect();
  const struct {
    int key, dx, dy;
  } nudges[] = {{Qt::Key_Left, -1, 0}, {Qt::Key_Up, 0, -1}, {Qt::Key_Right, 1, 0}, {Qt::Key_Down, 0, 1}};
  for (const auto& n : nudges) {
    const PanelRect before = button->GetRect();
    const size_t undo = frame.Designer().m_UndoHistory.UndoCount();
    EXPECT_FALSE(Press(n.key)) << n.key;
    const PanelRect after = button->GetRect();
    EXPECT_EQ(after, (PanelRect{before.left + n.dx, before.top + n.dy, before.right + n.dx, before.bottom + n.dy}))
        << n.key;
    EXPECT_EQ(frame.Designer().m_UndoHistory.UndoCount(), undo + 1) << n.key;
  }
  EXPECT_EQ(button->GetRect(), start);
  // Ctrl+Z takes back one pixel, Ctrl+Y gives it again; each repaints the canvas as the
  // menu's Undo and Redo do.
  frame.repaints = 0;
  EXPECT_FALSE(Press(Qt::Key_Z, Qt::ControlModifier));
  EXPECT_EQ(button->GetRect().top, start.top - 1);
  EXPECT_EQ(frame.repaints, 1);
  EXPECT_FALSE(Press(Qt::Key_Y, Qt::ControlModifier));
  EXPECT_EQ(button->GetRect(), start);
  EXPECT_EQ(frame.repaints, 2);

  // Locked, it stays and the key goes on; Ctrl+L unlocks it (Shift: the element alone).
  const size_t undo = frame.Designer().m_UndoHistory.UndoCount();
  EXPECT_FALSE(Press(Qt::Key_L, Qt::ControlModifier));
  EXPECT_NE(button->GetLock(), 0);
  EXPECT_TRUE(Press(Qt::Key_Right));
  EXPECT_EQ(button->GetRect(), start);
  EXPECT_EQ(frame.Designer().m_UndoHistory.UndoCount(), undo);
  EXPECT_FALSE(Press(Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier));
  EXPECT_EQ(button->GetLock(), 0);

  // Outside the element edit mode the pointer must be on the canvas.
  frame.Designer().m_nEditMode = CDesigner::kEditModePage;
  EXPECT_TRUE(Press(Qt::Key_Right));
  EXPECT_EQ(button->GetRect(), start);
  PointerInside();
  EXPECT_FALSE(Press(Qt::Key_Right));
  EXPECT_EQ(button->GetRect().left, start.left + 1);

  // Ctrl+T asks for a button's text in the element edit mode only.
  EXPECT_TRUE(Press(Qt::Key_T, Qt::ControlModifier));
  EXPECT_TRUE(prompts.textPrompts.empty());
  frame.Designer().m_nEditMode = CDesigner::kEditModeElement;
  EXPECT_FALSE(Press(Qt::Key_T, Qt::ControlModifier));
  ASSERT_EQ(prompts.textPrompts.size(), 1u);
  EXPECT_EQ(prompts.textPrompts[0].caption, "Change Element Text");
}

TEST_F(DesignerKeys, EscapeAndTheArrangeKeys) {
  CChildView* view = frame.View();
  // With a selection, an F key deselects first; in emulation it ends it.
  CElement* button = Find("ButtonOutput_1");
  ASSERT_NE(button, nullptr);
  ClickOn(button);
  ASSERT_EQ(frame.Designer().m_pSelectedElement, button);
  frame.Designer().StartEmulation();
  ASSERT_EQ(frame.Designer().m_bEmulation, 1);
  EXPECT_TRUE(Press(Qt::Key_F6));
  EXPECT_EQ(frame.Designer().m_pSelectedElement, nullptr);
  EXPECT_EQ(frame.Designer().m_bEmulation, 0);
  EXPECT_EQ(view->GetTool(), 5);

  // Escape: always taken; it ends the tool and the emulation.
  frame.Designer().StartEmulation();
  ASSERT_EQ(frame.Designer().m_bEmulation, 1);
  EXPECT_FALSE(Press(Qt::Key_Escape));
  EXPECT_EQ(view->GetTool(), 0);
  EXPECT_EQ(frame.Designer().m_bEmulation, 0);
  EXPECT_FALSE(Press(Qt::Key_Escape));

  // An F key returns to the group's last tool, else its default, and goes on.
  const struct {
    int previous, key, tool;
  } cases[] = {
      {3, Qt::Key_F5, 3}, {0, Qt::Key_F5, 2}, {7, Qt::Key_F5, 2}, {7, Qt::Key_F7, 7}, {6, Qt::Key_F6, 6},
      {1, Qt::Key_F6, 5}, {12, Qt::Key_F8, 12}, {9, Qt::Key_F8, 11}, {18, Qt::Key_F9, 18}, {12, Qt::Key_F9, 14},
  };
  for (const auto& c : cases) {
    // The previous tool is the one left last; 0 stands for Control-click (19), no arrange tool.
    view->SetTool(0, true);
    view->SetTool(c.previous == 0 ? 19 : c.previous, false);
    view->SetTool(0, true);
    ASSERT_EQ(view->GetPreviousTool(), c.previous == 0 ? 19 : c.previous);
    EXPECT_TRUE(Press(c.key)) << c.key << " after " << c.previous;
    EXPECT_EQ(view->GetTool(), c.tool) << c.key << " after " << c.previous;
  }
}

TEST_F(DesignerKeys, ATextInputKeepsItsEditingKeys) {
  auto* edit = new QLineEdit(&frame.Window());
  edit->setGeometry(10, 10, 200, 24);
  edit->show();
  edit->setFocus();
  edit->setText(QStringLiteral("Lobby"));
  frame.View()->SetTool(5, false);
  const size_t undo = frame.Designer().m_UndoHistory.UndoCount();

  // End, then Backspace erases; Home, Delete erases.
  QTest::keyClick(edit, Qt::Key_End);
  EXPECT_TRUE(Press(Qt::Key_Backspace, {}, edit));
  EXPECT_EQ(edit->text(), "Lobb");
  QTest::keyClick(edit, Qt::Key_Home);
  EXPECT_TRUE(Press(Qt::Key_Delete, {}, edit));
  EXPECT_EQ(edit->text(), "obb");
  // Copy and paste go through the clipboard; undo takes the paste back.
  edit->selectAll();
  EXPECT_TRUE(Press(Qt::Key_C, Qt::ControlModifier, edit));
  EXPECT_EQ(QApplication::clipboard()->text(), "obb");
  QTest::keyClick(edit, Qt::Key_End);
  EXPECT_TRUE(Press(Qt::Key_V, Qt::ControlModifier, edit));
  EXPECT_EQ(edit->text(), "obbobb");
  EXPECT_TRUE(Press(Qt::Key_Z, Qt::ControlModifier, edit));
  EXPECT_EQ(edit->text(), "obb");
  // Escape and arrows stay with the input too: the canvas tool is still there.
  EXPECT_TRUE(Press(Qt::Key_Escape, {}, edit));
  EXPECT_TRUE(Press(Qt::Key_Left, {}, edit));
  EXPECT_EQ(frame.View()->GetTool(), 5);
  // Undo with nothing left to undo in the input is still the input's.
  edit->setText(QStringLiteral("fresh"));
  EXPECT_TRUE(Press(Qt::Key_Z, Qt::ControlModifier, edit));
  EXPECT_EQ(frame.Designer().m_UndoHistory.UndoCount(), undo);

  // The keys it does not claim are the table's.
  EXPECT_FALSE(Press(Qt::Key_P, Qt::ControlModifier | Qt::AltModifier, edit));
  EXPECT_EQ(frame.Log().m_bDetailLog, 1);

  // A dialog of the window keeps all its keys: Escape closes it and the tool stays.
  QDialog dialog(&frame.Window());
  auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
  dialog.show();
  ok->setFocus();
  QTest::keyClick(ok, Qt::Key_Escape);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(frame.View()->GetTool(), 5);
  // So does a popup: Escape closes a combo box's list.
  auto* combo = new QComboBox(&frame.Window());
  combo->addItems({"Layout 1", "Layout 2"});
  combo->show();
  combo->showPopup();
  QWidget* list = combo->view();
  ASSERT_TRUE(list->isVisible());
  QTest::keyClick(list, Qt::Key_Escape);
  EXPECT_FALSE(list->isVisible());
  EXPECT_EQ(frame.View()->GetTool(), 5);
  delete combo;
  delete edit;
}

TEST_F(DesignerKeys, PassedOnInputStampsTheIdleClockAndTakenKeysDoNot) {
  const auto stamped = [&] { return frame.Project().m_pProject->m_LastInput == clock.LocalNow().toUTC(); };
  const auto idle = [&] { clock.Advance(10 * 60 * 1000); };
  idle();
  QTest::mousePress(frame.View()->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_TRUE(stamped()) << "mouse press";
  QTest::mouseRelease(frame.View()->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
  // Taken keys; with Control the Control press itself is input that goes on.
  for (const int key : {Qt::Key_Escape, Qt::Key_Delete, Qt::Key_Backspace}) {
    idle();
    EXPECT_FALSE(Press(key));
    EXPECT_FALSE(stamped()) << key;
  }
  idle();
  QTest::keyClick(frame.View(), Qt::Key_Control);
  EXPECT_TRUE(stamped()) << "Control alone";
  idle();
  EXPECT_TRUE(Press(Qt::Key_F5));
  EXPECT_TRUE(stamped()) << "passed on";

  // A press that comes while another is being handled goes on untouched and unstamped.
  idle();
  frame.DesignerKeys().m_bKeyBusy = 1;
  EXPECT_TRUE(Press(Qt::Key_Escape));
  EXPECT_FALSE(stamped());
  EXPECT_EQ(frame.DesignerKeys().m_bKeyBusy, 0);
}

}  // namespace
