// The list twin of the drag-and-drop tree: a selection the control keeps itself (items by
// index), dragging of the selected items with a composite image, the Devices pane's tree
// tracked as a drop target, and the same commands to the owner. A list of page elements
// (target kind 4) drags a picture of the element itself.
#pragma once

#include "ui/controlcommand.h"
#include "ui/dragdropcore.h"
#include "ui/dragdroptreectrl.h"

#include <QIcon>
#include <QImage>
#include <QListWidget>
#include <list>
#include <memory>
#include <vector>

// The state bits a list item keeps (the platform's list-view values).
enum ListItemState : unsigned {
  LVIS_SELECTED = 0x0002,
  LVIS_STATEIMAGEMASK = 0xF000,
};

class CDragDropListCtrl : public QListWidget, public CDragDropCore {
  Q_OBJECT
public:
  enum Role : int {
    kItemDataRole = Qt::UserRole + 1,  // the object the item shows (0: a heading)
    kStateRole,                        // ListItemState bits
    kImageRole,                        // index into the image list
  };
  static constexpr unsigned kLockedBit = 0x2000;
  // An element picture larger than this on either side is not made (and nothing drags).
  static constexpr int kMaxElementImageSide = 8192;

  explicit CDragDropListCtrl(QWidget* parent = nullptr);
  ~CDragDropListCtrl() override;

  // --- items
  int InsertItem(int index, const QString& text, int image, quintptr data = 0);
  void SetItemData(int index, quintptr data);
  quintptr GetItemData(int index) const;
  void SetItemState(int index, unsigned state, unsigned mask);
  unsigned GetItemState(int index, unsigned mask = 0xFFFFFFFFu) const;
  int GetItemImage(int index) const;
  void SetImageList(std::vector<QIcon> icons);
  const std::vector<QIcon>& GetImageList() const { return m_ImageList; }

  // --- for owners
  void SelectItemAdd(int index);
  void ClearSelection();
  // A list shows no insert mark: keepHover false only forgets the hover item.
  void UpdateInsertMark(bool keepHover, int allowed);
  bool IsSelected(int index) const;
  bool IsInSelectionCopy(int index) const;
  void DeselectItem(int index);
  void ToggleItem(int index);
  void ExtendSelection(int index);

  void SetOwner(QWidget* owner) { m_Sender.SetOwner(owner); }
  QWidget* CommandReceiver() const { return m_Sender.CommandReceiver(this, m_bNotifyOwnerOwner != 0); }
  void SendCommand(int id) const { m_Sender.SendCommand(this, m_bNotifyOwnerOwner != 0, id); }

  // --- public state, read by the owner
  std::list<int> m_Selection;
  int m_nPressedItem = -1;
  int m_nFocusItem = 0;
  std::list<int> m_SelectionCopy;
  int m_nLastSelected = -1;
  int m_nHoverItem = -1;
  int m_bNotifyOwnerOwner = 1;   // the library lists sit in a tab control
  int m_bLibraryFlag = 1;        // passed on with edit mode 15 (kind 4)

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

  void OnLButtonDown(QPoint point);
  void OnLButtonUp(QPoint point, Qt::KeyboardModifiers modifiers);
  void OnRButtonDown(QPoint point, Qt::KeyboardModifiers modifiers);
  void OnDragMouseMove(QPoint point, Qt::KeyboardModifiers modifiers);
  void OnLButtonDblClk(QPoint point);

  int HitTest(QPoint point) const;
  bool HasSameParent(int) const { return true; }
  void SelectRange(int a, int b);
  void BeginDrag(QPoint point);
  void RemoveItemsWithoutData();
  void RemoveLockedItems();
  QImage CreateMultiDragImage() const;
  QImage CreateElementDragImage() const;
  void HideSelection();
  void SelectAlone(int index);

private:
  std::vector<QIcon> m_ImageList;
  CCommandSender m_Sender;
};

// A pair of drag-and-drop controls: which one is current and which the other.
class CDragDropContainer {
public:
  virtual ~CDragDropContainer() = default;
  void SetTag(int tag) { m_nTag = tag; }
  int GetTag() const { return m_nTag; }
  void SetFirst(int first) { m_nFirst = first; }
  void SetSecond(int second) { m_nSecond = second; }
  // The other becomes the first when the current is the second, else the second.
  void SetCurrent(int current) {
    m_nCurrent = current;
    m_nOther = current == m_nSecond ? m_nFirst : m_nSecond;
  }
  int GetCurrent() const { return m_nCurrent; }
  int GetOther() const { return m_nOther; }
  void SetFlag(int flag) { m_nFlag = flag; }
  int GetFlag() const { return m_nFlag; }

private:
  int m_nTag = 0;
  int m_nFirst = 0;
  int m_nSecond = 0;
  int m_nCurrent = 0;
  int m_nOther = 0;
  int m_nFlag = 0;
};
