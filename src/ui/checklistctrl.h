// Report lists with a check box per row and a box in the header that checks or unchecks every
// row; CCheckEditListCtrl also edits its third and fourth columns in place.
#pragma once

#include "ui/inplaceedit.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QString>
#include <QTreeWidget>

class CCheckEditListCtrl;

// Row check states, as the list's state images number them.
enum CheckImage : int {
  CHECK_IMAGE_NONE = 0,
  CHECK_IMAGE_UNCHECKED = 1,
  CHECK_IMAGE_CHECKED = 2,
};

// The list's header: column 0 shows a check box; clicking it checks or unchecks all rows.
class CCheckHeadCtrl : public QHeaderView {
  Q_OBJECT
public:
  explicit CCheckHeadCtrl(QWidget* parent = nullptr);
  ~CCheckHeadCtrl() override;

  void SetImage(int image);  // CHECK_IMAGE_*
  int GetImage() const { return m_nImage; }
  // Column 0 clicked: toggles the header box and sets every row to match.
  void OnItemClicked(int section);

private:
  int m_nImage = CHECK_IMAGE_NONE;
};

class CCheckListCtrl : public QTreeWidget {
  Q_OBJECT
public:
  explicit CCheckListCtrl(QWidget* parent = nullptr);
  ~CCheckListCtrl() override;

  // Puts the check box into the header; runs once, when the list is first shown, or earlier
  // by a caller that has set up its columns.
  virtual void InitHeader();
  bool IsHeaderReady() const { return m_bHeaderReady; }
  CCheckHeadCtrl* GetHeaderCtrl() { return m_pHeaderCtrl; }

  // Report-list access by row index.
  int InsertItem(int index, const QString& text);
  int GetItemCount() const { return topLevelItemCount(); }
  bool SetItemText(int item, int subItem, const QString& text);
  QString GetItemText(int item, int subItem) const;
  int GetItemStateImage(int item) const;  // CHECK_IMAGE_*
  bool SetItemStateImage(int item, int image);
  bool GetCheck(int item) const { return GetItemStateImage(item) == CHECK_IMAGE_CHECKED; }
  bool SetCheck(int item, bool check) {
    return SetItemStateImage(item, check ? CHECK_IMAGE_CHECKED : CHECK_IMAGE_UNCHECKED);
  }

protected:
  void showEvent(QShowEvent* e) override;
  // A row changed; only a change of its check state, once the header is ready, sets the header
  // box: checked when no row is unchecked.
  virtual void OnItemChanged(QTreeWidgetItem* item, bool stateChanged);

private:
  void ItemDataChanged(QTreeWidgetItem* item, int column);

  CCheckHeadCtrl* m_pHeaderCtrl;  // owned by the view
  bool m_bHeaderReady = false;
};

// The check-edit list's in-place editor: commits to the owner's cell.
class CMyEditBoxDlg : public CInPlaceEdit {
  Q_OBJECT
public:
  CMyEditBoxDlg(const QString& text, CCheckEditListCtrl* owner, int item);
  ~CMyEditBoxDlg() override;

  CCheckEditListCtrl* m_pOwner;

protected:
  bool HasOwner() const override { return m_pOwner != nullptr; }
  void Commit(int item, const QString& text) override;
};

class CCheckEditListCtrl : public CCheckListCtrl {
  Q_OBJECT
public:
  explicit CCheckEditListCtrl(QWidget* parent = nullptr);
  ~CCheckEditListCtrl() override;

  // The editor's commit: sets the edited cell (columns 2 and 3 only) and takes the focus back.
  virtual bool SetCellText(int item, const QString& text);
  // A click on a cell: columns 2 and 3 get an editor over the cell, text selected.
  void OnClickReflect(QTreeWidgetItem* item, int column);

  int m_nEditItem = 0;
  int m_nEditSubItem = 0;
};
