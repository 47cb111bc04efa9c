// The emulator's touch on one element: whether it takes a touch, how a button press is shown at
// once and reported after a short delay, how a picture acts as a touch pad, how a list starts
// scrolling and glides, and how a slider is dragged. The work after the decision is the
// bodies'.
#include "pagemodel/buttonelement.h"
#include "pagemodel/element.h"
#include "pagemodel/imageelement.h"
#include "pagemodel/listelement.h"
#include "pagemodel/sliderelement.h"
#include "pagemodel/textelement.h"

#include <cstdlib>

namespace {

// A press is reported this long after the touch goes down.
constexpr double kPressDelaySeconds = 0.01;
// A released list glides one step per tick of this period.
constexpr double kGlideSeconds = 0.2;
// A list starts scrolling once the finger has moved more than this along its axis.
constexpr int kScrollThresholdPixels = 10;
constexpr PanelPoint kCancelPoint{-2048, -2048};

// The kinds whose touch is a press: image, text, button, graphic.
constexpr unsigned kPressKinds =
    KindBit(kKindImage) | KindBit(kKindText) | KindBit(kKindButton) | KindBit(kKindGraphic);

bool IsPressKind(int kind) { return kind >= 0 && kind < kElementKindCount && (kPressKinds & KindBit(kind)); }

}  // namespace

CImageElement* CElement::TouchPad() const {
  auto* image = dynamic_cast<CImageElement*>(GetBody());
  return image && image->GetTouch() != 0 ? image : nullptr;
}

void CElement::EndTouchPad(PanelPoint point) {
  if (CImageElement* pad = TouchPad())
    pad->OnTouchPadUp(point - m_ptOrigin);
}

bool CElement::TouchHitTest(int x, int y, int /*flags*/) {
  m_bTouchSeen = true;
  if (m_dRuntimeVisible == 0.0 || !m_pRenderObject)
    return false;
  m_bPressActive = m_bReleasedInside = m_bScrolling = false;
  const bool hit = TouchHits(x, y);
  m_ptTouchDown = hit ? PanelPoint{x, y} : PanelPoint{};
  switch (m_nKind) {
    case kKindImage:
      // A button's or slider's picture is drawn, never touched.
      if (m_pParent && (m_pParent->HasBodyOfKind(kKindButton) || m_pParent->HasBodyOfKind(kKindSlider)))
        return false;
      if (!TouchPad())
        return false;
      m_bHeld = hit;
      return hit;
    case kKindButton:
      if (m_pParent && m_pParent->HasBodyOfKind(kKindSlider))
        return false;  // the knob: the slider takes the touch
      m_bHeld = hit;
      return hit;
    case kKindList:
      // A list only records the touch: a row's button may take it, the drag scrolls the list.
      m_bHeld = hit;
      return false;
    case kKindSlider: {
      auto* slider = dynamic_cast<CSliderElement*>(GetBody());
      CElement* knob = slider ? slider->GetPart(kSliderKnob) : nullptr;
      if (!knob || !(hit || knob->TouchHitTest(x, y, 0)))
        return false;
      m_bHeld = true;
      return true;
    }
    default:
      return false;
  }
}

bool CElement::OnTouchDown(int x, int y, IElementTimers* view, int /*flags*/) {
  m_bTouchSeen = true;
  if (m_dRuntimeVisible == 0.0)
    return false;
  m_pView = view;
  const bool hit = TouchHits(x, y);
  m_ptTouchDown = PanelPoint{x, y};
  if (IsPressKind(m_nKind)) {
    bool answer = false;
    m_bPressActive = m_bHeld = true;
    if (auto* button = dynamic_cast<CButtonElement*>(GetBody())) {
      button->Press();
      answer = true;
    }
    if (CImageElement* pad = TouchPad(); pad && hit) {
      m_ptTouchMove = m_ptTouchDown;
      pad->OnTouchPadDown(m_ptTouchDown - m_ptOrigin);
      answer = true;
    }
    if (m_pView)
      m_pView->AddTouchTimer(this, kPressDelaySeconds);
    return answer;
  }
  if (m_nKind == kKindSlider) {
    auto* slider = dynamic_cast<CSliderElement*>(GetBody());
    if (!slider)
      return false;
    m_bPressActive = m_bHeld = true;
    return slider->OnDrag(PanelPoint{x, y});
  }
  return false;
}

bool CElement::OnTouchUp(int x, int y, int /*flags*/) {
  m_bTouchSeen = true;
  if (m_dRuntimeVisible == 0.0)
    return false;
  const bool hit = TouchHits(x, y);
  m_ptTouchUp = PanelPoint{x, y};
  bool answer = false;
  if (IsPressKind(m_nKind) && m_bHeld) {
    auto* button = dynamic_cast<CButtonElement*>(GetBody());
    CImageElement* pad = TouchPad();
    if (!hit) {
      // Released outside: no press is reported; a pad ends where the finger last was.
      if (button)
        button->Release();
      if (pad) {
        m_ptTouchUp = m_ptTouchMove;
        EndTouchPad(m_ptTouchUp);
      }
      m_bHeld = m_bReleasedInside = m_bPressActive = false;
      answer = button || pad;
    } else if (m_bPressActive) {
      // Before the press timer ran: the timer reports the press and then releases.
      m_bReleasedInside = true;
      if (pad)
        EndTouchPad(m_ptTouchUp);
      answer = pad != nullptr;
    } else {
      if (button)
        button->Release();
      if (pad)
        EndTouchPad(m_ptTouchUp);
      m_bHeld = m_bReleasedInside = false;
      answer = button || pad;
    }
  } else if (m_nKind == kKindList && m_bHeld && m_bScrolling) {
    auto* list = dynamic_cast<CListElement*>(GetBody());
    m_bScrolling = list && list->OnTouchUp(m_ptTouchUp);
    if (m_bScrolling && m_pView)
      m_pView->AddTouchTimer(this, kGlideSeconds);
    else
      ClearTouchState();
  } else if (m_nKind == kKindSlider && m_bHeld) {
    if (auto* slider = dynamic_cast<CSliderElement*>(GetBody()))
      answer = slider->OnRelease(m_ptTouchUp);
    ClearTouchState();
  }
  m_bHeld = false;
  return answer;
}

bool CElement::IsTouchActive(int /*x*/, int /*y*/, int /*flags*/) {
  m_bTouchSeen = true;
  if (m_dRuntimeVisible == 0.0)
    return false;
  if (IsPressKind(m_nKind))
    return m_bHeld && GetBody() != nullptr;
  if (m_nKind == kKindList)
    return m_bHeld && m_bScrolling;
  if (m_nKind == kKindSlider)
    return m_bHeld;
  return false;
}

bool CElement::OnTouchMove(bool /*exclusive*/, int x, int y, IElementTimers* view, int /*flags*/) {
  m_bTouchSeen = true;
  if (m_dRuntimeVisible == 0.0)
    return false;
  m_pView = view;
  const bool hit = TouchHits(x, y);
  const PanelPoint previous = m_ptTouchMove;
  m_ptTouchMove = PanelPoint{x, y};
  if (m_nKind == kKindImage && m_bHeld) {
    CImageElement* pad = TouchPad();
    if (!pad)
      return false;
    if (hit) {
      pad->OnTouchPadDrag(m_ptTouchMove - m_ptOrigin);
    } else {
      // Dragged out: the pad ends at the last point inside it.
      m_ptTouchUp = previous;
      EndTouchPad(previous);
      ClearTouchState();
    }
    return true;
  }
  if (m_nKind == kKindList && m_bHeld) {
    auto* list = dynamic_cast<CListElement*>(GetBody());
    if (!list)
      return false;
    const int type = list->GetListType();
    if (!m_bScrolling && type < kFirstFixedListType) {
      const int64_t dx = std::llabs(static_cast<int64_t>(x) - m_ptTouchDown.x);
      const int64_t dy = std::llabs(static_cast<int64_t>(y) - m_ptTouchDown.y);
      m_bScrolling = (type % 3 == 0 && dx > kScrollThresholdPixels) || (type % 3 == 1 && dy > kScrollThresholdPixels);
    }
    if (!m_bScrolling)
      return false;
    list->OnTouchMove(m_ptTouchMove);
    return true;
  }
  if (m_nKind == kKindSlider && m_bHeld) {
    if (auto* slider = dynamic_cast<CSliderElement*>(GetBody()))
      slider->OnDrag(m_ptTouchMove);
    return true;
  }
  return false;
}

bool CElement::OnTouchCancel() {
  m_bTouchSeen = true;
  if (IsPressKind(m_nKind)) {
    if (m_bHeld || m_bPressActive) {
      if (auto* button = dynamic_cast<CButtonElement*>(GetBody()))
        button->Release();
      if (TouchPad()) {
        m_ptTouchUp = m_ptTouchMove;
        EndTouchPad(m_ptTouchUp);
      }
      ClearTouchState();
      return true;
    }
    m_bPressActive = m_bReleasedInside = m_bHeld = false;
  } else if (m_nKind == kKindList && m_bHeld && m_bScrolling) {
    auto* list = dynamic_cast<CListElement*>(GetBody());
    m_bScrolling = list && list->OnTouchUp(kCancelPoint);
  } else if (m_nKind == kKindSlider && m_bHeld) {
    if (auto* slider = dynamic_cast<CSliderElement*>(GetBody()))
      slider->OnRelease(kCancelPoint);
    m_bHeld = m_bReleasedInside = m_bPressActive = false;
  }
  m_bHeld = m_bScrolling = false;
  m_ptTouchDown = m_ptTouchMove = m_ptTouchUp = PanelPoint{};
  return false;
}

void CElement::OnTouchTimer() {
  IElementBody* body = GetBody();
  auto* button = dynamic_cast<CButtonElement*>(body);
  auto* list = dynamic_cast<CListElement*>(body);
  const bool pressBody = button || dynamic_cast<CImageElement*>(body) || dynamic_cast<CTextElement*>(body);
  if (pressBody && m_bPressActive) {
    StopTouchTimer();
    if (!m_bTouchSeen) {
      // The panel was restored since the press: nothing is reported.
      ClearTouchState();
      return;
    }
    if (button && m_pProject)
      m_pProject->OnButtonPressed(m_strName);
    if (m_bReleasedInside) {
      if (button)
        button->Release();
      m_bReleasedInside = m_bHeld = false;
    }
    m_bPressActive = false;
    return;
  }
  if (list) {
    bool going = false;
    if (m_bTouchSeen) {
      if (!list->TakeRefreshPending() && m_bScrolling) {
        going = list->OnTouchTimer();
        m_bScrolling = going;
      }
    }
    if (!going) {
      StopTouchTimer();
      ClearTouchState();
    }
    return;
  }
  StopTouchTimer();
}
