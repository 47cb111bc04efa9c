/*
 * Tests two library panes, first the device view alone against a fake main window, then both panes
 * inside the real window harness. Toolbar commands go through the view to its mode fields, then to
 * a refresh that empties its lists and to the toolbar's checks; a ribbon context other than 0 or a
 * missing main window stops that path. Label editing runs from a click or StartLabelEdit to an
 * edit box inside the current list, and from there to CommitLabel, with the main window's
 * text-editing flag on while the box is open. A tab finds its list through m_nTabLists, which the
 * tests fill by hand after each addTab. Editors are looked for again only after Settle, which
 * carries out pending deletions.
 */
#include "app/paneframestubs.h"
#include "app/frameseams.h"  // the window harness's default network argument
#include "app/panes/libdeviceview.h"
#include "app/panes/libgroupview.h"
#include "app/designer/designer.h"
#include "app/panes/framepanes.h"
#include "app/view/viewcommands.h"
#include "app/panes/paneframe.h"
#include "app/project/sproject.h"
#include "common/testutil.h"
#include "common/testwindow.h"
#include "device/csdevice.h"
#include "panels/taskpanel.h"
#include "ui/controlcommand.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

using View = CLibDeviceView;

// A main window as the library panes see it: its project, its ribbon context, its text-editing
// flag, and the two tree commands counted.
class FakeFrame : public PaneFrameStubs {
public:
  // The queries up to SelectedReceiver answer zero, false or null, so the view under test sees a
  // window with no devices and nothing selected.
  int SwitcherCount() const override { return 0; }
  CSDevice* SwitcherAt(int) const override { return nullptr; }
  TreeItemHandle DeviceGroupItem(int) const override { return nullptr; }
  bool IsTreeObjectAlive(int, const void*) const override { return false; }
  int DevicesViewMode() const override { return 0; }
  int ConnectionMode() const override { return 0; }
  CSDevice* GetCanvasObject() const override { return nullptr; }
  CSDevice* GetSelectedDevice() const override { return nullptr; }
  CSDevice* CanvasSelectedDevice() const override { return nullptr; }
  IPTransmitterInfo* SelectedTransmitter() const override { return nullptr; }
  IPReceiverInfo* SelectedReceiver() const override { return nullptr; }
  TreeItemHandle BuildNetworkTree(IDeviceTree*, TreeItemHandle) override { return nullptr; }
  void ShowDevicesAsTree() override { ++trees; }
  void ShowDevicesAsIcons() override { ++icons; }
  void OnNetworkScan() override {}
  void OnAddToScan() override {}
  void OnConnectLanDevice() override {}
  void OnConnectUsbDevice() override {}
  void ShowDeviceOnCanvas(CSDevice*, bool) override {}
  void SelectIPTransmitter(IPTransmitterInfo*, bool, bool) override {}
  void SelectIPReceiver(IPReceiverInfo*, bool, bool) override {}
  bool RescanSelectedDevice(const QString&) override { return false; }
  void SelectDevice(CSDevice*, bool) override {}
  void SelectCanvasDevice(CSDevice*, bool) override {}
  // Read afresh from the field at each call, so a test can set a context at any time before it
  // triggers a command.
  int RibbonContext() const override { return ribbonContext; }
  // Lends the pointer and keeps ownership. After project.reset() it returns null, which is how a
  // test takes the project away.
  CSProject* ControlProject() const override { return project.get(); }
  void SetInPlaceEdit(bool on) override { inPlaceEdit = on; }

  std::unique_ptr<CSProject> project = std::make_unique<CSProject>();
  int ribbonContext = 0;
  bool inPlaceEdit = false;
  int trees = 0, icons = 0;
};

// The view with its commits recorded.
class RecordingView : public CLibDeviceView {
public:
  // The base class decides first and its answer is recorded with the arguments, so refused
  // commits, such as those with item -1, appear in the record too.
  bool CommitLabel(int item, const QString& text) override {
    const bool changed = CLibDeviceView::CommitLabel(item, text);
    commits.push_back({item, text, changed});
    return changed;
  }
  struct Commit {
    int item;
    QString text;
    bool changed;
  };
  std::vector<Commit> commits;
};

// Puts one item into every fifth list: 0, 5, 10 and so on. The last argument, 1, stands where
// other tests pass a device's address, so these items suit only code that does not follow it as a
// pointer.
void FillLists(CLibDeviceView& view) {
  for (int i = 0; i < View::kListCount; i += 5)
    view.List(i)->InsertItem(0, QStringLiteral("Unit %1").arg(i), i, 1);
}

// Counts over all the lists, not just those on a tab, so an item left behind in a list that no tab
// shows is still noticed.
int TotalItems(const CLibDeviceView& view) {
  int total = 0;
  for (int i = 0; i < View::kListCount; ++i)
    total += view.List(i)->count();
  return total;
}

// The ids come in toolbar order, and the callers compare whole lists, so both a wrong check and a
// changed order of the buttons fail a test.
QList<int> CheckedIds(const CLibDeviceView& view) {
  QList<int> ids;
  for (QAction* action : view.ToolBar()->actions())
    if (action->isChecked())
      ids << action->data().toInt();
  return ids;
}

// The second call names DeferredDelete because a plain sendPostedEvents, made outside a running
// event loop, leaves objects passed to deleteLater alive, and findChild would still return them.
void Settle() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(LibDeviceView, EveryRefreshLeavesTheFortyOneListsEmpty) {
  FakeFrame frame;
  CLibDeviceView view;
  view.EnsureCreated();
  view.SetMainFrame(&frame);
  ASSERT_TRUE(view.TabControl());
  EXPECT_EQ(view.TabControl()->count(), 0);
  // One past the last index gives null, so callers can test the pointer rather than the range.
  EXPECT_EQ(view.List(View::kListCount), nullptr);
  for (int i = 0; i < View::kListCount; ++i) {
    ASSERT_TRUE(view.List(i)) << i;
    EXPECT_EQ(view.List(i)->property("controlId").toInt(), 745);
    EXPECT_EQ(view.List(i)->GetImageList().size(), size_t{View::kIconCount});
  }
  // The 0 stands for no filter command, so the first pass runs with the filter as created. The
  // next turns it on and the last turns it off again, which runs every separation mode under
  // filter 0, 1 and 0.
  for (int filterCommand : {0, int{View::ID_UNASSIGNED_ONLY}, int{View::ID_UNASSIGNED_ONLY}}) {
    if (filterCommand) {
      // Each command empties the lists, so they must be filled again before the next one;
      // otherwise a total of 0 would prove nothing.
      FillLists(view);
      view.OnToolbarCommand(filterCommand);
      EXPECT_EQ(TotalItems(view), 0);
    }
    for (int id = View::ID_SEPARATE_ALL; id <= View::ID_NO_SEPARATION; ++id) {
      FillLists(view);
      view.List(3)->SelectItemAdd(0);
      view.OnToolbarCommand(id);
      EXPECT_EQ(TotalItems(view), 0) << "filter " << view.m_bFilter << " mode " << view.m_nSeparationMode;
      EXPECT_TRUE(view.List(3)->m_Selection.empty());
    }
  }
}

TEST(LibDeviceView, ToolbarChecksFollowTheModes) {
  FakeFrame frame;
  CLibDeviceView view;
  view.SetMainFrame(&frame);
  view.EnsureCreated();
  ASSERT_EQ(view.ToolBar()->actions().size(), 8);
  EXPECT_EQ(view.ToolAction(View::ID_DELETE_DEVICE)->toolTip(), "Delete Selected Device from the Project");
  EXPECT_EQ(view.ToolAction(View::ID_ZONE_TREE)->toolTip(), "Zone's Connectivity Tree");
  // The filter's check runs opposite to its flag: 32912 is checked while m_bFilter is 0 and drops
  // out of the list once it is 1.
  EXPECT_EQ(CheckedIds(view), (QList<int>{32910, 32912, 32916})) << "the first look";

  for (int id = View::ID_SEPARATE_ALL; id <= View::ID_NO_SEPARATION; ++id) {
    view.ToolAction(id)->trigger();
    // The mode is the command's distance from ID_SEPARATE_ALL: 32913 gives 0 and 32916 gives 3.
    // The command ids must therefore stay consecutive and in the order of the modes.
    EXPECT_EQ(view.m_nSeparationMode, id - View::ID_SEPARATE_ALL);
    EXPECT_EQ(CheckedIds(view), (QList<int>{32910, 32912, id}));
  }
  view.ToolAction(View::ID_SEPARATE_ALL)->trigger();
  view.ToolAction(View::ID_SEPARATE_ALL)->trigger();  // a second click keeps it checked
  EXPECT_EQ(CheckedIds(view), (QList<int>{32910, 32912, 32913}));

  view.ToolAction(View::ID_UNASSIGNED_ONLY)->trigger();
  EXPECT_EQ(view.m_bFilter, 1);
  EXPECT_EQ(CheckedIds(view), (QList<int>{32910, 32913}));
  view.ToolAction(View::ID_UNASSIGNED_ONLY)->trigger();
  EXPECT_EQ(view.m_bFilter, 0);

  view.ToolAction(View::ID_ZONE_TREE)->trigger();
  view.ToolAction(View::ID_CONTROL_TREE)->trigger();
  view.ToolAction(View::ID_DELETE_DEVICE)->trigger();
  // Each tree command reached the main window once. The delete command, triggered last, added to
  // neither count and left the checks as they were.
  EXPECT_EQ(frame.trees, 1);
  EXPECT_EQ(frame.icons, 1);
  EXPECT_EQ(CheckedIds(view), (QList<int>{32910, 32912, 32913}));
}

TEST(LibDeviceView, CommandsChangeNothingWithARibbonContextOrWithoutAMainWindow) {
  FakeFrame frame;
  frame.ribbonContext = 3;
  CLibDeviceView withContext;
  withContext.SetMainFrame(&frame);
  CLibDeviceView alone;
  for (CLibDeviceView* view : {&withContext, &alone}) {
    view->EnsureCreated();
    FillLists(*view);
    const int items = TotalItems(*view);
    // Each view is compared with its own earlier state because the two start differently: the one
    // without a main window has no checks at all.
    const QList<int> checked = CheckedIds(*view);
    for (int id = View::ID_CONTROL_TREE; id <= View::ID_DELETE_DEVICE; ++id)
      view->ToolAction(id)->trigger();
    EXPECT_EQ(view->m_bFilter, 0);
    EXPECT_EQ(view->m_nSeparationMode, View::SEPARATE_NONE);
    // A refresh would have emptied the lists, so an unchanged total shows that none ran.
    EXPECT_EQ(TotalItems(*view), items) << "no refresh";
    EXPECT_EQ(CheckedIds(*view), checked);
  }
  EXPECT_EQ(frame.trees + frame.icons, 0);
  EXPECT_EQ(CheckedIds(alone), QList<int>{}) << "without a main window the toolbar never updates";
}

TEST(LibDeviceView, TheCurrentListIsTheCurrentTabs) {
  CLibDeviceView view;
  EXPECT_EQ(view.GetCurrentList(), -1) << "no window yet";
  view.EnsureCreated();
  EXPECT_EQ(view.GetCurrentList(), -1) << "no tab";
  view.StartLabelEdit();  // no list: nothing opens
  EXPECT_EQ(view.findChild<CMyEditBox*>(), nullptr);
  view.TabControl()->addTab(view.List(7), "Projectors");
  view.TabControl()->addTab(view.List(2), "Screens");
  // The entry at a tab's position holds the index of the list it shows: tab 0 maps to list 7 and
  // tab 1 to list 2. Adding a tab does not fill this in here, so the two have to be kept in step.
  view.m_nTabLists[0] = 7;
  view.m_nTabLists[1] = 2;
  EXPECT_EQ(view.GetCurrentList(), 7);
  view.TabControl()->setCurrentIndex(1);
  EXPECT_EQ(view.GetCurrentList(), 2);
  view.m_nTabLists[1] = 99;  // an entry past the lists opens nothing
  // With an item present and selected, the bad table entry is the only thing left to keep the
  // editor from opening.
  view.List(2)->InsertItem(0, "x", 0, 1);
  view.List(2)->SelectItemAdd(0);
  view.StartLabelEdit();
  EXPECT_EQ(view.findChild<CMyEditBox*>(), nullptr);
}

// A view in an active window with one tab showing list 5 and one device in it.
class LabelEditTest : public ::testing::Test {
protected:
  // The list item carries the address of the device member, as CommitLabel expects. The window
  // must be active before a test starts, because the tests check keyboard focus; the constructor
  // uses EXPECT since ASSERT cannot return from one.
  LabelEditTest() {
    device.m_Edit.m_strName = "Projector";
    view.SetMainFrame(&frame);
    view.EnsureCreated();
    view.resize(400, 300);
    view.TabControl()->addTab(view.List(5), "Projectors");
    view.m_nTabLists[0] = 5;
    list()->InsertItem(0, "Projector", 3, reinterpret_cast<quintptr>(&device));
    list()->SelectItemAdd(0);
    view.show();
    view.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&view));
  }
  CDragDropListCtrl* list() { return view.List(5); }
  // Searches the list's viewport, the editor's parent, and gives null when no editor is there.
  CMyEditBox* Editor() { return list()->viewport()->findChild<CMyEditBox*>(); }
  QPoint ItemCenter() { return list()->visualItemRect(list()->item(0)).center(); }
  // Returns null if the click opened nothing, so callers assert on the result before they type
  // into it.
  CMyEditBox* RightClick() {
    QTest::mouseClick(list()->viewport(), Qt::RightButton, {}, ItemCenter());
    return Editor();
  }

  // Members are destroyed in reverse order, so the view goes first, while the frame and the device
  // it points to still exist. Keep the view declared last.
  FakeFrame frame;
  CSDevice device;
  RecordingView view;
};

TEST_F(LabelEditTest, RightClickOpensTheEditorBelowTheIconAndEscapeCommitsNothing) {
  CMyEditBox* box = RightClick();
  ASSERT_NE(box, nullptr);
  const QRect item = list()->visualItemRect(list()->item(0));
  EXPECT_EQ(box->geometry().top(), item.top() + View::kLabelOffset);
  EXPECT_EQ(box->geometry().bottom(), item.bottom());
  // The whole label is selected on opening, so typing replaces it: the keys below give "Beamer",
  // not "ProjectorBeamer".
  EXPECT_EQ(box->selectedText(), "Projector");
  EXPECT_TRUE(box->hasFocus());
  EXPECT_TRUE(frame.inPlaceEdit);
  QTest::keyClicks(box, "Beamer");
  QTest::keyClick(box, Qt::Key_Escape);
  Settle();
  EXPECT_EQ(Editor(), nullptr);
  EXPECT_TRUE(view.commits.empty());
  EXPECT_FALSE(frame.inPlaceEdit);
}

TEST_F(LabelEditTest, EnterCommitsOnceAndTheFocusLossNothingMore) {
  CMyEditBox* box = RightClick();
  ASSERT_NE(box, nullptr);
  QTest::keyClicks(box, "Beamer");
  QTest::keyClick(box, Qt::Key_Return);
  // Counted before Settle, to show that Enter itself commits. The second count, after Settle,
  // shows that the focus change and the editor's removal add no other commit.
  ASSERT_EQ(view.commits.size(), 1u);
  EXPECT_EQ(view.commits[0].item, 0);
  EXPECT_EQ(view.commits[0].text, "Beamer");
  EXPECT_TRUE(view.commits[0].changed);
  EXPECT_TRUE(view.hasFocus()) << "the commit takes the focus to the view";
  EXPECT_FALSE(frame.inPlaceEdit);
  Settle();
  EXPECT_EQ(Editor(), nullptr);
  EXPECT_EQ(view.commits.size(), 1u);
  // A true result from CommitLabel means that the text differs from the current name, not that it
  // was stored. That is why pressing Enter on the reopened, untouched editor below counts as no
  // change.
  EXPECT_EQ(device.m_Edit.m_strName, "Projector") << "no rename";

  // A double click opens it too; the same text is no change; a focus loss alone commits with
  // item -1, which the view refuses.
  list()->ClearSelection();
  QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, ItemCenter());
  box = Editor();
  ASSERT_NE(box, nullptr);
  QTest::keyClick(box, Qt::Key_Return);
  ASSERT_EQ(view.commits.size(), 2u);
  EXPECT_FALSE(view.commits[1].changed);
  // Lets the finished editor be destroyed before the next opens; otherwise the search could find
  // the old box.
  Settle();
  box = RightClick();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(frame.inPlaceEdit);
  list()->setFocus();
  Settle();
  ASSERT_EQ(view.commits.size(), 3u);
  EXPECT_EQ(view.commits[2].item, -1);
  EXPECT_FALSE(view.commits[2].changed);
  EXPECT_EQ(Editor(), nullptr);
  EXPECT_FALSE(frame.inPlaceEdit);
}

TEST(LibDeviceView, CommitLabelNeedsAProjectAndADevice) {
  FakeFrame frame;
  CSDevice device;
  device.m_Edit.m_strName = "Amp";
  CLibDeviceView view;
  EXPECT_FALSE(view.CommitLabel(0, "x")) << "no window";
  view.EnsureCreated();
  view.SetMainFrame(&frame);
  view.TabControl()->addTab(view.List(0), "Amps");
  view.m_nTabLists[0] = 0;
  view.List(0)->InsertItem(0, "Amp", 0, reinterpret_cast<quintptr>(&device));
  // An item value of 0 means that no device stands behind the row, and CommitLabel refuses such a
  // row whatever the text.
  view.List(0)->InsertItem(1, "Heading", 0, 0);
  EXPECT_TRUE(view.CommitLabel(0, "Amp 2"));
  // Still refused after "Amp 2" was accepted, so the earlier call left the name it compares with
  // at "Amp".
  EXPECT_FALSE(view.CommitLabel(0, "Amp"));
  EXPECT_FALSE(view.CommitLabel(-1, "Amp 2"));
  EXPECT_FALSE(view.CommitLabel(1, "Amp 2")) << "no device";
  EXPECT_FALSE(view.CommitLabel(5, "Amp 2")) << "no item";
  // The call that follows has the same arguments as the first accepted one, so the missing project
  // alone explains the refusal.
  frame.project.reset();
  EXPECT_FALSE(view.CommitLabel(0, "Amp 2")) << "no project";
}

// --- through the main window

class LibraryPanesInFrame : public ::testing::Test {
protected:
  LibraryPanesInFrame() { EXPECT_TRUE(frame.Create()); }
  // Declared before the window so that the temporary home is set up first and outlives it.
  TempHome home;
  CTestWindow frame;
};

TEST_F(LibraryPanesInFrame, TheLabelEditorSetsTheWindowsTextEditingFlag) {
  EXPECT_EQ(frame.Panes().m_pLibDeviceView->MainFrame(), &frame.Panes()) << "given when the panes are made";
  EXPECT_EQ(frame.Panes().m_pLibDeviceView->ContentWindow(), nullptr) << "made at the pane's first showing";
  frame.Window().show();
  // Command 306 shows pane 136, and this first showing creates the view's content window, which
  // was null until now.
  frame.SendCommand(306);
  EXPECT_NE(frame.Panes().m_pLibDeviceView->ContentWindow(), nullptr);
  ASSERT_EQ(frame.m_Panes.FindPane(136)->Content(), frame.Panes().m_pLibDeviceView);
  CLibDeviceView& view = *frame.Panes().m_pLibDeviceView;
  EXPECT_EQ(CheckedIds(view), (QList<int>{32910, 32912, 32916}));
  // The same command is sent twice, with context 2 and then 0. Only the second changes the mode,
  // so the context is what blocks it.
  frame.ViewCommands().m_nRibbonContext = 2;
  view.ToolAction(View::ID_SEPARATE_USED)->trigger();
  EXPECT_EQ(view.m_nSeparationMode, View::SEPARATE_NONE);
  frame.ViewCommands().m_nRibbonContext = 0;
  view.ToolAction(View::ID_SEPARATE_USED)->trigger();
  EXPECT_EQ(view.m_nSeparationMode, View::SEPARATE_USED);

  CSDevice device;
  view.TabControl()->addTab(view.List(1), "Kind 1");
  view.m_nTabLists[0] = 1;
  view.List(1)->InsertItem(0, "Matrix", 0, reinterpret_cast<quintptr>(&device));
  view.List(1)->SelectItemAdd(0);
  QApplication::processEvents();
  view.StartLabelEdit();
  auto* box = view.List(1)->viewport()->findChild<CMyEditBox*>();
  ASSERT_NE(box, nullptr);
  // Here the flag travels through the real panes object to the designer's field, the path that
  // FakeFrame replaces with a plain bool.
  EXPECT_EQ(frame.Designer().m_bInPlaceEdit, 1);
  box->setFocus();
  QTest::keyClick(box, Qt::Key_Escape);
  Settle();
  EXPECT_EQ(frame.Designer().m_bInPlaceEdit, 0);
  frame.Window().hide();
}

TEST_F(LibraryPanesInFrame, TheGroupPaneOffersItsSearchAndChangesNothing) {
  frame.Window().show();
  frame.SendCommand(307);
  ASSERT_EQ(frame.m_Panes.FindPane(137)->Content(), frame.Panes().m_pLibGroupView);
  CLibGroupView& view = *frame.Panes().m_pLibGroupView;
  EXPECT_EQ(view.MainFrame(), &frame.Panes());
  ASSERT_TRUE(view.TaskPanel());
  EXPECT_EQ(view.TaskPanel()->Theme(), 6);
  ASSERT_EQ(view.TaskPanel()->GroupCount(), 1);
  CTaskPanelGroup* group = view.TaskPanel()->Group(0);
  EXPECT_EQ(group->Caption(), "Search by any or all of the criteria below.");
  // The cast gives null for items that hold something other than a label, such as input fields, so
  // only the captions are collected, in panel order.
  QStringList labels;
  for (int i = 0; i < group->ItemCount(); ++i)
    if (auto* label = qobject_cast<QLabel*>(group->Item(i)->Content()))
      labels << label->text();
  EXPECT_EQ(labels, (QStringList{"All or part of the file name:", "A word or phrase in the file:", "Look in:"}));
  ASSERT_TRUE(view.Combo()) << "the toolbar's combo box";

  QComboBox* drive = view.DriveChoice();
  ASSERT_EQ(drive->count(), 2);
  EXPECT_EQ(drive->itemText(0), "C:\\");
  EXPECT_EQ(drive->itemText(1), "X:\\");
  EXPECT_EQ(drive->currentIndex(), -1);

  // The state is saved before any input, then compared after typing, a drive change and every
  // command, so the test needs no fixed starting values.
  const QString title = frame.Window().windowTitle();
  const int edit = frame.Designer().m_bInPlaceEdit, mode = frame.Designer().m_nEditMode, context = frame.ViewCommands().m_nRibbonContext;
  QTest::keyClicks(view.FileNameField(), "*.qsp");
  QTest::keyClick(view.FileNameField(), Qt::Key_Return);
  QTest::keyClicks(view.PhraseField(), "lobby");
  drive->setCurrentIndex(1);
  // Sends each id in the range directly to the view, so the check does not depend on which of them
  // have a toolbar button.
  for (int id = CLibGroupView::ID_FIRST_COMMAND; id <= CLibGroupView::ID_LAST_COMMAND; ++id)
    CCommandSender::SendCommandTo(&view, id);
  EXPECT_EQ(view.FileNameField()->text(), "*.qsp");
  EXPECT_EQ(frame.Window().windowTitle(), title);
  EXPECT_EQ(frame.Designer().m_bInPlaceEdit, edit);
  EXPECT_EQ(frame.Designer().m_nEditMode, mode);
  EXPECT_EQ(frame.ViewCommands().m_nRibbonContext, context);
  frame.Window().hide();
}

}  // namespace
