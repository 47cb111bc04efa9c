// The canvas's arrange tools: preparing the tool after each focus or tool change, and applying
// it at the design double click as one undoable record of moved copies.
#include "core/undorecord.h"
#include "pagemodel/element.h"
#include "project/childview.h"
#include "project/deviceproject.h"
#include "project/esscene.h"

// Prepares m_Arrange for the focused elements and returns whether the tool can run. Mode 0, modes
// above kLastTool, an empty selection and a main window that reports itself as canvas owner are
// refused.
bool CChildView::CheckArrangeTool() {
  if (m_nToolMode == 0 || !m_pMainWnd || !m_pProject || m_pMainWnd->IsCanvasOwner())
    return false;
  std::vector<CElement*> focused;
  m_pProject->Scene().CollectElements(focused);
  if (focused.empty() || m_nToolMode > CArrangeTool::kLastTool)
    return false;
  const bool ready = m_Arrange.Prepare(m_nToolMode, m_nRowsOption, focused);
  // A failed Prepare() sets the mark of each collected element to 0, so reference marks from an
  // earlier call do not linger on them.
  for (CElement* e : focused)
    e->SetRenderMark(ready && (e == m_Arrange.ReferenceA() || e == m_Arrange.ReferenceB()) ? 1 : 0);
  return ready;
}

void CChildView::ApplyArrangeTool(int x, int y) {
  if (!m_pMainWnd || !m_pProject)
    return;
  ESScene& scene = m_pProject->Scene();
  // m_bBusy is a count, so the increment and decrement must stay paired around the hit test.
  ++m_bBusy;
  scene.HitTestClick(x, y, false, 0);
  --m_bBusy;
  CElement* selected = m_pMainWnd->GetSelectedElement();
  if (!selected) {
    if (m_nToolMode == 19)
      SetTool(0, true);
    else
      ClearFocus();
    InvalidateNoErase();
    return;
  }
  if (m_nToolMode >= 7)
    selected->SetFocus();
  std::vector<CElement*> focused;
  scene.CollectElements(focused);
  if (!focused.empty() && m_nToolMode != 19) {
    // The click may have changed the focus, so the tool is prepared again before Targets() is
    // asked for positions.
    if (!CheckArrangeTool())
      return;
    auto record = std::make_unique<CUndoRecord>();
    for (const CArrangeTool::Move& move : m_Arrange.Targets(m_nToolMode, selected, focused)) {
      // The live element is not moved here; the record pairs it with a clone placed at the target
      // position.
      std::unique_ptr<CElement> clone = move.element->CloneBase();
      clone->MoveTo(move.position.x, move.position.y);
      record->AddElement(move.element, MakeElementCopyState(std::move(clone)));
    }
    if (m_nToolMode <= 6)
      selected->KillFocus();  // the alignment's reference stays where it is
    m_Arrange.Clear();
    record->m_nKind = kUndoKindResize;
    record->m_nSubKind = kUndoSubKindCanvas;
    m_pMainWnd->PushUndoCommand(std::move(record));
  }
  InvalidateNoErase();
}
