// The designer keyboard alone, with a fake in place of the window and the designer: which keys
// the table takes in which state, and what each one asks of them.
#include "app/keys/designerkeys.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// These tests drive CDesignerKeys through a host that performs nothing: it answers state questions
// from a few public fields and appends a word to one list for each request. In the table test
// every row fills those fields, sends a single key and compares two results, the returned flag and
// the list joined with commas. That makes the order of requests part of the expectation, not just
// their presence. The second test needs no host, since it calls the static lookups directly.
class FakeHost : public IDesignerKeysHost, public IDesignerEdits {
public:
  // elementSelected answers both IsElementMode and IsElementSelected, so a row cannot set one
  // without the other.
  bool inPlaceEdit = false, elementSelected = false;
  int moduleDepth = 0;
  QStringList calls;

  // The canvas, its host and the selected element are null in every row, even where selected is
  // true. This is why Ctrl+T with selected set is expected to be left alone, and why the Left row
  // expects no request.
  CChildView* CanvasView() override { return nullptr; }
  ICanvasHost* CanvasHost() override { return nullptr; }
  CElement* SelectedElement() override { return nullptr; }
  bool IsElementMode() override { return elementSelected; }
  bool IsInPlaceEdit() override { return inPlaceEdit; }
  bool IsElementSelected() override { return elementSelected; }
  bool HasProject() override { return true; }
  int ModuleEditDepth() override { return moduleDepth; }
  void OnCanvasSelectionChanged() override { calls << "selection"; }
  void CancelCanvasTool() override { calls << "cancel"; }
  void SelectArrangeTool(int tool) override { calls << QStringLiteral("tool %1").arg(tool); }
  void CopySelection() override { calls << "copy"; }
  void DeleteSelection() override { calls << "delete"; }
  void PasteClipboard() override { calls << "paste"; }
  void ToggleEmulation() override { calls << "emulation"; }
  void SetStandardCursor(Qt::CursorShape shape) override { calls << QStringLiteral("cursor %1").arg(shape); }
  void OnSnapshot() override { calls << "snapshot"; }
  void ToggleFirmwareControls() override { calls << "firmware"; }
  void ToggleDetailLog() override { calls << "detail"; }
  void ChangeElementText() override { calls << "text"; }
  void OnZoomFitToWindow() override { calls << "fit"; }
  void UndoEdit() override { calls << "undo"; }
  void RedoEdit() override { calls << "redo"; }
  void InvalidateCanvas() override { calls << "paint"; }
  void PostCommand(int id) override { calls << QStringLiteral("post %1").arg(id); }
};

TEST(DesignerKeyTable, EachKeyAsksWhatItsStateAllows) {
  const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
  const struct {
    int key;
    Qt::KeyboardModifiers modifiers;
    bool inPlaceEdit, selected;
    int moduleDepth;
    // The returned flag is independent of the requests: F5 logs "tool 2" and Ctrl+L logs "cancel",
    // yet both return false, so a key can act and still be passed on.
    bool taken;
    const char* calls;
  } cases[] = {
      {Qt::Key_Delete, {}, false, false, 0, true, "delete"},
      {Qt::Key_Delete, {}, true, false, 0, false, ""},                 // the text field's own
      {Qt::Key_Delete, Qt::ShiftModifier, false, false, 0, false, ""},  // the switcher's shortcut
      {Qt::Key_Delete, Qt::ShiftModifier, false, true, 0, true, "delete"},
      {Qt::Key_Escape, {}, false, false, 0, true, "cancel"},
      {Qt::Key_F5, {}, false, false, 0, false, "tool 2"},  // and on to its other uses
      {Qt::Key_F9, {}, false, false, 0, false, "tool 14"},
      {Qt::Key_C, ctrl, false, false, 0, true, "copy"},
      {Qt::Key_C, ctrl, true, false, 0, false, ""},
      {Qt::Key_V, ctrl, false, false, 0, true, "paste"},
      {Qt::Key_X, ctrl, false, false, 0, false, ""},
      {Qt::Key_X, ctrl, false, true, 0, true, "copy,delete"},
      {Qt::Key_D, ctrl, false, false, 0, true, "copy,paste"},
      {Qt::Key_E, ctrl, false, false, 0, true, "emulation"},
      {Qt::Key_I, ctrl, false, false, 0, true, "cursor 3,snapshot,cursor 0"},
      {Qt::Key_K, ctrl, false, false, 0, false, ""},
      {Qt::Key_K, ctrlAlt, false, false, 0, true, "firmware"},
      {Qt::Key_P, ctrl, false, false, 0, false, ""},
      {Qt::Key_P, ctrlAlt, false, false, 0, true, "detail"},
      {Qt::Key_Q, ctrl, false, false, 0, false, ""},
      {Qt::Key_Q, ctrlAlt, false, false, 0, true, ""},
      {Qt::Key_L, ctrl, false, false, 0, false, "cancel"},
      {Qt::Key_M, ctrl, false, false, 0, true, "cancel,post 479"},
      {Qt::Key_M, ctrl, false, false, 1, true, "cancel,post 212"},
      {Qt::Key_S, ctrl, false, false, 0, false, ""},
      {Qt::Key_S, ctrl, false, true, 0, true, ""},
      {Qt::Key_T, ctrl, false, true, 0, false, ""},  // no button selected
      {Qt::Key_W, ctrl, false, false, 0, true, "fit"},
      {Qt::Key_Y, ctrl, false, false, 0, true, "redo,paint"},
      {Qt::Key_Z, ctrl, false, false, 0, true, "undo,paint"},
      {Qt::Key_Left, {}, false, false, 0, false, ""},  // no canvas: neither step nor nudge
      {Qt::Key_A, ctrl, false, false, 0, false, ""},
  };
  for (const auto& c : cases) {
    // A fresh host per row keeps requests and state from leaking into the next one.
    FakeHost host;
    host.inPlaceEdit = c.inPlaceEdit;
    host.elementSelected = c.selected;
    host.moduleDepth = c.moduleDepth;
    // The same object serves as both interfaces, so requests made through either land in one list
    // in the order they were made.
    CDesignerKeys keys(host, host);
    // EXPECT lets the remaining rows run after a mismatch. The message shows key and modifiers but
    // not the state, so the two Ctrl+M rows, which differ only in moduleDepth, print alike.
    EXPECT_EQ(keys.OnDesignerKey(c.key, c.modifiers), c.taken) << c.key << " " << c.modifiers;
    EXPECT_EQ(host.calls.join(','), QString::fromLatin1(c.calls)) << c.key << " " << c.modifiers;
  }
}

TEST(DesignerKeyTable, TheKeysItTakesInEveryStateAreNoShortcutsAndToolsStepInTheirCycles) {
  EXPECT_EQ(CDesignerKeys::DesignerKeyUse(Qt::CTRL | Qt::Key_C), "Copy");
  // Shift added to Ctrl+Z still reads as Undo, so that combination counts as occupied too.
  EXPECT_EQ(CDesignerKeys::DesignerKeyUse(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), "Undo");
  EXPECT_EQ(CDesignerKeys::DesignerKeyUse(Qt::CTRL | Qt::Key_K), "");  // only with Alt
  EXPECT_EQ(CDesignerKeys::DesignerKeyUse(Qt::CTRL | Qt::ALT | Qt::Key_K), "Firmware controls");
  EXPECT_EQ(CDesignerKeys::DesignerKeyUse(Qt::SHIFT | Qt::Key_Delete), "");  // the switcher's delete
  EXPECT_EQ(CDesignerKeys::DesignerKeyUse(Qt::CTRL | Qt::Key_S), "");       // depends on the selection
  // Every arrow from every tool stays inside the tool's group, and an unknown tool stays.
  const int groups[][2] = {{1, 6}, {7, 12}, {13, 18}};
  for (const auto& g : groups)
    for (int tool = g[0]; tool <= g[1]; ++tool)
      for (int arrow = 0; arrow < 4; ++arrow) {
        const int next = CDesignerKeys::SteppedTool(tool, arrow);
        // Only the range is checked: a changed stepping order within 7 to 12 would still pass,
        // while a step from 12 to 13 would fail.
        EXPECT_TRUE(next >= g[0] && next <= g[1]) << tool << " " << arrow;
      }
  // 0 and 19 sit just outside the groups, which together span 1 to 18.
  EXPECT_EQ(CDesignerKeys::SteppedTool(0, 0), 0);
  EXPECT_EQ(CDesignerKeys::SteppedTool(19, 2), 19);
  // Arrow 4 is one past the valid 0 to 3, so even a known tool stays put.
  EXPECT_EQ(CDesignerKeys::SteppedTool(1, 4), 1);
}

}  // namespace
