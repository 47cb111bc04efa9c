// The render object of one element: its clipped place on the page, the body that draws its
// content (a text or graphic body it owns, or a shared picture of the image store), and the
// designer's marks with the overlay each draws. Only the scene makes and deletes them.
#pragma once

#include "pagemodel/panelgeometry.h"
#include "pagemodel/projectseam.h"

#include <QSize>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>

class CElement;
class CVirtualTreeItem;
class ESGraphic;
class ESScene;
class ESString;
class ESTexture;
class ESTextureCache;
class QPainter;

// Hit-test flags that run from object to object.
constexpr unsigned kHitTook = 0x1000;      // this object took the point
constexpr unsigned kHitStillOver = 0x2000; // the point is still over the hovered object
constexpr unsigned kHitLostMark = 0x4000;  // an object lost its selection or hover mark

class ESObject final : public IRenderObject {
public:
  enum Kind { kNone = 0, kImage = 1, kText = 2, kGraphic = 3 };

  ESObject(CElement* element, ESScene* scene);
  ~ESObject() override;
  ESObject(const ESObject&) = delete;
  ESObject& operator=(const ESObject&) = delete;

  bool Build();
  bool BuildText() override;
  bool BuildGraphic() override;
  void SetRect(const PanelRect& rect, const PanelRect& clip, PanelPoint origin) override;
  void UpdateBounds();
  // Its scene has let go of every depth node at once (the scene is going).
  void ForgetDepthNode() { m_pDepthNode = nullptr; }
  // Takes the view and zoom; true when the object then has something to draw.
  bool TakeView(const PanelRect& view, float zoom);
  void Show(int mode) override;
  // The rest of a show the scene held for a later turn: the picture asked, the drawing order
  // entered, the area reported.
  void FinishShow();
  bool IsShowPending() const { return m_bShowPending; }
  void Hide() override;
  bool IsShown() const override { return m_bShown; }
  void UpdateDepth(int depth) override;

  void Draw(QPainter& dc, const PanelRect& view, float zoom, int unused = 0);
  // Makes the body bitmaps Draw would make for this view and zoom, and loads the font it would
  // draw its text in; true when it made or loaded one.
  bool PrepareBody(const PanelRect& view, float zoom);
  void DrawSelection(QPainter& dc, const PanelRect& view, float zoom);
  void DrawFocusFrame(QPainter& dc, const PanelRect& view, float zoom);
  void DrawHighlight(QPainter& dc, const PanelRect& view, float zoom);
  void DrawHover(QPainter& dc, const PanelRect& view, float zoom);

  unsigned ClickTest(int x, int y, bool toggleFocus, unsigned flags);
  unsigned HoverTest(int x, int y, unsigned flags);

  void Select() override;
  void Deselect() override;
  void Highlight();
  void Unhighlight();
  // The page model's compound-parent mark is our highlight.
  void Hover() override { Highlight(); }
  void Unhover() override { Unhighlight(); }
  void Focus() override;
  void Unfocus() override;
  void SetMark(int mark) override { m_nReferenceMark = mark; }
  int GetMark() const { return m_nReferenceMark; }

  bool PtInRect(int x, int y) const override;
  PanelRect GetVisibleRect() const override { return m_rcVisible; }
  int GetDepth() const;
  bool SetImage(const QString& name);
  void RefreshImage() override;
  // Its picture's decode ended (on the window's thread): shown, or not (it is then asked again
  // at the next build); `replaced`: the store held an older image of the file, or a smaller one.
  void OnPicture(bool shown, bool replaced);
  // Its picture, left out for room, may fit now: asked again.
  void TryPictureAgain();
  // Its size at the largest scale the canvas draws it, in pixels.
  QSize DrawnSize() const;
  // Where its body lies in `view` (page units) and the area it is drawn within, whatever its
  // body's size; false when it is not drawn.
  bool PlaceIn(const PanelRect& view, PanelRect& placed, PanelRect& within) const;
  // Waiting for its picture's decode (or for its turn to ask for it).
  bool IsWaitingForPicture() const { return m_bWaiting; }
  // Its turn to ask for its picture, queued at its build (ESTextureCache::QueueAsk).
  void AskPicture();
  // No longer waits for its picture (hidden, going, or showing another).
  void StopWaiting();
  void CopyImageToDefaultFolder() override;

  // --- for the scene
  int GetKind() const { return m_nKind; }
  CElement* GetElement() const { return m_pElement; }
  void SetTexture(ESTexture* texture);
  ESTexture* GetTexture() const { return m_pTexture; }
  CVirtualTreeItem* DepthNode() const { return m_pDepthNode; }
  void ForgetScene() { m_pScene = nullptr; }
  bool IsSelected() const { return m_bSelected; }
  bool IsHovered() const { return m_bHovered; }
  bool IsHighlighted() const { return m_bHighlighted; }
  bool IsFocused() const { return m_bFocused; }
  bool IsBuilt() const { return m_bBuilt; }
  // A reader of the drawing order's own mark (PendingSnapshot).
  unsigned OrderMark() const { return m_nOrderMark; }
  void SetOrderMark(unsigned mark) { m_nOrderMark = mark; }
  // Marked, at that place of the order read.
  void SetOrderMark(unsigned mark, uint32_t slot) {
    m_nOrderMark = mark;
    m_nOrderSlot = slot;
  }
  uint32_t OrderSlot() const { return m_nOrderSlot; }
  bool IsDrawable() const { return m_bDrawable; }
  void ClearFocusedFlag() { m_bFocused = false; }
  bool IsPickable() const;
  PanelRect GetSourceRect() const { return m_rcSource; }
  // Drawn now, it covers its visible rect with an opaque picture (ESTexture::DrawsOpaque).
  bool DrawsOpaque() const;
  // The view its visible rect was taken in.
  const PanelRect& ViewTaken() const { return m_rcView; }
  float ZoomTaken() const { return m_fZoom; }
  QSize GetBodySize() const { return m_BodySize; }
  ESString* TextBody() const { return m_pText.get(); }
  ESGraphic* GraphicBody() const { return m_pGraphic.get(); }

private:
  // Tells the scene the area the object covers on the page (nothing while it is not drawn);
  // called before and after each change of what it draws. `changing`: a change of what the
  // page shows (its scene's watch hears of it first), not a picture that came.
  void ReportArea(bool changing = true);
  // Takes the size of the picture its texture holds: built.
  void TakePicture();
  // Asks the store for its picture: true when built with it now.
  bool RequestPicture();
  void TakeDisplayRect();
  void NoteShownIfShown();
  void InsertIntoDepthTree(int depth);
  void RemoveFromDepthTree();

  int m_nKind = kNone;
  bool m_bShown = false;
  bool m_bBuilt = false;
  bool m_bDrawable = false;
  bool m_bVisible = true;
  bool m_bWaiting = false;  // for its picture's decode
  ESTextureCache* m_pAskQueue = nullptr;  // where it waits for its turn to ask, when it does
  CElement* m_pElement;
  ESScene* m_pScene;
  PanelRect m_rcElement;
  QSize m_BodySize{0, 0};
  PanelRect m_rcClip = kFullClipRect;
  PanelRect m_rcView = kFullClipRect;
  PanelPoint m_ptOrigin{};
  PanelRect m_rcVisible;
  PanelRect m_rcSource;
  float m_fZoom = 1.0f;
  bool m_bHovered = false, m_bSelected = false, m_bHighlighted = false, m_bFocused = false;
  int m_nReferenceMark = 0;
  int m_nMode = 0;
  ESTexture* m_pTexture = nullptr;
  std::unique_ptr<ESString> m_pText;
  std::unique_ptr<ESGraphic> m_pGraphic;
  CVirtualTreeItem* m_pDepthNode = nullptr;
  // Shown, waiting in its scene's queue (at m_nShowSlot) to enter the drawing order; at
  // m_nShowDepth when a depth was given meanwhile.
  bool m_bShowPending = false;
  bool m_bShowDepthGiven = false;
  bool m_bNotedShown = false;  // its texture counts it among the shown holders
  int m_nShowDepth = 0;
  size_t m_nShowSlot = 0;
  // The depth run its root is filed in, while m_nFiledIndex is its scene's index.
  unsigned m_nFiledIndex = 0;
  int m_nFiledDepth = 0;
  // Its place in its scene's grid of cells while m_nCellsIndex is the scene's: the area it is
  // listed under and its rank in the drawing order (ranks leave room between them, so that an
  // object going in between two takes one without the others changing).
  unsigned m_nCellsIndex = 0;
  unsigned m_nDrawStamp = 0;  // the last draw of a part that took it
  unsigned m_nSweepStamp = 0;  // the last sweep of a cell's list that kept it
  unsigned m_nOrderMark = 0;
  uint32_t m_nOrderSlot = 0;
  uint64_t m_nDrawRank = 0;
  PanelRect m_rcListed;
  // Its entry in its scene's list of objects, while m_bListed: found there without a lookup.
  std::list<std::unique_ptr<ESObject>>::iterator m_itListed{};
  bool m_bListed = false;
  size_t m_nTextSlot = 0;  // among its scene's texts, when a text
  // Its slot in its picture store's queue of asks, while m_bAskQueued.
  size_t m_nAskSlot = 0;
  bool m_bAskQueued = false;
  friend class ESScene;
  friend class ESTextureCache;
};
