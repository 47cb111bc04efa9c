/*
 * Carries out the work all element kinds share and hands the kind-specific part to the body in the
 * element's single slot. Changes gather as bits in m_nChangeFlags; ApplyChanges works through them
 * in a fixed order, passes them to body, render object and parent, and then clears them.
 * Activation, depth, lock and fix state are set on the element first and then passed to the body,
 * which looks after the parts. Bodies are reached through GetBody or BodyIn, which need the slot
 * to match m_nKind, or through SlotBodyIn, which goes by the slot's own kind.
 */
#include "pagemodel/element.h"

#include "core/texthelpers.h"
#include "pagemodel/page.h"

#include <algorithm>

// The size 13 is repeated in the header's declaration, so a new row means changing both.
const NewElementCommand kNewElementCommands[13] = {
    {630, "Graphic (Line)", &CElement::CreateGraphicLine},
    {631, "Graphic (GroupBox)", &CElement::CreateGraphicGroupBox},
    {632, "Graphic (GroupBox Adv.)", &CElement::CreateGraphicGroupBoxAdv},
    {633, "Graphic (Hexagon)", &CElement::CreateGraphicHexagon},
    {634, "Text (Black)", &CElement::CreateTextBlack},
    {635, "Text (White)", &CElement::CreateTextWhite},
    {636, "Image", &CElement::CreateImage},
    {637, "Button (Empty)", &CElement::CreateButtonEmpty},
    {638, "Button (With Text)", &CElement::CreateButtonWithText},
    {639, "List", &CElement::CreateList},
    {640, "Slider (Vertical)", &CElement::CreateSliderVertical},
    {641, "Slider (Horizontal)", &CElement::CreateSliderHorizontal},
    {642, "Group", &CElement::CreateGroup},
};

namespace {
// Any nonzero context gives mode 2.
int ShowMode(ActivationContext context) { return context ? 2 : 0; }
}  // namespace

CElement::CElement(CPage* page, IPanelProject* project, CElement* parent)
    : m_pPage(page), m_pParent(parent), m_pProject(project) {
  // A part starts at its compound parent's depth; without a parent the default of 1 stays.
  if (parent)
    m_nDepth = parent->m_nDepth;
  m_nRuntimeDepth = m_nDepth;
}

CElement::~CElement() {
  // Every CElementRef to this element shares the cell, so from here on their Get() answers null.
  if (m_pRefCell)
    *m_pRefCell = nullptr;
  // No tick may reach a deleted element: stop its timer on every canvas that may run it.
  if (m_pView)
    m_pView->KillTouchTimer(this);
  // The project's timers may be a different object from m_pView; the comparison avoids stopping
  // the same one twice.
  if (m_pProject) {
    IElementTimers* timers = m_pProject->ElementTimers();
    if (timers && timers != m_pView)
      timers->KillTouchTimer(this);
  }
  // Done by hand so that the body's destructor runs while the element's other members still exist.
  m_pBody.reset();
}

CElementRef::CElementRef(CElement* element) {
  if (!element)
    return;
  // The cell is made at the first reference and kept by the element, so later references share it
  // and one write in the destructor empties them all.
  if (!element->m_pRefCell)
    element->m_pRefCell = std::make_shared<CElement*>(element);
  m_pCell = element->m_pRefCell;
}

IElementBody* CElement::BodyIn(unsigned kinds) const {
  // The range test comes first so that KindBit is not asked about a kind such as kKindNone.
  // GetBody then still answers null when the slot holds a body of another kind.
  if (m_nKind < 0 || m_nKind >= kElementKindCount || !(kinds & KindBit(m_nKind)))
    return nullptr;
  return GetBody();
}

// Looks at m_nBodyKind, not m_nKind, so it still finds the old body after CopyFrom has changed the
// kind and left the slot alone.
IElementBody* CElement::SlotBodyIn(unsigned kinds) const {
  return m_pBody && (kinds & KindBit(m_nBodyKind)) ? m_pBody.get() : nullptr;
}

// Leaves m_nKind as it is: GetBody returns the new body only when the element's kind equals
// `kind`. A null body empties the slot.
void CElement::SetBody(int kind, std::unique_ptr<IElementBody> body) {
  m_pBody = std::move(body);
  m_nBodyKind = m_pBody ? kind : kKindNone;
}

// --- context and render objects

void CElement::SetContext(CPage* page, IPanelProject* project, CElement* parent, bool recreate) {
  // A non-null parent counts as a change even when it is the same one, so with `recreate` set a
  // part always gets new render objects.
  const bool changed = project != m_pProject || page != m_pPage || parent != nullptr;
  // Render objects belong to the project that made them: give them back before leaving it, so
  // that no scene keeps an object of an element it no longer knows.
  if (project != m_pProject)
    ReleaseRenderObjects();
  m_pPage = page;
  m_pProject = project;
  m_pParent = parent;
  if (IElementBody* body = GetBody())
    body->SetContext(page, project);
  if (changed && recreate) {
    // Needed when only the page or parent changed, because the release above runs only for a new
    // project.
    ReleaseRenderObjects();
    CreateRenderObjects();
  } else if (!project) {
    // The ClearContext path: without a project no render objects may remain, even though
    // `recreate` is false.
    ReleaseRenderObjects();
  }
}

void CElement::CreateRenderObjects() {
  // Makes the next SetOrigin update the geometry even if the point is unchanged, so that new
  // render objects get their rectangles.
  m_bGeometryDirty = true;
  if (IElementBody* body = GetBody())
    body->CreateRenderObjects();
}

void CElement::ReleaseRenderObjects() {
  if (IElementBody* body = GetBody())
    body->ReleaseRenderObjects();
}

void CElement::ResetDisplay() {
  // With both rectangles equal, the change pass below does not rescale a button's parts.
  m_rcCommitted = m_rcDesign;
  if (m_pParent) {
    // A part is active only while its parent's render object is shown; the call also refreshes the
    // parent's own m_nActive.
    m_nActive = m_pParent->UpdateActiveFromRender();
    m_ActivationContext = m_pParent->m_ActivationContext;
  } else if (m_pPage) {
    m_nActive = m_pPage->IsActive() ? 1 : 0;
    m_ActivationContext = m_pPage->GetActivationValue();
  }
  // Must come before ApplyChanges, which reads from the render object whether the element was
  // shown and reactivates it only then.
  if (m_pRenderObject && m_nActive)
    m_pRenderObject->Show(ShowMode(m_ActivationContext));
  ApplyChanges(kChangeAll, false);
}

// --- the change pass

void CElement::ApplyChanges(uint16_t flags, bool scaleParts) {
  // Both values are taken before Deactivate, which hides the render object and sets the context to
  // 0; the Activate calls below need them.
  const bool wasShown = UpdateActiveFromRender() != 0;
  const ActivationContext context = m_ActivationContext;
  // Joins the bits left by AddChangeFlags, CopyFrom or RestoreRuntimeState, so a call with 0
  // applies just the pending ones.
  m_nChangeFlags |= flags;
  if (flags == kChangeAll)
    Deactivate();

  // The mask is chosen by the slot's kind, so a body sees only the bits meant for its own kind,
  // even if m_nKind differs.
  if (m_nChangeFlags & kChangeBodyBits) {
    if (m_pBody)
      m_pBody->ApplyChanges(m_nChangeFlags & kBodyChangeMask[m_nBodyKind]);
  }

  if ((m_nChangeFlags & kChangeDepth) && m_pRenderObject)
    m_pRenderObject->UpdateDepth(RenderDepth(m_nDepth));

  if ((m_nChangeFlags & kChangeName) && m_pProject && m_pPage) {
    // The path runs from the outermost page inwards, at most three levels: page C inside B inside
    // A gives A, B, C, while a page without a parent gives its own name and two empty strings.
    QString path[3];
    path[0] = m_pPage->GetName();
    if (CPage* parentPage = m_pPage->GetParent()) {
      path[0] = parentPage->GetName();
      path[1] = m_pPage->GetName();
      if (CPage* grandparent = parentPage->GetParent()) {
        path[0] = grandparent->GetName();
        path[1] = parentPage->GetName();
        path[2] = m_pPage->GetName();
      }
    }
    m_pProject->RenameInPages(m_strName, m_strPreviousName, path[0], path[1], path[2]);
  }

  if (m_nChangeFlags & kChangeVisible) {
    // A row's visibility affects the list's layout, so the rows are placed before the element is
    // shown again.
    if (m_pParent && m_pParent->HasBodyOfKind(kKindList))
      m_pParent->m_pBody->RelayoutRows();
    if (wasShown)
      Activate(context);
  }

  if (m_nChangeFlags & kChangeActive) {
    if (wasShown)
      Activate(context);
    else
      Deactivate();
  }

  if (m_nChangeFlags & kChangeRect) {
    // Only a button rescales its parts here. It gets the movement of each edge: from (0, 0, 100,
    // 50) to (10, 0, 130, 50) the offsets are 10, 0, 30, 0. The old rectangle stands as the drag
    // start during the call and is cleared afterwards.
    if (!(m_rcCommitted == m_rcDesign) && HasBodyOfKind(kKindButton)) {
      m_rcDragStart = m_rcCommitted;
      m_pBody->ResizeParts(WrapSub(m_rcDesign.left, m_rcCommitted.left), WrapSub(m_rcDesign.top, m_rcCommitted.top),
                           WrapSub(m_rcDesign.right, m_rcCommitted.right),
                           WrapSub(m_rcDesign.bottom, m_rcCommitted.bottom), scaleParts);
    }
    m_rcDragStart = PanelRect{};
    UpdateGeometry();
    if (m_pParent) {
      // A graphic parent depends on its children's positions: its points are fitted first, then
      // its geometry is updated, and the drawing is rebuilt last from the result.
      if (m_pParent->HasBodyOfKind(kKindGraphic)) {
        m_pParent->m_pBody->FitPoints();
        m_pParent->UpdateGeometry();
        if (m_pParent->m_pRenderObject)
          m_pParent->m_pRenderObject->BuildGraphic();
      }
      // This is a full pass on the parent, which also applies and clears the parent's own pending
      // flags.
      if (m_pParent->m_nKind == kKindSlider)
        m_pParent->ApplyChanges(0x10, false);
      else if (m_pParent->m_nKind == kKindList && m_pParent->HasBodyOfKind(kKindList))
        m_pParent->m_pBody->RelayoutRows();
    }
  }

  // Has to be worked out before the flags are cleared; it replaces the value of the previous pass.
  m_nRepaintPending = (m_nChangeFlags & kChangeRepaintBits) ? 1 : 0;
  m_nChangeFlags = 0;
}

// Reading clears the mark, so each request is reported once.
int CElement::TakeRepaintFlag() {
  const int pending = m_nRepaintPending;
  m_nRepaintPending = 0;
  return pending;
}

// --- activation

void CElement::Activate(ActivationContext context) {
  if (m_pRenderObject)
    m_pRenderObject->Show(ShowMode(context));
  m_ActivationContext = context;
  m_nActive = 1;
  if (IElementBody* body = BodyIn(kCompoundKinds)) {
    // Only a runtime visibility of exactly 0 hides the parts; 0.5 still shows them. The element
    // counts as active in both cases.
    if (m_dRuntimeVisible == 0.0)
      body->HideParts();
    else
      body->ShowParts(context);
  }
}

void CElement::Deactivate() {
  if (m_pRenderObject)
    m_pRenderObject->Hide();
  // The context is lost here, so a caller that wants to reactivate the element must save it first,
  // as ApplyChanges does.
  m_ActivationContext = 0;
  m_nActive = 0;
  if (IElementBody* body = BodyIn(kCompoundKinds))
    body->HideParts();
}

int CElement::UpdateActiveFromRender() {
  // The render object decides: without one the element is inactive, whatever Activate stored
  // before.
  m_nActive = m_pRenderObject && m_pRenderObject->IsShown() ? 1 : 0;
  return m_nActive;
}

// --- depth

unsigned CElement::SetDepth(unsigned depth) {
  // Takes the depth as given, without the 1..kMaxDepth limit that AddDepth applies. The result is
  // the highest depth among the element and its parts.
  m_nDepth = depth;
  m_nRuntimeDepth = depth;
  if (m_pRenderObject)
    m_pRenderObject->UpdateDepth(RenderDepth(depth));
  if (IElementBody* body = SlotBodyIn(kCompoundKinds))
    body->SetDepth(depth);
  return GetMaxDepth();
}

void CElement::AddDepth(int delta) {
  // Kept within 1..50000; a sum below 1 is 1 (an unsigned wrap would have sent it to the top).
  const int64_t sum = static_cast<int64_t>(m_nDepth) + delta;
  m_nDepth = static_cast<unsigned>(std::clamp<int64_t>(sum, 1, kMaxDepth));
  m_nRuntimeDepth = m_nDepth;
  if (m_pRenderObject)
    m_pRenderObject->UpdateDepth(RenderDepth(m_nDepth));
  // The body receives the delta as asked, not what the limit left of it: at depth 3 with -5 the
  // element goes to 1, but the body is given -5.
  if (IElementBody* body = BodyIn(kCompoundKinds))
    body->AddDepth(delta);
}

void CElement::MoveToDepth(unsigned depth) {
  // Subtracted in 64 bits because the depths are unsigned: going from 5 to 2 must give -3, not a
  // wrapped large number.
  const int64_t delta = static_cast<int64_t>(depth) - static_cast<int64_t>(m_nDepth);
  AddDepth(static_cast<int>(std::clamp<int64_t>(delta, INT32_MIN, INT32_MAX)));
}

int CElement::ClampDepthDelta(int delta) {
  // Changes nothing, only computes how much of the delta fits: depth 3 with -5 is limited to 1, so
  // -2 is usable. A compound body may then adjust that for its parts.
  const int64_t t = std::clamp<int64_t>(static_cast<int64_t>(m_nDepth) + delta, 1, kMaxClampedDepth);
  int usable = static_cast<int>(t - static_cast<int64_t>(m_nDepth));
  if (IElementBody* body = BodyIn(kCompoundKinds))
    usable = body->ClampDepthDelta(usable);
  return usable;
}

unsigned CElement::GetMaxDepth() const {
  unsigned depth = m_nDepth;
  if (IElementBody* body = BodyIn(kCompoundKinds))
    depth = std::max(depth, body->MaxPartDepth());
  return depth;
}

// --- clone and copy

std::unique_ptr<CElement> CElement::CloneBase() {
  // The copy points to the same page and parent but is not entered in either; the caller owns it
  // and has to place it.
  auto copy = std::make_unique<CElement>(m_pPage, m_pProject, m_pParent);
  CopyCommonTo(copy.get());
  return copy;
}

std::unique_ptr<CElement> CElement::Clone() {
  std::unique_ptr<CElement> copy = CloneBase();
  // The common fields are copied first, so the new body's owner already has its kind. If the slot
  // does not match the kind, the copy gets no body.
  if (IElementBody* body = GetBody())
    copy->SetBody(m_nKind, body->Clone(*copy));
  return copy;
}

std::unique_ptr<CElement> CElement::CloneViaJson() {
  Json::Value value(Json::objectValue);
  // Index -1 writes into the object itself instead of an array entry; false keeps the sub-elements
  // in the saved form.
  SaveJson(value, -1, false);
  return CloneFromJson(value);
}

std::unique_ptr<CElement> CElement::CloneFromJson(const Json::Value& saved) {
  auto copy = std::make_unique<CElement>(m_pPage, m_pProject, m_pParent);
  copy->LoadJson(saved, 0, true);
  return copy;
}

std::unique_ptr<CElement> CElement::CloneLoaded(CElement* parent) const {
  // An element with a render object is refused. Tree item and reference cell are not copied
  // either, since they belong to this one element; a new field that a load sets must be added to
  // the list below.
  if (m_pRenderObject)
    return nullptr;
  auto copy = std::make_unique<CElement>(m_pPage, m_pProject, parent);
  CElement& c = *copy;
  c.m_nFixType = m_nFixType;
  c.m_strName = m_strName;
  c.m_strPreviousName = m_strPreviousName;
  c.m_nKind = m_nKind;
  c.m_rcDesign = m_rcDesign;
  c.m_rcCommitted = m_rcCommitted;
  c.m_rcDragStart = m_rcDragStart;
  c.m_nDepth = m_nDepth;
  c.m_dVisible = m_dVisible;
  c.m_nPos = m_nPos;
  c.m_nLock = m_nLock;
  c.m_rcClip = m_rcClip;
  c.m_ptOrigin = m_ptOrigin;
  c.m_ptOriginOffset = m_ptOriginOffset;
  c.m_bGeometryDirty = m_bGeometryDirty;
  c.m_ptTouchDown = m_ptTouchDown;
  c.m_ptTouchMove = m_ptTouchMove;
  c.m_ptTouchUp = m_ptTouchUp;
  c.m_bHeld = m_bHeld;
  c.m_bPressActive = m_bPressActive;
  c.m_bReleasedInside = m_bReleasedInside;
  c.m_bScrolling = m_bScrolling;
  c.m_bTouchSeen = m_bTouchSeen;
  c.m_rcRuntime = m_rcRuntime;
  c.m_nRuntimeDepth = m_nRuntimeDepth;
  c.m_dRuntimeVisible = m_dRuntimeVisible;
  c.m_nExpand = m_nExpand;
  c.m_ActivationContext = m_ActivationContext;
  c.m_nActive = m_nActive;
  c.m_nChangeFlags = m_nChangeFlags;
  c.m_nRepaintPending = m_nRepaintPending;
  c.m_nLibraryMark = m_nLibraryMark;
  c.m_pView = m_pView;
  c.m_nSubIndex = m_nSubIndex;
  c.m_nIndex = m_nIndex;
  if (m_pBody) {
    // Comes after the fields because the body is given its new owner. If the body has no such
    // copy, the half-made element is dropped and the caller gets null.
    c.m_pBody = m_pBody->CloneLoaded(c);
    if (!c.m_pBody)
      return nullptr;
    c.m_nBodyKind = m_nBodyKind;
  }
  return copy;
}

std::unique_ptr<CElement> CElement::CloneHeadViaJson() {
  Json::Value value(Json::objectValue);
  // True leaves the sub-elements out, unlike CloneViaJson.
  SaveJson(value, -1, true);
  auto copy = std::make_unique<CElement>(m_pPage, m_pProject, m_pParent);
  copy->LoadJson(value, 0, true);
  return copy;
}

void CElement::CopyCommonTo(CElement* target) {
  if (!target)
    return;
  int index = -1, subIndex = -1;
  GetPlace(index, subIndex);
  // The target keeps its runtime values, committed rectangle and body slot; its kind changes here,
  // so GetBody answers null until a matching body is set.
  target->m_strName = m_strName;
  target->m_nKind = m_nKind;
  target->m_rcDesign = m_rcDesign;
  target->m_nDepth = m_nDepth;
  target->m_dVisible = m_dVisible;
  target->m_nPos = m_nPos;
  target->m_rcClip = m_rcClip;
  target->m_ptOrigin = m_ptOrigin;
  target->m_ptOriginOffset = m_ptOriginOffset;
  target->m_nFixType = m_nFixType;
  target->m_nExpand = m_nExpand;
  target->m_nActive = m_nActive;
  target->m_ActivationContext = m_ActivationContext;
  target->m_nIndex = m_nIndex;
  target->m_nSubIndex = m_nSubIndex;
  target->m_nLock = m_nLock;
}

bool CElement::CopyFrom(CElement* source) {
  if (!source)
    return false;
  const CElement& s = *source;
  // Differences are noted before any field is overwritten. CopyFrom only records them; they take
  // effect at the next ApplyChanges.
  if ((m_nActive != 0) != (s.m_nActive != 0))
    m_nChangeFlags |= kChangeActive;
  if (m_dVisible != s.m_dVisible)
    m_nChangeFlags |= kChangeVisible;
  if (!(m_rcDesign == s.m_rcDesign) || !(m_ptOrigin == s.m_ptOrigin) || !(m_rcClip == s.m_rcClip)) {
    m_nChangeFlags |= kChangeRect;
    // Keeps the old design rectangle, from which the change pass later works out how far a
    // button's edges moved.
    m_rcCommitted = m_rcDesign;
  }
  if (m_nDepth != s.m_nDepth) {
    m_nChangeFlags |= kChangeDepth;
    // Goes through AddDepth rather than an assignment so that the parts shift by the same
    // difference.
    const int64_t delta = static_cast<int64_t>(s.m_nDepth) - static_cast<int64_t>(m_nDepth);
    AddDepth(static_cast<int>(std::clamp<int64_t>(delta, INT32_MIN, INT32_MAX)));
  }
  if (!IsSameString(m_strName, s.m_strName)) {
    m_nChangeFlags |= kChangeName;
    // The change pass needs the old name to rename references in the pages.
    m_strPreviousName = m_strName;
    m_strName = s.m_strName;
  }
  m_nKind = s.m_nKind;  // the body slots stay as they are
  m_rcDesign = s.m_rcDesign;
  m_dVisible = s.m_dVisible;
  m_nPos = s.m_nPos;
  m_rcClip = s.m_rcClip;
  m_ptOrigin = s.m_ptOrigin;
  m_ptOriginOffset = s.m_ptOriginOffset;
  m_nFixType = s.m_nFixType;
  m_nExpand = s.m_nExpand;
  m_nActive = s.m_nActive;
  m_ActivationContext = s.m_ActivationContext;
  m_nIndex = s.m_nIndex;
  m_nSubIndex = s.m_nSubIndex;
  m_nLock = s.m_nLock;
  // The runtime copies follow the new design values, dropping what was set at run time.
  m_rcRuntime = m_rcDesign;
  m_nRuntimeDepth = m_nDepth;
  m_dRuntimeVisible = m_dVisible;
  return true;
}

bool CElement::CopyAllFrom(CElement* source) {
  if (!CopyFrom(source))
    return false;
  // CopyFrom has already taken over the source's kind. If this slot holds another kind, GetBody is
  // null, the body stays uncopied and the answer is still true.
  if (IElementBody* body = GetBody())
    return body->CopyFrom(*source);
  return true;
}

// --- state

void CElement::SetFixType(int fixType, bool passOn) {
  m_nFixType = fixType;
  if (passOn)
    if (IElementBody* body = BodyIn(kCompoundKinds))
      body->SetFixType(fixType);
}

void CElement::SetLocked(int lock, bool notify, bool passOn) {
  // Any nonzero value becomes 1, and the parts receive that normalized value.
  m_nLock = lock ? 1 : 0;
  if (passOn)
    if (IElementBody* body = BodyIn(kCompoundKinds))
      body->SetLocked(m_nLock);
  if (notify)
    NotifyChanged();
}

void CElement::RestoreBodyState() {
  if (IElementBody* body = BodyIn(kRestoreStateKinds))
    body->RestoreBodyState();
}

void CElement::RestoreRuntimeState() {
  m_bTouchSeen = false;
  // Drops pending bits, so the pass below covers what this restore finds changed. The comparisons
  // must precede the assignments that make the runtime values equal to the design.
  m_nChangeFlags = 0;
  if (m_dRuntimeVisible != m_dVisible)
    m_nChangeFlags |= kChangeVisible;
  if (!(m_rcDesign == m_rcRuntime))
    m_nChangeFlags |= kChangeRect;
  if (m_nDepth != m_nRuntimeDepth)
    m_nChangeFlags |= kChangeDepth;
  // Equal rectangles keep the pass from rescaling a button's parts; the body restores its own
  // state below.
  m_rcCommitted = m_rcDesign;
  m_rcRuntime = m_rcDesign;
  m_nRuntimeDepth = m_nDepth;
  m_dRuntimeVisible = m_dVisible;
  if (IElementBody* body = GetBody())
    body->RestoreRuntimeState();
  // The bits are already in m_nChangeFlags, hence the 0; when nothing differs, no pass runs.
  if (m_nChangeFlags)
    ApplyChanges(0, false);
}

// --- texts and pictures

bool CElement::HasText() const {
  // Goes by the filled slot, so an element without a text-capable body has no text and displays an
  // empty string.
  const IElementBody* body = SlotBodyIn(kTextKinds);
  return body && body->HasText();
}

QString CElement::GetDisplayText() const {
  const IElementBody* body = SlotBodyIn(kTextKinds);
  return body ? body->GetDisplayText() : QString();
}

void CElement::SetButtonText(const QString& text) {
  if (IElementBody* body = BodyIn(KindBit(kKindButton)))
    body->SetButtonText(text);
}

bool CElement::LoadTextures(QIODevice* packFile, ITextureCache* cache) {
  // A missing cache is a failure, whereas an element whose kind has no pictures succeeds with
  // nothing to load.
  if (!cache)
    return false;
  if (IElementBody* body = BodyIn(kPictureKinds))
    return body->LoadTextures(packFile, cache, m_nLibraryMark);
  return true;
}

void CElement::ReloadImages() {
  if (IElementBody* body = BodyIn(kPictureKinds))
    body->ReloadImages();
}

CSDevice* CElement::GetControllingDevice() const {
  // Null when the element is on no page, for instance after ClearContext.
  return m_pPage ? m_pPage->GetControllingDevice() : nullptr;
}
