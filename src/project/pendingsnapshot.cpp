#include "project/pendingsnapshot.h"

#include "platform/turnbudget.h"
#include "project/canvaslayout.h"
#include "project/esgraphic.h"
#include "project/esobject.h"
#include "project/esscene.h"
#include "project/esstring.h"
#include "project/estexture.h"

#include <QPainter>
#include <QRect>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

namespace {

const PanelRect kView{0, 0, kLandscapePage.Width(), kLandscapePage.Height()};

// Objects in a taken order and not yet drawn carry their snapshot's mark; drawn or kept, the
// next; kept before its walk reached them, the one after.
unsigned g_nNextMark = 0;

}  // namespace

PendingSnapshot::PendingSnapshot(ESScene& scene, QImage base, QPoint offset, std::function<void()> ready,
                                 std::function<void()> dropped)
    : m_pScene(&scene), m_Offset(offset), m_pCache(scene.GetTextureCache()), m_Ready(std::move(ready)),
      m_Dropped(std::move(dropped)) {
  if (m_pCache)
    m_CacheAlive = m_pCache->Alive();
  m_Layers.push_back(std::move(base));
  m_pScene->SetOrderWatch(this);
  PostTurn();
}

PendingSnapshot::~PendingSnapshot() {
  if (m_pScene)
    m_pScene->SetOrderWatch(nullptr);
  if (!m_CacheAlive.lock())
    return;
  for (size_t i = m_nApartsLetGo; i < m_nAparts; ++i)
    LetGoApart(ApartAt(i));
  for (Picture& picture : m_Pictures)
    LetGoPicture(picture);
}

void PendingSnapshot::PostTurn() {
  if (std::exchange(m_bTurnPosted, true))
    return;
  QTimer::singleShot(0, [alive = std::weak_ptr<bool>(m_pAlive), this] {
    if (!alive.lock())
      return;
    m_bTurnPosted = false;
    Turn();
  });
}

void PendingSnapshot::Turn() {
  if (m_Step == Step::Dropped) {
    // The pictures kept let go a share a turn: a page of 100,000 may have kept each.
    const qxms::TurnStop turn = qxms::TurnDeadlineWithin(qxms::kTurnShareMs);
    int let = 0;
    for (; m_nApartsLetGo < m_nAparts; ++m_nApartsLetGo) {
      if (++let % kObjectsALook == 0 && turn.hasExpired()) {
        PostTurn();
        return;
      }
      LetGoApart(ApartAt(m_nApartsLetGo));
    }
    m_ApartBlocks.clear();
    m_ApartAt = {};
    // Last: it may drop the snapshot.
    const std::function<void()> dropped = m_Dropped;
    if (dropped)
      dropped();
    return;
  }
  const qxms::TurnStop turn = qxms::TurnDeadlineWithin(qxms::kTurnShareMs);
  if (m_Step == Step::Shows) {
    // The show enters the rest a share a turn; the snapshot draws what it leaves.
    if (m_pScene->ShowsPending() > 0) {
      ReadySpare(&turn);  // meanwhile, the first layer the draw may need
      PostTurn();
      return;
    }
    BeginTake();
  }
  if (m_Step == Step::Take && !TakeSome(&turn)) {
    PostTurn();  // objects shown meanwhile end the walk before they enter (ShowsEntering)
    return;
  }
  if (m_Step == Step::Draw) {
    if (!DrawSome(&turn)) {
      if (!m_bFlatten || m_nWaiting == 0)
        PostTurn();  // else the last picture to come posts it
      return;
    }
    EndDraw();
  }
  if (m_Step == Step::Pictures) {
    if (m_nWaiting > 0)
      return;  // the last decode to end posts the next turn
    m_Step = Step::Compose;
    m_Page = std::move(m_Layers.front());
  }
  if (m_Step == Step::Compose) {
    if (ComposeSome(turn))
      m_Step = Step::Ready;
    PostTurn();  // the page is handed over in a turn of its own
    return;
  }
  // Last: it may drop the snapshot.
  const std::function<void()> ready = m_Ready;
  if (ready)
    ready();
}

void PendingSnapshot::BeginTake() {
  // Marks no object carries yet (three values: to draw, drawn or kept, kept before the walk
  // reached it).
  g_nNextMark += 3;
  if (g_nNextMark < 3 || g_nNextMark > UINT_MAX - 3)
    g_nNextMark = 3;
  m_nMark = g_nNextMark;
  m_Order.reserve(static_cast<size_t>(m_pScene->ObjectCount()));
  m_Step = Step::Take;
}

bool PendingSnapshot::TakeSome(const qxms::TurnStop* turn) {
  int taken = 0;
  for (ESObject* o = m_pScene->NextInOrder(m_Order.empty() ? nullptr : m_Order.back()); o;
       o = m_pScene->NextInOrder(o)) {
    const auto slot = static_cast<uint32_t>(m_Order.size());
    if (o->OrderMark() == m_nMark + 2) {
      // Kept before the walk reached it: its place is this one.
      PlaceApart(o->OrderSlot(), slot);
      o->SetOrderMark(m_nMark + 1, slot);
    } else {
      o->SetOrderMark(m_nMark, slot);
    }
    m_Order.push_back(o);
    m_nTaken = m_Order.size();
    if (turn && ++taken % kObjectsALook == 0 && turn->hasExpired())
      return false;
  }
  m_Step = Step::Draw;
  return true;
}

void PendingSnapshot::OrderChanging() {
  if (!m_pScene)
    return;
  // Before the show has entered all, the page as it stands is the page asked: the rest of the
  // show is entered now and the order taken. The walk still under way is ended before the
  // order it reads changes.
  if (m_Step == Step::Shows) {
    m_pScene->FinishShows();
    BeginTake();
  }
  if (m_Step == Step::Take)
    TakeSome(nullptr);
}

void PendingSnapshot::ShowsEntering() {
  // Shown after the walk began (before it, the snapshot waits for them): the walk ends before
  // they enter the order it reads.
  if (m_pScene && m_Step == Step::Take)
    TakeSome(nullptr);
}

void PendingSnapshot::ObjectChanging(ESObject* object) {
  // A change before the first turn: the walk begins (the order as it stands is the one asked),
  // or, with the page still entering, the rest is entered and taken now.
  if (m_Step == Step::Shows && m_pScene->ShowsPending() == 0)
    BeginTake();
  else if (m_Step == Step::Shows)
    OrderChanging();
  // One the walk of the order has not reached yet is kept as one it has: its place is given as
  // the walk reaches it (the order itself does not change meanwhile: a change of it ends the
  // walk first).
  const unsigned mark = object->OrderMark();
  const bool toDraw = mark == m_nMark && (m_Step == Step::Draw || m_Step == Step::Take);
  const bool toTake = m_Step == Step::Take && object->DepthNode() && mark != m_nMark && mark != m_nMark + 1 &&
                      mark != m_nMark + 2;
  if (!toDraw && !toTake)
    return;
  ESTexture* texture = object->GetKind() == ESObject::kImage ? object->GetTexture() : nullptr;
  const bool store = texture && m_pCache && !m_CacheAlive.expired();
  // Its turn to ask for its picture may not have come: asked now, so that it is waited for.
  if (store && object->IsWaitingForPicture())
    object->AskPicture();
  if (store && object->IsWaitingForPicture()) {
    // Its picture still to come: its place kept, and the picture put in between the layers
    // when the draw reaches it, as it would have been.
    Apart& apart = KeepApart(object);
    if (object->PlaceIn(kView, apart.placed, apart.within)) {
      apart.coming = texture;
      texture->AddRef();
      // Wanted until put in, whatever its object shows meanwhile (a decode nobody wants is
      // dropped); its image kept from its end until then.
      texture->Hold(&apart, [&apart] {
        if (apart.coming && apart.coming->HasImage() && !std::exchange(apart.comingKept, true))
          apart.coming->Keep();
      });
    }
    return;
  }
  if (object->GetKind() == ESObject::kImage && texture && !store) {
    // Without the store: the rest of the order is drawn now, before the change.
    ++m_nDrawsAtOnce;
    if (m_Step == Step::Take)
      TakeSome(nullptr);
    DrawSome(nullptr);
    EndDraw();
    PostTurn();
    return;
  }
  Apart& apart = KeepApart(object);
  if (!object->TakeView(kView, 1.0f))
    return;  // it draws nothing
  if (store) {
    // Its drawing kept: the image shared (the store keeps it for the snapshot) and its place.
    if (!object->GetVisibleRect().IsEmpty() && texture->GetSize().isValid() && !texture->GetSize().isEmpty()) {
      apart.texture = texture;
      texture->AddRef();
      texture->Keep();
      apart.picture = texture->Image();
      apart.whole = texture->GetSize();
      apart.visible = object->GetVisibleRect();
      apart.source = object->GetSourceRect();
    }
    return;
  }
  // A text or a shape: its body copied as it is, drawn in its place when the draw reaches it as
  // the object would have drawn then. The copy shares the body's bitmaps while they stay within
  // the bound (the object may let its own go meanwhile); past it, it makes them as it is drawn.
  apart.visible = object->GetVisibleRect();
  apart.source = object->GetSourceRect();
  const qint64 bytes = object->TextBody() ? object->TextBody()->BitmapBytes()
                       : object->GraphicBody() ? object->GraphicBody()->BitmapBytes()
                                               : 0;
  const bool withBitmaps = m_nApartBytes + bytes <= kApartBytes;
  if (withBitmaps) {
    apart.bitmapBytes = bytes;
    m_nApartBytes += bytes;
    m_nMostApartBytes = std::max(m_nMostApartBytes, m_nApartBytes);
  } else {
    ++m_nCopiesWithoutBitmaps;
  }
  if (ESString* text = object->TextBody())
    apart.text = text->Copy(withBitmaps);
  else if (ESGraphic* graphic = object->GraphicBody())
    apart.graphic = graphic->Copy(withBitmaps);
}

PendingSnapshot::Apart& PendingSnapshot::KeepApart(ESObject* object) {
  const size_t index = m_nAparts;
  if (m_nAparts % kApartBlock == 0)
    m_ApartBlocks.push_back(std::make_unique<Apart[]>(kApartBlock));
  ++m_nAparts;
  ++m_nApartsHeld;
  Apart& apart = ApartAt(index);
  apart.held = true;
  if (object->OrderMark() == m_nMark) {
    PlaceApart(static_cast<uint32_t>(index), object->OrderSlot());
    object->SetOrderMark(m_nMark + 1);
  } else {
    object->SetOrderMark(m_nMark + 2, static_cast<uint32_t>(index));  // placed as the walk reaches it
  }
  return apart;
}

void PendingSnapshot::PlaceApart(uint32_t index, size_t place) {
  // Sized once for the whole order (the walk's room was kept for every object of the scene).
  if (m_ApartAt.size() <= place)
    m_ApartAt.resize(std::max(place + 1, m_Order.capacity()), 0);
  m_ApartAt[place] = index + 1;
}

void PendingSnapshot::LetGoApart(Apart& apart) {
  if (!apart.held)
    return;
  apart.held = false;
  --m_nApartsHeld;
  apart.picture = QImage();
  apart.text.reset();
  apart.graphic.reset();
  apart.bitmapBytes = 0;
  if (ESTexture* texture = std::exchange(apart.texture, nullptr); texture && !m_CacheAlive.expired()) {
    texture->Unkeep();
    m_pCache->ReleaseTexture(texture);
  }
  if (ESTexture* coming = std::exchange(apart.coming, nullptr); coming && !m_CacheAlive.expired()) {
    coming->Unhold(&apart);
    if (std::exchange(apart.comingKept, false))
      coming->Unkeep();
    m_pCache->ReleaseTexture(coming);
  }
}

void PendingSnapshot::SceneStopping() {
  // The page goes before it is drawn: nothing of it is drawn at once.
  if (m_Step > Step::Draw)
    return;
  m_pScene = nullptr;
  m_Order = {};
  m_Spare = QImage();
  m_nApartBytes = 0;  // what is kept is let go over the next turns
  m_Step = Step::Dropped;
  PostTurn();
}

bool PendingSnapshot::DrawSome(const qxms::TurnStop* turn) {
  // Drawn at once (an object about to change) with pictures still to come, the layers go past
  // their bound until the next turn of the draw.
  if (m_bFlatten && !FlattenSome(turn ? *turn : qxms::TurnStop::Never()) && turn)
    return false;
  QPainter p(&m_Layers.back());
  p.translate(m_Offset);
  int drawn = 0;
  while (m_nNext < m_Order.size()) {
    if (turn && ++drawn % kObjectsALook == 0 && turn->hasExpired())
      return false;
    // One drawn apart may have gone since: it is not looked at.
    const size_t place = m_nNext++;
    if (place < m_ApartAt.size() && m_ApartAt[place] != 0) {
      Apart& apart = ApartAt(m_ApartAt[place] - 1);
      if (apart.coming && !PutPicture(p, apart.coming, apart.placed, apart.within, turn != nullptr)) {
        --m_nNext;  // put in once the layers are put in one
        m_bFlatten = true;
        return false;
      }
      m_ApartAt[place] = 0;
      if (apart.text) {
        apart.text->Draw(p, apart.visible, apart.source, 1.0f);
        m_bDrawnSinceBreak = true;
      } else if (apart.graphic) {
        apart.graphic->Render(p, apart.visible, apart.source, 1.0f);
        m_bDrawnSinceBreak = true;
      } else if (apart.texture) {
        ESTexture::DrawImage(p, apart.picture, apart.whole, apart.visible, apart.source, 1.0f);
        m_bDrawnSinceBreak = true;
      }
      m_nApartBytes -= apart.bitmapBytes;
      LetGoApart(apart);
      continue;
    }
    ESObject* o = m_Order[place];
    o->SetOrderMark(m_nMark + 1);
    if (!DrawObject(p, o, turn != nullptr)) {
      o->SetOrderMark(m_nMark);
      --m_nNext;  // drawn once the layers are put in one
      m_bFlatten = true;
      return false;
    }
  }
  return m_nNext == m_Order.size();
}

bool PendingSnapshot::FlattenSome(const qxms::TurnStop& turn) {
  if (m_nWaiting > 0)
    return false;
  if (m_Page.isNull()) {
    m_Page = std::move(m_Layers.front());
    m_nComposedLayer = m_nComposedPicture = 0;
  }
  if (!ComposeSome(turn))
    return false;
  m_Layers.clear();
  m_Layers.push_back(std::move(m_Page));
  m_Page = QImage();
  m_Pictures.clear();
  m_nComposedLayer = m_nComposedPicture = 0;
  m_bDrawnSinceBreak = true;
  m_bFlatten = false;
  return true;
}

void PendingSnapshot::TakeImage(Picture& picture, ESTexture* texture) {
  if (!texture->HasImage() || !m_CacheAlive.lock())
    return;
  picture.image = texture->Image();
  if (!picture.texture) {
    texture->AddRef();
    picture.texture = texture;
  }
  texture->Keep();  // the store may not let it go meanwhile: it stays under the store's bound
  picture.kept = true;
}

void PendingSnapshot::LetGoPicture(Picture& picture) {
  picture.image = QImage();
  ESTexture* texture = std::exchange(picture.texture, nullptr);
  if (!texture || !m_CacheAlive.lock())
    return;
  texture->Unhold(this);
  if (std::exchange(picture.kept, false))
    texture->Unkeep();
  m_pCache->ReleaseTexture(texture);
}

bool PendingSnapshot::DrawObject(QPainter& p, ESObject* o, bool mayWait) {
  // Its turn to ask for its picture may not have come: asked now, so that it is waited for.
  if (o->GetKind() == ESObject::kImage && o->IsWaitingForPicture())
    o->AskPicture();
  ESTexture* texture = o->GetKind() == ESObject::kImage ? o->GetTexture() : nullptr;
  if (!texture || !o->IsWaitingForPicture() || !m_pCache) {
    o->Draw(p, kView, 1.0f);
    m_bDrawnSinceBreak = true;
    return true;
  }
  PanelRect placed, within;
  if (!o->PlaceIn(kView, placed, within))
    return true;
  return PutPicture(p, texture, placed, within, mayWait);
}

bool PendingSnapshot::PutPicture(QPainter& p, ESTexture* texture, const PanelRect& placed, const PanelRect& within,
                                 bool mayWait) {
  Picture picture;
  picture.placed = placed;
  picture.within = within;
  // A run of pictures with nothing drawn between them shares one break between layers.
  if (m_bDrawnSinceBreak) {
    if (mayWait && m_Layers.size() >= kMostLayers)
      return false;
    ReadySpare(nullptr);  // what the turns before left of it
    p.end();
    m_Layers.push_back(std::exchange(m_Spare, QImage()));
    p.begin(&m_Layers.back());
    p.translate(m_Offset);
    m_bDrawnSinceBreak = false;
    m_nMostLayers = std::max(m_nMostLayers, m_Layers.size());
  }
  picture.layer = m_Layers.size() - 2;
  if (!texture->DecodePending()) {
    // Decoded, its holders not yet told: as it is now.
    TakeImage(picture, texture);
    m_Pictures.push_back(std::move(picture));
    return true;
  }
  picture.texture = texture;
  texture->AddRef();  // kept whatever the canvas shows meanwhile
  m_Pictures.push_back(std::move(picture));
  ++m_nWaiting;
  texture->Hold(this, [this, index = m_Pictures.size() - 1] { Ended(index); });
  return true;
}

bool PendingSnapshot::ReadySpare(const qxms::TurnStop* turn) {
  if (m_Spare.isNull()) {
    m_Spare = QImage(m_Layers.front().size(), QImage::Format_ARGB32_Premultiplied);
    m_nSpareRows = 0;
  }
  constexpr int kRowsABand = 32;
  const auto line = static_cast<size_t>(m_Spare.bytesPerLine());
  uchar* bits = m_Spare.bits();
  while (m_nSpareRows < m_Spare.height()) {
    if (turn && m_nSpareRows > 0 && turn->hasExpired())
      return false;
    const int rows = std::min(kRowsABand, m_Spare.height() - m_nSpareRows);
    std::memset(bits + line * static_cast<size_t>(m_nSpareRows), 0, line * static_cast<size_t>(rows));  // transparent
    m_nSpareRows += rows;
  }
  return true;
}

void PendingSnapshot::EndDraw() {
  // The designer's marks over the objects, as the canvas draws them.
  QPainter p(&m_Layers.back());
  p.translate(m_Offset);
  m_pScene->DrawMarks(p, kView, 1.0f);
  p.end();
  m_pScene->SetOrderWatch(nullptr);
  m_pScene = nullptr;
  m_Order = {};
  m_Spare = QImage();
  m_bFlatten = false;  // the pictures and layers are put in next
  // Each kept one was put in as the draw passed it.
  for (size_t i = 0; i < m_nAparts && m_nApartsHeld > 0; ++i)
    LetGoApart(ApartAt(i));
  m_ApartBlocks.clear();
  m_nAparts = 0;
  m_ApartAt = {};
  m_nApartBytes = 0;
  m_Step = Step::Pictures;
}

void PendingSnapshot::Ended(size_t picture) {
  Picture& p = m_Pictures[picture];
  // Kept here: the store may let the texture's image go before the snapshot is written.
  if (p.texture)
    TakeImage(p, p.texture);
  // Not in the decode's own ending: the snapshot may be written and dropped.
  if (--m_nWaiting == 0 && (m_Step == Step::Pictures || (m_Step == Step::Draw && m_bFlatten)))
    PostTurn();
}

bool PendingSnapshot::ComposeSome(const qxms::TurnStop& turn) {
  QPainter p(&m_Page);
  p.translate(m_Offset);
  int put = 0;
  while (m_nComposedLayer < m_Layers.size()) {
    for (; m_nComposedPicture < m_Pictures.size() && m_Pictures[m_nComposedPicture].layer == m_nComposedLayer;
         ++m_nComposedPicture) {
      if (++put % kPicturesALook == 0 && turn.hasExpired())
        return false;
      Picture& picture = m_Pictures[m_nComposedPicture];
      if (!picture.image.isNull()) {
        // The whole picture over its element, as much of it as the element's area shows.
        p.save();
        p.setClipRect(QRect(picture.within.left, picture.within.top, picture.within.Width(), picture.within.Height()));
        p.drawImage(QRect(picture.placed.left, picture.placed.top, picture.placed.Width(), picture.placed.Height()),
                    picture.image);
        p.restore();
      }
      // Let go as it is put in, not all at the end in one turn.
      LetGoPicture(picture);
    }
    // The layer over them; its memory goes once it is in.
    if (++m_nComposedLayer < m_Layers.size()) {
      p.drawImage(-m_Offset, m_Layers[m_nComposedLayer]);
      m_Layers[m_nComposedLayer] = QImage();
      if (m_nComposedLayer + 1 < m_Layers.size() && turn.hasExpired())
        return false;
    }
  }
  return true;
}
