// The list body's data, JSON form, properties by name and row structure. Layout, scrolling and
// the emulator's drag are in listscroll.cpp.
#include "pagemodel/listelement.h"

#include "core/texthelpers.h"
#include "pagemodel/element.h"
#include "pagemodel/elementload.h"
#include "pagemodel/pagejson.h"
#include "pagemodel/projectseam.h"
#include "pagemodel/propertyvalues.h"
#include "pagemodel/textelement.h"
#include "pagemodel/touchtimer.h"

#include <algorithm>
#include <cstring>
#include <utility>

// Holds a list's rows and fixed elements, and keeps the saved value (`m_nValue`) apart from the
// runtime value that picks the current row by its 1-based number. Loading goes in steps:
// `BeginLoad` reads the plain settings and names the child sources, `TakeLoadedChild` stores each
// child, and `EndLoad` lays the rows out. Structural changes then usually run `LayoutRows`,
// `ApplyValue` and `UpdateMadeRows` in that order. `m_nMadeFirst` and `m_nMadeEnd` bound the rows
// made for display as a half-open range. Files store the type by name but the code works with its
// index, so the order of these names carries their meaning.
const char* const kListTypes[kListTypeCount] = {
    "hfield",     "vfield",     "hvfield",      // axis by index % 3
    "hfieldp",    "vfieldp",    "hvfieldp",     // derived flags by index / 3
    "hfieldm",    "vfieldm",    "hvfieldm",
    "hfieldpm",   "vfieldpm",   "hvfieldpm",
    "hfreefield", "vfreefield", "hvfreefield",
    "hfix",       "vfix",       "hvfix",
    "hfreefix",   "vfreefix",   "hvfreefix",
};

namespace {

// Change bits: `CopyFrom` and `RestoreRuntimeState` raise them on the owner, and `ApplyChanges`
// acts on them.
constexpr uint16_t kChangeValue = 0x10;
constexpr uint16_t kChangeScroll = 0x20;
constexpr uint16_t kChangeType = 0x100;
constexpr uint16_t kChangeCircle = 0x200;
// Bits of `m_nFlags`, which is saved as "flags". The first two record which child members the
// loaded JSON had; `kFlagSelection` opens the selection properties.
constexpr uint16_t kFlagHadElements = 0x1;
constexpr uint16_t kFlagHadGroups = 0x2;
constexpr uint16_t kFlagSelection = 0x1000;
// Where a loaded child goes.
constexpr int kSlotFixed = 0;
constexpr int kSlotRows = 1;
// The period of the refresh timer a "value" set starts on an attached panel.
constexpr double kValueRefreshSeconds = 0.1;

// The match is exact and case-sensitive. The -1 for an unknown name lets callers keep the type
// they have instead of indexing the table with it.
int FindListType(const QString& name) {
  for (int i = 0; i < kListTypeCount; ++i)
    if (name == QLatin1String(kListTypes[i]))
      return i;
  return -1;
}

}  // namespace

CListElement::CListElement(CElement& owner, CPage* page, IPanelProject* project)
    : m_pProject(project), m_pPage(page), m_pOwner(&owner) {}

// The owner's pointer is cleared only while it still refers to this body's render object, so an
// object set by someone else stays in place.
CListElement::~CListElement() {
  if (m_pProject && m_pRenderObject) {
    m_pProject->DestroyRenderObject(m_pRenderObject);
    if (m_pOwner->GetRenderObject() == m_pRenderObject)
      m_pOwner->SetRenderObject(nullptr);
  }
  m_Fixed.clear();
  m_Rows.clear();
}

// Takes the index apart into axis and behaviour; it must lie within `kListTypes`, since `SaveJson`
// and `GetProperty` index the table with it. Example: "vfieldpm" is index 10, so the axis is 10 %
// 3 = 1 and q is 10 / 3 = 3, which sets both `m_bP` and `m_bM`. "hvfreefix" is 20: axis 2 and q =
// 6, so free and fix.
void CListElement::SetType(int type) {
  m_nType = type;
  m_nAxis = type % 3;
  const int q = type / 3;
  m_bFree = q == 4 || q == 6;
  m_bFix = q == 5 || q == 6;
  m_bP = q <= 3 ? (q & 1) : 0;
  m_bM = q == 2 || q == 3;
}

// --- JSON

void CListElement::SaveJson(Json::Value& target, int index, bool leaveSubElementsOut) {
  Json::Value* out = pagejson::WriteTarget(target, index);
  if (!out)
    return;
  Json::Value& v = *out;
  // The saved value goes out, not the runtime one, so a row chosen while running does not end up
  // in the page file.
  v["value"] = m_nValue;
  v["select"] = m_nSelect;
  v["type"] = kListTypes[m_nType];
  v["fieldwidth"] = m_nFieldWidth;
  v["offset"] = m_nOffset;
  v["expand"] = m_nExpand ? 1 : 0;
  v["circle"] = m_nCircle ? 1 : 0;
  v["pos"] = m_nPos;
  v["flags"] = m_nFlags;
  // An empty or single-space array is left out together with its type; a later load then keeps the
  // empty array and the type 1 that `Reset` sets.
  if (!m_strArray.isEmpty() && m_strArray != QLatin1String(" ")) {
    v["array"] = pagejson::Escaped(m_strArray);
    v["arrayType"] = m_nArrayType;
  }
  if (m_bHasLink) {
    v["link"] = pagejson::Escaped(m_strLink);
    v["lkey"] = pagejson::Escaped(m_strLinkKey);
  }
  if (leaveSubElementsOut)
    return;
  Json::Value elements(Json::arrayValue);
  for (size_t i = 0; i < m_Fixed.size(); ++i)
    m_Fixed[i]->SaveJson(elements, static_cast<int>(i), false);
  // Written even when empty, unlike "groups", so a list saved with its children always loads with
  // `kFlagHadElements` set.
  v["elements"] = std::move(elements);
  if (!m_Rows.empty()) {
    Json::Value groups(Json::arrayValue);
    for (size_t i = 0; i < m_Rows.size(); ++i)
      m_Rows[i]->SaveJson(groups, static_cast<int>(i), false);
    v["groups"] = std::move(groups);
  }
}

bool CListElement::LoadJson(const Json::Value& source, int /*index*/, bool noRenderObjects) {
  return LoadBodyWhole(*this, *m_pOwner, source, noRenderObjects);
}

// Reads everything but the children. Each entry put in `children` points into `source`, so
// `source` must stay alive and unchanged until the children have been read.
bool CListElement::BeginLoad(const Json::Value& source, bool /*noRenderObjects*/, ChildSources& children) {
  int value = 0;
  // This check comes before `Reset`, so a source without a usable "value" leaves the list as it
  // was.
  if (!pagejson::ReadInt(source, "value", value))
    return false;
  Reset();
  // `Reset` sets both had-members bits; they are cleared here so that only members really present
  // in the source set them again.
  m_nFlags = 0;
  m_nValue = m_nRuntimeValue = value;
  if (pagejson::ReadEscaped(source, "link", m_strLink))
    m_bHasLink = 1;
  pagejson::ReadEscaped(source, "lkey", m_strLinkKey);
  pagejson::ReadInt(source, "select", m_nSelect);
  QString type;
  if (pagejson::ReadPlain(source, "type", type)) {
    const int found = FindListType(type);
    // An unknown type name leaves the type 0 that `Reset` has just set.
    if (found >= 0)
      SetType(found);
  }
  m_rcClip = m_pOwner->GetRect();
  pagejson::ReadEscaped(source, "array", m_strArray);
  pagejson::ReadInt(source, "fieldwidth", m_nFieldWidth);
  pagejson::ReadInt(source, "offset", m_nOffset);
  pagejson::ReadFlag(source, "expand", m_nExpand);
  pagejson::ReadFlag(source, "circle", m_nCircle);
  pagejson::ReadInt(source, "pos", m_nPos);
  pagejson::ReadInt(source, "arrayType", m_nArrayType);

  // The fixed elements, then the rows; a member that is present marks the list as having had it.
  const auto readElements = [&](const char* key, uint16_t flag, int slot) {
    const Json::Value* member = source.isObject() ? source.find(key, key + strlen(key)) : nullptr;
    if (!member || member->isNull())
      return;
    // The mark is set before the array test: a member that is neither null nor an array counts as
    // present but yields no children.
    m_nFlags |= flag;
    if (member->isArray())
      children.push_back(ChildSource{member, slot, true});
  };
  readElements("elements", kFlagHadElements, kSlotFixed);
  readElements("groups", kFlagHadGroups, kSlotRows);
  return true;
}

// Children are appended in the order they arrive, and that order becomes the row numbering. Any
// slot other than `kSlotFixed` goes to the rows.
void CListElement::TakeLoadedChild(int slot, std::unique_ptr<CElement>& child) {
  (slot == kSlotFixed ? m_Fixed : m_Rows).push_back(std::move(child));
}

// Needs all children in place, since the layout and the starting scroll depend on the rows.
void CListElement::EndLoad(const Json::Value& source, bool noRenderObjects) {
  int flags = 0;
  // The stored bits are added to those found by `BeginLoad`, never replacing them; only the low 16
  // bits are kept.
  if (pagejson::ReadInt(source, "flags", flags))
    m_nFlags |= static_cast<uint16_t>(flags);

  if (!noRenderObjects) {
    if (m_pProject) {
      RecreateRenderObject();
      // The rows were read with their render objects; those out of view let them go below.
      m_bRenderObjects = true;
      m_nMadeFirst = 0;
      m_nMadeEnd = GetRowCount();
    }
    LayoutRows();
    // Scrolls to the current row or, if it is hidden, to the next visible one after it. A row with
    // offset (0, 240) gives a scroll of (0, -240). With no visible row from there on, the scroll
    // stays as it was.
    if (m_nRuntimeValue >= 1 && m_nRuntimeValue <= GetRowCount()) {
      for (int i = m_nRuntimeValue - 1; i < GetRowCount(); ++i) {
        if (IsRowVisible(i)) {
          const PanelPoint p = m_Rows[static_cast<size_t>(i)]->GetOriginOffset();
          m_ptScroll = PanelPoint{} - p;
          break;
        }
      }
    }
    UpdateMadeRows();
  }
}

void CListElement::Serialize(int& value, bool storing) {
  if (storing)
    value = m_nValue;
  else
    m_nValue = value;
}

// Puts the settings back to their defaults and drops all children. The value is 1, not 0, because
// row numbers start at 1.
void CListElement::Reset() {
  m_nValue = m_nRuntimeValue = 1;
  m_nSelect = 0;
  SetType(0);
  m_nCircle = 0;
  m_nFieldWidth = 320;
  m_ptScroll = PanelPoint{};
  m_nFlags = 3;
  m_Fixed.clear();
  m_Rows.clear();
  m_nMadeFirst = m_nMadeEnd = 0;
  m_bRowsResized = false;
  m_nExpand = 1;
  m_nPos = 0;
  m_nOffset = 0;
  m_ptTouchStart = m_ptLastTouch = m_ptTarget = kNoListPoint;
  m_bRefreshPending = 0;
  m_strArray.clear();
  m_bHasLink = 0;
  m_strLink.clear();
  m_strLinkKey = QStringLiteral("value");
  m_nArrayType = 1;
}

// --- clone and copy

std::unique_ptr<IElementBody> CListElement::Clone(CElement& owner) const {
  auto copy = std::make_unique<CListElement>(owner, m_pPage, m_pProject);
  copy->m_nValue = m_nValue;
  copy->m_nRuntimeValue = m_nRuntimeValue;
  copy->m_nSelect = m_nSelect;
  // Goes through `SetType` so that the axis and the flags derived from the type are set along with
  // it.
  copy->SetType(m_nType);
  copy->m_nPos = m_nPos;
  copy->m_rcClip = m_rcClip;
  copy->m_rcRowExtent = m_rcRowExtent;
  copy->m_nFieldWidth = m_nFieldWidth;
  copy->m_nOffset = m_nOffset;
  copy->m_nFlags = m_nFlags;
  copy->m_ptScroll = m_ptScroll;
  copy->m_ptRowsAt = m_ptRowsAt;
  copy->m_nExpand = m_nExpand;
  copy->m_nCircle = m_nCircle;
  copy->m_Context = m_Context;
  copy->m_strArray = m_strArray;
  copy->m_bHasLink = m_bHasLink;
  copy->m_strLink = m_strLink;
  copy->m_nArrayType = m_nArrayType;
  copy->m_bRowsResized = m_bRowsResized;
  for (const auto& row : m_Rows) {
    std::unique_ptr<CElement> cloned = row->Clone();
    // The cloned rows must name the new owner as their parent, not the owner of the list they were
    // cloned from.
    cloned->SetContext(m_pPage, m_pProject, &owner, false);
    copy->m_Rows.push_back(std::move(cloned));
  }
  return copy;
}

// Returns false and changes nothing when the source is not a list. Otherwise the differences are
// raised as change bits first, and only then are the values taken over; comparing after the
// assignments would find no difference.
bool CListElement::CopyFrom(const CElement& source) {
  if (!source.HasBodyOfKind(kKindList))
    return false;
  const auto* from = dynamic_cast<const CListElement*>(source.GetAnyBody());
  if (!from)
    return false;
  if (m_nOffset != from->m_nOffset)
    m_pOwner->AddChangeFlags(kChangeValue);
  if (!(m_ptScroll == from->m_ptScroll))
    m_pOwner->AddChangeFlags(kChangeScroll);
  if (m_nRuntimeValue != from->m_nRuntimeValue)
    m_pOwner->AddChangeFlags(kChangeValue);
  if (m_nCircle != from->m_nCircle)
    m_pOwner->AddChangeFlags(kChangeCircle);
  if (m_nValue != from->m_nValue)
    m_pOwner->AddChangeFlags(kChangeValue);
  if (m_nType != from->m_nType)
    m_pOwner->AddChangeFlags(kChangeValue | kChangeType);
  // A changed saved value wins over the source's runtime value. With our value 2 and a source of
  // value 3, runtime 5, the result is 3; had our value been 3 already, it would be 5. It must run
  // before `m_nValue` is overwritten on the next line.
  m_nRuntimeValue = m_nValue != from->m_nValue ? from->m_nValue : from->m_nRuntimeValue;
  m_nValue = from->m_nValue;
  m_nSelect = from->m_nSelect;
  SetType(from->m_nType);
  m_nPos = from->m_nPos;
  m_rcClip = from->m_rcClip;
  m_rcRowExtent = from->m_rcRowExtent;
  m_nFieldWidth = from->m_nFieldWidth;
  m_nOffset = from->m_nOffset;
  m_nFlags = from->m_nFlags;
  m_ptScroll = from->m_ptScroll;
  m_nExpand = from->m_nExpand;
  m_nCircle = from->m_nCircle;
  m_Context = from->m_Context;
  m_strArray = from->m_strArray;
  m_bHasLink = from->m_bHasLink;
  m_strLink = from->m_strLink;
  m_nArrayType = from->m_nArrayType;
  // Once set, the mark survives copying from a list that does not have it.
  m_bRowsResized = m_bRowsResized || from->m_bRowsResized;
  // Only the rows both lists have: a shorter source has nothing to give the rest.
  const size_t common = std::min(m_Rows.size(), from->m_Rows.size());
  for (size_t i = 0; i < common; ++i)
    m_Rows[i]->CopyAllFrom(from->m_Rows[i].get());
  return true;
}

// --- context, render objects, change flags and restoring

void CListElement::SetContext(CPage* page, IPanelProject* project) {
  m_pPage = page;
  m_pProject = project;
  for (auto& e : m_Fixed)
    e->SetContext(page, project, m_pOwner, false);
  for (auto& row : m_Rows)
    row->SetContext(page, project, m_pOwner, false);
}

// Callers check `m_pProject` first. The owner gets the new pointer at once, so it is not left
// holding the destroyed object.
void CListElement::RecreateRenderObject() {
  m_pProject->DestroyRenderObject(m_pRenderObject);
  m_pRenderObject = m_pProject->CreateRenderObject(m_pOwner);
  m_pOwner->SetRenderObject(m_pRenderObject);
}

void CListElement::CreateRenderObjects() {
  for (auto& e : m_Fixed)
    e->CreateRenderObjects();
  // The rows in view get theirs anew, as every row did; the rest go without.
  for (auto& row : m_Rows)
    row->ReleaseRenderObjects();
  // With the rows' objects gone, the made range has to be empty before `UpdateMadeRows` works out
  // which rows to make.
  m_nMadeFirst = m_nMadeEnd = 0;
  m_bRenderObjects = m_pProject != nullptr;
  if (m_pProject)
    RecreateRenderObject();
  LayoutRows();
  UpdateMadeRows();
}

void CListElement::ReleaseRenderObjects() {
  for (auto& e : m_Fixed)
    e->ReleaseRenderObjects();
  for (auto& row : m_Rows)
    row->ReleaseRenderObjects();
  // Clearing the mark and the range together keeps them in step with the rows, which no longer
  // have objects. This happens even without a project.
  m_bRenderObjects = false;
  m_nMadeFirst = m_nMadeEnd = 0;
  if (!m_pProject)
    return;
  m_pProject->DestroyRenderObject(m_pRenderObject);
  m_pRenderObject = nullptr;
  m_pOwner->SetRenderObject(nullptr);
}

// One branch runs, the strongest change first. Flags 0x30 (value and scroll) therefore call
// `PlaceRows` but not `ApplyValue`, while the rows still receive 0x30. A type or circle change
// alone is not passed on to the rows.
void CListElement::ApplyChanges(uint16_t flags) {
  if (flags & (kChangeType | kChangeCircle)) {
    LayoutRows();
    ApplyValue();
  } else if (flags & kChangeScroll) {
    PlaceRows();
  } else if (flags & kChangeValue) {
    ApplyValue();
  }
  if (flags & (kChangeValue | kChangeScroll))
    for (auto& row : m_Rows)
      row->ApplyChanges(flags, false);
  UpdateMadeRows();
}

// Returns to the saved value and applies it at once, whereas `RestoreRuntimeState` only raises the
// change bit and leaves applying it for later.
void CListElement::RestoreBodyState() {
  m_bRefreshPending = 0;
  if (m_nValue != m_nRuntimeValue) {
    m_nRuntimeValue = m_nValue;
    ApplyValue();
  }
  for (auto& row : m_Rows)
    row->RestoreBodyState();
}

void CListElement::RestoreRuntimeState() {
  m_bRefreshPending = 0;
  if (m_nValue != m_nRuntimeValue) {
    m_pOwner->AddChangeFlags(kChangeValue);
    // The restored value is capped by the row count: a saved value of 5 with three rows gives 3,
    // and with no rows 0.
    m_nRuntimeValue = std::min(m_nValue, GetRowCount());
  }
  for (auto& row : m_Rows)
    row->RestoreRuntimeState();
}

void CListElement::Activate(ActivationContext context) {
  if (m_pProject)
    m_pProject->IsAttached();
  // Kept for later, because `ApplyMaskEnding` activates rows again with the same context.
  m_Context = context;
  for (auto& e : m_Fixed)
    e->Activate(context);
  // A row without render objects is shown when it gets them.
  int first = 0, end = 0;
  RowsToShow(first, end);
  for (int i = first; i < end; ++i)
    m_Rows[static_cast<size_t>(i)]->Activate(context);
}

void CListElement::Deactivate() {
  m_Context = 0;
  for (auto& e : m_Fixed)
    e->Deactivate();
  int first = 0, end = 0;
  RowsToShow(first, end);
  for (int i = first; i < end; ++i)
    m_Rows[static_cast<size_t>(i)]->Deactivate();
}

void CListElement::PrepareResize() {
  if (m_pProject)
    m_pProject->IsAttached();
}

// --- properties

bool CListElement::CurrentRowShown() const {
  // A current row outside the rows (a "value" beyond them, 0 after removals) counts as hidden.
  return m_nRuntimeValue >= 1 && m_nRuntimeValue <= GetRowCount() && IsRowVisible(m_nRuntimeValue - 1);
}

// The common last step of "mask" and "list" once row visibility has been set. The current row is
// settled first, because a hidden one must give way to the first visible row before the layout and
// `ApplyValue` use it.
void CListElement::ApplyMaskEnding() {
  if (!CurrentRowShown())
    m_nRuntimeValue = FirstVisibleRowNumber();
  LayoutRows();
  if (m_pOwner->UpdateActiveFromRender()) {
    // All rows to show are deactivated before any is activated again, so a row that has just come
    // into view starts with the list's context.
    int first = 0, end = 0;
    RowsToShow(first, end);
    for (int i = first; i < end; ++i)
      m_Rows[static_cast<size_t>(i)]->Deactivate();
    for (int i = first; i < end; ++i)
      m_Rows[static_cast<size_t>(i)]->Activate(m_Context);
  }
  ApplyValue();
  UpdateMadeRows();
}

// Moves the list to position `m` along its axis and makes the last visible row starting at or
// before `m` current. Lists with axis 2 refuse, as a single number cannot place them.
bool CListElement::SetMoveValue(int m) {
  if (m_nAxis == 2 || m_Rows.empty())
    return false;
  if (RowPosition(GetRowCount() - 1) < m) {
    // Rows still to come may reach it: the move lands when they do.
    if (m_bRowsToCome && m >= 0) {
      m_nHeldMove = m;
      AskForRows();
    }
    return false;
  }
  // -1 means that no move is held; a move that can be carried out now replaces one still waiting.
  m_nHeldMove = -1;
  int current = 1;
  for (int i = 0; i < GetRowCount(); ++i) {
    if (!IsRowVisible(i))
      continue;
    // Stopping here relies on row positions rising with the index. With visible rows at 0, 100 and
    // 200 and m = 150, the loop ends at the third row and the current row is 2.
    if (RowPosition(i) > m)
      break;
    current = i + 1;
  }
  m_nRuntimeValue = current;
  // Scrolling runs opposite to the position: moving to 150 puts -150 on the list's axis.
  const PanelPoint scroll = OnAxis(WrapSub(0, m));
  SetScrollPosition(scroll.x, scroll.y);
  return true;
}

// Returns 1 only when "value", "moveValue" or "type" took effect. "offset", "resize", the
// selection names, "mask" and "list" return 0 even when they were applied, and a list without rows
// accepts nothing.
int CListElement::SetProperty(const QString& name, const QString& value, int /*flag*/) {
  if (m_Rows.empty())
    return 0;
  int number = 0;
  if (name == QLatin1String("value")) {
    // Only the lower bound is checked, so a number beyond the present rows is accepted and kept.
    if (!propvalue::ReadInt(value, number) || number <= 0 || number == m_nRuntimeValue)
      return 0;
    m_nRuntimeValue = number;
    // A newly set value overrides a move still waiting for rows; otherwise that move could later
    // scroll the list away from it.
    m_nHeldMove = -1;
    ApplyValue();
    AskForRows();  // a current row beyond the rows comes with the rows still to come
    if (m_pProject && m_pProject->IsAttached()) {
      if (IElementTimers* view = m_pProject->ElementTimers()) {
        m_pOwner->SetView(view);
        m_pProject->RedrawCanvas();
        // Marks the refresh that the timer started below stands for; `Reset` and both restore
        // methods clear it.
        m_bRefreshPending = 1;
        view->AddTouchTimer(m_pOwner, kValueRefreshSeconds);
      }
    }
    return 1;
  }
  if (name == QLatin1String("moveValue"))
    return propvalue::ReadInt(value, number) && SetMoveValue(number) ? 1 : 0;
  if (name == QLatin1String("offset")) {
    if (propvalue::ReadInt(value, number))
      m_nOffset = number;
    return 0;
  }
  if (name == QLatin1String("resize")) {
    PrepareResize();
    if (value == QLatin1String("new") || value == QLatin1String("1") || value == QLatin1String("true"))
      SetSelection(m_nSelect, false);
    return 0;
  }
  // Without this bit the two names fall through to the end and return 0, and `GetProperty` answers
  // them with an empty string.
  if (m_nFlags & kFlagSelection) {
    if (name == QLatin1String("set_selection")) {
      if (propvalue::ReadInt(value, number))
        SetSelection(number, false);
      return 0;
    }
    if (name == QLatin1String("selection")) {
      if (propvalue::ReadInt(value, number))
        SetSelection(number, true);
      return 0;
    }
  }
  if (name == QLatin1String("mask")) {
    // One entry per row, in order. For four rows "1,,1," shows the first and third: the empty
    // entry counts as 0, and the fourth row finds nothing left and is hidden.
    if (value == QLatin1String("OFF")) {
      for (auto& row : m_Rows)
        row->SetRuntimeVisible(1.0);
    } else if (value == QLatin1String("0,")) {
      for (auto& row : m_Rows)
        row->SetRuntimeVisible(0.0);
    } else {
      // Each number needs its comma: a last number without one counts as 0.
      QString rest = value;
      for (auto& row : m_Rows) {
        const qsizetype comma = rest.indexOf(QLatin1Char(','));
        int mask = 0;
        if (comma == 0) {
          rest.remove(0, 1);
        } else if (comma > 0) {
          mask = propvalue::ReadLong(rest.left(comma));
          rest.remove(0, comma + 1);
        }
        row->SetRuntimeVisible(mask >= 1 ? 1.0 : 0.0);
      }
    }
    ApplyMaskEnding();
    return 0;
  }
  if (name == QLatin1String("list")) {
    QString rest = value;
    qsizetype comma = rest.indexOf(QLatin1Char(','));
    if (comma < 0)
      return 0;
    // The first number is tested before any row is hidden, so a bad start such as "0," leaves the
    // list unchanged.
    const int first = propvalue::ReadLong(rest.left(comma));
    if (first < 1 || first > GetRowCount())
      return 0;
    for (auto& row : m_Rows)
      row->SetRuntimeVisible(0.0);
    // Each number needs its comma here too. With four rows, "3,1," shows rows 1 and 3, while "3,1"
    // shows only row 3. Later numbers outside the rows are skipped.
    while ((comma = rest.indexOf(QLatin1Char(','))) >= 0) {
      const int n = propvalue::ReadLong(rest.left(comma));
      if (n >= 1 && n <= GetRowCount())
        m_Rows[static_cast<size_t>(n - 1)]->SetRuntimeVisible(1.0);
      rest.remove(0, comma + 1);
    }
    ApplyMaskEnding();
    return 0;
  }
  if (name == QLatin1String("type")) {
    const int type = FindListType(value);
    if (type < 0 || type == m_nType)
      return 0;
    SetType(type);
    // The new type may run along another axis, so the old scroll position no longer applies.
    m_ptScroll = PanelPoint{};
    LayoutRows();
    PlaceRows();
    UpdateMadeRows();
    return 1;
  }
  return 0;
}

QString CListElement::GetProperty(const QString& name) {
  auto number = [](int n) { return QString::asprintf("%d", n); };
  if (name == QLatin1String("value"))
    return number(m_nRuntimeValue);
  if (name == QLatin1String("initvalue"))
    return number(m_nValue);
  if (name == QLatin1String("countAll") || name == QLatin1String("total"))
    return number(GetRowCount());
  if (name == QLatin1String("count") || name == QLatin1String("numVisible"))
    return number(CountVisibleRows());
  if (name == QLatin1String("moveValue"))
    return m_nAxis == 2 ? QString() : number(Scrolled());
  if (name == QLatin1String("offset"))
    return number(m_nOffset);
  if (name == QLatin1String("selection") || name == QLatin1String("set_selection"))
    return (m_nFlags & kFlagSelection) ? number(m_nSelect) : QString();
  if (name == QLatin1String("length")) {
    if (m_nAxis == 2)
      return QString();
    // Tested first because `LastVisibleRowNumber` returns 1 when nothing is visible, which would
    // pass for a real row, and an empty list has no row at that index.
    if (CountVisibleRows() == 0)
      return QStringLiteral("0");
    return number(RowPosition(LastVisibleRowNumber() - 1));
  }
  if (name == QLatin1String("type"))
    return QLatin1String(kListTypes[m_nType]);
  return QString();
}

void CListElement::ListProperties(QStringList& list, int flags) {
  if (!(flags & 8))
    return;
  for (const char* label : {" (I) value", " (S) mask", " (S) list", " (S) resize", " (I) total", " (I) numVisible"})
    list << QLatin1String(label);
  if (m_nFlags & kFlagSelection)
    list << QStringLiteral(" (I) selection") << QStringLiteral(" (I) set_selection");
}

// `row` counts from 1. A valid number limits the search to that row, with no fallback to the
// others; any other number, 0 included, searches all rows and takes the first match. The row
// itself can be the match, before its parts.
CElement* CListElement::SubElementToSet(const QString& element, int row) {
  auto findIn = [&](CElement* r) -> CElement* {
    if (!r)
      return nullptr;
    if (r->GetName() == element)
      return r;
    return r->SubElementToSet(element, 0);
  };
  if (row >= 1 && row <= GetRowCount())
    return findIn(m_Rows[static_cast<size_t>(row - 1)].get());
  for (auto& r : m_Rows)
    if (CElement* found = findIn(r.get()))
      return found;
  return nullptr;
}

// --- rows

bool CListElement::InsertRow(std::unique_ptr<CElement>& row, int index) {
  if (!row || index > GetRowCount())
    return false;
  CElement* added = row.get();
  const int at = index < 0 ? GetRowCount() : index;
  m_Rows.insert(m_Rows.begin() + at, std::move(row));
  added->SetContext(m_pPage, m_pProject, m_pOwner, false);
  // A row among the made ones is made at once; the rest wait for the layout to place them.
  NoteRowInserted(at);
  if (at >= m_nMadeFirst && at < m_nMadeEnd) {
    MakeRow(at);
  } else if (!m_bRenderObjects) {
    // A list not built for display makes every row's objects as it comes.
    added->CreateRenderObjects();
    if (m_pOwner->IsActive())
      added->Activate(m_pOwner->GetActivationContext());
  }
  // While layout is held, insertions only note where the new rows begin. Two rows appended to five
  // give 5; an insertion at index 2 then lowers it to 0, and later appends leave it there. Lists
  // with circle set are laid out at once regardless.
  if (m_bRowLayoutHeld && !m_nCircle) {
    const bool appended = at == GetRowCount() - 1;
    if (!m_bRowLayoutPending)
      m_nHeldFirstNewRow = appended ? at : 0;
    else if (!appended)
      m_nHeldFirstNewRow = 0;
    m_bRowLayoutPending = true;
    return true;
  }
  LayoutRows();
  ApplyValue();
  UpdateMadeRows();
  return true;
}

// Ends the hold and does the postponed work once for all rows inserted meanwhile.
// `LayoutAppendedRows` is tried first; if it returns false, the full layout follows.
void CListElement::ReleaseRowLayout() {
  m_bRowLayoutHeld = false;
  if (!m_bRowLayoutPending)
    return;
  m_bRowLayoutPending = false;
  if (LayoutAppendedRows(m_nHeldFirstNewRow))
    return;
  LayoutRows();
  ApplyValue();
  UpdateMadeRows();
}

// `row` counts from 0 here: a valid one receives the element as a part, and a negative one makes
// the element a new row of the list. That path lays out at once, even while `InsertRow` would hold
// its layout back.
bool CListElement::InsertSubElement(std::unique_ptr<CElement>& element, int index, int row) {
  if (!element)
    return false;
  if (row >= 0) {
    if (row >= GetRowCount())
      return false;
    return m_Rows[static_cast<size_t>(row)]->InsertPart(element, index, -1);
  }
  if (index > GetRowCount())
    return false;
  CElement* added = element.get();
  const int at = index < 0 ? GetRowCount() : index;
  m_Rows.insert(m_Rows.begin() + at, std::move(element));
  added->SetContext(m_pPage, m_pProject, m_pOwner, false);
  NoteRowInserted(at);
  LayoutRows();
  added->Deactivate();
  if (m_pOwner->IsActive())
    added->Activate(m_pOwner->GetActivationContext());
  ApplyValue();
  UpdateMadeRows();
  return true;
}

// Removes a part of the given row or, with a negative `row`, the row at `index`. The caller owns
// the result; null means an index was out of range and nothing changed.
std::unique_ptr<CElement> CListElement::RemoveSubElement(int index, int row) {
  if (row >= 0) {
    if (row >= GetRowCount())
      return nullptr;
    return m_Rows[static_cast<size_t>(row)]->RemovePart(index, -1);
  }
  if (index < 0 || index >= GetRowCount())
    return nullptr;
  std::unique_ptr<CElement> taken = std::move(m_Rows[static_cast<size_t>(index)]);
  m_Rows.erase(m_Rows.begin() + index);
  NoteRowRemoved(index);
  // A row that leaves the list leaves the screen too; the caller owns it from here.
  taken->Deactivate();
  taken->ReleaseRenderObjects();
  LayoutRows();
  // Both values must keep pointing into the shorter list. When the last of five rows goes and the
  // fourth is hidden, a saved value of 5 becomes 4, but a runtime value of 5 becomes 3, the last
  // visible row.
  if (m_nValue > GetRowCount())
    m_nValue = GetRowCount();
  if (m_nRuntimeValue > GetRowCount())
    m_nRuntimeValue = LastVisibleRowNumber();
  ApplyValue();
  UpdateMadeRows();
  return taken;
}

// Unlike `RemoveSubElement`, this leaves the layout and both values alone, so a caller can take
// several rows and bring the list up to date afterwards.
std::unique_ptr<CElement> CListElement::TakeLastRow() {
  if (m_Rows.empty())
    return nullptr;
  std::unique_ptr<CElement> taken = std::move(m_Rows.back());
  m_Rows.pop_back();
  // After the `pop_back`, the row count equals the index the removed row had.
  NoteRowRemoved(GetRowCount());
  taken->Deactivate();
  taken->ReleaseRenderObjects();
  return taken;
}

// `count` includes the row being copied: 4 adds three copies of the first row at the end, and 1 or
// less adds none.
void CListElement::AddRowCopies(int count) {
  if (m_Rows.empty())
    return;
  for (int i = 1; i < count; ++i) {
    std::unique_ptr<CElement> copy = m_Rows.front()->CloneViaJson();
    // In a list built for display, the `UpdateMadeRows` call at the end sees to the objects
    // instead.
    if (!m_bRenderObjects)
      copy->CreateRenderObjects();
    m_Rows.push_back(std::move(copy));
  }
  NumberParts(-1);
  LayoutRows();
  ApplyValue();
  UpdateMadeRows();
}

// A negative index means the last row; an empty list or an index past the end gives null.
CElement* CListElement::GetRowAt(int index) const {
  if (m_Rows.empty() || index >= GetRowCount())
    return nullptr;
  return index < 0 ? m_Rows.back().get() : m_Rows[static_cast<size_t>(index)].get();
}

CElement* CListElement::FindRow(const QString& name) const {
  for (const auto& row : m_Rows)
    if (row->GetName() == name)
      return row.get();
  return nullptr;
}

int CListElement::IndexOfRow(const CElement* element) const {
  for (size_t i = 0; i < m_Rows.size(); ++i)
    if (m_Rows[i].get() == element)
      return static_cast<int>(i);
  return -1;
}

CElement* CListElement::GetFixedElement(int index) const {
  return index >= 0 && index < GetFixedCount() ? m_Fixed[static_cast<size_t>(index)].get() : nullptr;
}

// There is no range check: callers must pass an index from 0 to the row count minus 1.
bool CListElement::IsRowVisible(int index) const {
  return m_Rows[static_cast<size_t>(index)]->GetRuntimeVisible() > 0;
}

int CListElement::CountVisibleRows() const {
  int count = 0;
  for (int i = 0; i < GetRowCount(); ++i)
    count += IsRowVisible(i) ? 1 : 0;
  return count;
}

// Also returns 1 when no row is visible or there are none, so the result alone does not prove that
// such a row exists.
int CListElement::FirstVisibleRowNumber() const {
  for (int i = 0; i < GetRowCount(); ++i)
    if (IsRowVisible(i))
      return i + 1;
  return 1;
}

int CListElement::LastVisibleRowNumber() const {
  for (int i = GetRowCount() - 1; i >= 0; --i)
    if (IsRowVisible(i))
      return i + 1;
  return 1;
}

// `index` counts from 0 while the runtime value counts from 1. Going through `ApplyChanges` also
// passes the change to the rows and updates which of them are made.
void CListElement::ShowPart(int index) {
  if (index < 0 || m_nRuntimeValue == index + 1)
    return;
  m_nRuntimeValue = index + 1;
  ApplyChanges(kChangeValue);
}

void CListElement::NumberParts(int /*row*/) {
  for (size_t i = 0; i < m_Fixed.size(); ++i)
    m_Fixed[i]->SetPlace(static_cast<int>(i), m_Fixed[i]->GetSubIndex());
  for (size_t i = 0; i < m_Rows.size(); ++i) {
    m_Rows[i]->SetPlace(static_cast<int>(i), -1);
    m_Rows[i]->NumberParts(static_cast<int>(i));
  }
}

// --- depth

void CListElement::SetDepth(unsigned depth) {
  for (auto& row : m_Rows)
    row->SetDepth(depth);
  // Capping before the addition keeps the result from passing `kMaxDepth`.
  unsigned next = std::min(depth, kMaxDepth - 1) + 1;
  for (auto& e : m_Fixed)
    next = std::min(e->SetDepth(next), kMaxDepth - 1) + 1;
}

void CListElement::AddDepth(int delta) {
  for (auto& e : m_Fixed)
    e->AddDepth(delta);
  for (auto& row : m_Rows)
    row->AddDepth(delta);
}

// Each child may narrow the delta, and the next one starts from the narrowed value, so the result
// suits them all.
int CListElement::ClampDepthDelta(int delta) {
  for (auto& e : m_Fixed)
    delta = e->ClampDepthDelta(delta);
  for (auto& row : m_Rows)
    delta = row->ClampDepthDelta(delta);
  return delta;
}

unsigned CListElement::MaxPartDepth() const {
  unsigned depth = 0;
  for (const auto& row : m_Rows)
    depth = std::max(depth, row->GetDepth());
  return depth;
}

// --- walks over the rows

void CListElement::SetFixType(int fixType) {
  for (auto& e : m_Fixed)
    e->SetFixType(fixType, true);
  for (auto& row : m_Rows)
    row->SetFixType(fixType, true);
}

void CListElement::SetLocked(int lock) {
  for (auto& row : m_Rows)
    row->SetLocked(lock, false, true);
}

void CListElement::ReloadImages() {
  for (auto& row : m_Rows)
    row->ReloadImages();
}

bool CListElement::LoadTextures(QIODevice* packFile, ITextureCache* cache, int /*libraryMark*/) {
  bool all = true;
  // The call stands left of `&&` so that every row loads its textures even after one has failed. A
  // list without rows returns true.
  for (auto& row : m_Rows)
    all = row->LoadTextures(packFile, cache) && all;
  return all;
}

CElement* CListElement::FindElement(const QString& name, const QString& page, const QString& parent,
                                    const QString& grandparent) {
  for (auto& row : m_Rows)
    if (CElement* found = row->FindElement(name, page, parent, grandparent))
      return found;
  return nullptr;
}

void CListElement::RenameElement(const QString& newName, const QString& oldName, const QString& page,
                                 const QString& parent, const QString& grandparent) {
  for (auto& row : m_Rows)
    row->RenameElement(newName, oldName, page, parent, grandparent);
}

void CListElement::SetModuleName(const QString& newName, const QString& oldName) {
  for (auto& row : m_Rows)
    row->SetModuleName(newName, oldName);
}

void CListElement::RenamePage(const QString& newName, const QString& oldName, const QString& parent,
                              const QString& grandparent) {
  for (auto& row : m_Rows)
    row->RenamePage(newName, oldName, parent, grandparent);
}

void CListElement::BroadcastEvent6(const QString& t1, const QString& t2, const QString& t3, const QString& t4,
                                   const QString& t5, const QString& t6) {
  for (auto& row : m_Rows)
    row->BroadcastEvent6(t1, t2, t3, t4, t5, t6);
}

void CListElement::CollectNames(QStringList& list, uint16_t flags) {
  for (auto& e : m_Fixed)
    e->CollectNames(list, flags);
  for (auto& row : m_Rows) {
    // Bit 0x2 adds the row's own name ahead of its parts' names. Fixed elements add only what
    // their own `CollectNames` supplies.
    if (flags == 255 || (flags & 0x2))
      list << row->GetName();
    row->CollectNames(list, flags);
  }
}

void CListElement::RenameLink(const QString& newName, const QString& oldName) {
  m_strLink = RenamedLink(m_strLink, newName, oldName);
  for (auto& row : m_Rows)
    row->BroadcastEvent2(newName, oldName);
}

// The list adds no node of its own: its rows are inserted under the item it was given, and that
// same item is returned.
TreeItemHandle CListElement::InsertIntoTree(ITreeSink& tree, TreeItemHandle item) {
  for (auto& row : m_Rows)
    row->InsertIntoTree(tree, item, -1);
  return item;
}
