/*
 * Gives a page element its drawable form: it builds a text or graphic body or asks for a shared
 * picture, clips it to the view, and draws it and the designer's marks through a QPainter. Show
 * leads to FinishShow, which builds the object and enters it in the scene's depth tree; Draw then
 * passes through TakeView, which needs both. UpdateBounds turns element rect, origin, clip, view
 * and selection into the visible and source rects that drawing, overlays and hit tests share.
 * Pictures may come later, through AskPicture or OnPicture, and the scene's count of waiting
 * pictures must go up and down once per wait.
 */
#include "project/esobject.h"

#include "pagemodel/element.h"
#include "pagemodel/graphicelement.h"
#include "pagemodel/textelement.h"
#include "project/esgraphic.h"
#include "project/esscene.h"
#include "project/esstring.h"
#include "project/estexture.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Overlay colours (alpha, red, green, blue).
const QColor kSelectPen(255, 79, 255, 255);
const QColor kSelectLockedPen(127, 39, 127, 255);
const QColor kFocusPen(255, 190, 60, 255), kFocusFramePen(255, 190, 60, 128);
const QColor kReferencePen(255, 120, 160, 255), kReferenceFramePen(255, 120, 160, 128);
const QColor kHighlightEdge(79, 255, 255, 128), kCornerPen(79, 255, 255, 255);
const QColor kHoverEdge(255, 255, 79, 128);

// A null element or a body kind not listed here becomes kNone, which Build marks as built without
// making a body.
int KindOf(const CElement* element) {
  if (!element)
    return ESObject::kNone;
  switch (element->GetBodyKind()) {
  case kKindImage: return ESObject::kImage;
  case kKindText: return ESObject::kText;
  case kKindGraphic: return ESObject::kGraphic;
  default: return ESObject::kNone;
  }
}

// The overlay geometry of a visible rect at a zoom.
struct Frame {
  float L, T, R, B, MX, MY;
  // Page units times zoom. Right and bottom are taken from the scaled left and top: left 10, width
  // 20 at zoom 1.5 gives L 15, R 45 and middle MX 30.
  Frame(const PanelRect& v, float z)
      : L(v.left * z), T(v.top * z), R(L + v.Width() * z), B(T + v.Height() * z), MX(L + v.Width() * z / 2),
        MY(T + v.Height() * z / 2) {}
};

// Holds the painter's state for one overlay: saved on construction and restored on destruction, so
// a DrawX method may return early without leaving its pen behind.
class Overlay {
public:
  explicit Overlay(QPainter& dc) : m_dc(dc) {
    m_dc.save();
    m_dc.setRenderHint(QPainter::Antialiasing, false);
    m_dc.setBrush(Qt::NoBrush);
  }
  ~Overlay() { m_dc.restore(); }
  void Pen(const QColor& c) {
    QPen pen(c, 1.0);
    pen.setCapStyle(Qt::FlatCap);
    m_dc.setPen(pen);
  }
  // The s x s outline whose top-left is (x - h, y - h).
  void Box(float x, float y, float h, float s) { m_dc.drawRect(QRectF(x - h, y - h, s - 1, s - 1)); }
  void Line(float x1, float y1, float x2, float y2) { m_dc.drawLine(QPointF(x1, y1), QPointF(x2, y2)); }
  // Eight handles, on the corners and the side middles. With h 2 and s 5 the box runs from 2
  // before the point to 2 after it, so it is centred there.
  void Handles(const Frame& f) {
    for (auto [x, y] : {std::pair{f.L, f.T}, {f.R, f.T}, {f.L, f.B}, {f.R, f.B}, {f.MX, f.T}, {f.MX, f.B},
                        {f.L, f.MY}, {f.R, f.MY}})
      Box(x, y, 2, 5);
  }
  // Draws each side as two pieces that stop short of the handles. With L 0, MX 50, R 100 and h 2
  // the top runs from 3 to 48 and from 53 to 98. On a small rect a piece without length is left
  // out, as its ends would cross.
  void JoinedFrame(const Frame& f, float h) {
    for (float y : {f.T, f.B}) {
      if (f.MX - h > f.L + h + 1)
        Line(f.L + h + 1, y, f.MX - h, y);
      if (f.R - h > f.MX + h + 1)
        Line(f.MX + h + 1, y, f.R - h, y);
    }
    for (float x : {f.L, f.R}) {
      if (f.MY - h > f.T + h + 1)
        Line(x, f.T + h + 1, x, f.MY - h);
      if (f.B - h > f.MY + h + 1)
        Line(x, f.MY + h + 1, x, f.B - h);
    }
  }
  // The lines begin 2 after a corner and end 1 before the next, which leaves room for the 3 x 3
  // boxes of Corners.
  void Edges(const Frame& f) {
    if (f.R - 1 > f.L + 2) {
      Line(f.L + 2, f.T, f.R - 1, f.T);
      Line(f.L + 2, f.B, f.R - 1, f.B);
    }
    if (f.B - 1 > f.T + 2) {
      Line(f.L, f.T + 2, f.L, f.B - 1);
      Line(f.R, f.T + 2, f.R, f.B - 1);
    }
  }
  void Corners(const Frame& f) {
    for (auto [x, y] : {std::pair{f.L, f.T}, {f.R, f.T}, {f.L, f.B}, {f.R, f.B}})
      Box(x, y, 1, 3);
  }

private:
  QPainter& m_dc;
};

}  // namespace

ESObject::ESObject(CElement* element, ESScene* scene) : m_nKind(KindOf(element)), m_pElement(element), m_pScene(scene) {
  if (m_nKind == kText)
    BuildText();
  else if (m_nKind == kGraphic)
    BuildGraphic();
  // Read after the bodies are made, because auto-size text sets a new rect on its element in
  // BuildText. The body size goes back to zero here; Build takes it again from the display rect or
  // from the picture.
  m_rcElement = element ? element->GetRect() : PanelRect{};
  m_rcVisible = m_rcSource = m_rcElement;
  m_BodySize = QSize(0, 0);
  m_bVisible = !element || element->GetRuntimeVisible() != 0.0;
}

// The texture is released last, since Hide and StopWaiting still call it. After ForgetScene
// nothing is handed back to the scene.
ESObject::~ESObject() {
  Hide();
  StopWaiting();
  if (m_pScene) {
    m_pScene->RemoveTouchObject(this);
    m_pScene->ReleaseTexture(m_pTexture);
  }
}

// The change is noted for an object in the depth tree even when it covers nothing at the moment,
// but damage needs it built, visible and drawable. A caller about to clear one of those flags or
// the depth node must therefore report first, or the old area is lost.
void ESObject::ReportArea(bool changing) {
  if (changing && m_pScene && m_pDepthNode)
    m_pScene->NoteObjectChanging(this);
  if (m_pScene && m_pDepthNode && m_bBuilt && m_bVisible && m_bDrawable)
    m_pScene->AddDamage(m_rcVisible);
}

// The body gets the size of the rect, so one body unit is one page unit until the rect changes
// without a resize of the body.
void ESObject::TakeDisplayRect() {
  m_rcElement = m_pElement->GetDisplayRect();
  m_BodySize = QSize(m_rcElement.Width(), m_rcElement.Height());
}

// Returns true when the object is ready to draw. Where it leaves m_bBuilt false, a later call
// tries again; a picture still waiting is turned away until its wait ends.
bool ESObject::Build() {
  if (m_bBuilt)
    return true;
  // Reported once built, however it ends.
  struct Report {
    ESObject* o;
    ~Report() { o->ReportArea(false); }
  } report{this};
  switch (m_nKind) {
  case kNone:
    m_bBuilt = true;
    if (m_pElement)
      TakeDisplayRect();
    UpdateBounds();
    return false;
  case kImage:
    // One that already waits is not asked for twice, which keeps it at one in the scene's count.
    if (!m_pTexture || m_bWaiting)
      return false;
    if (m_pScene && m_pScene->PicturesInTurn()) {
      // Loaded on the spot here, so there is no wait to count; after a failed load the object
      // stays unbuilt.
      if (m_pTexture->Load()) {
        TakePicture();
        return true;
      }
      m_BodySize = QSize(0, 0);
      m_bDrawable = false;
      return false;
    }
    // A page of many names asks for them a turn's share at a time; it waits meanwhile.
    if (ESTextureCache* cache = m_pScene ? m_pScene->GetTextureCache() : nullptr; cache && !cache->AsksNow()) {
      // This wait starts before the store is asked. The +1 below is matched by one -1, in
      // AskPicture, OnPicture or StopWaiting, whichever ends the wait.
      m_bWaiting = true;
      m_pScene->NotePictureWaiting(1);
      m_pAskQueue = cache;
      cache->QueueAsk(this);
      m_BodySize = QSize(0, 0);
      m_bDrawable = false;
      return false;
    }
    if (RequestPicture())
      return true;
    // RequestPicture sets the waiting flag but leaves the count alone, so the new wait is counted
    // here.
    if (m_bWaiting && m_pScene)
      m_pScene->NotePictureWaiting(1);
    return false;
  default: {
    if (!m_pText && !m_pGraphic)
      return false;
    if (!m_pElement) {
      m_BodySize = QSize(0, 0);
      m_bDrawable = false;
      return false;
    }
    TakeDisplayRect();
    m_bBuilt = m_pText ? m_pText->Resize(m_BodySize.width(), m_BodySize.height())
                       : m_pGraphic->Resize(m_BodySize.width(), m_BodySize.height());
    UpdateBounds();
    return m_bBuilt;
  }
  }
}

// Does not touch the scene's waiting count: Build adds to it afterwards, while for AskPicture the
// object has been counted since it was queued. Unless the picture is ready, the body size is
// zeroed and the object is not drawable.
bool ESObject::RequestPicture() {
  // The picture is decoded beside the window: the object is built when it comes.
  switch (m_pTexture->Request(this, DrawnSize())) {
  case ESTexture::Picture::Ready:
    TakePicture();
    return true;
  case ESTexture::Picture::Pending:
    m_bWaiting = true;
    break;
  case ESTexture::Picture::Failed:
  case ESTexture::Picture::LeftOut:  // asked again when there is room (TryPictureAgain)
    break;
  }
  m_BodySize = QSize(0, 0);
  m_bDrawable = false;
  return false;
}

void ESObject::AskPicture() {
  // Taking the queue pointer first makes a second call do nothing, as does a StopWaiting that came
  // before.
  if (!std::exchange(m_pAskQueue, nullptr))
    return;
  if (m_pScene && m_pScene->IsLetGo())
    return;  // still counted as waiting: the scene's walk ends the wait
  // Still counted as waiting while the store is asked: the count goes down only when it ends.
  m_bWaiting = false;
  if (m_pTexture && RequestPicture() && (!m_pScene || !m_pScene->ArrivesCovered(this)))
    ReportArea(false);
  // A decode is under way: the count stands, and OnPicture or StopWaiting takes it down later.
  if (m_bWaiting)
    return;
  if (m_pScene) {
    m_pScene->NotePictureWaiting(-1);
    m_pScene->PictureArrived();
  }
}

void ESObject::TakePicture() {
  m_bBuilt = true;
  // The source rect depends on the body size, so new bounds are needed when it differs. The paths
  // in Build and RequestPicture that fail zero the size together with m_bDrawable, so a picture
  // that is not empty differs and UpdateBounds can make the object drawable again.
  if (m_pTexture->GetSize() != m_BodySize) {
    m_BodySize = m_pTexture->GetSize();
    UpdateBounds();
  }
}

// Ends the wait at its three ends: the texture, the queue of asks and the scene's count. The count
// goes down only if the flag was set, so calling this twice does not lower it twice. It must run
// while m_pTexture is still the texture waited for.
void ESObject::StopWaiting() {
  // Also for a larger image of a picture it shows.
  if (m_pTexture)
    m_pTexture->Forget(this);
  if (ESTextureCache* queue = std::exchange(m_pAskQueue, nullptr))
    queue->Unqueue(this);
  if (!m_bWaiting)
    return;
  m_bWaiting = false;
  if (m_pScene)
    m_pScene->NotePictureWaiting(-1);
}

QSize ESObject::DrawnSize() const {
  // The page is drawn at most at its own scale (a zoom above it stretches the drawn page).
  return {std::max(1, m_rcElement.Width()), std::max(1, m_rcElement.Height())};
}

void ESObject::OnPicture(bool shown, bool replaced) {
  // Waiting for it, or shown with a smaller image meanwhile.
  const bool waited = std::exchange(m_bWaiting, false);
  if (waited && m_pScene)
    m_pScene->NotePictureWaiting(-1);
  if (!waited && !replaced)
    return;
  if (shown && !m_bBuilt) {
    TakePicture();
    // Wholly under an opaque picture above it, it changes nothing on the page.
    if (!m_pScene || !m_pScene->ArrivesCovered(this))
      ReportArea(false);
  }
  // Every object showing the older image shows the new one.
  if (m_pScene && replaced)
    m_pScene->DamageAll();
  if (m_pScene)
    m_pScene->PictureArrived();
}

// Leaves placed and within unwritten when the object is not visible. As in UpdateBounds, a
// selected object is held by the view but not by its own clip.
bool ESObject::PlaceIn(const PanelRect& view, PanelRect& placed, PanelRect& within) const {
  if (!m_bVisible)
    return false;
  placed = m_rcElement.Offset(view.TopLeft() + m_ptOrigin);
  within = (m_bSelected ? kFullClipRect : m_rcClip).Offset(view.TopLeft()).Intersect(view);
  return !within.IsEmpty() && !within.Intersect(placed).IsEmpty();
}

void ESObject::TryPictureAgain() {
  // A closed page's objects, shown until they are taken apart, ask for nothing.
  if (m_nKind != kImage || !m_pTexture || !m_bShown || m_bWaiting || (m_pScene && m_pScene->IsLetGo()))
    return;
  // Without a picture it goes through the whole of Build again; with one it just passes its
  // present size to the texture.
  if (!m_bBuilt) {
    Build();
    ReportArea(false);
  } else {
    m_pTexture->Fit(this, DrawnSize());
  }
}

// Makes the body anew from the element's present text and style. The first report covers the old
// area, the last one the new. It does not set m_bBuilt: before the first Build the reports add no
// damage and the body waits to be drawn.
bool ESObject::BuildText() {
  ReportArea();
  m_pText.reset();
  auto* body = m_nKind == kText && m_pElement ? dynamic_cast<CTextElement*>(m_pElement->GetAnyBody()) : nullptr;
  if (!body)
    return false;
  const QString plain = body->GetDisplayText();
  // A password shows one asterisk per QChar of the text, and the auto-size below measures the
  // asterisks.
  const QString text = body->GetFlags() & kTextFlagPassword ? QString(plain.size(), u'*') : plain;
  double r, g, b, a;
  body->GetColor(r, g, b, a);
  const double size = body->GetSize();
  const int style = (body->IsBold() ? 1 : 0) | (body->IsItalic() ? 2 : 0) | (body->IsUnderline() ? 4 : 0);
  // Colours go from 0..1 to 0..255 and are cut, not rounded: 0.5 becomes 127. Alignment is packed
  // with the vertical part above the low four bits, so vertical 1 and horizontal 2 give 18. Style
  // is a bit sum: bold and underlined is 1 + 4 = 5.
  m_pText = std::make_unique<ESString>(text, body->GetFont(), static_cast<int>(size), static_cast<int>(r * 255),
                                       static_cast<int>(g * 255), static_cast<int>(b * 255), static_cast<int>(a * 255),
                                       (body->GetVerticalAlign() << 4) | (body->GetAlign() & 15), style,
                                       body->GetLineSpacing(), body->GetFlags());
  if (body->GetAutoSize()) {
    // The area offered for measuring grows with size and length, each side capped at
    // kMaxBodyBitmapSide: size 12 with 10 characters gives 24 x 240.
    const int areaW = static_cast<int>(2 * size);
    const int areaH = static_cast<int>(plain.size() * 2 * size);
    QSize measured = m_pText->Measure(std::min(areaW, kMaxBodyBitmapSide), std::min(areaH, kMaxBodyBitmapSide));
    const CElement* parent = m_pElement->GetParent();
    // Added before the test for zero, so under a graphic parent an empty measure still gives a 2 x
    // 2 rect.
    if (parent && parent->GetBodyKind() == kKindGraphic)
      measured += QSize(2, 2);
    if (measured != QSize(0, 0)) {
      const PanelRect R = m_pElement->GetRuntimeRect();
      const int w = measured.width(), h = measured.height();
      // The fitted rect keeps the old vertical middle and the edge the text is aligned to. For an
      // old rect from 100 to 200 and a width of 40, left is 100 for align 0, 160 for align 2 and
      // 130 otherwise.
      const int top = R.top + R.Height() / 2 - h / 2;
      const int align = body->GetAlign();
      const int left = align == 0 ? R.left : align == 2 ? R.right - w : R.left + R.Width() / 2 - w / 2;
      const PanelRect fitted{left, top, left + w, top + h};
      // Both rects are set before TakeDisplayRect below reads the element again, so that the body
      // is resized to the fitted place.
      m_pElement->SetDesignRect(fitted);
      m_pElement->SetRuntimeRect(fitted);
    }
  }
  TakeDisplayRect();
  m_pText->Resize(m_BodySize.width(), m_BodySize.height());
  UpdateBounds();
  ReportArea();
  return true;
}

// Same order as BuildText: report the old area, replace the body, size it, take new bounds, report
// again. Without a graphic body m_pGraphic stays null and Build returns false.
bool ESObject::BuildGraphic() {
  ReportArea();
  m_pGraphic.reset();
  auto* body = m_nKind == kGraphic && m_pElement ? dynamic_cast<CGraphicElement*>(m_pElement->GetAnyBody()) : nullptr;
  if (!body)
    return false;
  m_pGraphic = std::make_unique<ESGraphic>(body);
  TakeDisplayRect();
  m_pGraphic->Resize(m_BodySize.width(), m_BodySize.height());
  UpdateBounds();
  ReportArea();
  return true;
}

void ESObject::SetRect(const PanelRect& rect, const PanelRect& clip, PanelPoint origin) {
  // Reported before and after, so that both the place it leaves and the place it takes are
  // redrawn.
  ReportArea();
  if (!(rect == m_rcElement)) {
    const bool resized = rect.Width() != m_rcElement.Width() || rect.Height() != m_rcElement.Height();
    m_rcElement = rect;
    // Only a text body is resized with the rect. A graphic keeps its body size, and UpdateBounds
    // maps the new rect onto it: a body 100 wide in a rect now 200 wide has a source of 0 to 100.
    if (m_pText) {
      m_BodySize = QSize(rect.Width(), rect.Height());
      m_pText->Resize(m_BodySize.width(), m_BodySize.height());
    }
    // Drawn larger: more of its picture is kept. A move keeps what it kept: asking its texture
    // cost a page's every moved picture a look at its image (8 of 26 ms for 100,000 moved).
    if (resized && m_nKind == kImage && m_pTexture && m_bBuilt && m_bShown)
      m_pTexture->Fit(this, DrawnSize());
  }
  m_ptOrigin = origin;
  m_rcClip = clip;
  // Run even when the rect is the same, since the clip or origin may have changed alone.
  UpdateBounds();
  ReportArea();
}

// The element rect moves by view and origin, the clip by the view alone. What is left of the clip
// inside the view is cut with the element, and an empty result makes the object undrawable. The
// scene's index is told on both ways out. Run this after a change to any of its inputs, including
// m_bSelected and m_BodySize.
void ESObject::UpdateBounds() {
  const PanelPoint viewOrigin = m_rcView.TopLeft();
  const PanelRect visible = m_rcElement.Offset(viewOrigin + m_ptOrigin);
  const PanelRect clip = (m_bSelected ? kFullClipRect : m_rcClip).Offset(viewOrigin);
  const PanelRect a = clip.Intersect(m_rcView);
  const PanelRect b = a.IsEmpty() ? PanelRect{} : a.Intersect(visible);
  if (a.IsEmpty() || b.IsEmpty()) {
    m_rcVisible = m_rcSource = PanelRect{};
    m_bDrawable = false;
    if (m_pScene)
      m_pScene->IndexMoved(this);
    return;
  }
  // 64-bit, so the products below do not overflow. W and H are not zero here, as b is a non-empty
  // part of visible.
  const int64_t W = visible.Width(), H = visible.Height(), L = visible.left, T = visible.top;
  const int64_t bw = m_BodySize.width(), bh = m_BodySize.height();
  // The visible part in body units: an element 200 wide with a body 50 wide, seen from 40 to 200,
  // has a source from 40 * 50 / 200 = 10 to 50.
  m_rcSource = {static_cast<int>((b.left - L) * bw / W), static_cast<int>((b.top - T) * bh / H),
                static_cast<int>((b.right - L) * bw / W), static_cast<int>((b.bottom - T) * bh / H)};
  m_rcVisible = b;
  // Also set for an object not built yet, which is why TakeView and ReportArea ask for m_bBuilt as
  // well.
  m_bDrawable = true;
  if (m_pScene)
    m_pScene->IndexMoved(this);
}

// Needs a scene and no present node, or the old node's pointer would be lost; the callers see to
// both.
void ESObject::InsertIntoDepthTree(int depth) { m_pDepthNode = m_pScene->InsertByDepth(this, depth); }

void ESObject::RemoveFromDepthTree() {
  if (m_pDepthNode && m_pScene)
    m_pScene->RemoveDepthNode(m_pDepthNode);
  m_pDepthNode = nullptr;
}

// An object already queued keeps its place there, and one that already has a depth node is
// finished at once. Either way the visible flag is read afresh, after the old area was reported.
void ESObject::Show(int mode) {
  if (!m_pScene || !m_pElement)
    return;
  ReportArea();
  m_bVisible = m_pElement->GetRuntimeVisible() != 0.0;
  m_nMode = mode;
  m_bShown = true;
  // Past a turn's shows it enters the drawing order later, behind those shown before it.
  if (m_bShowPending || (!m_pDepthNode && m_pScene->QueueShow(this)))
    return;
  FinishShow();
}

void ESObject::FinishShow() {
  if (m_nKind == kImage && m_pTexture) {
    m_pTexture->NoteShown(this, true);
    m_bNotedShown = true;
    // Its image let go for room while it was hidden: asked again.
    if (m_bBuilt && !m_pTexture->HasImage() && !ESTexture::IsPreviewName(m_pTexture->GetName())) {
      // Before the flags are cleared, as ReportArea adds no damage once they are.
      ReportArea();
      m_bBuilt = false;
      m_bDrawable = false;
    }
  }
  if (!m_bBuilt)
    Build();
  // A depth given by UpdateDepth during the wait goes before the element's own, and is used once.
  if (!m_pDepthNode)
    InsertIntoDepthTree(std::exchange(m_bShowDepthGiven, false) ? m_nShowDepth : GetDepth());
  ReportArea(false);  // its entry is the order's change
}

// The area is reported and the marks are dropped while the depth node still exists; after
// RemoveFromDepthTree nothing could be reported. Every step checks its own flag or pointer, so
// hiding a hidden object, as the destructor may, does no harm to the counts.
void ESObject::Hide() {
  if (m_bShowPending && m_pScene)
    m_pScene->UnqueueShow(this);
  m_bShowDepthGiven = false;
  ReportArea();
  if (m_bHovered) {
    m_bHovered = false;
    if (m_pScene)
      m_pScene->ClearHovered(this);
  }
  if (m_bSelected) {
    if (m_pScene)
      m_pScene->ClearSelected(this);
    m_bSelected = false;
    UpdateBounds();
  }
  if (m_bHighlighted) {
    if (m_pElement)
      m_pElement->ResetHighlight();
    Unhighlight();
  }
  m_nMode = 0;
  m_bShown = false;
  Unfocus();
  RemoveFromDepthTree();
  StopWaiting();  // a decode for a page that went is not begun (one under way is kept)
  // The flag pairs this with an earlier NoteShown(true), so an object the texture was not told of
  // is not taken off.
  if (m_pTexture && std::exchange(m_bNotedShown, false))
    m_pTexture->NoteShown(this, false);
}

// Takes the object out and inserts it again even at an equal depth, so its place among its equals
// may change. The change is noted first, which is why the last report passes false.
void ESObject::UpdateDepth(int depth) {
  if (!m_pScene || !m_bShown)
    return;
  if (m_bShowPending) {
    // As a shown object goes in again: behind every object shown before the change.
    m_nShowDepth = depth;
    m_bShowDepthGiven = true;
    m_pScene->RequeueShow(this);
    return;
  }
  if (m_pScene && m_pDepthNode)
    m_pScene->NoteObjectChanging(this);
  if (!m_bBuilt)
    Build();
  RemoveFromDepthTree();
  InsertIntoDepthTree(depth);
  ReportArea(false);
}

// Refuses an object not built or not in the depth tree, without storing the view. A new view is
// taken even by an invisible object, so its rects follow; a new zoom alone is taken only when
// visible.
bool ESObject::TakeView(const PanelRect& view, float zoom) {
  if (!m_bBuilt || !m_pDepthNode)
    return false;
  if (!(view == m_rcView)) {
    m_rcView = view;
    m_fZoom = zoom;
    UpdateBounds();
  }
  if (!m_bVisible)
    return false;
  if (zoom != m_fZoom) {
    m_fZoom = zoom;
    UpdateBounds();
  }
  return m_bDrawable;
}

bool ESObject::PrepareBody(const PanelRect& view, float zoom) {
  // As Draw chooses: a picture needs nothing made.
  if (m_nKind == kImage && m_pTexture)
    return false;
  // TakeView must come first: it may change m_rcSource, which Prepare reads.
  if (m_pText)
    return TakeView(view, zoom) && m_pText->Prepare(m_rcSource, zoom);
  return m_pGraphic && TakeView(view, zoom) && m_pGraphic->Prepare();
}

bool ESObject::DrawsOpaque() const {
  return m_nKind == kImage && m_pTexture && m_bVisible && m_bBuilt && m_bDrawable && m_pDepthNode &&
         m_pTexture->DrawsOpaque();
}

void ESObject::Draw(QPainter& dc, const PanelRect& view, float zoom, int unused) {
  if (!TakeView(view, zoom))
    return;
  if (m_nKind == kImage && m_pTexture)
    m_pTexture->Draw(dc, m_rcVisible, m_rcSource, zoom);
  else if (m_pText)
    m_pText->Draw(dc, m_rcVisible, m_rcSource, zoom, unused);
  else if (m_pGraphic)
    m_pGraphic->Render(dc, m_rcVisible, m_rcSource, zoom, unused);
}

// --- overlays

void ESObject::DrawSelection(QPainter& dc, const PanelRect&, float z) {
  // A focused object has its focus frame in place of this one.
  if (!m_bShown || m_bFocused)
    return;
  Overlay o(dc);
  o.Pen(m_pElement && m_pElement->GetLock() ? kSelectLockedPen : kSelectPen);
  const Frame f(m_rcVisible, z);
  if (m_pGraphic) {
    const auto& points = m_pGraphic->GetPoints();
    // Points are in body units from the body's own corner, while f.L is where the visible part
    // begins. With a source left of 10, a point at 30 and zoom 2, the box is centred 40 pixels
    // right of f.L.
    const float sx = static_cast<float>(m_rcSource.left), sy = static_cast<float>(m_rcSource.top);
    for (size_t i = 0; i < points.size(); ++i) {
      // The modulo joins the last point to the first, so the closing edge gets its small middle
      // box too.
      const QPointF p = points[i], q = points[(i + 1) % points.size()];
      o.Box(f.L + (p.x() - sx) * z, f.T + (p.y() - sy) * z, 2, 5);
      o.Box(f.L + ((p.x() + q.x()) / 2 - sx) * z, f.T + ((p.y() + q.y()) / 2 - sy) * z, 1, 3);
    }
    return;
  }
  o.Handles(f);
  o.JoinedFrame(f, 2);
}

// Does not look at m_bFocused: which objects get the frame is up to the caller. A reference mark
// other than zero changes the colours, not the shape.
void ESObject::DrawFocusFrame(QPainter& dc, const PanelRect&, float z) {
  if (!m_bShown)
    return;
  Overlay o(dc);
  const Frame f(m_rcVisible, z);
  o.Pen(m_nReferenceMark ? kReferencePen : kFocusPen);
  o.Handles(f);
  o.Pen(m_nReferenceMark ? kReferenceFramePen : kFocusFramePen);
  o.JoinedFrame(f, 2);
}

void ESObject::DrawHighlight(QPainter& dc, const PanelRect&, float z) {
  if (!m_bHighlighted || !m_bShown)
    return;
  Overlay o(dc);
  const Frame f(m_rcVisible, z);
  // The selection frame runs along the same edges, so a selected object gets just the corner
  // boxes.
  if (!m_bSelected) {
    o.Pen(kHighlightEdge);
    o.Edges(f);
  }
  o.Pen(kCornerPen);
  o.Corners(f);
}

void ESObject::DrawHover(QPainter& dc, const PanelRect&, float z) {
  if (!m_bHovered || !m_bShown)
    return;
  Overlay o(dc);
  const Frame f(m_rcVisible, z);
  if (m_pGraphic) {
    o.Pen(kCornerPen);
    const float sx = static_cast<float>(m_rcSource.left), sy = static_cast<float>(m_rcSource.top);
    for (const QPointF& p : m_pGraphic->GetPoints())
      o.Box(f.L + (p.x() - sx) * z, f.T + (p.y() - sy) * z, 1, 3);
    return;
  }
  if (!m_bSelected) {
    o.Pen(kHoverEdge);
    o.Edges(f);
  }
  o.Pen(kCornerPen);
  o.Corners(f);
}

// --- designer hit tests

bool ESObject::IsPickable() const {
  // Mode 0, a lock or being part of a compound keeps an object from being picked, though it may
  // still be drawn.
  return m_bShown && m_nMode != 0 && m_pElement && m_pElement->GetLock() == 0 && !m_pElement->IsCompoundPart();
}

// Returns the incoming flags with its own added. It does not read kHitTook, so an object under the
// point takes the click even after another did. A selected object that is missed, or can no longer
// be picked, gives up its selection. Needs a scene.
unsigned ESObject::ClickTest(int x, int y, bool toggleFocus, unsigned flags) {
  if (!m_bShown)
    return flags;
  if (!IsPickable()) {
    if (m_bSelected) {
      m_pScene->ClearSelected(this);
      flags |= kHitLostMark;
    }
    return flags;
  }
  if (m_rcVisible.Contains(x, y)) {
    flags |= kHitTook;
    if (toggleFocus) {
      if (m_bFocused)
        Unfocus();
      else
        Focus();
      return flags;
    }
    if (!m_bSelected) {
      m_bSelected = true;
      UpdateBounds();
    }
    m_pScene->SetSelected(this);
    m_pElement->NotifyChanged();
    return flags;
  }
  if (m_bSelected) {
    m_pScene->ClearSelected(this);
    flags |= kHitLostMark;
  }
  return flags;
}

unsigned ESObject::HoverTest(int x, int y, unsigned flags) {
  if (!m_bShown || m_nMode == 0)
    return flags;
  // Once an earlier object took the point or is still under it, this one cannot be hovered and
  // drops the mark if it had it. The order in which the caller asks thus decides which of two
  // overlapping objects wins.
  const bool taken = flags & (kHitTook | kHitStillOver);
  if (!taken && IsPickable() && m_rcVisible.Contains(x, y)) {
    if (m_bHovered)
      return flags | kHitStillOver;
    m_bHovered = true;
    m_pScene->SetHovered(this);
    return flags | kHitTook;
  }
  if (m_bHovered) {
    m_pScene->ClearHovered(this);
    flags |= kHitLostMark;
  }
  m_bHovered = false;
  return flags;
}

// --- marks

void ESObject::Select() {
  if (!m_bShown || m_bSelected)
    return;
  // Drawn unclipped while selected: its area changes.
  ReportArea();
  // Set between the two reports, so the first covers the clipped area and the second the unclipped
  // one. It also comes before the element is told, so a call coming back here would return at
  // once.
  m_bSelected = true;
  UpdateBounds();
  ReportArea();
  if (m_pScene)
    m_pScene->SetSelected(this);
  if (m_pElement)
    m_pElement->Select();
}

void ESObject::Deselect() {
  if (!m_bSelected)
    return;
  ReportArea();
  // The reverse of Select: reported unclipped first, then with the clip in force again.
  m_bSelected = false;
  UpdateBounds();
  ReportArea();
  if (m_pScene)
    m_pScene->ClearSelected(this);
  if (m_pElement)
    m_pElement->Deselect();
}

void ESObject::Highlight() {
  if (!m_bShown || m_bHighlighted)
    return;
  m_bHighlighted = true;
  UpdateBounds();
  if (m_pScene)
    m_pScene->SetHighlighted(this);
}

void ESObject::Unhighlight() {
  if (!m_bHighlighted)
    return;
  m_bHighlighted = false;
  UpdateBounds();
  if (m_pScene)
    m_pScene->ClearHighlighted(this);
}

// A locked element cannot hold focus, and asking for it takes away a focus it had from before the
// lock.
void ESObject::Focus() {
  if (m_pElement && m_pElement->GetLock()) {
    Unfocus();
    return;
  }
  if (m_bFocused)
    return;
  if (m_pScene)
    m_pScene->AddFocus(this);
  m_bFocused = true;
}

void ESObject::Unfocus() {
  if (!m_bFocused)
    return;
  if (m_pScene)
    m_pScene->RemoveFocus(this);
  m_bFocused = false;
}

// Tests the clipped rect, so a point on a part cut off by clip or view does not count.
bool ESObject::PtInRect(int x, int y) const { return m_bShown && m_bVisible && m_rcVisible.Contains(x, y); }

int ESObject::GetDepth() const { return m_pElement ? RenderDepth(m_pElement->GetDepth()) : 0; }

void ESObject::SetTexture(ESTexture* texture) {
  // Must come before the pointer changes, since it ends the wait at the old texture. The old
  // texture is not released here and nothing is built; SetImage does both.
  StopWaiting();
  if (m_pTexture && m_pTexture != texture && std::exchange(m_bNotedShown, false))
    m_pTexture->NoteShown(this, false);
  m_pTexture = texture;
  NoteShownIfShown();
}

void ESObject::NoteShownIfShown() {
  // One waiting for its turn is noted when it enters the drawing order.
  if (m_pTexture && m_bShown && !m_bShowPending && m_nKind == kImage) {
    m_pTexture->NoteShown(this, true);
    m_bNotedShown = true;
  }
}

bool ESObject::SetImage(const QString& name) {
  ReportArea();
  // The wait and the shown mark belong to the old texture, so both end before it is released.
  StopWaiting();
  if (m_pTexture && std::exchange(m_bNotedShown, false))
    m_pTexture->NoteShown(this, false);
  if (m_pScene)
    m_pScene->ReleaseTexture(m_pTexture);
  m_pTexture = m_pScene ? m_pScene->GetTexture(name) : nullptr;
  NoteShownIfShown();
  const bool built = m_pTexture ? Build() : false;
  ReportArea();
  return built;
}

void ESObject::RefreshImage() {
  if (m_nKind != kImage || !m_pTexture)
    return;
  // The picture is shared: every object showing it changes.
  if (m_pScene && m_pDepthNode)
    m_pScene->NoteObjectChanging(this);
  if (m_pScene)
    m_pScene->DamageAll();
  // Ends a wait for the old image; otherwise Build below would find the object still waiting and
  // not ask again.
  StopWaiting();
  m_pTexture->Invalidate();
  m_bBuilt = false;
  Build();
}

void ESObject::CopyImageToDefaultFolder() {
  if (m_pTexture)
    m_pTexture->CopyTo(DefaultImageFolder());
}
