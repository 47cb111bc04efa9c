#include "ui/coloredit.h"

#include <QApplication>
#include <QPalette>

CColorEdit::CColorEdit(QWidget* parent) : QLineEdit(parent) {
  // The button face, as a fresh edit of the panels shows before the owner colours it.
  m_bkColor = QApplication::palette().color(QPalette::Active, QPalette::Button);
  ApplyColors();
}

CColorEdit::~CColorEdit() = default;

void CColorEdit::SetTextColor(const QColor& color) {
  m_textColor = color;
  ApplyColors();
}

void CColorEdit::SetBkColor(const QColor& color) {
  m_bkColor = color;
  ApplyColors();
}

void CColorEdit::SetReadOnly(int flag) {
  SetBkColor(flag == 1 ? m_bkColor : QColor(255, 255, 255));
  setReadOnly(flag != 0);
}

void CColorEdit::ApplyColors() {
  // Read-only and editable, focused or not: the same two colours.
  QPalette pal = palette();
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    pal.setColor(group, QPalette::Base, m_bkColor);
    pal.setColor(group, QPalette::Window, m_bkColor);
    pal.setColor(group, QPalette::Text, m_textColor);
  }
  setPalette(pal);
  setAutoFillBackground(true);
  if (isVisible())
    repaint();
}
