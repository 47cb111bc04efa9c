#include "project/pendingsnapshot.h"

#include "project/canvaslayout.h"
#include "project/esobject.h"
#include "project/esscene.h"
#include "project/estexture.h"

#include <QPainter>
#include <QRect>
#include <QTimer>
#include <functional>
#include <memory>
#include <utility>

PendingSnapshot::PendingSnapshot(ESScene& scene, QImage base, QPoint offset, std::function<void()> ready)
    : m_Offset(offset), m_pCache(scene.GetTextureCache()), m_Ready(std::move(ready)) {
  scene.FinishShows();  // the page as its show leaves it, whatever is still to enter
  if (m_pCache) {
    m_CacheAlive = m_pCache->Alive();
    m_pCache->AskQueuedNow();  // the pictures still to be asked are waited for too
  }
  const PanelRect view{0, 0, kLandscapePage.Width(), kLandscapePage.Height()};
  m_Layers.push_back(std::move(base));
  QPainter p(&m_Layers.back());
  p.translate(m_Offset);
  // A run of pictures with nothing drawn between them shares one break between layers.
  bool drawnSinceBreak = true;
  scene.DrawApart(p, view, 1.0f, [&](ESObject* o) {
    if (o->GetKind() != ESObject::kImage || !o->IsWaitingForPicture() || !o->GetTexture() ||
        !o->GetTexture()->DecodePending() || !m_pCache) {
      drawnSinceBreak = true;
      return false;
    }
    Picture picture;
    if (!o->PlaceIn(view, picture.placed, picture.within))
      return true;
    if (drawnSinceBreak) {
      p.end();
      QImage layer(m_Layers.front().size(), QImage::Format_ARGB32_Premultiplied);
      layer.fill(Qt::transparent);
      m_Layers.push_back(std::move(layer));
      p.begin(&m_Layers.back());
      p.translate(m_Offset);
      drawnSinceBreak = false;
    }
    picture.texture = o->GetTexture();
    picture.texture->AddRef();  // kept whatever the canvas shows meanwhile
    picture.layer = static_cast<int>(m_Layers.size()) - 2;
    m_Pictures.push_back(picture);
    ++m_nWaiting;
    picture.texture->Hold(this, [this, index = m_Pictures.size() - 1] { Ended(index); });
    return true;
  });
}

PendingSnapshot::~PendingSnapshot() {
  if (!m_CacheAlive.lock())
    return;
  for (const Picture& picture : m_Pictures) {
    picture.texture->Unhold(this);
    m_pCache->ReleaseTexture(picture.texture);
  }
}

void PendingSnapshot::Ended(size_t picture) {
  // Kept here: the store may let the texture's image go before the snapshot is written.
  if (m_Pictures[picture].texture->HasImage())
    m_Pictures[picture].image = m_Pictures[picture].texture->Image();
  if (--m_nWaiting > 0)
    return;
  // Not in the decode's own ending: the snapshot may be written and dropped.
  QTimer::singleShot(0, [alive = std::weak_ptr<bool>(m_pAlive), this] {
    if (!alive.lock() || !m_Ready)
      return;
    const std::function<void()> ready = m_Ready;  // it may drop the snapshot
    ready();
  });
}

QImage PendingSnapshot::Page() const {
  QImage page = m_Layers.front();
  QPainter p(&page);
  p.translate(m_Offset);
  size_t next = 0;
  for (size_t layer = 0; layer < m_Layers.size(); ++layer) {
    if (layer > 0)
      p.drawImage(-m_Offset, m_Layers[layer]);
    for (; next < m_Pictures.size() && m_Pictures[next].layer == static_cast<int>(layer); ++next) {
      const Picture& picture = m_Pictures[next];
      if (picture.image.isNull())
        continue;
      // The whole picture over its element, as much of it as the element's area shows.
      p.save();
      p.setClipRect(QRect(picture.within.left, picture.within.top, picture.within.Width(), picture.within.Height()));
      p.drawImage(QRect(picture.placed.left, picture.placed.top, picture.placed.Width(), picture.placed.Height()),
                  picture.image);
      p.restore();
    }
  }
  return page;
}
