// A snapshot of the shown page, taken over turns of the window's loop: the page as it was asked
// (the objects still to enter then are waited for, as the show enters them), drawn a turn's
// share of the drawing order at a time, then the pictures still being decoded when it was drawn,
// each put between the layers drawn under and over it as its decode ends, a share at a time.
// The order is walked a share a turn once the show has entered all (the rest at once, should
// the order itself change first: an object entering or leaving it, or the page still entering);
// an object of it that is about to change or leave before it is drawn is kept then, as it is,
// and drawn as it was when the draw reaches it: two objects moved meanwhile show where they
// were, never one moved and one not. Each is kept as its drawing, at the cost of itself alone:
// a picture as its image (shared, kept by the store) and its place, one still to come as its
// place (its picture put in between the layers as it comes), a text or a shape as a copy of its
// body and its place (the body's bitmaps shared under a bound; past it the copy makes them again
// as it is drawn). Should the page go (another panel, the panel closed) before it is drawn, it is
// dropped (`dropped` runs), with nothing drawn at once.
#pragma once

#include "pagemodel/panelgeometry.h"
#include "project/esscene.h"

#include <QImage>
#include <QPoint>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class ESGraphic;
class ESObject;
class ESString;
class ESTexture;
class ESTextureCache;
class QPainter;
namespace qxms {
class TurnStop;
}

class PendingSnapshot : private ESScene::IOrderWatch {
public:
  // Draws the shown objects of `scene` over `base` (the page without them, at scale 1; its top
  // left is the view's origin at `offset` page pixels), leaving out the pictures still being
  // decoded; `ready` runs in a later turn of the window's thread once the page is whole with
  // the pictures that came (a picture refused or left out for room is not drawn), `dropped` in
  // a later turn when the page went before it was drawn. Either may delete the snapshot.
  PendingSnapshot(ESScene& scene, QImage base, QPoint offset, std::function<void()> ready,
                  std::function<void()> dropped = {});
  ~PendingSnapshot() override;
  PendingSnapshot(const PendingSnapshot&) = delete;
  PendingSnapshot& operator=(const PendingSnapshot&) = delete;

  // The page, once `ready` ran.
  const QImage& Page() const { return m_Page; }

  // The objects of the drawing order drawn in a turn before the clock is asked again.
  static constexpr int kObjectsALook = 64;
  // Pictures put in a turn before the clock is asked again.
  static constexpr int kPicturesALook = 64;
  // What the copies of the texts and shapes kept may share of their objects' bitmaps together
  // (the objects may let theirs go meanwhile, a text changed): past it, a copy keeps none and
  // makes them again as it is drawn. A kept object costs its entry and its body's copy, at most
  // one for each object of the page; a picture's image is the store's, under the store's bound.
  static constexpr qint64 kApartBytes = qint64{16} << 20;
  // The most the copies kept of the bitmaps together, so far.
  qint64 MostApartBytes() const { return m_nMostApartBytes; }
  // Copies kept without their bitmaps (past kApartBytes), so far.
  int CopiesWithoutBitmaps() const { return m_nCopiesWithoutBitmaps; }
  // Whole-page layers the draw holds at most: past them it waits for the pictures under way
  // between them, puts them and the layers into the first (over turns) and goes on from there.
  static constexpr size_t kMostLayers = 8;
  // The most layers it held at once, so far.
  size_t MostLayers() const { return m_nMostLayers; }
  // The objects of the order its walk has taken so far (the whole order once it is drawn on).
  size_t OrderTaken() const { return m_nTaken; }
  // Times the draw went on at once for an object about to change (a picture still waiting
  // without the store).
  int DrawsAtOnce() const { return m_nDrawsAtOnce; }

private:
  struct Picture {
    ESTexture* texture = nullptr;  // held from its decode until it is put in
    PanelRect placed, within;      // page units of the view
    size_t layer = 0;              // drawn after this layer and before the next
    QImage image;                  // as its decode ended (null: none came)
    bool kept = false;             // the texture keeps its image for it (ESTexture::Keep)
  };
  // An object kept before it changed or left the order: its body's copy (a text, a shape), or
  // its picture's drawing (none of them: it drew nothing).
  struct Apart {
    std::unique_ptr<ESString> text;
    std::unique_ptr<ESGraphic> graphic;
    qint64 bitmapBytes = 0;  // what the copy shares of the object's bitmaps, counted
    ESTexture* texture = nullptr;  // referenced and kept (ESTexture::Keep) until drawn
    QImage picture;                // the texture's image as it was, shared
    QSize whole;
    PanelRect visible, source;  // at scale 1 in the view
    // A picture still to come, referenced and its decode held (ESTexture::Hold) until put in:
    // its object may stop wanting it meanwhile. Come before the draw reaches it, its image is
    // kept (ESTexture::Keep) until then.
    ESTexture* coming = nullptr;
    bool comingKept = false;
    PanelRect placed, within;  // where it is put (as Picture's)
    bool held = false;            // not yet let go
  };
  // The objects kept, in the order they were kept, in blocks that never move, found by their
  // place in the order (a page's every object may change in one call). A block stays under the
  // allocator's threshold for a mapping of its own: blocks of 1,024 entries (140 KB) were each
  // mapped anew and faulted in page by page, 28 ms of a turn that kept 100,000.
  static constexpr size_t kApartBlock = 128;
  Apart& ApartAt(size_t index) { return m_ApartBlocks[index / kApartBlock][index % kApartBlock]; }
  // A new one kept for `object`, found by its place in the order, or, before the walk of the
  // order reaches it, once it does.
  Apart& KeepApart(ESObject* object);
  void PlaceApart(uint32_t index, size_t place);
  enum class Step { Shows, Take, Draw, Pictures, Compose, Ready, Dropped };
  void PostTurn();
  void Turn();
  // The order as it stands is walked a share a turn, each object of it marked as the walk
  // passes it; true once it is all taken (at once without `turn`).
  void BeginTake();
  bool TakeSome(const qxms::TurnStop* turn);
  // Draws the order on from where the last piece stopped, until `turn` ends; true once the
  // last object is drawn.
  bool DrawSome(const qxms::TurnStop* turn);
  // Its body's copy and its picture's texture let go (its keep ended).
  void LetGoApart(Apart& apart);
  // False, nothing drawn, when it is a picture still to come that needs a layer past the
  // bound and `mayWait`.
  bool DrawObject(QPainter& p, ESObject* o, bool mayWait);
  // A picture still to come (or come, its holders not yet told) put between the layers at its
  // place; false as DrawObject.
  bool PutPicture(QPainter& p, ESTexture* texture, const PanelRect& placed, const PanelRect& within, bool mayWait);
  // The next layer made clear a band of rows at a time until `turn` ends (all at once without
  // it); true once it is ready.
  bool ReadySpare(const qxms::TurnStop* turn);
  // Puts the pictures so far and the layers over them into the first layer, until `turn` ends,
  // once every one has come; true once done.
  bool FlattenSome(const qxms::TurnStop& turn);
  // A picture's image taken: kept by its texture until put in.
  void TakeImage(Picture& picture, ESTexture* texture);
  void LetGoPicture(Picture& picture);
  void EndDraw();
  void Ended(size_t picture);
  bool ComposeSome(const qxms::TurnStop& turn);
  // ESScene::IOrderWatch
  void OrderChanging() override;
  void ShowsEntering() override;
  void ObjectChanging(ESObject* object) override;
  void SceneStopping() override;

  ESScene* m_pScene;  // null once the page is drawn or went
  Step m_Step = Step::Shows;
  // The drawing order taken, and the next to draw; its objects not yet drawn carry m_nMark,
  // those drawn or kept m_nMark + 1, those kept before the walk reached them m_nMark + 2 (their
  // slot the index of what is kept).
  std::vector<ESObject*> m_Order;
  size_t m_nTaken = 0;  // its size, kept once it is let go
  size_t m_nNext = 0;
  unsigned m_nMark = 0;
  std::vector<std::unique_ptr<Apart[]>> m_ApartBlocks;
  size_t m_nAparts = 0;
  // By place in the order taken: 1 + the index of its object kept, 0 when none is (sized at the
  // first placed); an object kept may go, its place in m_Order is then not looked at.
  std::vector<uint32_t> m_ApartAt;
  size_t m_nApartsLetGo = 0;  // kept ones let go, when the page went
  size_t m_nApartsHeld = 0;   // kept ones that still hold a picture or pixels
  qint64 m_nApartBytes = 0, m_nMostApartBytes = 0;
  int m_nDrawsAtOnce = 0;
  int m_nCopiesWithoutBitmaps = 0;
  bool m_bDrawnSinceBreak = true;
  bool m_bFlatten = false;  // the draw waits for the layers to be put in one
  size_t m_nMostLayers = 1;
  std::vector<QImage> m_Layers;
  // The next layer, made clear a share a turn while the page is still entering (a page-sized
  // layer's new memory cost the draw's first turn 13 ms of faults), and its rows clear so far;
  // what is left of it is made when the draw needs it.
  QImage m_Spare;
  int m_nSpareRows = 0;
  // A deque: a page of 100,000 pictures moved every one at each growth of a vector, in one turn.
  std::deque<Picture> m_Pictures;
  QPoint m_Offset;
  int m_nWaiting = 0;
  size_t m_nComposedLayer = 0, m_nComposedPicture = 0;
  QImage m_Page;
  ESTextureCache* m_pCache = nullptr;
  std::weak_ptr<bool> m_CacheAlive;
  std::function<void()> m_Ready;
  std::function<void()> m_Dropped;
  bool m_bTurnPosted = false;
  std::shared_ptr<bool> m_pAlive = std::make_shared<bool>(true);
};
