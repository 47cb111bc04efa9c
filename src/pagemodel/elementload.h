// An element's load from its JSON in pieces, for a loader that spreads an element of many
// children (a group or list of thousands) over turns: Begin reads the element's own keys and its
// body's; each child element the body reads is then made by NextChild, loaded by the caller
// (whole, or in pieces by a CElementLoad of its own) and handed back by TakeChild, in order; End
// does what the load does after the last child (the body's finish, the element's geometry).
// CElement::LoadJson runs these in a row, so a load in pieces makes what the whole load makes.
#pragma once

#include "pagemodel/elementbody.h"

#include <json/value.h>

#include <cstddef>
#include <memory>

class CElement;

// The children a body's BeginLoad named, one at a time in load order.
class CChildCursor {
public:
  ChildSources& Sources() { return m_Sources; }
  // The next child's JSON and its slot; null past the last.
  const Json::Value* Next(int& slot);
  bool AnyLeft() const;

private:
  ChildSources m_Sources;
  size_t m_nSource = 0;
  Json::ArrayIndex m_nItem = 0;
};

class CElementLoad {
public:
  // `source` is kept until the load ends.
  CElementLoad(CElement& element, const Json::Value& source, bool skipGeometry);

  // False, and the element unchanged, where LoadJson refuses the source; nothing follows then.
  bool Begin();
  // Whether NextChild has a child to give.
  bool HasChildren() const { return m_pBody && m_Children.AnyLeft(); }
  // The next child, made for the element (its page, project, and itself as parent), and the
  // JSON it loads from; null past the last.
  std::unique_ptr<CElement> NextChild(const Json::Value*& source);
  // The child NextChild gave last, loaded.
  void TakeChild(std::unique_ptr<CElement> child);
  void End();
  CElement& Element() const { return *m_pElement; }
  bool SkipsGeometry() const { return m_bSkipGeometry; }

private:
  CElement* m_pElement;
  const Json::Value* m_pSource;
  bool m_bSkipGeometry;
  IElementBody* m_pBody = nullptr;  // the body whose load is under way (it began)
  const Json::Value* m_pBodySource = nullptr;
  CChildCursor m_Children;
  int m_nSlot = 0;  // the slot of the child NextChild gave last
};

// A compound body's LoadJson: its BeginLoad, each child it names loaded whole, its EndLoad.
bool LoadBodyWhole(IElementBody& body, CElement& owner, const Json::Value& source, bool noRenderObjects);
