// What the drag-and-drop tree and list share: the drag listeners, the image that follows the
// cursor, the drag target and the press that may become a drag, and the composite picture of
// the selected rows.
#pragma once

#include "ui/dragdropframe.h"
#include "ui/dragimage.h"

#include <QIcon>
#include <QImage>
#include <QPoint>
#include <QString>
#include <list>
#include <memory>
#include <vector>

class QFont;
class QMouseEvent;
class QTreeWidgetItem;

class CDragEventListener {
public:
  virtual ~CDragEventListener() = default;
  virtual void OnDragMove(int x, int y) = 0;
  virtual void OnDrop(int x, int y, QTreeWidgetItem* item) = 0;
  virtual void OnBeginDrag() = 0;
};

// Insert positions relative to the hover item.
enum InsertPosition : short { INSERT_NONE = 0, INSERT_BEFORE = 1, INSERT_ONTO_UPPER = 2,
                              INSERT_ONTO_LOWER = 3, INSERT_AFTER = 4 };
// Bits of the positions an owner allows.
enum InsertAllowed : int { ALLOW_BEFORE = 1, ALLOW_ONTO = 2, ALLOW_AFTER = 4 };

class CDragDropCore {
public:
  void AddDragListener(CDragEventListener* listener) { m_Listeners.push_back(listener); }

  // --- public state, read by the owner
  std::list<CDragEventListener*> m_Listeners;   // not owned
  int m_bDragging = 0;
  std::unique_ptr<CDragImage> m_pDragImage;     // only during a drag
  short m_nInsertPosition = INSERT_AFTER;
  int m_nDragTarget = DRAG_TARGET_NONE;
  IDragDropFrame* m_pMainFrame = nullptr;       // not owned; without it the target is ignored

protected:
  CDragDropCore();
  ~CDragDropCore();

  void PressLeft(QPoint point) {
    m_pressPoint = point;
    m_bLeftPressed = true;
  }
  void ReleaseLeft() { m_bLeftPressed = false; }
  // True once, when the left button, held since its press, leaves the drag rectangle.
  bool PressLeavesDragRect(const QMouseEvent* event);
  QPoint PressPoint() const { return m_pressPoint; }

  // Shows the image with its hot spot at `screen`, then tells the listeners.
  void ShowDragImage(const QImage& image, QPoint hotSpot, QPoint screen);
  void HideDragImage();
  // The image follows the screen point; the listeners hear `reported`.
  void MoveDragImage(QPoint screen, QPoint reported);
  // A running drag follows the cursor on the view's timer.
  void FollowCursor();
  void NotifyDrop(QPoint point, QTreeWidgetItem* item);
  // Drags over the tree of the pane `kind` of the main window; true when the point lies in
  // that pane's view (then this control has no hover item).
  bool DragOverPane(int kind, Qt::KeyboardModifiers modifiers, QPoint screen);

private:
  QPoint m_pressPoint;
  bool m_bLeftPressed = false;
};

// One row of the composite drag picture; the icon may be null.
struct DragImageRow {
  QString text;
  const QIcon* icon = nullptr;
};

// One image of the rows in order: each a connector line, the icon (painted at `iconSize`) and
// the label in a frame after `iconRoom` pixels. `imageHeight` 0 gives every row its height.
// White is transparent; null when the image cannot be made.
QImage CreateRowsDragImage(const QFont& font, const std::vector<DragImageRow>& rows, int iconSize,
                           int iconRoom, int imageHeight = 0);
