// The tree control of the panes: a colour, a font and a bold switch per item, and Insert,
// Delete and (when enabled) the arrow keys turned into commands for the window that holds
// the tree. Items are addressed by their QTreeWidgetItem; each item carries its object (the
// item data), its state bits (selection, drop highlight, bold, state image), its image index
// and its style as item roles, so a deleted item takes its style with it.
#pragma once

#include "ui/controlcommand.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QTreeWidget>
#include <vector>

// The state bits an item keeps (the values of the platform's tree-view states).
enum TreeItemState : unsigned {
  TVIS_SELECTED = 0x0002,
  TVIS_DROPHILITED = 0x0008,
  TVIS_BOLD = 0x0010,
  TVIS_STATEIMAGEMASK = 0xF000,
};
// The state-image bits of state image `index`.
constexpr unsigned StateImageBits(int index) { return (static_cast<unsigned>(index) & 0xF) << 12; }

class CEditTreeCtrl : public QTreeWidget {
  Q_OBJECT
public:
  enum Role : int {
    kItemDataRole = Qt::UserRole + 1,  // the object the item shows (0: a heading)
    kStateRole,                        // TreeItemState bits
    kImageRole,                        // index into the image list
    kColorRole,                        // text colour; present once the item has a style
    kFontRole,                         // the item's own font, when it has one
  };
  static constexpr int kIconSize = 16;

  explicit CEditTreeCtrl(QWidget* parent = nullptr);
  ~CEditTreeCtrl() override;

  // --- the per-item style (no repaint; the next paint shows it)
  // An invalid colour is the window-text colour.
  void SetItemColor(QTreeWidgetItem* item, const QColor& color);
  void SetItemFont(QTreeWidgetItem* item, const QFont& font);
  void SetItemBold(QTreeWidgetItem* item, bool bold);
  // False when the item has no font of its own.
  bool GetItemFont(QTreeWidgetItem* item, QFont& font) const;
  bool GetItemBold(QTreeWidgetItem* item) const;
  // Invalid when the item has no colour of its own.
  QColor GetItemColor(QTreeWidgetItem* item) const;
  bool HasItemStyle(QTreeWidgetItem* item) const;

  // --- items
  // An item outside the tree, as InsertItem makes it; the caller adds it.
  static QTreeWidgetItem* NewItem(const QString& text, int image, quintptr data);
  // A new last child of `parent` (a root item for null).
  QTreeWidgetItem* InsertItem(const QString& text, int image, QTreeWidgetItem* parent = nullptr,
                              quintptr data = 0);
  void SetItemData(QTreeWidgetItem* item, quintptr data);
  quintptr GetItemData(QTreeWidgetItem* item) const;
  void SetItemState(QTreeWidgetItem* item, unsigned state, unsigned mask);
  unsigned GetItemState(QTreeWidgetItem* item, unsigned mask = 0xFFFFFFFFu) const;
  void SetItemImage(QTreeWidgetItem* item, int image);
  int GetItemImage(QTreeWidgetItem* item) const;
  void Expand(QTreeWidgetItem* item, bool expand);
  // The visible item after `item` (expanded parents' children included), or null.
  QTreeWidgetItem* GetNextVisibleItem(QTreeWidgetItem* item) const;
  // The whole row of the item in client (viewport) coordinates.
  QRect GetItemRowRect(QTreeWidgetItem* item) const;
  // The label (icon area excluded) in client coordinates.
  QRect GetItemTextRect(QTreeWidgetItem* item) const;

  // The images of the items and of their state bits, by index.
  void SetImageList(std::vector<QIcon> icons);
  void SetStateImageList(std::vector<QIcon> icons);
  const std::vector<QIcon>& GetImageList() const { return m_ImageList; }
  const std::vector<QIcon>& GetStateImageList() const { return m_StateImageList; }

  void SetOwner(QWidget* owner) { m_Sender.SetOwner(owner); }
  QWidget* CommandReceiver() const { return m_Sender.CommandReceiver(this, m_bNotifyOwnerOwner != 0); }
  void SendCommand(int id) const { m_Sender.SendCommand(this, m_bNotifyOwnerOwner != 0, id); }

  int m_bNotifyOwnerOwner = 0;   // commands go to the owner's owner (a tree inside a tab control)
  int m_bArrowKeysEnabled = 0;   // arrows become commands 1003..1006 instead of moving the caret

  // Whether the row's text is wider than the part of it the view shows: such a row shows its
  // whole text as a tooltip.
  bool IsItemTextCut(const QModelIndex& index) const;
  // The label as the row at `row` (viewport coordinates) draws it: ending in an ellipsis where
  // the visible part of the row is narrower than the label.
  QString ShownItemText(QTreeWidgetItem* item, const QRect& row) const;
  QString ShownItemText(QTreeWidgetItem* item) const { return ShownItemText(item, visualItemRect(item)); }

protected:
  bool event(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // Called before the item and its subtree leave the tree, and (null) before all items go.
  virtual void OnItemsRemoved(QTreeWidgetItem* /*subtree*/) {}
  bool IsCommandKey(const QKeyEvent* event) const;

private:
  friend class CEditTreeDelegate;
  void OnRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);

  std::vector<QIcon> m_ImageList;
  std::vector<QIcon> m_StateImageList;
  CCommandSender m_Sender;
};
