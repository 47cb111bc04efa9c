// The in-place text editor that list controls open over an item: Enter commits, losing the
// focus commits (once), Escape discards. Keys that a window could take as shortcuts (Enter,
// Delete, Escape, Ctrl+key) stay with the editor. Made with new; it deletes itself once closed.
#pragma once

#include <QLineEdit>

class CInPlaceEdit : public QLineEdit {
  Q_OBJECT
public:
  CInPlaceEdit(const QString& text, int item);
  ~CInPlaceEdit() override;

  // Shows the initial text over rect of parent and takes the focus.
  bool Create(const QRect& rect, QWidget* parent);

  bool m_bEnded = false;      // committed
  bool m_bCancelled = false;  // Escape
  QString m_strInitText;
  int m_nItem;

protected:
  // Without an owner nothing is committed, and a focus loss before a commit leaves it open.
  virtual bool HasOwner() const = 0;
  virtual void Commit(int item, const QString& text) = 0;
  // The item a focus-loss commit passes.
  virtual int FocusLossItem() const { return m_nItem; }
  // Once the editing ends on a focus loss; false keeps the editor open.
  virtual bool EndEdit() { return true; }
  // Once the window exists, before it takes the focus.
  virtual void OnCreated() {}

  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
};
