/*
 * Implements a container body that answers most calls by passing them to its children in list
 * order and combining what they return. A load runs in three steps: BeginLoad resets the group and
 * announces the child array, TakeLoadedChild appends each child, and EndLoad makes the render
 * object last. The render object comes from the project, and its pointer is held both here and in
 * the owner element, so the two are changed together. The design value is what gets saved, while
 * property writes touch only the runtime value.
 */
#include "pagemodel/groupelement.h"

#include "core/texthelpers.h"
#include "pagemodel/element.h"
#include "pagemodel/elementload.h"
#include "pagemodel/pagejson.h"
#include "pagemodel/propertyvalues.h"

#include <algorithm>
#include <utility>

namespace {
// CopyFrom raises the first two bits on the owner; ApplyChanges acts on all three.
constexpr uint16_t kChangeValue = 0x10;
constexpr uint16_t kChangeLayout = 0x20;
constexpr uint16_t kChangeRefresh = 0x100;
}  // namespace

CGroupElement::CGroupElement(CElement& owner, CPage* page, IPanelProject* project)
    : m_pProject(project), m_pPage(page), m_pOwner(&owner) {}

CGroupElement::~CGroupElement() {
  // The owner's pointer is cleared only while it still names this object, so a render object set
  // by someone else survives.
  if (m_pProject && m_pRenderObject) {
    m_pProject->DestroyRenderObject(m_pRenderObject);
    if (m_pOwner->GetRenderObject() == m_pRenderObject)
      m_pOwner->SetRenderObject(nullptr);
  }
  m_children.clear();
}

void CGroupElement::SaveJson(Json::Value& target, int index, bool leaveSubElementsOut) {
  Json::Value* out = pagejson::WriteTarget(target, index);
  if (!out)
    return;
  Json::Value& v = *out;
  v["value"] = m_nValue;
  v["expand"] = m_nExpand ? 1 : 0;
  if (m_bHasModule)
    v["dmod"] = pagejson::Escaped(m_strModule);
  // With sub-elements left out the "elements" key is not written at all. The children themselves
  // are saved with false, so nested content is written whole.
  if (!leaveSubElementsOut) {
    Json::Value elements(Json::arrayValue);
    for (size_t i = 0; i < m_children.size(); ++i)
      m_children[i]->SaveJson(elements, static_cast<int>(i), false);
    v["elements"] = std::move(elements);
  }
}

bool CGroupElement::LoadJson(const Json::Value& source, int /*index*/, bool noRenderObjects) {
  return LoadBodyWhole(*this, *m_pOwner, source, noRenderObjects);
}

bool CGroupElement::BeginLoad(const Json::Value& source, bool /*noRenderObjects*/, ChildSources& children) {
  // TakeLoadedChild only appends, so the children of an earlier load have to go first or old and
  // new would mix.
  Reset();
  pagejson::ReadInt(source, "value", m_nValue);
  // Both values start equal after a load, which makes the design value the base for SetProperty's
  // comparison.
  m_nRuntimeValue = m_nValue;
  pagejson::ReadFlag(source, "expand", m_nExpand);
  if (const Json::Value* elements = pagejson::ArrayMember(source, "elements"))
    children.push_back(ChildSource{elements, 0, true});
  return true;
}

// The slot is ignored: children end up in the order of the calls. The pointer must not be null,
// because the other methods use each child unchecked.
void CGroupElement::TakeLoadedChild(int /*slot*/, std::unique_ptr<CElement>& child) {
  m_children.push_back(std::move(child));
}

void CGroupElement::EndLoad(const Json::Value& source, bool noRenderObjects) {
  // Reset leaves the module flag alone, so it is cleared here; otherwise a reload without "dmod"
  // would keep the old reference.
  m_bHasModule = 0;
  if (pagejson::ReadEscaped(source, "dmod", m_strModule))
    m_bHasModule = 1;
  if (m_pProject && !noRenderObjects) {
    // The old object is destroyed before its pointer is overwritten, and the owner then gets the
    // new one, since it would otherwise keep a pointer to a destroyed object.
    m_pProject->DestroyRenderObject(m_pRenderObject);
    m_pRenderObject = m_pProject->CreateRenderObject(m_pOwner);
    m_pOwner->SetRenderObject(m_pRenderObject);
  }
}

// Loading leaves the runtime value as it was; BeginLoad, Reset and CopyFrom set both.
void CGroupElement::Serialize(int& value, bool storing) {
  if (storing)
    value = m_nValue;
  else
    m_nValue = value;
}

// Leaves the module reference, the render object and the activation context untouched.
void CGroupElement::Reset() {
  m_nValue = m_nRuntimeValue = 1;
  m_ptStored = PanelPoint{};
  m_nExpand = 1;
  m_children.clear();
}

// The render object is not taken over, because both bodies would then destroy the same one.
std::unique_ptr<IElementBody> CGroupElement::Clone(CElement& owner) const {
  auto copy = std::make_unique<CGroupElement>(owner, m_pPage, m_pProject);
  copy->m_nValue = m_nValue;
  copy->m_nRuntimeValue = m_nRuntimeValue;
  copy->m_ptStored = m_ptStored;
  copy->m_nExpand = m_nExpand;
  copy->m_Context = m_Context;
  copy->m_bHasModule = m_bHasModule;
  copy->m_strModule = m_strModule;
  return copy;
}

// Works only on a group that has no render object yet. If one child cannot be cloned the result is
// null, and the partial copy is freed with its children.
std::unique_ptr<IElementBody> CGroupElement::CloneLoaded(CElement& owner) const {
  if (m_pRenderObject)
    return nullptr;
  std::unique_ptr<IElementBody> body = Clone(owner);
  auto* copy = static_cast<CGroupElement*>(body.get());
  copy->m_children.reserve(m_children.size());
  for (const auto& child : m_children) {
    auto made = child->CloneLoaded(&owner);
    if (!made)
      return nullptr;
    copy->m_children.push_back(std::move(made));
  }
  return body;
}

bool CGroupElement::CopyFrom(const CElement& source) {
  if (!source.HasBodyOfKind(kKindGroup))
    return false;
  const auto* from = dynamic_cast<const CGroupElement*>(source.GetAnyBody());
  if (!from)
    return false;
  // Differences are tested before the fields are overwritten, as afterwards they would compare
  // equal. Copying value 2 over value 1 with the same stored point raises 0x10 but not 0x20. The
  // children are left alone.
  if (!(m_ptStored == from->m_ptStored))
    m_pOwner->AddChangeFlags(kChangeLayout);
  if (m_nValue != from->m_nValue)
    m_pOwner->AddChangeFlags(kChangeValue);
  m_nValue = m_nRuntimeValue = from->m_nValue;
  m_ptStored = from->m_ptStored;
  m_nExpand = from->m_nExpand;
  m_Context = from->m_Context;
  m_bHasModule = from->m_bHasModule;
  m_strModule = from->m_strModule;
  return true;
}

void CGroupElement::SetContext(CPage* page, IPanelProject* project) {
  m_pPage = page;
  m_pProject = project;
  for (auto& child : m_children)
    child->SetContext(page, project, m_pOwner, false);
}

// Children are asked even when this group has no project. Destroying the old object first lets the
// call be repeated without leaking one.
void CGroupElement::CreateRenderObjects() {
  for (auto& child : m_children)
    child->CreateRenderObjects();
  if (!m_pProject)
    return;
  m_pProject->DestroyRenderObject(m_pRenderObject);
  m_pRenderObject = m_pProject->CreateRenderObject(m_pOwner);
  m_pOwner->SetRenderObject(m_pRenderObject);
}

void CGroupElement::ReleaseRenderObjects() {
  for (auto& child : m_children)
    child->ReleaseRenderObjects();
  if (!m_pProject)
    return;
  m_pProject->DestroyRenderObject(m_pRenderObject);
  // Both pointers are cleared, so the destructor does not destroy the object a second time.
  m_pRenderObject = nullptr;
  m_pOwner->SetRenderObject(nullptr);
}

void CGroupElement::ApplyChanges(uint16_t flags) {
  // One branch at most runs, with refresh tested first. For flags 0x30 that is LayoutChildren.
  if (flags & kChangeRefresh)
    RefreshValue();
  else if (flags & kChangeLayout)
    LayoutChildren();
  else if (flags & kChangeValue)
    RefreshValue();
  // Children get the complete flags, but only if the value or layout bit is set: 0x30 reaches them
  // as 0x30, while 0x100 alone stops here.
  if (flags & (kChangeValue | kChangeLayout))
    for (auto& child : m_children)
      child->ApplyChanges(flags, false);
}

void CGroupElement::RestoreRuntimeState() {
  for (auto& child : m_children)
    child->RestoreRuntimeState();
}

void CGroupElement::RestoreBodyState() {
  for (auto& child : m_children)
    child->RestoreBodyState();
}

// Changes the runtime value only, so SaveJson goes on writing the design value. Unreadable text,
// zero and negative numbers are refused with 0.
int CGroupElement::SetProperty(const QString& name, const QString& value, int /*flag*/) {
  if (name != QLatin1String("value"))
    return 0;
  int v = 0;
  // Compared with the design value: once changed, the runtime value cannot go back to it.
  if (!propvalue::ReadInt(value, v) || v <= 0 || v == m_nValue)
    return 0;
  m_nRuntimeValue = v;
  RefreshValue();
  return 1;
}

QString CGroupElement::GetProperty(const QString& name) {
  return name == QLatin1String("value") ? QString::asprintf("%d", m_nRuntimeValue) : QString();
}

// Searches depth first: a match inside an earlier child wins over a later sibling of the same
// name.
CElement* CGroupElement::SubElementToSet(const QString& element, int extra) {
  for (auto& child : m_children) {
    if (child->GetName() == element)
      return child.get();
    if (CElement* found = child->SubElementToSet(element, extra))
      return found;
  }
  return nullptr;
}

// The group adds no node of its own here; its children go directly under the given item, which is
// returned unchanged.
TreeItemHandle CGroupElement::InsertIntoTree(ITreeSink& tree, TreeItemHandle item) {
  for (auto& child : m_children)
    child->InsertIntoTree(tree, item, -1);
  return item;
}

void CGroupElement::ShowParts(ActivationContext context) {
  // Kept so that InsertChild can activate a later child in the same context.
  m_Context = context;
  for (auto& child : m_children)
    child->Activate(context);
}

void CGroupElement::HideParts() {
  m_Context = 0;
  for (auto& child : m_children)
    child->Deactivate();
}

void CGroupElement::LayoutChildren() {
  const PanelPoint origin = m_pOwner->GetContentOrigin();
  const PanelRect clip = m_pOwner->GetClipRect();
  for (auto& child : m_children) {
    child->SetClipRect(clip);
    child->SetOrigin(origin.x, origin.y);
  }
}

// Places follow list positions. InsertChild and RemoveChild do not renumber, so a caller that
// relies on places has to call this after them.
void CGroupElement::NumberParts(int row) {
  for (size_t i = 0; i < m_children.size(); ++i)
    m_children[i]->SetPlace(static_cast<int>(i), row);
}

bool CGroupElement::InsertChild(std::unique_ptr<CElement>& child, int index) {
  // With three children, index 3 or -1 appends and index 4 is refused. On refusal the caller's
  // pointer is not moved from.
  if (!child || index > static_cast<int>(m_children.size()))
    return false;
  const auto at = index < 0 ? m_children.end() : m_children.begin() + index;
  CElement* added = at == m_children.end() ? (m_children.push_back(std::move(child)), m_children.back().get())
                                           : m_children.insert(at, std::move(child))->get();
  // Context comes first, then layout, then activation, so the child is already placed when it is
  // activated. It is deactivated first in every case, which drops a state brought from elsewhere,
  // and activated again only in an active group.
  added->SetContext(m_pPage, m_pProject, m_pOwner, false);
  LayoutChildren();
  added->Deactivate();
  if (m_pOwner->IsActive())
    added->Activate(m_Context);
  return true;
}

std::unique_ptr<CElement> CGroupElement::RemoveChild(int index) {
  if (index < 0 || index >= static_cast<int>(m_children.size()))
    return nullptr;
  std::unique_ptr<CElement> child = std::move(m_children[static_cast<size_t>(index)]);
  // The emptied slot is erased before the child is called, so code reached from Deactivate finds
  // no null pointer in the list.
  m_children.erase(m_children.begin() + index);
  child->Deactivate();
  child->ReleaseRenderObjects();
  return child;
}

// With five children and index 2, children 4, 3 and 2 go in that order. An index at or beyond the
// count removes nothing and still gives true.
bool CGroupElement::RemoveChildrenFrom(int index) {
  const int from = std::max(index, 0);
  while (static_cast<int>(m_children.size()) > from) {
    std::unique_ptr<CElement> child = std::move(m_children.back());
    m_children.pop_back();
    child->Deactivate();
    child->ReleaseRenderObjects();
  }  // each removed child is deleted here: nobody keeps them
  return true;
}

CElement* CGroupElement::GetChildAt(int index) const {
  // The empty test has to come first, because back() on an empty vector is undefined.
  if (m_children.empty() || index >= static_cast<int>(m_children.size()))
    return nullptr;
  return index < 0 ? m_children.back().get() : m_children[static_cast<size_t>(index)].get();
}

// Looks at direct children only, unlike FindElement, which lets each child search further.
CElement* CGroupElement::FindChild(const QString& name) {
  for (auto& child : m_children)
    if (child->GetName() == name)
      return child.get();
  return nullptr;
}

// Check for -1 before passing the result on: InsertChild would append and GetChildAt would return
// the last child.
int CGroupElement::IndexOfChild(const CElement* element) const {
  for (size_t i = 0; i < m_children.size(); ++i)
    if (m_children[i].get() == element)
      return static_cast<int>(i);
  return -1;
}

// Layout reads the origin from the owner, not from this point, which is only kept for Clone and
// CopyFrom.
void CGroupElement::SetOriginPoint(int x, int y) {
  m_ptStored = PanelPoint{x, y};
  LayoutChildren();
}

void CGroupElement::SetDepth(unsigned depth) {
  // Limiting before adding one keeps the result at or below kMaxDepth and prevents unsigned
  // overflow. Each child starts one above the depth the previous one returned: for depth 4 the
  // first gets 5, and if it returns 7 the second gets 8, given a higher maximum.
  unsigned next = std::min(depth, kMaxDepth - 1) + 1;
  for (auto& child : m_children)
    next = std::min(child->SetDepth(next), kMaxDepth - 1) + 1;
}

void CGroupElement::AddDepth(int delta) {
  for (auto& child : m_children)
    child->AddDepth(delta);
}

// Each child receives the delta already limited by those before it, so the result suits them all.
// AddDepth applies its delta without such a check.
int CGroupElement::ClampDepthDelta(int delta) {
  for (auto& child : m_children)
    delta = child->ClampDepthDelta(delta);
  return delta;
}

unsigned CGroupElement::MaxPartDepth() const {
  unsigned depth = 0;
  for (const auto& child : m_children)
    depth = std::max(depth, child->GetDepth());
  return depth;
}

void CGroupElement::SetFixType(int fixType) {
  for (auto& child : m_children)
    child->SetFixType(fixType, true);
}

void CGroupElement::SetLocked(int lock) {
  for (auto& child : m_children)
    child->SetLocked(lock, false, true);
}

void CGroupElement::ReloadImages() {
  for (auto& child : m_children)
    child->ReloadImages();
}

bool CGroupElement::LoadTextures(QIODevice* packFile, ITextureCache* cache, int /*libraryMark*/) {
  bool all = true;
  // The call stands left of &&, so the remaining children still load after one has failed. An
  // empty group gives true.
  for (auto& child : m_children)
    all = child->LoadTextures(packFile, cache) && all;
  return all;
}

CElement* CGroupElement::FindElement(const QString& name, const QString& page, const QString& parent,
                                     const QString& grandparent) {
  for (auto& child : m_children)
    if (CElement* found = child->FindElement(name, page, parent, grandparent))
      return found;
  return nullptr;
}

void CGroupElement::RenameElement(const QString& newName, const QString& oldName, const QString& page,
                                  const QString& parent, const QString& grandparent) {
  for (auto& child : m_children)
    child->RenameElement(newName, oldName, page, parent, grandparent);
}

// The stored name is compared even when the group has no module reference; children are told in
// either case.
void CGroupElement::SetModuleName(const QString& newName, const QString& oldName) {
  if (IsSameString(m_strModule, oldName))
    m_strModule = newName;
  for (auto& child : m_children)
    child->SetModuleName(newName, oldName);
}

void CGroupElement::RenamePage(const QString& newName, const QString& oldName, const QString& parent,
                               const QString& grandparent) {
  for (auto& child : m_children)
    child->RenamePage(newName, oldName, parent, grandparent);
}

void CGroupElement::BroadcastEvent6(const QString& t1, const QString& t2, const QString& t3, const QString& t4,
                                    const QString& t5, const QString& t6) {
  for (auto& child : m_children)
    child->BroadcastEvent6(t1, t2, t3, t4, t5, t6);
}

void CGroupElement::RenameLink(const QString& newName, const QString& oldName) {
  for (auto& child : m_children)
    child->BroadcastEvent2(newName, oldName);
}

void CGroupElement::CollectNames(QStringList& list, uint16_t flags) {
  for (auto& child : m_children) {
    // An exact comparison, not a bit test. A child's name then precedes whatever the child adds
    // itself; for other flags only the children add names.
    if (flags == 255)
      list << child->GetName();
    child->CollectNames(list, flags);
  }
}
