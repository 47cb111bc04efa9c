// A snapshot asked while some of the shown page's pictures were still being decoded: the page as
// it was when it was asked, kept until those pictures come. What lies under, between and over
// them is drawn at once, in layers; each picture is drawn between the layers when its decode
// ends, whatever the canvas shows by then (another page, another panel).
#pragma once

#include "pagemodel/panelgeometry.h"

#include <QImage>
#include <QPoint>
#include <functional>
#include <memory>
#include <vector>

class ESScene;
class ESTexture;
class ESTextureCache;

class PendingSnapshot {
public:
  // Draws the shown objects of `scene` over `base` (the page without them, at scale 1; its
  // top left is the view's origin at `offset` page pixels), leaving out the pictures still
  // being decoded; `ready` runs (on the window's thread, in a later turn) once the last of them
  // has ended, however it ends.
  PendingSnapshot(ESScene& scene, QImage base, QPoint offset, std::function<void()> ready);
  ~PendingSnapshot();
  PendingSnapshot(const PendingSnapshot&) = delete;
  PendingSnapshot& operator=(const PendingSnapshot&) = delete;

  bool Ready() const { return m_nWaiting == 0; }
  // The page with its pictures as they came (a picture refused or left out for room is not drawn).
  QImage Page() const;

private:
  struct Picture {
    ESTexture* texture = nullptr;
    PanelRect placed, within;  // page units of the view
    int layer = 0;             // drawn after this layer and before the next
    QImage image;              // as its decode ended (null: none came)
  };
  void Ended(size_t picture);

  std::vector<QImage> m_Layers;
  std::vector<Picture> m_Pictures;
  QPoint m_Offset;
  int m_nWaiting = 0;
  ESTextureCache* m_pCache = nullptr;
  std::weak_ptr<bool> m_CacheAlive;
  std::function<void()> m_Ready;
  std::shared_ptr<bool> m_pAlive = std::make_shared<bool>(true);
};
