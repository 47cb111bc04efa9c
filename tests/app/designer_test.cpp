// The designer's commands through the main window with the designer paths on: the Element
// menu's states, the recorded edits and their undo, new elements, developer marks, and the
// developer file utilities.
#include "app/panes/libdeviceview.h"
#include "app/canvas/framecanvas.h"
#include "app/designer/designer.h"
#include "app/devtools/devtools.h"
#include "app/folderwork.h"
#include "app/log/framelog.h"
#include "app/panes/framepanes.h"
#include "common/fakeprompts.h"
#include "common/heldfilepool.h"
#include "common/loopbacknetwork.h"
#include "common/panelfixture.h"
#include "common/testutil.h"
#include "common/testwindow.h"
#include "core/filecipher.h"
#include "pagemodel/buttonelement.h"
#include "pagemodel/element.h"
#include "pagemodel/page.h"
#include "pagemodel/textelement.h"
#include "platform/folders.h"
#include "platform/workerpool.h"
#include "project/childview.h"
#include "project/deviceproject.h"
#include "project/esobject.h"
#include "ui/commandrouter.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// A test window on a loopback network that answers the designer's default-depth question from
// depthAnswer instead of a dialog and counts how often it was asked. The hook captures this and
// reads depthAnswer when the question comes, so a test can change the answer between two commands.
class DesignerFrame : public CTestWindow {
public:
  DesignerFrame() : CTestWindow(std::make_unique<LoopbackNetwork>()) {
    Designer().m_AskDefaultDepth = [this] {
      ++asked;
      return depthAnswer;
    };
  }
  int depthAnswer = qxms::IDYES;
  int asked = 0;
};

// What one update pass left in a CCmdUI. checkSet tells whether the handler touched the check mark
// at all, which the value of check alone does not show.
struct MenuState {
  bool enabled;
  int check;
  bool checkSet;
};

class DesignerTest : public ::testing::Test {
protected:
  // The fixture's members are built before SetUp runs, so the temporary home and the fake prompts
  // are in place when the window is created. A failed ASSERT here makes gtest skip the test body,
  // so the tests can use shown without checking it.
  void SetUp() override {
    qxms::ResetFolders();
    ASSERT_TRUE(frame.Create());
    frame.Canvas().m_bCanvasOwner = false;
    auto project = std::make_unique<CDeviceProject>(nullptr, &frame.Canvas());
    // The raw pointer has to be taken before the move, which leaves project empty; from then on
    // shown is only a borrowed view of what the canvas view holds.
    shown = project.get();
    frame.View()->SetProject(std::move(project));
    ASSERT_TRUE(shown->LoadJson(panelfixture::ProjectRoot(), 0, false));
    shown->ResetRuntime();
    shown->ShowPage(QStringLiteral("Main_Page"), QString(), QString());
  }

  CElement* Find(const char* name) { return shown->FindElement(name, "Main_Page", QString(), QString()); }
  // Sets the element edit mode first, then reports the element through the canvas hook, so the
  // commands sent afterwards work on it. It does not focus the element: the arrange tests call
  // SetFocus themselves.
  void Select(CElement* e) {
    frame.Designer().m_nEditMode = CDesigner::kEditModeElement;
    frame.Canvas().OnCanvasHook(e, true);
  }
  // Runs the router's update for one id without a real menu. Each call asks again, so the answer
  // follows the latest command or selection.
  MenuState State(int id) {
    CCmdUI ui(id, nullptr);
    frame.Router().UpdateState(ui);
    return {ui.m_bEnabled, ui.m_nCheck, ui.m_bCheckChanged};
  }

  // Declaration order matters: home and prompts are built before frame and destroyed after it, so
  // the window has them for its whole life.
  TempHome home;
  FakePrompts prompts;
  DesignerFrame frame;
  CDeviceProject* shown = nullptr;
};

TEST_F(DesignerTest, ElementMenuStatesWithoutAndWithASelection) {
  // With nothing selected and no tool chosen these are off. 406 is in this list but not in the one
  // for a selection below, because it follows the current tool: it turns on after 414 and off
  // again after 406 itself.
  for (int id : {405, 430, 432, 433, 434, 435, 401, 406})
    EXPECT_FALSE(State(id).enabled) << id;
  EXPECT_TRUE(State(448).enabled);
  EXPECT_EQ(State(402).check, 1);
  EXPECT_FALSE(State(403).enabled);
  EXPECT_FALSE(State(479).enabled);
  EXPECT_FALSE(State(437).enabled);

  CElement* button = Find("ButtonOutput_1");
  ASSERT_NE(button, nullptr);
  Select(button);
  for (int id : {405, 430, 432, 433, 434, 435, 401})
    EXPECT_TRUE(State(id).enabled) << id;
  EXPECT_EQ(State(405).check, 1);

  // Tools and rows: exactly the current one checked.
  frame.SendCommand(414);
  // The tool is the id less 406, so 414 gives 8, and 406 gives 0, no tool. The rows option works
  // alike from 424: 427 gives 3.
  EXPECT_EQ(frame.View()->GetTool(), 8);
  EXPECT_EQ(frame.Designer().m_pSelectedElement, nullptr);  // choosing a tool deselects
  for (int id = 407; id <= 424; ++id)
    EXPECT_EQ(State(id).check, id == 414 ? 1 : 0) << id;
  EXPECT_TRUE(State(406).enabled);
  frame.SendCommand(427);
  EXPECT_EQ(frame.View()->m_nRowsOption, 3);
  for (int id = 425; id <= 429; ++id)
    EXPECT_EQ(State(id).check, id == 427 ? 1 : 0) << id;
  frame.SendCommand(406);
  EXPECT_EQ(frame.View()->GetTool(), 0);
  EXPECT_FALSE(State(406).enabled);
}

// Only the tool, spacing and state items carry a check mark; the others stay plain items.
TEST_F(DesignerTest, OnlyTheCheckItemsOfTheElementMenuAreChecked) {
  // 406 lies between the check items but stays plain, since it clears the tool rather than naming
  // one. 479 is outside the range and is tested by itself.
  for (int id = 401; id <= 438; ++id) {
    const bool checkItem = id == 402 || id == 405 || (id >= 407 && id <= 429);
    EXPECT_EQ(State(id).checkSet, checkItem) << id;
  }
  EXPECT_FALSE(State(479).checkSet);
}

TEST_F(DesignerTest, VisibleRecordsTheToggleAndUndoRestoresIt) {
  CElement* text = Find("Title");
  ASSERT_NE(text, nullptr);
  Select(text);
  // Visibility is a number, not a flag: 0.5 counts as visible and toggles to 0, while 0 toggles to
  // 1. The 0.5 also proves that Undo restores the recorded value, as a plain toggle back would
  // give 1.
  const struct {
    double before, after;
  } cases[] = {{0.5, 0.0}, {0.0, 1.0}};
  for (const auto& c : cases) {
    // The design value and the runtime value are stored apart. Both are set so that the toggle
    // starts from a known pair, whatever the case before left behind.
    text->SetVisible(c.before);
    text->SetRuntimeVisible(c.before);
    frame.SendCommand(405);
    EXPECT_EQ(text->GetVisible(), c.after);
    EXPECT_EQ(text->GetRuntimeVisible(), c.after);
    EXPECT_EQ(State(405).check, c.after != 0.0 ? 1 : 0);
    ASSERT_TRUE(State(437).enabled);
    frame.SendCommand(437);
    EXPECT_EQ(text->GetVisible(), c.before);
    frame.SendCommand(438);
    EXPECT_EQ(text->GetVisible(), c.after);
  }
  frame.Designer().m_pSelectedElement = nullptr;
  // Without a selection the toggle must record nothing. The count is compared with itself before
  // the command, because the cases above leave records in the history.
  const size_t kept = frame.Designer().m_UndoHistory.UndoCount();
  frame.SendCommand(405);
  EXPECT_EQ(frame.Designer().m_UndoHistory.UndoCount(), kept);
}

TEST_F(DesignerTest, TextOnAButtonRecordsEachTextPart) {
  CElement* element = Find("ButtonOutput_1");
  ASSERT_NE(element, nullptr);
  auto* button = dynamic_cast<CButtonElement*>(element->GetBody());
  ASSERT_NE(button, nullptr);
  std::vector<CElement*> parts;
  std::vector<QString> before;
  // The text parts sit in the odd slots 1, 3, 5 and 7, and a button need not fill each of them.
  // The order of parts matters later, since the record's element list is compared with it as a
  // whole.
  for (int slot = 1; slot < 8; slot += 2)
    if (CElement* part = button->GetPart(slot)) {
      parts.push_back(part);
      before.push_back(dynamic_cast<CTextElement*>(part->GetBody())->GetDesignText());
    }
  ASSERT_FALSE(parts.empty());
  Select(element);
  // One answer for the first 430; the second 430 at the end has none left and so stands for a
  // cancelled prompt.
  prompts.texts = {QStringLiteral("Tuner")};
  frame.SendCommand(430);
  ASSERT_EQ(prompts.textPrompts.size(), 1u);
  EXPECT_EQ(prompts.textPrompts[0].caption, "Change Element Text");
  const CUndoRecord* record = frame.Designer().m_UndoHistory.NewestUndo();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->m_nKind, 5);
  EXPECT_EQ(record->m_nSubKind, 15);
  EXPECT_EQ(record->m_Elements, parts);
  for (CElement* part : parts)
    EXPECT_EQ(dynamic_cast<CTextElement*>(part->GetBody())->GetDesignText(), "Tuner");
  frame.SendCommand(437);
  for (size_t i = 0; i < parts.size(); ++i)
    EXPECT_EQ(dynamic_cast<CTextElement*>(parts[i]->GetBody())->GetDesignText(), before[i]);
  // Cancel records nothing.
  frame.SendCommand(430);
  // This proves something only because the undo above already emptied the undo side: a record made
  // by the cancelled command would be the single one there.
  EXPECT_FALSE(frame.Designer().m_UndoHistory.CanUndo());
}

TEST_F(DesignerTest, DefaultDepthUnlessNo) {
  CElement* text = Find("Title");
  Select(text);
  const struct {
    int answer;
    unsigned depth;
  } cases[] = {{qxms::IDNO, 7}, {qxms::IDCANCEL, 100}, {qxms::IDYES, 100}};  // closed: as Yes
  for (const auto& c : cases) {
    // The depth goes back to 7 before each answer, so 7 afterwards means the element was left
    // alone and 100 means the default was applied.
    text->SetDepth(7);
    frame.depthAnswer = c.answer;
    frame.SendCommand(448);
    EXPECT_EQ(text->GetDepth(), c.depth) << c.answer;
  }
  frame.Designer().m_pSelectedElement = nullptr;
  frame.SendCommand(448);
  // Three questions for the three cases: the fourth command, sent without a selection, must return
  // before it asks.
  EXPECT_EQ(frame.asked, 3);
}

TEST_F(DesignerTest, LockWithAndWithoutTheParts) {
  CElement* element = Find("ButtonOutput_1");
  auto* button = dynamic_cast<CButtonElement*>(element->GetBody());
  CElement* part = button->GetPart(1);
  ASSERT_NE(part, nullptr);
  Select(element);
  // The second argument limits the lock to the element itself: with true the part stays at 0, with
  // false it follows to 1. Command 241 then finds the element locked and so unlocks both.
  frame.Designer().LockSelection(true, true);
  EXPECT_EQ(element->GetLock(), 1);
  EXPECT_EQ(part->GetLock(), 0);
  frame.Designer().LockSelection(true, false);
  EXPECT_EQ(part->GetLock(), 1);
  frame.SendCommand(241);  // no Shift held: the parts too
  EXPECT_EQ(element->GetLock(), 0);
  EXPECT_EQ(part->GetLock(), 0);
}

TEST_F(DesignerTest, NewElementsTakeTheNextDepthUpTo32766) {
  CPage* page = Find("Title")->GetPage();
  ASSERT_NE(page, nullptr);
  frame.SendCommand(634);  // no page selected: nothing
  EXPECT_EQ(page->GetInsertedElement(), nullptr);
  frame.Designer().m_pSelectedPage = page;
  // Read before the command, so that the new element cannot raise the figure it is compared with.
  const unsigned deepest = page->GetMaxDepth();
  frame.SendCommand(634);
  CElement* first = page->GetInsertedElement();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetDepth(), deepest + 1);
  EXPECT_EQ(first->GetPage(), page);
  EXPECT_EQ(frame.Designer().m_pSelectedElement, first);
  EXPECT_EQ(frame.Designer().m_nEditMode, CDesigner::kEditModeElement);
  EXPECT_EQ(first->GetRect().TopLeft(), (PanelPoint{0, 0}));

  // Puts the page's deepest element at the limit. One more would be 32767, but the new element has
  // to stay at 32766 and share that depth.
  page->Elements().front()->SetDepth(32766);
  frame.SendCommand(642);  // replaces (and frees) the first
  ASSERT_NE(page->GetInsertedElement(), nullptr);
  EXPECT_EQ(page->GetInsertedElement()->GetDepth(), 32766u);
  frame.Designer().m_pSelectedElement = nullptr;
}

// A new element replaces (and frees) the one inserted before: the history forgets the edits
// that named it, so Undo and Redo never reach freed memory.
TEST_F(DesignerTest, ReplacingTheInsertedElementDropsItsUndoRecords) {
  CElement* title = Find("Title");
  CPage* page = title->GetPage();
  frame.Designer().m_pSelectedPage = page;
  frame.SendCommand(634);
  CElement* first = page->GetInsertedElement();
  // A new element is selected at once, so the 405 that follows needs no Select to hit it.
  ASSERT_EQ(frame.Designer().m_pSelectedElement, first);
  frame.SendCommand(405);  // recorded against the inserted element
  Select(title);
  frame.SendCommand(405);  // and one against a page element
  // Undo takes the newest record, the title's. That leaves one record on each side, the inserted
  // element's to undo and the title's to redo, so the replacement below shows that both sides are
  // sorted by element and not simply emptied.
  frame.SendCommand(437);  // that one into the redo history
  ASSERT_EQ(frame.Designer().m_UndoHistory.UndoCount(), 1u);
  ASSERT_EQ(frame.Designer().m_UndoHistory.RedoCount(), 1u);

  frame.SendCommand(634);
  ASSERT_NE(page->GetInsertedElement(), first);
  EXPECT_EQ(frame.Designer().m_UndoHistory.UndoCount(), 0u);
  EXPECT_EQ(frame.Designer().m_UndoHistory.RedoCount(), 1u);  // names only the title
  // With the undo side empty this does nothing; the redo after it hides the title again, which
  // shows that the surviving record still works.
  frame.SendCommand(437);
  frame.SendCommand(438);
  EXPECT_EQ(title->GetVisible(), 0.0);
  frame.Designer().m_pSelectedElement = nullptr;
}

TEST_F(DesignerTest, DeveloperFixByEditMode) {
  CPage* page = Find("Title")->GetPage();
  CElement* text = Find("Title");
  frame.Designer().m_pSelectedPage = page;
  frame.Designer().m_pSelectedElement = text;
  // Both a page and an element are selected, yet in mode 3 the command changes neither. In the
  // page mode the same command reaches the page, its elements and its subpages, so the mode
  // decides and not the selection.
  frame.Designer().m_nEditMode = 3;
  frame.SendCommand(821);
  EXPECT_EQ(page->GetFixType(), 0);
  EXPECT_EQ(text->GetFixType(), 0);
  frame.Designer().m_nEditMode = CDesigner::kEditModePage;
  frame.SendCommand(821);
  EXPECT_EQ(page->GetFixType(), 3);
  for (const auto& e : page->Elements())
    EXPECT_EQ(e->GetFixType(), 3);
  for (int i = 0; i < page->SubPageCount(); ++i)
    EXPECT_EQ(page->GetSubPage(i)->GetFixType(), 3);
  frame.SendCommand(822);
  EXPECT_EQ(text->GetFixType(), 0);
}

TEST_F(DesignerTest, EmulationOnAndOffAndCancellingTheTool) {
  // Moves the sequence on first; otherwise the 0 expected after StartEmulation could be just the
  // starting value.
  frame.DevTools().TakeSequenceNumber();
  frame.Designer().StartEmulation();
  EXPECT_EQ(frame.Designer().m_bEmulation, 1);
  EXPECT_EQ(frame.DevTools().m_nLastSequence, 0);
  frame.Designer().CancelCanvasTool();
  EXPECT_EQ(frame.Designer().m_bEmulation, 0);
  frame.Designer().ToggleEmulation();
  EXPECT_EQ(frame.Designer().m_bEmulation, 1);
  frame.Designer().ToggleEmulation();
  EXPECT_EQ(frame.Designer().m_bEmulation, 0);
  frame.View()->SetTool(5, false);
  frame.Canvas().SetEditMode(CDesigner::kEditModePage, false);
  EXPECT_EQ(frame.View()->GetTool(), 0);
  frame.Canvas().SetEditMode(3, false);
  EXPECT_EQ(frame.Designer().m_nPrevEditMode, CDesigner::kEditModePage);
  frame.Canvas().SetEditMode(4, false);
  EXPECT_EQ(frame.Designer().m_nPrevEditMode, CDesigner::kEditModePage);  // 3 is not remembered
}

// The design double click applies the tool as one record; Undo puts every element back.
TEST_F(DesignerTest, ArrangeAppliesAsOneUndoableStep) {
  CElement* reference = Find("Title");
  // The reference is focused after the others, and they are the ones that move to its left edge.
  std::vector<CElement*> others = {Find("ButtonOutput_1"), Find("Volume")};
  for (CElement* e : others)
    e->SetFocus();
  reference->SetFocus();
  frame.View()->SetTool(4, false);  // Vertical Left
  EXPECT_TRUE(frame.View()->CheckArrangeTool());
  Select(reference);
  std::vector<PanelRect> before;
  for (CElement* e : others)
    before.push_back(e->GetRect());
  frame.View()->ApplyArrangeTool(-5000, -5000);
  ASSERT_EQ(frame.Designer().m_UndoHistory.UndoCount(), 1u);
  for (CElement* e : others) {
    // Only x is compared, since aligning left edges says nothing about y. The undo check below
    // compares whole rectangles.
    EXPECT_EQ(e->GetAbsoluteOrigin().x, reference->GetAbsoluteOrigin().x) << e->GetName().toStdString();
  }
  frame.SendCommand(437);
  for (size_t i = 0; i < others.size(); ++i)
    EXPECT_EQ(others[i]->GetRect(), before[i]);

  // Spacing with two focused elements is not ready: nothing is recorded.
  frame.View()->ClearFocus();
  frame.View()->SetTool(8, false);
  others[0]->SetFocus();
  EXPECT_FALSE(frame.View()->CheckArrangeTool());
  frame.View()->ApplyArrangeTool(-5000, -5000);
  EXPECT_FALSE(frame.Designer().m_UndoHistory.CanUndo());
}

// A tool that arranges nothing (19) is never ready and takes back the reference marks.
TEST_F(DesignerTest, TheToolWithoutArrangementClearsTheMarks) {
  CElement* reference = Find("Title");
  for (CElement* e : {Find("ButtonOutput_1"), Find("Volume"), reference})
    e->SetFocus();
  frame.View()->SetTool(8, false);  // spacing: marks its two references
  ASSERT_TRUE(frame.View()->CheckArrangeTool());
  // Reads the mark from the element's render object, so the element must be on the shown page. The
  // cast is static: it relies on that object being an ESObject.
  auto mark = [](CElement* e) { return static_cast<ESObject*>(e->GetRenderObject())->GetMark(); };
  const int marked = mark(reference) + mark(Find("ButtonOutput_1")) + mark(Find("Volume"));
  ASSERT_GT(marked, 0);
  frame.View()->SetTool(19, false);
  // The same three elements that made the spacing tool ready are focused again, so the refusal
  // comes from tool 19 and not from too few elements.
  for (CElement* e : {Find("ButtonOutput_1"), Find("Volume"), reference})
    e->SetFocus();
  EXPECT_FALSE(frame.View()->CheckArrangeTool());
  EXPECT_EQ(mark(reference) + mark(Find("ButtonOutput_1")) + mark(Find("Volume")), 0);
}

// The library lists reach the window: a press chooses its edit mode, and a drag ends over the
// library view only while that view is shown.
TEST_F(DesignerTest, LibraryListsReachTheWindowsEditModeAndLibraryView) {
  frame.Panes().m_pLibDeviceView->EnsureCreated();
  CDragDropListCtrl* list = frame.Panes().m_pLibDeviceView->List(0);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list->m_pMainFrame, nullptr);
  list->m_pMainFrame->SetEditMode(CDesigner::kEditModeElement, false);
  EXPECT_EQ(frame.Designer().m_nEditMode, CDesigner::kEditModeElement);
  frame.Panes().m_pLibDeviceView->hide();
  // The point lies 5 pixels inside the view's own corner, so a false answer can only come from the
  // view being hidden.
  EXPECT_FALSE(list->m_pMainFrame->IsOverLibraryView(frame.Panes().m_pLibDeviceView->mapToGlobal(QPoint(5, 5)), {}));
}

// --- developer file utilities

QByteArray ReadAll(const QString& path) {
  // A file that cannot be opened reads as empty, so a missing output shows up as a mismatch
  // against a source with content.
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because gtest's ASSERT macros need that. A failed open leaves only this helper: the
// test is marked failed but runs on.
void Write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Deciphers with the openssl program, so the cipher is checked against an independent
// implementation and not against itself. False means it did not start, did not finish in time or
// reported an error.
bool Openssl(const QStringList& args, const QByteArray& input, QByteArray& output) {
  QProcess p;
  p.start("openssl", args);
  if (!p.waitForStarted(10000))
    return false;
  p.write(input);
  // Tells openssl that its input has ended; without it the program would keep waiting for more and
  // the wait below would time out.
  p.closeWriteChannel();
  if (!p.waitForFinished(30000))
    return false;
  output = p.readAllStandardOutput();
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

TEST_F(DesignerTest, EncipherAFolderWithACheckedRoundTrip) {
  const QString dir = home.Path() + "data/";
  QDir().mkpath(dir);
  // Three files must be left out: d.PNG for its capitals, e.txt for its type and f.lib because its
  // content already begins with LIB. gxlib is taken although it has no dot. The 100 and 33 byte
  // files do not fill whole 16-byte blocks.
  const struct {
    const char* name;
    QByteArray content;
  } files[] = {{"a.js", "var a = 1;\n"},       {"b.lib", "{\"library\": true}"}, {"c.qcp", QByteArray(100, 'c')},
               {"d.PNG", "picture"},           {"e.txt", "text"},                {"f.lib", "LIB already"},
               {"gxlib", "no dot before lib"}, {"h.png", QByteArray(33, '\x7f')}};
  for (const auto& f : files)
    Write(dir + f.name, f.content);
  frame.DevTools().EncryptAllFiles(dir);
  ASSERT_TRUE(WaitForFolderWork(frame));

  const struct {
    const char* source;
    const char* written;
    const char* tag;
  } expected[] = {{"a.js", "a_IR.lib", "LIBI"}, {"b.lib", "b.lib", "LIBI"}, {"c.qcp", "c.qcp", "PRJF"},
                  {"gxlib", "gxlib", "LIBI"},   {"h.png", "h.png", "PICL"}};
  const FileCipherKeySet keys = FileCipherKeys();
  for (const auto& e : expected) {
    SCOPED_TRACE(e.source);
    const QByteArray source = ReadAll(dir + e.source);
    EXPECT_EQ(ReadAll(dir + "back/" + e.source), source);
    const QByteArray container = ReadAll(dir + "crypt/" + e.written);
    ASSERT_EQ(container.left(4), e.tag);
    const int kind = CFileCipher::KindOfTag(reinterpret_cast<const uint8_t*>(container.constData()));
    // The container holds a 4-byte tag, 4 key bytes, then the cipher text from offset 8. The
    // AES-128 key is 12 bytes chosen by the tag's kind plus those 4, 16 in all.
    const QByteArray key = QByteArray(reinterpret_cast<const char*>(keys.KindKey(kind)), 12) + container.mid(4, 4);
    const QByteArray chain(reinterpret_cast<const char*>(keys.chain), 16);
    QByteArray plain;
    ASSERT_TRUE(Openssl({"enc", "-d", "-aes-128-cfb", "-nopad", "-K", key.toHex(), "-iv", chain.toHex()},
                        container.mid(8), plain));
    // Only the source's length is compared, so bytes that may follow it in the container do not
    // matter.
    EXPECT_EQ(plain.left(source.size()), source);
  }
  const QStringList crypt = QDir(dir + "crypt").entryList(QDir::Files, QDir::Name);
  EXPECT_EQ(crypt, (QStringList{"a_IR.lib", "b.lib", "c.qcp", "gxlib", "h.png"}));
  const QStringList back = QDir(dir + "back").entryList(QDir::Files, QDir::Name);
  EXPECT_EQ(back, (QStringList{"a.js", "b.lib", "c.qcp", "gxlib", "h.png"}));

  // One file deciphered into "back".
  QFile::remove(dir + "back/c.qcp");
  frame.DevTools().DecryptFileToBackup(dir + "crypt/c.qcp");
  ASSERT_TRUE(WaitForFolderWork(frame));
  // The result goes to a "back" folder beside the container, here crypt/back, and not to the one
  // that holds the copies of the sources.
  EXPECT_EQ(ReadAll(dir + "crypt/back/c.qcp"), ReadAll(dir + "c.qcp"));
  // Cancelling the chooser does nothing.
  frame.DevTools().EncryptAllFiles(QString());
  ASSERT_EQ(prompts.choosers.size(), 1u);
  EXPECT_EQ(prompts.choosers[0].caption, "Encript All Files");
}

TEST_F(DesignerTest, AFolderIsWorkedBesideTheWindowOneCommandAtATime) {
  const QString dir = home.Path() + "held/";
  QDir().mkpath(dir);
  Write(dir + "c.qcp", QByteArray(100, 'c'));
  Write(dir + "i.tga", "not a picture");
  // Holds the file work until Free, so the state in between can be examined without racing the
  // worker. It has to exist before the command starts.
  HeldFilePool pool;
  frame.DevTools().EncryptAllFiles(dir);
  // The window's thread is back before a file is read; the wait cursor says the work goes on.
  EXPECT_TRUE(frame.DevTools().FolderWorkUnderway());
  EXPECT_FALSE(QFile::exists(dir + "crypt/c.qcp"));
  ASSERT_TRUE(QApplication::overrideCursor());
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  // A second command while one runs is refused with a line; the first goes on.
  frame.DevTools().ConvertAllTgaToPng(dir);
  frame.DevTools().DecryptFileToBackup(dir + "crypt/c.qcp");
  EXPECT_TRUE(frame.Log().m_StatusLog.Text().contains(
      "Convert All .tga images to .png: not started, the files of \"" + dir + "\" are still being worked.\r\n"));
  EXPECT_EQ(frame.Log().m_StatusLog.Text().count("not started"), 2);
  pool.Free();
  ASSERT_TRUE(WaitForFolderWork(frame));
  EXPECT_EQ(ReadAll(dir + "back/c.qcp"), ReadAll(dir + "c.qcp"));
  EXPECT_EQ(frame.DevTools().m_FileNames, (QStringList{"c.qcp", "i.tga"}));
  EXPECT_FALSE(QApplication::overrideCursor());
  // The refused conversion was dropped, not queued: even after the first command has ended there
  // is no png folder.
  EXPECT_FALSE(QFile::exists(dir + "png"));
}

TEST_F(DesignerTest, AFolderCommandOutlivesItsWindowAndItsLinesAreBounded) {
  const QString dir = home.Path() + "pipes/";
  QDir().mkpath(dir);
  // A folder of many files that cannot be worked: each is a line, up to a bound, then one count.
  constexpr int kPipes = 205;
  for (int i = 0; i < kPipes; ++i)
    ASSERT_EQ(mkfifo(QFile::encodeName(dir + QString::asprintf("p%03d.qcp", i)).constData(), 0600), 0);
  frame.DevTools().EncryptAllFiles(dir);
  ASSERT_TRUE(WaitForFolderWork(frame));
  const QString log = frame.Log().m_StatusLog.Text();
  EXPECT_EQ(log.count("Encipher skipped: "), 200);
  EXPECT_TRUE(log.contains("Encript All Files: 5 more files of \"" + dir + "\" were skipped or failed.\r\n"));
  EXPECT_EQ(frame.DevTools().m_FileNames.size(), kPipes);

  // A window closed while its command runs: the work ends on its own, and nothing comes back.
  {
    HeldFilePool pool;
    auto other = std::make_unique<CTestWindow>(std::make_unique<LoopbackNetwork>());
    other->DevTools().ConvertAllTgaToPng(dir);
    other.reset();
  }
  // Waits for the orphaned work and then delivers the posted events, so a result still addressed
  // to the destroyed window would arrive inside this test.
  qxms::FileWorkPool().waitForDone();
  QCoreApplication::sendPostedEvents();
  frame.DevTools().SetStandardCursor(Qt::ArrowCursor);
}

TEST_F(DesignerTest, ConvertsRawTargaImagesToPng) {
  const QString dir = home.Path() + "img/";
  QDir().mkpath(dir);
  // An 18-byte header and 2 x 2 pixels of 4 bytes, 34 in all. Bytes 12 and 14 are the low bytes of
  // the width and the height.
  QByteArray raw(18 + 2 * 2 * 4, '\0');
  raw[12] = 2;
  raw[14] = 2;
  // Gives each byte its own value, so swapped channels or rows show up. The first pixel is B 3, G
  // 19, R 35, A 51; the alphas 51, 115, 179 and 243 are all partial, so premultiplied colours
  // would differ too.
  for (int i = 0; i < 16; ++i)
    raw[18 + i] = static_cast<char>(i * 16 + 3);
  Write(dir + "image.tga", raw);
  Write(dir + "IMAGE.TGA", raw);
  prompts.files = {dir + "image.tga"};
  frame.DevTools().ConvertAllTgaToPng(QString());
  ASSERT_TRUE(WaitForFolderWork(frame));
  EXPECT_EQ(prompts.choosers.at(0).caption, "Convert All .tga images to .png");
  EXPECT_TRUE(QFile::exists(dir + "png/image.png"));
  EXPECT_FALSE(QFile::exists(dir + "png/IMAGE.png"));
  EXPECT_FALSE(QFile::exists(dir + "png/IMAGE.TGA"));
  // The PNG holds the source's pixels (BGRA in, RGBA out), unpremultiplied.
  const QImage png = QImage(dir + "png/image.png").convertToFormat(QImage::Format_RGBA8888);
  ASSERT_EQ(png.size(), QSize(2, 2));
  for (int px = 0; px < 4; ++px) {
    // Pixel px is in row px / 2 and column px % 2: pixel 3 is the second of row 1, and its source
    // bytes start at 18 + 12 = 30. The rows are expected in the source's order, not flipped.
    const uchar* rgba = png.constScanLine(px / 2) + (px % 2) * 4;
    EXPECT_EQ(static_cast<char>(rgba[0]), raw[18 + px * 4 + 2]) << px;
    EXPECT_EQ(static_cast<char>(rgba[1]), raw[18 + px * 4 + 1]) << px;
    EXPECT_EQ(static_cast<char>(rgba[2]), raw[18 + px * 4 + 0]) << px;
    EXPECT_EQ(static_cast<char>(rgba[3]), raw[18 + px * 4 + 3]) << px;
  }
}

}  // namespace
