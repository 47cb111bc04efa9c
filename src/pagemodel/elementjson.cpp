// The element's JSON form, its load defaults and its project-tree node.
#include "pagemodel/element.h"
#include "pagemodel/elementload.h"
#include "pagemodel/pagejson.h"

#include <utility>

// Clears what a load fills in but leaves the name, kind, design depth and design visibility as
// they were. The runtime depth and visibility are therefore copied from those kept values, not set
// to constants.
void CElement::Reset() {
  m_nFixType = 0;
  m_nPos = 0;
  m_nLock = 0;
  m_pBody.reset();  // the body's destructor gives back its render objects
  m_nBodyKind = kKindNone;
  m_hTreeItem = nullptr;
  m_nExpand = 0;
  m_rcDesign = m_rcRuntime = m_rcClip = PanelRect{0, 0, 32, 48};
  m_ptOrigin = PanelPoint{};
  m_nRuntimeDepth = m_nDepth;
  m_dRuntimeVisible = m_dVisible;
  m_bGeometryDirty = true;
  m_ptTouchDown = m_ptTouchMove = m_ptTouchUp = PanelPoint{};
  m_bHeld = m_bPressActive = m_bReleasedInside = m_bScrolling = false;
}

bool CElement::LoadJson(const Json::Value& source, int /*index*/, bool skipGeometry) {
  CElementLoad load(*this, source, skipGeometry);
  if (!load.Begin())
    return false;
  const Json::Value* json = nullptr;
  while (std::unique_ptr<CElement> child = load.NextChild(json)) {
    // Recursion happens here: the child loads its whole subtree before its parent's body receives
    // it. Its result is not looked at, so the child goes to its slot either way.
    child->LoadJson(*json, 0, skipGeometry);
    load.TakeChild(std::move(child));
  }
  load.End();
  return true;
}

bool CElement::LoadOwnJson(const Json::Value& source) {
  QString name;
  // The name is read into a local before Reset runs, so a source without a readable name is
  // refused while the element still holds all its old values.
  if (!pagejson::ReadEscaped(source, "name", name))
    return false;
  Reset();
  m_strName = name;
  m_strPreviousName = name;

  QString type;
  if (pagejson::ReadPlain(source, "type", type)) {
    // An unknown type text gives -1 and the element keeps the kind it already had; Reset does not
    // clear it.
    const int kind = FindElementKind(type);
    if (kind >= 0)
      m_nKind = kind;
  }
  pagejson::ReadInt(source, "fixtype", m_nFixType);
  // Only 0 and 3 survive a load; 1 or 7, for example, becomes 0.
  if (m_nFixType != 3)
    m_nFixType = 0;

  int depth = 0;
  if (pagejson::ReadInt(source, "depth", depth))
    m_nDepth = depth < 0 ? 1u : static_cast<unsigned>(depth);  // a negative depth is the bottom
  pagejson::ReadReal(source, "visible", m_dVisible);
  pagejson::ReadInt(source, "lock", m_nLock);

  int x = 0, y = 0, width = 32, height = 48;
  pagejson::ReadInt(source, "x", x);
  pagejson::ReadInt(source, "y", y);
  pagejson::ReadInt(source, "width", width);
  pagejson::ReadInt(source, "height", height);
  // The JSON holds a size while the element holds edges: x 10, y 20, width 100, height 50 become
  // left 10, top 20, right 110, bottom 70.
  m_rcDesign = PanelRect{x, y, WrapAdd(x, width), WrapAdd(y, height)};

  m_rcClip = kFullClipRect;
  m_ptOrigin = PanelPoint{};
  pagejson::ReadFlag(source, "expand", m_nExpand);
  pagejson::ReadInt(source, "pos", m_nPos);

  // Reset copied the depth and visibility from before this load, so the runtime copies are taken
  // again now that the keys are read.
  m_rcRuntime = m_rcDesign;
  m_nRuntimeDepth = m_nDepth;
  m_dRuntimeVisible = m_dVisible;

  const Json::Value* body = pagejson::Member(source, "body");
  // The body is only created here, without its JSON; CElementLoad::Begin reads that in afterwards.
  // Kind 0 gets no body even when the key is present.
  if (body && !body->isNull() && m_nKind >= 1 && m_nKind < kElementKindCount)
    SetBody(m_nKind, CreateElementBody(m_nKind, *this, m_pPage, m_pProject));
  return true;
}

void CElement::SaveJson(Json::Value& target, int index, bool leaveSubElementsOut) {
  Json::Value* out = pagejson::WriteTarget(target, index);
  if (!out)
    return;
  Json::Value& v = *out;
  v["fixtype"] = m_nFixType;
  v["name"] = pagejson::Escaped(m_strName);
  v["type"] = ElementKindName(m_nKind);
  // Position, size, depth and visibility come from the design copy, so changes SetProperty made
  // while the project was attached are not saved.
  v["x"] = m_rcDesign.left;
  v["y"] = m_rcDesign.top;
  v["width"] = m_rcDesign.Width();
  v["height"] = m_rcDesign.Height();
  v["depth"] = static_cast<int>(m_nDepth);
  v["visible"] = m_dVisible;
  v["expand"] = m_nExpand ? 1 : 0;
  v["pos"] = m_nPos;
  v["lock"] = m_nLock;
  Json::Value body(Json::objectValue);
  // An element without a body still writes an empty object. That is not null to LoadOwnJson, so
  // loading it again makes a body for kinds 1 to 9.
  if (IElementBody* b = GetBody())
    b->SaveJson(body, -1, leaveSubElementsOut);
  v["body"] = std::move(body);
}

void CElement::Serialize(QString& name, bool storing) {
  if (storing)
    name = m_strName;
  else
    m_strName = name;
}

TreeItemHandle CElement::InsertIntoTree(ITreeSink& tree, TreeItemHandle parent, int image) {
  int picture = image, selected = image;
  if (image < 0) {
    // A kind outside 0..9 falls back to row 0, which keeps the table index in range. Kind 9 gives
    // picture 13 both ways.
    const ElementKindRow& row = kElementKindTable[m_nKind >= 0 && m_nKind < kElementKindCount ? m_nKind : 0];
    picture = row.treeImage;
    selected = row.selectedTreeImage;
  }
  TreeItemHandle item = tree.InsertItem(m_strName, picture, selected, parent);
  // Stored before the check, so a failed insert leaves a null handle and not one from an earlier
  // tree.
  m_hTreeItem = item;
  if (!item)
    return nullptr;
  // The state occupies bits 12 and 13: 2 becomes 0x2000 and 3 becomes 0x3000, and the mask 0x3000
  // confines the change to those two bits.
  const unsigned state = image < 0 ? (m_nFixType != 0 ? 2u : 0u) : 3u;
  tree.SetItemState(item, state << 12, 0x3000u);
  if (IElementBody* body = SlotBodyIn(kCompoundKinds))
    body->InsertIntoTree(tree, item);
  tree.Expand(item, m_nExpand != 0);
  tree.SetItemElement(item, this);
  tree.SetCheckState(item, m_nLock ? 2 : 1);
  return item;
}
