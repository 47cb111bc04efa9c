// The customize sheet through the main window: opened by its command and by the ribbon's
// context menu, its keyboard page changing the keys the window obeys (kept across a restart,
// reset to the built-in table), its options reaching the ribbon's tips; the control factory
// with the application menu's Exit button; the print-preview hook's order.
#include "app/canvas/framecanvas.h"
#include "app/customize/commandbarcustomize.h"
#include "app/ribbon/framebars.h"
#include "app/qxtool.h"
#include "common/fakeprompts.h"
#include "common/testutil.h"
#include "common/testwindow.h"
#include "ui/customizesheet.h"
#include "ui/commandrouter.h"
#include "ui/galleryitems.h"
#include "ui/ribbonbar.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDataStream>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <gtest/gtest.h>

namespace {

// GoogleTest builds a fresh fixture for each test, so what one test saves does not reach the next,
// while all windows opened within one test share the same home. The restart test relies on that
// sharing.
class Customize : public ::testing::Test {
protected:
  TempHome home;
  FakePrompts prompts;
};

// A shown, active main window whose commands `ids` are recorded by the canvas's map, which
// the router asks first.
struct ShownFrame {
  explicit ShownFrame(std::initializer_list<int> ids = {}) {
    created = frame.Create();
    // The handlers only note the id. As the canvas's map is asked first, a recorded command such
    // as 492 shows up in sent instead of doing its real work.
    for (int id : ids)
      frame.CanvasCommands().OnCommand(id, [this, id] { sent.push_back(id); });
    frame.Window().show();
    frame.Window().activateWindow();
    active = QTest::qWaitForWindowActive(&frame.Window());
  }
  // Presses keys where the user works: on the canvas.
  void Press(QKeyCombination keys) {
    // A sheet or popup may have taken the activation since the last press, and a QShortcut with
    // window context fires only while its window is active, so the window is activated again
    // before every key.
    frame.Window().activateWindow();
    (void)QTest::qWaitForWindowActive(&frame.Window());
    frame.View()->setFocus();
    QTest::keyClick(frame.View(), keys.key(), keys.keyboardModifiers());
  }
  CTestWindow frame;
  std::vector<int> sent;
  bool created = false, active = false;
};

// Runs `work` on the customize sheet as soon as it is up, then closes it with its Close
// button.
void WhenSheetOpens(std::function<void(CCustomizeSheet&)> work) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, work] {
    auto* sheet = qobject_cast<CCustomizeSheet*>(QApplication::activeModalWidget());
    // Nothing modal yet, or some other dialog is on top: try again at the next tick, 10 ms later.
    if (!sheet)
      return;
    // Stopped before work runs, because work may process events itself and another tick would run
    // it a second time on the same sheet. The timer is deleted later since this code is still
    // inside its own signal.
    timer->stop();
    timer->deleteLater();
    work(*sheet);
    // The ampersand marks the mnemonic, so a caption such as "&Close" has to lose it before the
    // comparison.
    for (QPushButton* b : sheet->findChildren<QPushButton*>())
      if (b->text().remove(QLatin1Char('&')) == QStringLiteral("Close"))
        b->click();
  });
  timer->start();
}

// The texts are in row order, so indexOf on the result gives the row to select. A text that is
// absent gives -1, which clears the list's current row.
QStringList Texts(const QListWidget* list) {
  QStringList texts;
  for (int i = 0; i < list->count(); ++i)
    texts << list->item(i)->text();
  return texts;
}

QKeyCombination Keys(Qt::KeyboardModifiers m, Qt::Key k) { return QKeyCombination(m, k); }

// The window's command keys in force.
size_t KeyObjects(const CTestWindow& f) {
  return static_cast<size_t>(f.Window().findChildren<QShortcut*>(QRegularExpression(QStringLiteral("^Key_"))).size());
}

}  // namespace

TEST_F(Customize, TheSheetOpensFromItsCommandAndFromTheRibbonsContextMenu) {
  {
    // No command bars, no sheet: a window never created has no ribbon.
    CTestWindow bare;
    bare.Customize().OnCustomize();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
  ShownFrame s;
  ASSERT_TRUE(s.created && s.active);
  int opened = 0;
  QStringList pages, categories, builtInMenus, newMenu, all;
  std::vector<int> allIds;
  // The lists are copied out here and compared later, as the sheet is already closed when
  // SendCommand returns.
  WhenSheetOpens([&](CCustomizeSheet& sheet) {
    ++opened;
    for (int i = 0; i < sheet.Pages()->count(); ++i)
      pages << sheet.Pages()->tabText(i);
    categories = Texts(sheet.Categories());
    // Choosing a category refills the command list, so each list must be read before the next
    // category is chosen. The row is looked up by caption, which keeps this independent of the
    // categories' order.
    sheet.Categories()->setCurrentRow(categories.indexOf("All Commands"));
    all = Texts(sheet.CommandList());
    for (int i = 0; i < sheet.CommandList()->count(); ++i)
      allIds.push_back(sheet.CommandList()->item(i)->data(Qt::UserRole).toInt());
    sheet.Categories()->setCurrentRow(categories.indexOf("Built-in Menus"));
    builtInMenus = Texts(sheet.CommandList());
    sheet.Categories()->setCurrentRow(categories.indexOf("New Menu"));
    newMenu = Texts(sheet.CommandList());
  });
  EXPECT_TRUE(s.frame.SendCommand(CCommandBarCustomize::kCustomizeCommand));
  // SendCommand returns only after the sheet has closed, so the count is already 1 here without
  // any waiting.
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(pages, (QStringList{"Commands", "Keyboard", "Options"}));
  EXPECT_EQ(categories, (QStringList{"Project", "Scan", "Switcher", "View", "Help", "All Commands", "Built-in Menus",
                                     "New Menu"}));
  EXPECT_EQ(builtInMenus, (QStringList{"Project", "Scan", "Switcher", "View", "Help"}));
  EXPECT_EQ(newMenu, QStringList{"New Menu"});
  // Every command: the menu's and the ribbon's own (its Options popup), by caption.
  for (const char* caption : {"Network Scan", "Manual Switcher", "Next Pane", "Ribbon Silver", "Alpha Context"})
    EXPECT_TRUE(all.contains(QString::fromLatin1(caption))) << caption;
  QStringList sorted = all;
  // The order expected is the locale's, not that of the character codes, so the copy is sorted
  // with the same kind of comparison.
  std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return a.localeAwareCompare(b) < 0; });
  EXPECT_EQ(all, sorted);
  // Sorting puts equal ids side by side, so finding no equal neighbours means that no command is
  // listed twice, even if it sits both in a menu and on the ribbon.
  std::sort(allIds.begin(), allIds.end());
  EXPECT_EQ(std::adjacent_find(allIds.begin(), allIds.end()), allIds.end());

  // A right click anywhere on the ribbon, its tab row too, offers "Customize...".
  QTabBar* tabs = s.frame.RibbonBar()->TabBar();
  QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), tabs->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(tabs, &click);
  QMenu* menu = s.frame.RibbonBar()->findChild<QMenu*>("RibbonContextMenu");
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Customize..."));
  // Armed before the trigger. The wait below accepts the sheet opening within the trigger or later
  // from the event loop.
  WhenSheetOpens([&](CCustomizeSheet&) { ++opened; });
  menu->actions()[0]->trigger();
  menu->close();
  EXPECT_TRUE(QTest::qWaitFor([&] { return opened == 2; }, 3000));
}

TEST_F(Customize, KeysAssignedOnTheKeyboardPageFireAndSurviveARestart) {
  const QKeyCombination ctrlN = Keys(Qt::ControlModifier, Qt::Key_N);
  const QKeyCombination ctrlX = Keys(Qt::ControlModifier, Qt::Key_X);
  const QKeyCombination f2 = Keys(Qt::NoModifier, Qt::Key_F2);
  {
    // The three ids are Network Scan (492), Manual Switcher (551) and Delete Selected (558): the
    // command that gains keys and the two that lose one each.
    ShownFrame s({492, 551, 558});
    ASSERT_TRUE(s.created && s.active);
    QString namedBefore, free, listed, reserved;
    bool reservedAssignable = true;
    bool removeWithoutKeys = true;
    WhenSheetOpens([&](CCustomizeSheet& sheet) {
      // Ctrl+N is Manual Switcher's: the page names it before Assign moves it.
      ASSERT_TRUE(sheet.SelectKeyCommand(492));
      QTest::keyClick(sheet.NewKeys(), Qt::Key_N, Qt::ControlModifier);
      // The label is read before the click, since Assign changes whose keys these are.
      namedBefore = sheet.AssignedTo()->text();
      sheet.AssignButton()->click();
      QTest::keyClick(sheet.NewKeys(), Qt::Key_F2);
      free = sheet.AssignedTo()->text();
      // F2 is added to the command's keys and does not replace Ctrl+N, so the list then reads
      // "Ctrl+N | F2".
      sheet.AssignButton()->click();
      listed = Texts(sheet.CurrentKeys()).join(" | ");
      // Keys the designer keyboard takes first are named and never assigned.
      QTest::keyClick(sheet.NewKeys(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
      reserved = sheet.AssignedTo()->text();
      reservedAssignable = sheet.AssignButton()->isEnabled();
      // Ctrl+X goes from Delete Selected, which keeps Shift+Del.
      ASSERT_TRUE(sheet.SelectKeyCommand(558));
      // Remove works on the selected row, and this command has two keys, so the right one is
      // selected by its text first.
      sheet.CurrentKeys()->setCurrentRow(Texts(sheet.CurrentKeys()).indexOf("Ctrl+X"));
      sheet.RemoveButton()->click();
      // Command 299 has no keys, so there is nothing for Remove to act on and the button must be
      // disabled.
      ASSERT_TRUE(sheet.SelectKeyCommand(299));
      removeWithoutKeys = sheet.RemoveButton()->isEnabled();
      // The options page: tips stay, without the keys.
      sheet.ShortcutKeysBox()->setChecked(false);
    });
    s.frame.SendCommand(CCommandBarCustomize::kCustomizeCommand);
    EXPECT_EQ(namedBefore, QStringLiteral("Currently assigned to: Manual Switcher"));
    EXPECT_EQ(free, QStringLiteral("Currently assigned to: [Unassigned]"));
    EXPECT_EQ(listed, QStringLiteral("Ctrl+N | F2"));
    EXPECT_EQ(reserved, QStringLiteral("Used by the designer keyboard: Undo"));
    EXPECT_FALSE(reservedAssignable);
    EXPECT_FALSE(removeWithoutKeys);

    // The window obeys the new table at once.
    for (QKeyCombination k : {ctrlN, f2, ctrlX})
      s.Press(k);
    // Ctrl+N and F2 each send 492. Ctrl+X sends nothing, so 558 is absent, and so is 551, the
    // former owner of Ctrl+N.
    EXPECT_EQ(s.sent, (std::vector<int>{492, 492}));
    s.Press(Keys(Qt::ShiftModifier, Qt::Key_Delete));
    EXPECT_EQ(s.sent.back(), 558);
    QAction* scan = s.frame.Router().FindAction(492);
    EXPECT_EQ(s.frame.RibbonBar()->TipTitle(scan), QStringLiteral("Network Scan"));
    // Setting the field alone does not reach the ribbon; ApplyCommandBarOptions passes it on. The
    // tip then lists both keys after the caption.
    s.frame.Customize().m_CommandBarOptions.showShortcutKeys = true;
    s.frame.Customize().ApplyCommandBarOptions();
    EXPECT_EQ(s.frame.RibbonBar()->TipTitle(scan), QStringLiteral("Network Scan (Ctrl+N, F2)"));
    // Put back before closing, because the next window is expected to start with this option off.
    s.frame.Customize().m_CommandBarOptions.showShortcutKeys = false;
    EXPECT_TRUE(s.frame.Window().close());
  }
  // The next start restores the keys and the options from the command bars' state.
  ShownFrame again({492, 551, 558});
  ASSERT_TRUE(again.created && again.active);
  for (QKeyCombination k : {f2, ctrlN, ctrlX})
    again.Press(k);
  EXPECT_EQ(again.sent, (std::vector<int>{492, 492}));
  EXPECT_FALSE(again.frame.Customize().m_CommandBarOptions.showShortcutKeys);
  EXPECT_TRUE(again.frame.Customize().m_CommandBarOptions.showScreenTips);
  EXPECT_EQ(again.frame.RibbonBar()->TipTitle(again.frame.Router().FindAction(492)), QStringLiteral("Network Scan"));

  // Reset All asks first; "No" keeps the keys, "Yes" brings back the built-in table.
  prompts.answers = {qxms::IDNO, qxms::IDYES};
  bool afterNo = false, afterYes = false;
  WhenSheetOpens([&](CCustomizeSheet& sheet) {
    sheet.ResetButton()->click();
    afterNo = again.frame.Customize().m_Shortcuts.IsBuiltIn();
    sheet.ResetButton()->click();
    afterYes = again.frame.Customize().m_Shortcuts.IsBuiltIn();
  });
  again.frame.SendCommand(CCommandBarCustomize::kCustomizeCommand);
  EXPECT_FALSE(afterNo);
  EXPECT_TRUE(afterYes);
  again.sent.clear();
  for (QKeyCombination k : {f2, ctrlN, ctrlX})
    again.Press(k);
  // With the built-in table back, F2 sends nothing, Ctrl+N sends 551 again and Ctrl+X sends 558.
  // The shortcut count then shows that the object for F2 is gone too.
  EXPECT_EQ(again.sent, (std::vector<int>{551, 558}));
  EXPECT_EQ(KeyObjects(again.frame), CFrameBars::BuiltInAccelerators().size());
}

TEST_F(Customize, StoredStateIsCheckedAsItIsRead) {
  CTestWindow f;
  ASSERT_TRUE(f.Create());
  // Builds the stored bytes by hand: a fixed leading word, the version, the tab index 1, then from
  // version 2 on a key count, pairs of key and command id, and the options. With shortTable the
  // count claims five pairs more than follow and the options are left out, so one pair is
  // announced as six and the reader runs out of data.
  auto state = [](qint32 version, std::vector<std::pair<int, int>> keys, qint32 options, bool shortTable = false) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << quint32(0x51584342) << version << qint32(1);
    if (version < 2)
      return bytes;
    out << qint32(keys.size() + (shortTable ? 5 : 0));
    for (const auto& [combined, id] : keys)
      out << qint32(combined) << qint32(id);
    if (!shortTable)
      out << options;
    return bytes;
  };
  const int f2 = Qt::Key_F2, ctrlQ = (Qt::CTRL | Qt::Key_Q).toCombined(), ctrlZ = (Qt::CTRL | Qt::Key_Z).toCombined();
  const std::vector<CShortcutTable::Entry> builtIn = CFrameBars::BuiltInAccelerators();
  // In the second case seven pairs go in and only the first, F2 for 492, comes out; the later F2
  // for 493 loses as a repeat. The last two cases differ on purpose: a truncated table is rejected
  // as a whole, while a complete table with no entries is valid and leaves the window without
  // command keys.
  const struct {
    const char* what;
    QByteArray bytes;
    std::vector<CShortcutTable::Entry> expected;
    bool tips;
  } cases[] = {
      {"the tab-only state of earlier versions", state(1, {}, 0), builtIn, true},
      {"keys of commands the page does not offer, the designer's keys, bare modifiers, plain letters and "
       "repeats dropped",
       state(2, {{f2, 492}, {ctrlQ, 2789}, {ctrlZ, 493}, {Qt::Key_Shift, 492}, {Qt::Key_A, 493}, {f2, 493}, {ctrlQ, 0}},
             1),
       {{QKeyCombination(Qt::Key_F2), 492}},
       true},
      {"a table shorter than its count keeps the built-in keys", state(2, {{f2, 492}}, 0, true), builtIn, true},
      {"an empty table and no tips", state(2, {}, 0), {}, false},
  };
  for (const auto& c : cases) {
    // Each case must start from the built-in keys and default options. Without this the single key
    // left by the second case would still be in force in the third, which expects the built-in
    // table to be kept.
    f.Customize().m_Shortcuts.Reset();
    f.Customize().ApplyShortcuts();
    f.Customize().m_CommandBarOptions = CommandBarOptions{};
    f.Customize().RestoreCommandBarsState(c.bytes);
    EXPECT_EQ(f.Customize().m_Shortcuts.Entries(), c.expected) << c.what;
    EXPECT_EQ(f.Customize().m_CommandBarOptions.showScreenTips, c.tips) << c.what;
    EXPECT_EQ(KeyObjects(f), c.expected.size()) << c.what;
    // The tab comes before the keys in the data, so it is restored in every case, even when the
    // table after it is cut short. Going back to tab 0 afterwards makes the next case's restore
    // visible.
    EXPECT_EQ(f.RibbonBar()->TabBar()->currentIndex(), 1) << c.what;
    f.RibbonBar()->TabBar()->setCurrentIndex(0);
  }
}

TEST_F(Customize, ExitIsTheApplicationMenusBottomBarButtonAndClosesTheWindow) {
  ShownFrame s;
  ASSERT_TRUE(s.created && s.active);
  QToolButton* main = s.frame.RibbonBar()->ApplicationButton();
  auto* app = qobject_cast<CRibbonSystemMenu*>(main->menu());
  ASSERT_NE(app, nullptr);
  // The menu is opened with popup, which returns at once; exec would block the test until the menu
  // closed.
  app->popup(main->mapToGlobal(QPoint(0, main->height())));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(app));
  ASSERT_EQ(app->BottomBarControls().size(), 1u);
  auto* exit = qobject_cast<QToolButton*>(app->BottomBarControls()[0]);
  ASSERT_NE(exit, nullptr);
  EXPECT_TRUE(exit->isVisible());
  EXPECT_EQ(exit->text(), QStringLiteral("Exit"));
  // Right of everything else on the bar, under the menu's items.
  EXPECT_GE(exit->mapTo(app, QPoint(0, 0)).y(), app->Body()->mapTo(app, QPoint(0, app->Body()->height())).y());
  EXPECT_GT(exit->mapTo(app, QPoint(0, 0)).x(), app->width() / 2);
  QTest::mouseClick(exit, Qt::LeftButton);
  EXPECT_FALSE(app->isVisible());
  EXPECT_FALSE(s.frame.Window().isVisible());
  EXPECT_TRUE(QFile::exists(home.Path() + "QXMS.ini"));  // the close sequence ran
}

TEST_F(Customize, TheControlFactoryMakesOnlyItsFourIds) {
  CTestWindow f;
  ASSERT_TRUE(f.Create());
  // Declared after the window, so it is destroyed first, and the controls parented to it go before
  // the window does.
  QWidget bar;
  const struct {
    int id;
    CreateControlRecord::Kind kind;
  } cases[] = {
      {57665, CreateControlRecord::PopupBarButton}, {32880, CreateControlRecord::PopupBarButton},
      {32876, CreateControlRecord::RecentFileList}, {464, CreateControlRecord::Gallery},
      {492, CreateControlRecord::None},             {57664, CreateControlRecord::None},
  };
  for (const auto& c : cases) {
    CreateControlRecord record;
    record.id = c.id;
    record.bar = &bar;
    // The return value, the kind and the control must agree: 1 with a kind and a control for an id
    // the factory knows, 0 with None and a null control for the others, such as 492, which is a
    // real command.
    EXPECT_EQ(f.Customize().OnCreateControl(record), c.kind == CreateControlRecord::None ? 0 : 1) << c.id;
    EXPECT_EQ(record.kind, c.kind) << c.id;
    EXPECT_EQ(record.control != nullptr, c.kind != CreateControlRecord::None) << c.id;
    if (record.control)
      EXPECT_EQ(record.control->parentWidget(), &bar) << c.id;
  }
  auto* gallery = bar.findChild<CControlGallery*>();
  ASSERT_NE(gallery, nullptr);
  EXPECT_EQ(gallery->size(), QSize(307, 168));
  EXPECT_EQ(gallery->GetID(), 464);
  // A bottom-bar button made without the bar's action runs its own command.
  bool asked = false;
  f.CanvasCommands().OnCommand(32880, [&] { asked = true; });
  // A button whose default action is disabled ignores click(), so the update pass runs after the
  // handler is registered and before the click.
  f.Router().RunUpdatePass();
  for (QToolButton* b : bar.findChildren<QToolButton*>())
    if (b->defaultAction()->data().toInt() == 32880)
      b->click();
  EXPECT_TRUE(asked);
}

namespace {

// Records, in order, what hides (and, where named, what shows again).
class HideRecorder : public QObject {
public:
  HideRecorder(std::vector<QString>& order, QString name, QString shown = QString())
      : m_order(order), m_name(std::move(name)), m_shown(std::move(shown)) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Hide)
      m_order.push_back(m_name);
    else if (e->type() == QEvent::Show && !m_shown.isEmpty())
      m_order.push_back(m_shown);
    // Returning false lets the event go on to the widget, so watching does not change what it
    // does.
    return false;
  }

private:
  std::vector<QString>& m_order;
  QString m_name, m_shown;
};

}  // namespace

TEST_F(Customize, PreviewGoesToTheCommandBarsThenThePanesThenTheFrame) {
  CTestWindow f;
  ASSERT_TRUE(f.Create());
  f.Window().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.Window()));
  std::vector<QString> order;
  // A QObject can be neither copied nor moved, and the widgets keep its address as their filter,
  // so the recorders live behind pointers that stay valid as the vector grows. Declared after the
  // window and the list, they are destroyed before both.
  std::vector<std::unique_ptr<HideRecorder>> recorders;
  auto watch = [&](QWidget* w, const QString& name, const QString& shown = QString()) {
    recorders.push_back(std::make_unique<HideRecorder>(order, name, shown));
    w->installEventFilter(recorders.back().get());
  };
  watch(f.RibbonBar(), QStringLiteral("bars"));
  // The frame's own switch: the status bar goes while the preview shows.
  watch(f.Window().statusBar(), QStringLiteral("frame on"), QStringLiteral("frame off"));
  std::vector<QWidget*> shownPanes;
  // Only visible panes are collected, since hiding one that is already hidden sends no Hide event.
  // isVisible is false for children of a window not yet shown, which is why the window is shown
  // first.
  for (QWidget* w : f.Window().findChildren<QDockWidget*>())
    if (w->isVisible())
      shownPanes.push_back(w);
  for (QWidget* w : f.Window().findChildren<QToolBar*>())
    if (w->isVisible())
      shownPanes.push_back(w);
  ASSERT_FALSE(shownPanes.empty());
  for (QWidget* w : shownPanes)
    watch(w, QStringLiteral("pane"));

  // One state object goes to both calls, entering and leaving the preview, so it has to live until
  // the second has returned.
  CFrameBars::CPrintPreviewState state;
  f.Bars().OnSetPreviewMode(true, &state);
  std::vector<QString> expected = {QStringLiteral("bars")};
  // All panes share one name, so the order among them is left open. With three panes shown the
  // list is bars, pane, pane, pane, frame on.
  expected.insert(expected.end(), shownPanes.size(), QStringLiteral("pane"));
  expected.push_back(QStringLiteral("frame on"));
  EXPECT_EQ(order, expected);
  EXPECT_TRUE(f.Bars().m_bPreviewMode);
  EXPECT_FALSE(f.Window().statusBar()->isVisible());

  f.Bars().OnSetPreviewMode(false, &state);
  // The bars and panes were watched without a second name, so their reappearing is not recorded,
  // and the status bar's return is the last entry. Whether they are back is checked by visibility
  // below.
  EXPECT_EQ(order.back(), QStringLiteral("frame off"));
  EXPECT_FALSE(f.Bars().m_bPreviewMode);
  EXPECT_TRUE(f.RibbonBar()->isVisible());
  EXPECT_TRUE(f.Window().statusBar()->isVisible());
  for (QWidget* w : shownPanes)
    EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
}

// Pictures of the customize sheet's three pages and of the application menu
// (scripts/ribbon_screenshots.sh).
TEST_F(Customize, Screenshots) {
  const QString folder = qEnvironmentVariable("QXMS_SCREENSHOT_DIR");
  if (folder.isEmpty() || QGuiApplication::platformName() == QLatin1String("offscreen"))
    GTEST_SKIP() << "pictures only on a real display";
  CTestWindow f;
  ASSERT_TRUE(f.Create());
  f.Window().move(0, 0);
  f.Window().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.Window()));
  QScreen* screen = f.Window().screen();
  // The wait gives the window system time to paint. Grabbing window 0 takes the whole screen, so
  // the sheet and the popup menu, which are windows of their own, are in the picture.
  auto shoot = [&](const char* name) {
    QTest::qWait(300);
    screen->grabWindow(0).save(QDir(folder).filePath(QString::fromLatin1(name)));
  };
  WhenSheetOpens([&](CCustomizeSheet& sheet) {
    sheet.move(300, 150);
    sheet.Categories()->setCurrentRow(1);
    sheet.CommandList()->setCurrentRow(0);
    shoot("customize_commands.png");
    sheet.Pages()->setCurrentIndex(1);
    sheet.SelectKeyCommand(551);
    // The keys are typed but Assign is not clicked, so the page shows who owns them while the key
    // table stays as it was.
    QTest::keyClick(sheet.NewKeys(), Qt::Key_F2);
    shoot("customize_keyboard.png");
    QTest::keyClick(sheet.NewKeys(), Qt::Key_S, Qt::ControlModifier);
    shoot("customize_keyboard_taken.png");
    sheet.Pages()->setCurrentIndex(2);
    shoot("customize_options.png");
  });
  // Blocks until the pictures of the three pages are taken and the sheet is closed, so the
  // application menu below is photographed without it.
  f.SendCommand(CCommandBarCustomize::kCustomizeCommand);
  QToolButton* main = f.RibbonBar()->ApplicationButton();
  QMenu* app = main->menu();
  app->popup(main->mapToGlobal(QPoint(0, main->height())));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(app));
  shoot("application_menu.png");
  app->close();
}
