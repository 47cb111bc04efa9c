/*
 * Turns an element's kind number into its body object and supplies defaults for several body
 * hooks. CreateElementBody checks the kind and then calls through g_factory; the standard maker
 * behind it looks the kind up in a table of constructors. The pointer is shared state, so a
 * replacement serves every later creation until it is swapped again.
 */
#include "pagemodel/elementbody.h"

#include "pagemodel/animationelement.h"
#include "pagemodel/buttonelement.h"
#include "pagemodel/element.h"
#include "pagemodel/elementkinds.h"
#include "pagemodel/graphicelement.h"
#include "pagemodel/groupelement.h"
#include "pagemodel/imageelement.h"
#include "pagemodel/listelement.h"
#include "pagemodel/sliderelement.h"
#include "pagemodel/textelement.h"

namespace {

// One maker per kind; a kind without a maker loads bodiless.
using BodyMaker = std::unique_ptr<IElementBody> (*)(CElement& owner, CPage* page, IPanelProject* project);
template <typename Body>
std::unique_ptr<IElementBody> Make(CElement& owner, CPage* page, IPanelProject* project) {
  return std::make_unique<Body>(owner, page, project);
}
// Indexed by kind, so the entries must stay in the order of the kind numbers: kind 3 makes a
// button body.
constexpr BodyMaker kBodyMakers[kElementKindCount] = {
    nullptr,                   // none
    &Make<CImageElement>,      // image
    &Make<CTextElement>,       // text
    &Make<CButtonElement>,     // button
    &Make<CGroupElement>,      // group
    &Make<CListElement>,       // list
    &Make<CSliderElement>,     // slider
    &Make<CAnimationElement>,  // animation
    &Make<CSpecialElement>,    // special
    &Make<CGraphicElement>,    // graphic
};

std::unique_ptr<IElementBody> MakeStandardBody(int kind, CElement& owner, CPage* page, IPanelProject* project) {
  if (kind < 1 || kind >= kElementKindCount || !kBodyMakers[kind])
    return nullptr;
  return kBodyMakers[kind](owner, page, project);
}

ElementBodyFactory g_factory = &MakeStandardBody;

}  // namespace

std::unique_ptr<IElementBody> CreateElementBody(int kind, CElement& owner, CPage* page, IPanelProject* project) {
  if (kind < 1 || kind >= kElementKindCount)
    return nullptr;
  return g_factory(kind, owner, page, project);
}

// Null puts the standard maker back, which keeps g_factory callable without a check. A caller that
// replaces the maker for a while passes the answer back in to restore the earlier one.
ElementBodyFactory SetElementBodyFactory(ElementBodyFactory factory) {
  ElementBodyFactory old = g_factory;
  g_factory = factory ? factory : &MakeStandardBody;
  return old;
}

bool IElementBody::InsertPart(std::unique_ptr<CElement>& /*part*/, int /*index*/, int /*subIndex*/) { return false; }

std::unique_ptr<CElement> IElementBody::RemovePart(int /*index*/, int /*subIndex*/) { return nullptr; }

// Leaves `children` as it was, so no child load follows from this body.
bool IElementBody::BeginLoad(const Json::Value& source, bool noRenderObjects, ChildSources& /*children*/) {
  return LoadJson(source, 0, noRenderObjects);
}

void IElementBody::TakeLoadedChild(int /*slot*/, std::unique_ptr<CElement>& /*child*/) {}
