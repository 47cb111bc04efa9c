// The canvas's touch routing over a list of elements, as the render scene does it: a down
// hit-tests every element and goes to the last touch pad that answered, else the first that
// answered; a move goes to the holder alone unless the first holder is a button, in which case
// every element gets it until one answers; a release goes to every element; a cancel too, and
// it empties the list.
#pragma once

#include "pagemodel/element.h"
#include "pagemodel/imageelement.h"

#include <functional>
#include <vector>

class TouchRouter {
public:
  // `elements` gives the touch list afresh at every down.
  TouchRouter(IElementTimers* view, std::function<std::vector<CElement*>()> elements)
      : m_pView(view), m_Elements(std::move(elements)) {}

  // The element that took the down, or null.
  CElement* Down(int x, int y) {
    m_List = m_Elements();
    CElement *first = nullptr, *pad = nullptr;
    for (CElement* e : m_List) {
      if (!e->TouchHitTest(x, y, 0))
        continue;
      if (!first)
        first = e;
      if (IsTouchPad(e))
        pad = e;
    }
    CElement* target = pad ? pad : first;
    if (target)
      target->OnTouchDown(x, y, m_pView, 0);
    return target;
  }
  void Move(int x, int y) {
    CElement* holder = nullptr;
    for (CElement* e : m_List)
      if (e->IsTouchActive(x, y, 0)) {
        holder = e;
        break;
      }
    if (holder && holder->GetKind() != kKindButton) {
      holder->OnTouchMove(true, x, y, m_pView, 0);
      return;
    }
    for (CElement* e : m_List)
      if (e->OnTouchMove(false, x, y, m_pView, 0))
        return;
  }
  void Up(int x, int y) {
    for (CElement* e : m_List)
      e->OnTouchUp(x, y, 0);
  }
  void Cancel() {
    for (CElement* e : m_List)
      e->OnTouchCancel();
    m_List.clear();
  }

  static bool IsTouchPad(const CElement* e) {
    const auto* image = e->GetKind() == kKindImage ? dynamic_cast<const CImageElement*>(e->GetBody()) : nullptr;
    return image && image->GetTouch() != 0;
  }

private:
  IElementTimers* m_pView;
  std::function<std::vector<CElement*>()> m_Elements;
  std::vector<CElement*> m_List;
};
