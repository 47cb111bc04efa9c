/*
 * Puts editable combo boxes into a toolbar and answers their Enter key. CToolBarEx swaps a toolbar
 * item for a box; Enter in either box's edit field arrives at OnCommand, which asks GetEditSel
 * which boxes have something to report. InsertString moves a repeated text and limits the
 * history's length.
 */
#include "ui/toolbarex.h"

#include "platform/prompts.h"

#include <QAction>
#include <QDebug>
#include <QFontInfo>
#include <QLineEdit>
#include <algorithm>

// ---- CSmartComboBox ----

CSmartComboBox::CSmartComboBox(QWidget* parent) : QComboBox(parent) {
  // Must come first: this creates the line edit that GetEditSel reads and the CToolBarEx
  // constructor connects to.
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);  // the history inserts are ours
  setDuplicatesEnabled(true);
  CreateFont(m_nFontHeight, m_nFontWeight, m_strFaceName);
}

bool CSmartComboBox::CreateFont(int height, int weight, const QString& faceName) {
  QFont font(faceName);
  if (!QFontInfo(font).exactMatch())
    font = QFont();  // the application font: the platform's sans-serif
  font.setStyleHint(QFont::SansSerif);
  // The sign is dropped, so -10 and 10 both give 10 pixels; 0 keeps the font's own size.
  if (height != 0)
    font.setPixelSize(std::max(1, height < 0 ? -height : height));
  font.setWeight(static_cast<QFont::Weight>(std::clamp(weight == 0 ? 400 : weight, 1, 1000)));
  setFont(font);
  update();
  return true;
}

int CSmartComboBox::AddString(const QString& text) { return InsertString(0, text); }

int CSmartComboBox::InsertString(int index, const QString& text) {
  if (text.isEmpty())
    return -1;
  const int held = findText(text, Qt::MatchFixedString);  // whole text, letter case ignored
  if (held >= 0) {
    // Removal shifts later entries down by one, so the target follows: held 2 and index 5 give
    // index 4.
    removeItem(held);
    if (held <= index)
      --index;
  }
  // Checked after the removal above, so moving an entry within a full box drops nothing else.
  if (count() == m_nMaxStrings)
    removeItem(m_nMaxStrings - 1);
  if (index < 0 || index > count())
    index = count();
  insertItem(index, text);
  return index;
}

int CSmartComboBox::GetEditSel() const {
  const QLineEdit* edit = lineEdit();
  if (!edit)
    return 0;
  // Without a selection both ends are the caret. The start goes in the low 16 bits and the end in
  // the high 16: a caret at 3 gives 0x00030003.
  const int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
  const int end = edit->hasSelectedText() ? edit->selectionEnd() : edit->cursorPosition();
  return (start & 0xFFFF) | ((end & 0xFFFF) << 16);
}

// ---- CToolBarEx ----

CToolBarEx::CToolBarEx(QWidget* parent) : QToolBar(parent) {
  for (CSmartComboBox* box : {&m_wndComboBox1, &m_wndComboBox2}) {
    connect(box->lineEdit(), &QLineEdit::returnPressed, this, [this] { OnCommand(qxms::IDOK, nullptr); });
  }
}

bool CToolBarEx::CreateComboBox(CSmartComboBox& comboBox, int index, int id, int width, int dropHeight) {
  const QList<QAction*> items = actions();
  if (index < 0 || index >= items.size()) {
    qDebug().noquote() << "Failed to create combo-box";
    return false;
  }
  QAction* old = items[index];
  comboBox.setFixedWidth(width);
  comboBox.setMaxVisibleItems(std::max(1, dropHeight / std::max(1, comboBox.fontMetrics().height())));
  // The box goes in before the old item and only then is that item removed, so the box ends up at
  // the same index.
  QAction* place = insertWidget(old, &comboBox);
  place->setData(id);
  comboBox.setObjectName(QString::number(id));
  removeAction(old);
  return true;
}

bool CToolBarEx::OnCommand(int id, QWidget* control) {
  if (id != qxms::IDOK || control)
    return false;
  int number = 1;
  for (CSmartComboBox* box : {&m_wndComboBox1, &m_wndComboBox2}) {
    if (box->GetEditSel() != 0) {
      const QString text = box->currentText();
      qxms::AppMessageBox(QString::asprintf("Command from ComboBox[%d]: ", number) + text, qxms::MB_OK, this);
      box->addItem(text);
      box->clearEditText();
    }
    // Counted for skipped boxes too, so the message names the right box.
    ++number;
  }
  return false;  // the toolbar's own handling goes on
}
