#include "ui/firstexpose.h"

#include <QBackingStore>
#include <QLayout>
#include <QPainter>
#include <QWidget>

namespace qxms {

void PrepareFirstExpose(QWidget* window) {
  if (!window || !window->isWindow())
    return;
  window->winId();  // the platform window and its backing store, when not made yet
  QBackingStore* store = window->backingStore();
  if (!store)
    return;
  if (QLayout* layout = window->layout())
    layout->activate();  // the panes where the first paint will find them
  const QRect all(QPoint(), window->size());
  if (all.isEmpty())
    return;
  // The toolkit makes a new buffer only when the window's size differs from the store's; it
  // paints the whole window into this one at the first expose, as it would into a new one. The
  // fill touches every page of it now; the widgets are drawn once, by that expose (drawing them
  // here too drew the whole window twice before its first paint on the screen).
  store->resize(all.size());
  store->beginPaint(all);
  {
    QPainter painter(store->paintDevice());
    painter.fillRect(all, window->palette().window());
  }
  store->endPaint();
}

}  // namespace qxms
