// A snapshot of the shown page, taken over turns of the window's loop: the page as its show
// leaves it (the objects still to enter are waited for, as the show enters them), drawn a turn's
// share of the drawing order at a time, then the pictures still being decoded when it was drawn,
// each put between the layers drawn under and over it as its decode ends, a share at a time.
// Should the drawing order change before it is drawn (another page, the panel closed, an object
// hidden or put at another depth), the rest is drawn at once, before the change: the snapshot is
// the page shown when it was asked, whatever the canvas shows by the time its pictures come.
#pragma once

#include "pagemodel/panelgeometry.h"

#include <QImage>
#include <QPoint>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class ESObject;
class ESScene;
class ESTexture;
class ESTextureCache;
class QPainter;
namespace qxms {
class TurnStop;
}

class PendingSnapshot {
public:
  // Draws the shown objects of `scene` over `base` (the page without them, at scale 1; its top
  // left is the view's origin at `offset` page pixels), leaving out the pictures still being
  // decoded; `ready` runs in a later turn of the window's thread once the page is whole with
  // the pictures that came (a picture refused or left out for room is not drawn).
  PendingSnapshot(ESScene& scene, QImage base, QPoint offset, std::function<void()> ready);
  ~PendingSnapshot();
  PendingSnapshot(const PendingSnapshot&) = delete;
  PendingSnapshot& operator=(const PendingSnapshot&) = delete;

  // The page, once `ready` ran.
  const QImage& Page() const { return m_Page; }

  // The objects of the drawing order drawn in a turn before the clock is asked again.
  static constexpr int kObjectsALook = 64;
  // Pictures put in a turn before the clock is asked again.
  static constexpr int kPicturesALook = 64;

private:
  struct Picture {
    ESTexture* texture = nullptr;  // held from its decode until it is put in
    PanelRect placed, within;      // page units of the view
    size_t layer = 0;              // drawn after this layer and before the next
    QImage image;                  // as its decode ended (null: none came)
  };
  enum class Step { Shows, Draw, Pictures, Compose, Ready };
  void PostTurn();
  void Turn();
  // Draws the drawing order on from where the last piece stopped, until `turn` ends (all of
  // it without one); true once the last object is drawn.
  bool DrawSome(const qxms::TurnStop* turn);
  void DrawObject(QPainter& p, ESObject* o);
  // The order is about to change: the rest is taken now.
  void TakeRest();
  void EndDraw();
  void Ended(size_t picture);
  bool ComposeSome(const qxms::TurnStop& turn);

  ESScene* m_pScene;  // null once the page is drawn
  Step m_Step = Step::Shows;
  const ESObject* m_pDrawn = nullptr;  // the last object drawn
  bool m_bDrawnSinceBreak = true;
  std::vector<QImage> m_Layers;
  // A deque: a page of 100,000 pictures moved every one at each growth of a vector, in one turn.
  std::deque<Picture> m_Pictures;
  QPoint m_Offset;
  int m_nWaiting = 0;
  size_t m_nComposedLayer = 0, m_nComposedPicture = 0;
  QImage m_Page;
  ESTextureCache* m_pCache = nullptr;
  std::weak_ptr<bool> m_CacheAlive;
  std::function<void()> m_Ready;
  bool m_bTurnPosted = false;
  std::shared_ptr<bool> m_pAlive = std::make_shared<bool>(true);
};
