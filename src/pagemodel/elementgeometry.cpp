// How an element places itself: its rectangles, origin, origin offset and clip; the absolute
// positions the canvas asks for; and the canvas's live move and resize, whose end puts the
// element back as it was so that the change can be recorded as an undo step.
#include "pagemodel/element.h"

// Compound bodies lay out their parts even when the element itself has no render object.
void CElement::UpdateGeometry() {
  if (m_pRenderObject)
    m_pRenderObject->SetRect(GetDisplayRect(), m_rcClip, m_ptOrigin);
  if (IElementBody* body = BodyIn(kCompoundKinds))
    body->LayoutParts();
}

// An unchanged origin is skipped unless SetOriginOffset ran since the last pass; the dirty flag
// forces the update through.
void CElement::SetOrigin(int x, int y) {
  const PanelPoint p{x, y};
  if (p == m_ptOrigin && !m_bGeometryDirty)
    return;
  m_ptOrigin = p;
  UpdateGeometry();
  m_bGeometryDirty = false;
}

// Only records the offset; render object and parts follow at the next SetOrigin, even one with the
// same point.
void CElement::SetOriginOffset(int x, int y) {
  m_ptOriginOffset = PanelPoint{x, y};
  m_bGeometryDirty = true;
}

bool CElement::SetClipRect(const PanelRect& clip) {
  if (clip == m_rcClip)
    return false;
  m_rcClip = clip;
  UpdateGeometry();
  return true;
}

PanelPoint CElement::GetContentOrigin() const {
  return m_ptOrigin + m_ptOriginOffset + m_rcRuntime.TopLeft();
}

PanelRect CElement::GetVisibleRect() const { return m_pRenderObject ? m_pRenderObject->GetVisibleRect() : PanelRect{}; }

bool CElement::IsOnScreen() const { return m_pRenderObject && !m_pRenderObject->GetVisibleRect().IsEmpty(); }

PanelPoint CElement::GetDesignOrigin() const {
  return m_rcDesign.TopLeft() + GetParentDesignOrigin();
}

// This and GetDesignOrigin call each other up the parent chain, adding design positions without
// origin offsets. GetAbsoluteOrigin climbs the same way but adds each offset: with a parent at
// (100,50) offset by (0,-20) and a child at (10,5), the design origin is (110,55) and the absolute
// origin (110,35).
PanelPoint CElement::GetParentDesignOrigin() const { return m_pParent ? m_pParent->GetDesignOrigin() : PanelPoint{}; }

PanelPoint CElement::GetAbsoluteOrigin() const {
  return m_rcDesign.TopLeft() + m_ptOriginOffset + GetParentOrigin();
}

PanelPoint CElement::GetParentOrigin() const { return m_pParent ? m_pParent->GetAbsoluteOrigin() : PanelPoint{}; }

PanelPoint CElement::GetAbsoluteCenter() const {
  return GetAbsoluteOrigin() + PanelPoint{m_rcDesign.Width() / 2, m_rcDesign.Height() / 2};
}

void CElement::MoveTo(int x, int y) {
  m_rcDesign = m_rcDesign.MovedTo(x, y);
  m_rcRuntime = m_rcDesign;
  UpdateGeometry();
}

// Inverse of GetDesignOrigin, so origin offsets play no part: under a parent at (100,50), the
// target (130,70) is stored as (30,20).
void CElement::MoveToAbsolute(int x, int y) {
  const PanelPoint p = PanelPoint{x, y} - GetParentDesignOrigin();
  MoveTo(p.x, p.y);
}

// Takes the design origin of another parent and keeps the element's absolute design place. At
// (10,5) under a parent at (100,50), passing (80,40) stores (30,15). The current parent is read
// here, so it must still be the old one.
void CElement::MoveByParentOrigin(int x, int y) {
  const PanelPoint p = m_rcDesign.TopLeft() + GetParentDesignOrigin() - PanelPoint{x, y};
  MoveTo(p.x, p.y);
}

// Sets the stored rectangles without UpdateGeometry, so what is drawn does not follow until a
// later update.
void CElement::SetRectAll(int left, int top, int right, int bottom) {
  m_rcDesign = m_rcRuntime = m_rcCommitted = PanelRect{left, top, right, bottom};
}

PanelRect CElement::DraggedRect(int dl, int dt, int dr, int db) const {
  return m_rcDragStart.MoveEdges(dl, dt, dr, db);
}

// The first call of a drag keeps the start rectangle, and a null one means no drag is running.
// Offsets are totals from that start, not steps: a right edge at 50 with dr 5 and then dr 8 ends
// at 58, not 63.
bool CElement::MoveResize(int dl, int dt, int dr, int db, bool scaleParts, int mode) {
  if (m_rcDragStart.IsNull())
    m_rcDragStart = m_rcDesign;
  if (mode != 0 && HasBodyOfKind(kKindGraphic)) {
    m_pBody->MovePoints(dl, dt, dr, db, mode);
    if (m_pRenderObject)
      m_pRenderObject->BuildGraphic();
    return true;
  }
  const PanelRect rect = DraggedRect(dl, dt, dr, db);
  if (rect == m_rcDesign)
    return false;
  m_rcDesign = m_rcRuntime = rect;
  if (HasBodyOfKind(kKindButton))
    m_pBody->MoveResizeParts(dl, dt, dr, db, scaleParts);
  UpdateGeometry();
  return true;
}

// Applies the offsets for good and closes the drag. After ApplyResize has put the start back, the
// same offsets count from that rectangle again and give the same result as the live move.
bool CElement::ResizeTo(int dl, int dt, int dr, int db, bool scaleParts, int mode) {
  if (m_rcDragStart.IsNull())
    m_rcDragStart = m_rcDesign;
  if (mode != 0 && HasBodyOfKind(kKindGraphic)) {
    m_pBody->MovePoints(dl, dt, dr, db, mode);
    m_pBody->DropDragPoints();
    if (m_pRenderObject)
      m_pRenderObject->BuildGraphic();
    m_rcDragStart = PanelRect{};
    // The caption keeps a drag start of its own, which must be closed too, or its next drag would
    // count from an old rectangle.
    if (CElement* caption = m_pBody->GetCaptionElement())
      caption->m_rcDragStart = PanelRect{};
    return true;
  }
  const PanelRect rect = DraggedRect(dl, dt, dr, db);
  if (rect == m_rcDesign) {
    m_rcDragStart = PanelRect{};
    return false;
  }
  m_rcDesign = m_rcRuntime = rect;
  if (HasBodyOfKind(kKindButton))
    m_pBody->ResizeParts(dl, dt, dr, db, scaleParts);
  m_rcDragStart = PanelRect{};
  UpdateGeometry();
  // The shown size is committed before the render object is tested, so the design size is updated
  // even for a text that is not shown.
  if (HasBodyOfKind(kKindText) && m_pBody->CommitShownSize() && m_pRenderObject)
    m_pRenderObject->BuildText();
  return true;
}

// Design and runtime rectangles back to the drag start; false when no drag moved the element.
bool CElement::RestoreDragStart() {
  // Leaves the drag start set; ApplyResize clears it once the rest has been put back.
  if (m_rcDragStart.IsNull() || m_rcDragStart == m_rcDesign)
    return false;
  m_rcDesign = m_rcRuntime = m_rcDragStart;
  return true;
}

bool CElement::ApplyResize(bool rectOnly) {
  bool answer = false;
  // With `rectOnly` a graphic takes this path too, and its points are left alone. The answer here
  // is true only if the rectangle had moved; the graphic path below always answers true.
  if (!HasBodyOfKind(kKindGraphic) || rectOnly) {
    if (RestoreDragStart()) {
      if (HasBodyOfKind(kKindButton))
        m_pBody->EndPartsDrag();
      UpdateGeometry();
      if (HasBodyOfKind(kKindText) && m_pBody->RevertShownSize() && m_pRenderObject)
        m_pRenderObject->BuildText();
      answer = true;
    }
  } else {
    m_pBody->RestoreDragPoints();
    if (RestoreDragStart())
      UpdateGeometry();
    if (CElement* caption = m_pBody->GetCaptionElement()) {
      if (!caption->m_rcDragStart.IsNull()) {
        caption->m_rcDesign = caption->m_rcRuntime = caption->m_rcDragStart;
        caption->m_rcDragStart = PanelRect{};
      }
    }
    if (m_pRenderObject)
      m_pRenderObject->BuildGraphic();
    answer = true;
  }
  // Cleared even when nothing moved, so that the next drag takes a fresh start.
  m_rcDragStart = PanelRect{};
  return answer;
}

float CElement::GetScaleFactor() const {
  if (HasBodyOfKind(kKindGraphic))
    return 0.0f;
  // Uses the drag start while there is one, so the proportion holds steady as the live rectangle
  // changes; 150 by 100 gives 1.5.
  const PanelRect r = m_rcDragStart.IsNull() ? m_rcDesign : m_rcDragStart;
  // No height gives no usable proportion: 0 switches the canvas's proportional resize off.
  if (r.Height() == 0)
    return 0.0f;
  return static_cast<float>(r.Width()) / static_cast<float>(r.Height());
}
