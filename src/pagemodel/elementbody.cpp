#include "pagemodel/elementbody.h"

#include "pagemodel/elementkinds.h"

namespace {

// One maker per kind; a kind without a maker loads bodiless.
using BodyMaker = std::unique_ptr<IElementBody> (*)(CElement& owner, CPage* page, IPanelProject* project);
constexpr BodyMaker kBodyMakers[kElementKindCount] = {};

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

ElementBodyFactory SetElementBodyFactory(ElementBodyFactory factory) {
  ElementBodyFactory old = g_factory;
  g_factory = factory ? factory : &MakeStandardBody;
  return old;
}
