/*
 * A line edit that ends its life on losing the focus: Enter only commits, Escape only marks the
 * edit cancelled and passes the focus to the parent, and focusOutEvent commits if neither flag is
 * set, then asks EndEdit whether to close.
 */
#include "ui/inplaceedit.h"

#include <QKeyEvent>
#include <QTimer>

CInPlaceEdit::CInPlaceEdit(const QString& text, int item) : m_strInitText(text), m_nItem(item) {
  setAttribute(Qt::WA_DeleteOnClose);
}

CInPlaceEdit::~CInPlaceEdit() = default;

bool CInPlaceEdit::Create(const QRect& rect, QWidget* parent) {
  setParent(parent);
  setFont(parent->font());
  setGeometry(rect);
  setText(m_strInitText);
  show();
  OnCreated();
  setFocus(Qt::OtherFocusReason);
  return true;
}

bool CInPlaceEdit::event(QEvent* e) {
  // These keys belong to the editor, not to a shortcut of the window around it.
  if (e->type() == QEvent::ShortcutOverride) {
    auto* k = static_cast<QKeyEvent*>(e);
    const int key = k->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Delete ||
        key == Qt::Key_Escape || (k->modifiers() & Qt::ControlModifier)) {
      e->accept();
      return true;
    }
  }
  return QLineEdit::event(e);
}

void CInPlaceEdit::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
  case Qt::Key_Return:
  case Qt::Key_Enter:
    if (HasOwner()) {
      // Set before Commit, so that a focus loss caused by Commit does not commit again.
      m_bEnded = true;
      Commit(m_nItem, text());
    }
    e->accept();
    return;
  case Qt::Key_Escape:
    // Set before the focus moves, or the focus loss that follows would commit the discarded text.
    m_bCancelled = true;
    if (parentWidget())
      parentWidget()->setFocus(Qt::OtherFocusReason);
    e->accept();
    return;
  default:
    QLineEdit::keyPressEvent(e);
    e->accept();  // nothing typed here reaches the window around the list
  }
}

void CInPlaceEdit::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  if (!m_bEnded && !m_bCancelled) {
    if (!HasOwner())
      return;
    m_bEnded = true;
    Commit(FocusLossItem(), text());
  }
  // The close waits for the event loop, because closing deletes the editor and this handler is
  // still running.
  if (EndEdit())
    QTimer::singleShot(0, this, &QWidget::close);
}
