// The controls of a dialog template, placed in dialog units: push buttons (1 and 2 route to
// OnOK and OnCancel), labels, edits, check boxes, radio buttons and drop-down lists.
#pragma once

#include "ui/dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace tmpl {

constexpr int kButtonHeight = 14;
constexpr int kEditHeight = 13;
constexpr int kLineHeight = 9;

inline QPushButton* Button(CDialog& dialog, int id, const QString& text, int x, int y, int cx,
                           bool isDefault = false) {
  auto* button = new QPushButton(text);
  button->setDefault(isDefault);
  button->setAutoDefault(false);
  dialog.AddControl(id, button, x, y, cx, kButtonHeight);
  if (id == qxms::IDOK)
    QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog] { dialog.OnOK(); });
  else if (id == qxms::IDCANCEL)
    QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog] { dialog.OnCancel(); });
  return button;
}

inline QLabel* Label(CDialog& dialog, int id, const QString& text, int x, int y, int cx,
                     int cy = kLineHeight, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
  auto* label = new QLabel(text);
  label->setAlignment(align);
  dialog.AddControl(id, label, x, y, cx, cy);
  return label;
}

inline QLineEdit* Edit(CDialog& dialog, int id, int x, int y, int cx) {
  auto* edit = new QLineEdit;
  dialog.AddControl(id, edit, x, y, cx, kEditHeight);
  return edit;
}

inline QCheckBox* Check(CDialog& dialog, int id, const QString& text, int x, int y, int cx) {
  auto* box = new QCheckBox(text);
  dialog.AddControl(id, box, x, y, cx, 10);
  return box;
}

// Radio buttons that share a parent form one group.
inline QRadioButton* Radio(CDialog& dialog, int id, const QString& text, int x, int y, int cx) {
  auto* radio = new QRadioButton(text);
  dialog.AddControl(id, radio, x, y, cx, 10);
  return radio;
}

// A drop-down list (no edit field); its height is that of the closed box.
inline QComboBox* DropList(CDialog& dialog, int id, int x, int y, int cx) {
  auto* combo = new QComboBox;
  combo->setMaxVisibleItems(12);
  dialog.AddControl(id, combo, x, y, cx, 14);
  return combo;
}

}  // namespace tmpl
