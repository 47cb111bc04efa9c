#include "project/pendingsnapshot.h"

#include "platform/turnbudget.h"
#include "project/canvaslayout.h"
#include "project/esobject.h"
#include "project/esscene.h"
#include "project/estexture.h"

#include <QPainter>
#include <QRect>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

namespace {

const PanelRect kView{0, 0, kLandscapePage.Width(), kLandscapePage.Height()};
// What an object drawn apart may draw past its visible rect.
constexpr int kApartMargin = 2;

// Objects in a taken order and not yet drawn carry their snapshot's mark; drawn, the next.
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
  for (const Picture& picture : m_Pictures)
    if (picture.texture) {
      picture.texture->Unhold(this);
      m_pCache->ReleaseTexture(picture.texture);
    }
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
      PostTurn();
      return;
    }
    TakeOrder();
  }
  if (m_Step == Step::Draw) {
    if (!DrawSome(&turn)) {
      PostTurn();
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

void PendingSnapshot::TakeOrder() {
  // A mark no object carries yet (two values: to draw, drawn).
  g_nNextMark += 2;
  if (g_nNextMark == 0)
    g_nNextMark = 2;
  m_nMark = g_nNextMark;
  for (ESObject* o = m_pScene->NextInOrder(nullptr); o; o = m_pScene->NextInOrder(o)) {
    o->SetOrderMark(m_nMark);
    m_Order.push_back(o);
  }
  m_Step = Step::Draw;
}

void PendingSnapshot::OrderChanging() {
  // Before the show has entered all, the page as it stands is the page asked: the rest of the
  // show is entered now and the order taken.
  if (m_Step != Step::Shows || !m_pScene)
    return;
  m_pScene->FinishShows();
  TakeOrder();
}

void PendingSnapshot::ObjectChanging(ESObject* object) {
  OrderChanging();
  if (m_Step != Step::Draw || object->OrderMark() != m_nMark)
    return;
  if (object->GetKind() == ESObject::kImage && object->GetTexture() && object->IsWaitingForPicture()) {
    // Its picture still to come is put in between the layers the draw makes as it reaches it:
    // the rest of the order is drawn now, before the change.
    DrawSome(nullptr);
    EndDraw();
    PostTurn();
    return;
  }
  // Drawn now, as it is, apart; put in its place when the draw reaches it.
  Apart apart;
  if (object->TakeView(kView, 1.0f)) {
    const PanelRect v = object->GetVisibleRect();
    const PanelRect r = v.MoveEdges(-kApartMargin, -kApartMargin, kApartMargin, kApartMargin);
    const qint64 bytes = v.IsEmpty() ? 0 : qint64{r.Width()} * r.Height() * 4;
    if (m_nApartBytes + bytes + kApartEntryBytes > kApartBytes) {
      // No more room apart: the order is drawn up to it now (those drawn apart before it are
      // put in on the way, and their room goes), it last, as it is.
      if (DrawSome(nullptr, object)) {
        EndDraw();
        PostTurn();
      }
      return;
    }
    if (!v.IsEmpty()) {
      apart.image = QImage(r.Width(), r.Height(), QImage::Format_ARGB32_Premultiplied);
      apart.image.fill(Qt::transparent);
      apart.at = QPoint(r.left, r.top);
      QPainter p(&apart.image);
      p.translate(-r.left, -r.top);
      object->Draw(p, kView, 1.0f);
    }
  }
  object->SetOrderMark(m_nMark + 1);
  m_nApartBytes += ApartBytes(apart.image);
  m_nMostApartBytes = std::max(m_nMostApartBytes, m_nApartBytes);
  m_Apart[object] = std::move(apart);
}

void PendingSnapshot::SceneStopping() {
  // The page goes before it is drawn: nothing of it is drawn at once.
  if (m_Step > Step::Draw)
    return;
  m_pScene = nullptr;
  m_Order = {};
  m_Apart.clear();
  m_nApartBytes = 0;
  m_Step = Step::Dropped;
  PostTurn();
}

bool PendingSnapshot::DrawSome(const qxms::TurnStop* turn, const ESObject* last) {
  QPainter p(&m_Layers.back());
  p.translate(m_Offset);
  int drawn = 0;
  while (m_nNext < m_Order.size()) {
    if (turn && ++drawn % kObjectsALook == 0 && turn->hasExpired())
      return false;
    // One drawn apart may have gone since: it is not looked at.
    ESObject* o = m_Order[m_nNext++];
    if (!m_Apart.empty())
      if (const auto apart = m_Apart.find(o); apart != m_Apart.end()) {
        if (!apart->second.image.isNull()) {
          p.drawImage(apart->second.at, apart->second.image);
          m_bDrawnSinceBreak = true;
        }
        m_nApartBytes -= ApartBytes(apart->second.image);
        m_Apart.erase(apart);
        continue;
      }
    o->SetOrderMark(m_nMark + 1);
    DrawObject(p, o);
    if (o == last)
      break;
  }
  return m_nNext == m_Order.size();
}

void PendingSnapshot::DrawObject(QPainter& p, ESObject* o) {
  // Its turn to ask for its picture may not have come: asked now, so that it is waited for.
  if (o->GetKind() == ESObject::kImage && o->IsWaitingForPicture())
    o->AskPicture();
  ESTexture* texture = o->GetKind() == ESObject::kImage ? o->GetTexture() : nullptr;
  if (!texture || !o->IsWaitingForPicture() || !m_pCache) {
    o->Draw(p, kView, 1.0f);
    m_bDrawnSinceBreak = true;
    return;
  }
  Picture picture;
  if (!o->PlaceIn(kView, picture.placed, picture.within))
    return;
  // A run of pictures with nothing drawn between them shares one break between layers.
  if (m_bDrawnSinceBreak) {
    p.end();
    QImage layer(m_Layers.front().size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    m_Layers.push_back(std::move(layer));
    p.begin(&m_Layers.back());
    p.translate(m_Offset);
    m_bDrawnSinceBreak = false;
  }
  picture.layer = m_Layers.size() - 2;
  if (!texture->DecodePending()) {
    // Decoded, its holders not yet told: as it is now.
    if (texture->HasImage())
      picture.image = texture->Image();
    m_Pictures.push_back(std::move(picture));
    return;
  }
  picture.texture = texture;
  texture->AddRef();  // kept whatever the canvas shows meanwhile
  m_Pictures.push_back(std::move(picture));
  ++m_nWaiting;
  texture->Hold(this, [this, index = m_Pictures.size() - 1] { Ended(index); });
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
  m_Apart.clear();
  m_nApartBytes = 0;
  m_Step = Step::Pictures;
}

void PendingSnapshot::Ended(size_t picture) {
  Picture& p = m_Pictures[picture];
  // Kept here: the store may let the texture's image go before the snapshot is written.
  if (p.texture->HasImage())
    p.image = p.texture->Image();
  // Not in the decode's own ending: the snapshot may be written and dropped.
  if (--m_nWaiting == 0 && m_Step == Step::Pictures)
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
        picture.image = QImage();
      }
      // Let go as it is put in, not all at the end in one turn.
      if (picture.texture && m_CacheAlive.lock()) {
        picture.texture->Unhold(this);
        m_pCache->ReleaseTexture(picture.texture);
      }
      picture.texture = nullptr;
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
