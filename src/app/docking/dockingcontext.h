// A pane dragged by its caption: the preview of where it will land (translucent with the alpha
// context, else an outline), the docking stickers it can be dropped on, the floating frame that
// moves with its contents or as an outline, and floating frames that stick to their neighbours
// and to the main window's edges.
#pragma once

#include "app/docking/dockinglayout.h"

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <array>
#include <memory>
#include <vector>

class CDockingPane;
class CDockingPaneManager;

// Where a dragged pane lands.
struct DockTarget {
  enum Kind { None, Float, FrameEdge, PaneEdge, PaneCentre };
  Kind kind = None;
  PaneSide side = PaneSide::Left;  // the edge of the frame or of `pane`
  CDockingPane* pane = nullptr;    // the docked pane it lands beside or joins as a tab
  QRect rect;                      // the place it takes, in screen coordinates
};

// A drop marker: an arrow at one of the frame's edges, or the centre or one side of the docked
// pane under the cursor. A window of its own, so that it shows above a frame dragged with its
// contents; the cursor passes through it.
class CDockingSticker : public QWidget {
public:
  static constexpr int kSize = 32;
  CDockingSticker(DockTarget::Kind kind, PaneSide side);
  DockTarget::Kind Kind() const { return m_Kind; }
  PaneSide Side() const { return m_Side; }
  bool IsHot() const { return m_bHot; }
  void SetHot(bool hot);

protected:
  void paintEvent(QPaintEvent*) override;

private:
  DockTarget::Kind m_Kind;
  PaneSide m_Side;
  bool m_bHot = false;
};

// The place a dragged pane will take: a translucent fill, or an outline whose middle lets the
// windows beneath show. A fill inside the main window is the window's child, so that it blends
// with what lies beneath without a compositing window manager; elsewhere, and as an outline, it
// is a window of its own above the others.
class CDockingPreview : public QWidget {
public:
  static constexpr int kOutlineWidth = 3;
  static constexpr int kFillAlpha = 96;          // the fill over the main window
  static constexpr qreal kWindowOpacity = 0.4;  // the fill as a window of its own
  CDockingPreview();
  void Place(QWidget* frame, const QRect& screen, bool translucent);
  bool IsTranslucent() const { return m_bTranslucent; }
  QRect ScreenRect() const;

protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

private:
  void UpdateMask();
  bool m_bTranslucent = false;
};

class CDockingContext {
  class EscapeWatch;

public:
  static constexpr int kStickyDistance = 8;  // a floating frame this near an edge meets it
  static constexpr int kEdgeBand = 24;       // without stickers, the cursor this near a frame edge docks there
  static constexpr int kStickerGap = 4;
  static constexpr int kMinExtent = 40;      // the narrowest docked place a preview shows

  explicit CDockingContext(CDockingPaneManager* manager);
  ~CDockingContext();
  CDockingContext(const CDockingContext&) = delete;
  CDockingContext& operator=(const CDockingContext&) = delete;

  // The caption's left button, in screen coordinates. A drag starts once the cursor has moved
  // the platform's drag distance; the release drops the pane where the target says.
  void Press(CDockingPane* pane, const QPoint& screen);
  void Move(const QPoint& screen);
  void Release(const QPoint& screen);
  // Ends a drag where it is: the pane stays, a floating frame goes back. Escape during a drag
  // calls it, and the release that follows drops nothing.
  void Cancel();

  bool IsDragging() const { return m_bDragging; }
  CDockingPane* Pane() const { return m_pPane; }
  const DockTarget& Target() const { return m_Target; }
  // The frame's place if it floated now (after sticking).
  QRect FloatRect() const { return m_FloatRect; }
  // The preview while it shows, else null.
  CDockingPreview* Preview() const;
  // The stickers that show.
  std::vector<CDockingSticker*> Stickers() const;

  // `r` moved so that an edge within `distance` of an edge of one of `others` meets it: beside
  // it (touching) or in line with it; the nearest edge wins on each axis.
  static QRect StickyRect(QRect r, const std::vector<QRect>& others, int distance);

private:
  bool StickersOn() const;
  bool Floatable() const;
  bool IsLive() const;
  void Update(const QPoint& screen);
  QRect ScreenArea() const;
  static QRect ScreenRectOf(const QWidget* w);
  CDockingPane* DockedPaneAt(const QPoint& screen) const;
  DockTarget StickerTarget(const QPoint& screen);
  DockTarget EdgeTarget(const QPoint& screen) const;
  DockTarget MakeTarget(DockTarget::Kind kind, PaneSide side, CDockingPane* at) const;
  void ShowStickers(CDockingPane* cross);
  void HideAll();
  void HideStickers();
  std::vector<CDockingSticker*> AllStickers() const;
  void Drop();
  void Reset();

  CDockingPaneManager* m_pManager;
  QPointer<CDockingPane> m_pPane;
  QPoint m_PressAt;
  QPoint m_Offset;    // the press within the pane
  QRect m_StartRect;  // the pane before the drag
  bool m_bDragging = false;
  QRect m_FloatRect;
  DockTarget m_Target;
  QPointer<CDockingPane> m_pCrossPane;  // the pane the centre stickers stand on
  QPointer<CDockingPreview> m_pPreview;
  std::array<std::unique_ptr<CDockingSticker>, 4> m_FrameStickers;  // by PaneSide
  std::unique_ptr<CDockingSticker> m_pCentreSticker;
  std::array<std::unique_ptr<CDockingSticker>, 4> m_SideStickers;   // by PaneSide
  std::unique_ptr<EscapeWatch> m_pEscapeWatch;  // watches the keyboard while a drag runs
};
