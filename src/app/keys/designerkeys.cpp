// The designer keyboard: every key press of the window's own widgets reaches the window here
// before its shortcuts (the input filter hands it over). Arrow keys step the arrange tool or
// nudge the selection; the key table drives the designer and a few global switches.
#include "app/keys/designerkeys.h"
#include "pagemodel/element.h"
#include "pagemodel/elementkinds.h"
#include "project/childview.h"
#include "project/deviceproject.h"
#include "project/esscene.h"

#include <QKeyEvent>

namespace {

constexpr int kEditModuleCommand = 479;
constexpr int kExitCommand = 212;

enum Arrow { kLeft, kUp, kRight, kDown, kArrows };

int ArrowOf(int key) {
  switch (key) {
  case Qt::Key_Left: return kLeft;
  case Qt::Key_Up: return kUp;
  case Qt::Key_Right: return kRight;
  case Qt::Key_Down: return kDown;
  default: return -1;
  }
}

// The arrange tool an arrow key steps to, by tool 1..18 and arrow (Left, Up, Right, Down).
// Left and Right cycle the vertical alignments and the horizontal spacings, Up and Down the
// horizontal alignments and the vertical spacings; the matrix tools form two cycles.
constexpr int kToolSteps[18][kArrows] = {
    {5, 3, 5, 2},     {5, 1, 5, 3},     {5, 2, 5, 1},     {6, 2, 5, 2},     {4, 2, 6, 2},     {5, 2, 4, 2},
    {9, 11, 8, 11},   {7, 11, 9, 11},   {8, 11, 7, 11},   {8, 12, 8, 11},   {8, 10, 8, 12},   {8, 11, 8, 10},
    {16, 18, 14, 14}, {13, 13, 15, 15}, {14, 14, 18, 16}, {17, 15, 13, 17}, {18, 16, 16, 18}, {15, 17, 17, 13},
};

// One-pixel moves of the selection: left, top, right, bottom edge offsets.
constexpr PanelRect kNudges[kArrows] = {{-1, 0, -1, 0}, {0, -1, 0, -1}, {1, 0, 1, 0}, {0, 1, 0, 1}};

// The F keys that return to the last arrange tool of their group.
struct ArrangeKey {
  int key, first, last, fallback;
};
constexpr ArrangeKey kArrangeKeys[] = {
    {Qt::Key_F5, 1, 3, 2}, {Qt::Key_F6, 4, 6, 5}, {Qt::Key_F7, 7, 9, 8}, {Qt::Key_F8, 10, 12, 11}, {Qt::Key_F9, 13, 18, 14},
};

// Ctrl keys that the designer keyboard takes whatever Shift does and whatever is selected;
// some only with Alt held too. Ctrl+L, Ctrl+S, Ctrl+T and Ctrl+X depend on the selection and
// are left to the window's shortcuts otherwise.
struct ControlKeyUse {
  Qt::Key key;
  bool alt;
  const char* use;
};
constexpr ControlKeyUse kControlKeyUses[] = {
    {Qt::Key_C, false, "Copy"},        {Qt::Key_V, false, "Paste"},         {Qt::Key_D, false, "Duplicate"},
    {Qt::Key_E, false, "Emulator"},    {Qt::Key_I, false, "Snapshot"},      {Qt::Key_K, true, "Firmware controls"},
    {Qt::Key_M, false, "Edit Module"}, {Qt::Key_P, true, "Detail log"},     {Qt::Key_Q, true, "reserved"},
    {Qt::Key_W, false, "Fit to Window"}, {Qt::Key_Y, false, "Redo"},        {Qt::Key_Z, false, "Undo"},
};

}  // namespace

QString CDesignerKeys::DesignerKeyUse(QKeyCombination keys) {
  const Qt::KeyboardModifiers m = keys.keyboardModifiers();
  switch (keys.key()) {
  case Qt::Key_Backspace:
  case Qt::Key_Delete:
    return m & Qt::ShiftModifier ? QString() : QStringLiteral("Delete");
  case Qt::Key_Escape:
    return QStringLiteral("Cancel");
  default:
    break;
  }
  if (!(m & Qt::ControlModifier))
    return {};
  for (const ControlKeyUse& u : kControlKeyUses)
    if (keys.key() == u.key && (!u.alt || (m & Qt::AltModifier)))
      return QString::fromLatin1(u.use);
  return {};
}

int CDesignerKeys::SteppedTool(int tool, int arrow) {
  if (tool < 1 || tool > 18 || arrow < 0 || arrow >= kArrows)
    return tool;
  return kToolSteps[tool - 1][arrow];
}

bool CDesignerKeys::PreTranslateMessage(const QKeyEvent& key, bool& activity) {
  // A press that arrives while another one is being handled goes on untouched.
  if (m_bKeyBusy) {
    m_bKeyBusy = 0;
    activity = false;
    return false;
  }
  m_bKeyBusy = 1;
  const bool handled = OnDesignerKey(key.key(), key.modifiers());
  m_bKeyBusy = 0;
  activity = !handled;
  return handled;
}

bool CDesignerKeys::OnArrowKey(int arrow) {
  CChildView* view = m_host.CanvasView();
  if (!view || view->IsLeftButtonHeld() || !view->GetProject())
    return false;
  const int tool = view->GetTool();
  if (tool != 0 && view->IsPointerInside()) {
    const int next = SteppedTool(tool, arrow);
    if (next != tool)
      view->SetTool(next, false);
    return true;
  }
  CElement* selected = m_designer.SelectedElement();
  if (!(m_designer.IsElementMode() || view->IsPointerInside()) || !selected || selected->GetLock())
    return false;
  ESScene& scene = view->GetProject()->Scene();
  const PanelRect before = scene.GetSelectedRect();
  scene.CommitSelectionEdit(kNudges[arrow], m_host.CanvasHost(), false, 0);
  // The commit answers FALSE even when its record moved the element: the rectangle tells.
  if (scene.GetSelectedRect() == before)
    return false;
  m_host.OnCanvasSelectionChanged();
  view->viewport()->update();
  return true;
}

void CDesignerKeys::OnArrangeToolKey(int first, int last, int fallback) {
  CChildView* view = m_host.CanvasView();
  const int previous = view ? view->GetPreviousTool() : 0;
  m_designer.SelectArrangeTool(previous >= first && previous <= last ? previous : fallback);
}

bool CDesignerKeys::OnDesignerKey(int key, Qt::KeyboardModifiers modifiers) {
  const bool control = modifiers & Qt::ControlModifier;
  const bool alt = modifiers & Qt::AltModifier;
  const bool shift = modifiers & Qt::ShiftModifier;
  if (const int arrow = ArrowOf(key); arrow >= 0 && OnArrowKey(arrow))
    return true;

  switch (key) {
  case Qt::Key_Backspace:
  case Qt::Key_Delete:
    // Shift+Delete is also the window's shortcut for deleting the IP switcher's item: the
    // designer takes it only while an element on the canvas is selected.
    if (m_designer.IsInPlaceEdit() || (shift && !m_designer.IsElementSelected()))
      return false;
    m_designer.DeleteSelection();
    return true;
  case Qt::Key_Escape:
    m_designer.CancelCanvasTool();
    if (CChildView* view = m_host.CanvasView(); view && view->GetTool() != 0)
      view->SetTool(0, true);
    return true;
  default:
    break;
  }
  for (const ArrangeKey& f : kArrangeKeys)
    if (key == f.key) {
      OnArrangeToolKey(f.first, f.last, f.fallback);
      return false;  // the F keys go on to their other uses
    }
  if (!control)
    return false;

  // Letters by their key codes, whatever Shift does to them.
  switch (key) {
  case Qt::Key_C:
    if (m_designer.IsInPlaceEdit())
      return false;
    m_designer.CopySelection();
    return true;
  case Qt::Key_V:
    if (m_designer.IsInPlaceEdit())
      return false;
    m_designer.PasteClipboard();
    return true;
  case Qt::Key_X:
    // Likewise Ctrl+X, the IP switcher's delete.
    if (m_designer.IsInPlaceEdit() || !m_designer.IsElementSelected())
      return false;
    m_designer.CopySelection();
    m_designer.DeleteSelection();
    return true;
  case Qt::Key_D:
    if (m_designer.IsInPlaceEdit())
      return false;
    m_designer.CopySelection();
    m_designer.PasteClipboard();
    return true;
  case Qt::Key_E:
    m_designer.ToggleEmulation();
    return true;
  case Qt::Key_I:
    if (m_host.HasProject()) {
      m_host.SetStandardCursor(Qt::WaitCursor);
      m_host.OnSnapshot();
      m_host.SetStandardCursor(Qt::ArrowCursor);
    }
    return true;
  case Qt::Key_K:
    if (!alt)
      return false;
    m_host.ToggleFirmwareControls();
    return true;
  case Qt::Key_L: {
    m_designer.CancelCanvasTool();
    CElement* selected = m_designer.SelectedElement();
    if (!selected)
      return false;
    selected->SetLocked(selected->GetLock() ? 0 : 1, true, !shift);
    return true;
  }
  case Qt::Key_M:
    m_designer.CancelCanvasTool();
    m_host.PostCommand(m_designer.ModuleEditDepth() <= 0 ? kEditModuleCommand : kExitCommand);
    return true;
  case Qt::Key_P:
    if (!alt)
      return false;
    m_host.ToggleDetailLog();
    return true;
  case Qt::Key_Q:
    return alt;
  case Qt::Key_S:
    // Ctrl+S saves the IP switcher unless an element on the canvas is selected.
    return m_designer.IsElementSelected();
  case Qt::Key_T: {
    CElement* selected = m_designer.SelectedElement();
    if (!m_designer.IsElementMode() || !selected || !selected->HasBodyOfKind(kKindButton))
      return false;
    m_designer.ChangeElementText();
    return true;
  }
  case Qt::Key_W:
    m_host.OnZoomFitToWindow();
    return true;
  case Qt::Key_Y:
    m_designer.RedoEdit();
    m_host.InvalidateCanvas();
    return true;
  case Qt::Key_Z:
    m_designer.UndoEdit();
    m_host.InvalidateCanvas();
    return true;
  default:
    return false;
  }
}
