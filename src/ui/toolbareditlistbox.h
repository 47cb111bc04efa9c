// A list box of texts with a small edit toolbar above it (new, delete, move up, move down).
// The toolbar takes the top 22 pixels of the place the owner gives the list.
#pragma once

#include <QListWidget>
#include <QPointer>
#include <QRect>

// Style bit: a list without the edit toolbar.
constexpr unsigned LBS_XT_NOTOOLBAR = 0x0100;

class CToolbarEditListBox : public QListWidget {
  Q_OBJECT
public:
  static constexpr int kToolbarHeight = 22;

  explicit CToolbarEditListBox(QWidget* parent = nullptr, unsigned style = 0);
  ~CToolbarEditListBox() override;

  // Gives the list the standard font when autoFont is set, then makes the toolbar unless the
  // style says none, and lays the list out again under it.
  void Initialize(bool autoFont = true);
  QWidget* GetToolbar() const { return m_pToolbar; }
  bool HasToolbar() const { return !(m_nListStyle & LBS_XT_NOTOOLBAR); }

  // The place the owner gave: with the toolbar the list itself sits 22 pixels lower and shorter.
  void OnWindowPosChanging(QRect& rect) const;

  // The toolbar's commands.
  void OnNewItem();
  void OnDeleteItem();
  void OnMoveItemUp();
  void OnMoveItemDown();

protected:
  void moveEvent(QMoveEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

private:
  bool CreateEditGroup();
  void FollowOwnerPlace();

  unsigned m_nListStyle;
  QPointer<QWidget> m_pParentWnd;
  QPointer<QWidget> m_pToolbar;
  QRect m_rcPlaced;  // where the list last put itself
  bool m_bPlacing = false;
};
