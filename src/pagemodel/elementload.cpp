/*
 * Loads an element, its body and its child elements from JSON, either step by step or in one call.
 * The body names its child sources, single values or arrays, and a cursor yields them one at a
 * time with their slot. Begin must succeed first; NextChild and TakeChild then alternate, because
 * the slot is remembered for one child only, and End closes the load.
 */
#include "pagemodel/elementload.h"

#include "pagemodel/element.h"
#include "pagemodel/pagejson.h"

#include <utility>

const Json::Value* CChildCursor::Next(int& slot) {
  while (m_nSource < m_Sources.size()) {
    const ChildSource& from = m_Sources[m_nSource];
    // A single source is stepped past before it is returned. An array stays current until its
    // items run out, and an empty one is skipped.
    if (!from.many) {
      ++m_nSource;
      slot = from.slot;
      return from.source;
    }
    if (m_nItem < from.source->size()) {
      slot = from.slot;
      return &(*from.source)[m_nItem++];
    }
    ++m_nSource;
    m_nItem = 0;
  }
  return nullptr;
}

bool CChildCursor::AnyLeft() const {
  for (size_t i = m_nSource; i < m_Sources.size(); ++i) {
    const ChildSource& from = m_Sources[i];
    // The item position belongs to the current source only; later arrays count from 0.
    if (!from.many || (i == m_nSource ? m_nItem : 0) < from.source->size())
      return true;
  }
  return false;
}

CElementLoad::CElementLoad(CElement& element, const Json::Value& source, bool skipGeometry)
    : m_pElement(&element), m_pSource(&source), m_bSkipGeometry(skipGeometry) {}

bool CElementLoad::Begin() {
  if (!m_pElement->LoadOwnJson(*m_pSource))
    return false;
  // The body the element's own keys made, if any: its load comes next.
  if (IElementBody* body = m_pElement->GetAnyBody()) {
    // Static because m_pBodySource points to it until End has run.
    static const Json::Value kEmpty(Json::objectValue);
    const Json::Value* given = pagejson::Member(*m_pSource, "body");
    m_pBodySource = given && given->isObject() ? given : &kEmpty;
    // A body that declines leaves m_pBody null: no children follow and EndLoad is not called, but
    // End still updates the geometry.
    if (body->BeginLoad(*m_pBodySource, m_bSkipGeometry, m_Children.Sources()))
      m_pBody = body;
  }
  return true;
}

std::unique_ptr<CElement> CElementLoad::NextChild(const Json::Value*& source) {
  source = m_pBody ? m_Children.Next(m_nSlot) : nullptr;
  if (!source)
    return nullptr;
  return std::make_unique<CElement>(m_pElement->GetPage(), m_pElement->GetProject(), m_pElement);
}

void CElementLoad::TakeChild(std::unique_ptr<CElement> child) {
  if (m_pBody)
    m_pBody->TakeLoadedChild(m_nSlot, child);
}

void CElementLoad::End() {
  if (m_pBody)
    m_pBody->EndLoad(*m_pBodySource, m_bSkipGeometry);
  if (!m_bSkipGeometry)
    m_pElement->UpdateGeometry();
}

bool LoadBodyWhole(IElementBody& body, CElement& owner, const Json::Value& source, bool noRenderObjects) {
  CChildCursor children;
  if (!body.BeginLoad(source, noRenderObjects, children.Sources()))
    return false;
  int slot = 0;
  while (const Json::Value* json = children.Next(slot)) {
    auto child = std::make_unique<CElement>(owner.GetPage(), owner.GetProject(), &owner);
    child->LoadJson(*json, 0, noRenderObjects);
    body.TakeLoadedChild(slot, child);
  }
  body.EndLoad(source, noRenderObjects);
  return true;
}
