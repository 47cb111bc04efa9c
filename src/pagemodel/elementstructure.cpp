// Where an element lies (on a page or as a part of a compound element), how it is found and
// renamed by name, how name-based events reach groups and lists, and the designer's marks.
#include "core/texthelpers.h"
#include "pagemodel/element.h"
#include "pagemodel/page.h"

// --- place among parts

void CElement::NumberParts(int row) {
  if (IElementBody* body = BodyIn(kCompoundKinds))
    body->NumberParts(row);
}

// Indexes are not kept current as parts come and go. The owner, parent first and page otherwise,
// numbers its elements again before they are read; without an owner both stay -1 and the call
// fails.
bool CElement::GetPlace(int& index, int& subIndex) {
  index = -1;
  subIndex = -1;
  if (m_pParent)
    m_pParent->NumberParts(-1);
  else if (m_pPage)
    m_pPage->NumberElements();
  else
    return false;
  index = m_nIndex;
  subIndex = m_nSubIndex;
  return true;
}

bool CElement::InsertPart(std::unique_ptr<CElement>& part, int index, int subIndex) {
  if (!part)
    return false;
  // Done before the destination is chosen, so the offset is cleared even when the insertion is
  // then refused.
  part->SetOriginOffset(0, 0);
  // A part lies on the page or in the body, never in both: the page alone takes sub-index -2.
  if (subIndex == -2)
    return m_pPage && m_pPage->InsertElement(part, index);
  IElementBody* body = BodyIn(kCompoundKinds);
  return body && body->InsertPart(part, index, subIndex);
}

std::unique_ptr<CElement> CElement::RemovePart(int index, int subIndex) {
  IElementBody* body = BodyIn(kCompoundKinds);
  return body ? body->RemovePart(index, subIndex) : nullptr;
}

// Mode 1 inserts before this element, mode 2 after it and mode 4 inside it; other modes are
// refused. For an element at index 3, modes 1 and 2 insert at 3 and 4. Even mode 4 needs this
// element to have a parent or a page, since GetPlace comes first.
bool CElement::InsertRelative(std::unique_ptr<CElement>& element, int mode, int index, int subIndex) {
  int ownIndex = -1, ownSubIndex = -1;
  if (!GetPlace(ownIndex, ownSubIndex))
    return false;
  if (mode == 1 || mode == 2) {
    if (ownIndex < 0)
      return false;
    const int at = mode == 1 ? ownIndex : ownIndex + 1;
    if (m_pParent)
      return m_pParent->InsertPart(element, at, ownSubIndex);
    // The page cannot be null here: GetPlace succeeds without a parent only when there is a page.
    return m_pPage->InsertElement(element, at);
  }
  if (mode == 4)
    return InsertPart(element, index, subIndex);
  return false;
}

// Hands ownership of this element to the caller; null means nothing was taken out. Afterwards
// m_nIndex and m_nSubIndex still tell where the element lay.
std::unique_ptr<CElement> CElement::RemoveFromParent() {
  std::unique_ptr<CElement> taken;
  // Cleared first so that an index of 0 or more after the numbering proves the parent really holds
  // this element, and not that an old number was left over.
  m_nIndex = -1;
  m_nSubIndex = -1;
  if (m_pParent) {
    m_pParent->NumberParts(-1);
    if (m_nIndex >= 0)
      taken = m_pParent->RemovePart(m_nIndex, m_nSubIndex);
  } else if (m_pPage) {
    m_nIndex = m_pPage->TakeElement(this, taken);
    // The same -2 that InsertPart takes as "on the page", so the stored place can be used to put
    // the element back.
    m_nSubIndex = -2;
  }
  // Only an element that really left its owner is deactivated, whereas the clip rectangle is
  // opened up in either case.
  if (taken)
    Deactivate();
  SetClipRect(kFullClipRect);
  return taken;
}

CElement* CElement::GetChild(int index) {
  IElementBody* body = BodyIn(kContainerKinds);
  return body ? body->GetChild(index) : nullptr;
}

CElement* CElement::GetFirstChildOf() {
  IElementBody* body = BodyIn(kContainerKinds);
  return body ? body->GetFirstChildOf() : nullptr;
}

// The numbering must come first, as m_nIndex may be stale. GetChild serves groups and lists only,
// so a part of a button, slider or graphic has no next sibling.
CElement* CElement::GetNextSibling() {
  if (m_pParent) {
    m_pParent->NumberParts(-1);
    return m_pParent->GetChild(m_nIndex + 1);
  }
  if (m_pPage) {
    m_pPage->NumberElements();
    return m_pPage->GetElement(m_nIndex + 1);
  }
  return nullptr;
}

CElement* CElement::GetParentFirstChild() {
  if (!m_pParent)
    return nullptr;
  m_pParent->NumberParts(-1);
  return m_pParent->GetFirstChildOf();
}

CElement* CElement::FindChild(const QString& name) {
  IElementBody* body = BodyIn(kContainerKinds);
  return body ? body->FindChild(name) : nullptr;
}

bool CElement::IsCompoundPart() const {
  if (!m_pParent)
    return false;
  const int kind = m_pParent->m_nKind;
  // A graphic's part counts here and is also free in IsFreePart, so the two tests are not
  // opposites. An element without a parent is free and not a compound part.
  return kind == kKindButton || kind == kKindSlider || kind == kKindGraphic;
}

bool CElement::IsFreePart() const {
  return !m_pParent || (m_pParent->m_nKind != kKindButton && m_pParent->m_nKind != kKindSlider);
}

void CElement::CollectNames(QStringList& list, int flags) {
  IElementBody* body = SlotBodyIn(KindBit(kKindList));
  if (!body)
    body = SlotBodyIn(KindBit(kKindGroup));
  if (body)
    body->CollectNames(list, static_cast<uint16_t>(flags));
}

// Walks up from this element until a list accepts the row. Rows count from 1, and each group
// passed replaces the row with its own place: a group at index 2 makes it 3, so a list above
// selects the group's row and not that of something inside it. A list that refuses does not end
// the walk.
void CElement::NotifyParentList(int row) {
  for (CElement* e = this; e; e = e->m_pParent) {
    if (e->m_nKind == kKindList && e->HasBodyOfKind(kKindList) && row > 0 && e->m_pBody->SetSelection(row, true))
      return;
    if (e->m_nKind == kKindGroup)
      row = e->m_nIndex + 1;
  }
}

// --- names and name-based events

CElement* CElement::FindElement(const QString& name, const QString& page, const QString& parent,
                                const QString& grandparent) {
  // The element's own name is tested before its children, so a group hides a child of the same
  // name.
  if (IsSameString(m_strName, name))
    return this;
  if (IElementBody* body = BodyIn(kContainerKinds))
    return body->FindElement(name, page, parent, grandparent);
  return nullptr;
}

void CElement::RenameElement(const QString& newName, const QString& oldName, const QString& page,
                             const QString& parent, const QString& grandparent) {
  // A match ends the search on this branch: children with the same old name keep it.
  // m_strPreviousName is left alone.
  if (IsSameString(m_strName, oldName))
    m_strName = newName;
  else if (IElementBody* body = BodyIn(kContainerKinds))
    body->RenameElement(newName, oldName, page, parent, grandparent);
}

void CElement::SetModuleName(const QString& newName, const QString& oldName) {
  // The element holds nothing to rename here itself; groups and lists just pass the call down.
  // RenamePage and BroadcastEvent6 work the same way.
  if (IElementBody* body = BodyIn(kContainerKinds))
    body->SetModuleName(newName, oldName);
}

void CElement::RenamePage(const QString& newName, const QString& oldName, const QString& parent,
                          const QString& grandparent) {
  if (IElementBody* body = BodyIn(kContainerKinds))
    body->RenamePage(newName, oldName, parent, grandparent);
}

void CElement::BroadcastEvent6(const QString& t1, const QString& t2, const QString& t3, const QString& t4,
                               const QString& t5, const QString& t6) {
  if (IElementBody* body = BodyIn(kContainerKinds))
    body->BroadcastEvent6(t1, t2, t3, t4, t5, t6);
}

// --- selection, hover, focus and marks

void CElement::NotifyChanged() {
  // The parents are switched to show this part before the project hears of the hit.
  if (m_pParent)
    ShowChildPart(true);
  if (m_pProject)
    m_pProject->OnElementHit(this, 1);
}

CElement* CElement::Select() {
  // Comes before the IsShown test because a button may first have to switch to the state this part
  // belongs to. Null then means the element is still not shown; one without a render object counts
  // as selected.
  if (m_pParent)
    ShowChildPart(true);
  if (!m_pRenderObject)
    return this;
  if (!m_pRenderObject->IsShown())
    return nullptr;
  m_pRenderObject->Select();
  return this;
}

void CElement::Deselect() {
  if (m_pRenderObject)
    m_pRenderObject->Deselect();
  if (m_pParent)
    m_pParent->ResetHighlight();
}

// Climbs to the top so that each ancestor shows the part that leads to this element. The numbering
// comes first because ShowPart goes by m_nIndex.
void CElement::ShowChildPart(bool hover) {
  if (!m_pParent)
    return;
  m_pParent->NumberParts(-1);
  // The button shows the state of the part (two parts per state); a list makes the part's row
  // its current row.
  if (m_pParent->HasBodyOfKind(kKindButton) || (m_pParent->HasBodyOfKind(kKindList) && m_nIndex >= 0))
    m_pParent->m_pBody->ShowPart(m_nIndex);
  // False goes up from here, so only the direct parent of the starting element gets the hover.
  m_pParent->ShowChildPart(false);
  if (hover)
    m_pParent->SetHover();
}

void CElement::SetHover() {
  if (m_pRenderObject && m_pRenderObject->IsShown())
    m_pRenderObject->Hover();
}

void CElement::ResetHighlight() {
  if (m_pRenderObject && m_pRenderObject->IsShown())
    m_pRenderObject->Unhover();
  // Outside the IsShown test, so a button's body is reset even while its render object is hidden
  // or absent.
  if (IElementBody* body = BodyIn(KindBit(kKindButton)))
    body->ResetHighlight();
}

void CElement::SetFocus() {
  if (m_pRenderObject)
    m_pRenderObject->Focus();
}

void CElement::KillFocus() {
  if (m_pRenderObject)
    m_pRenderObject->Unfocus();
}

void CElement::SetRenderMark(int mark) {
  if (m_pRenderObject)
    m_pRenderObject->SetMark(mark);
}
