// A toolbar that hosts combo boxes in place of buttons, and a combo box that keeps a short
// most-recent-first history of the texts given to it.
#pragma once

#include <QComboBox>
#include <QToolBar>

class CSmartComboBox : public QComboBox {
  Q_OBJECT
public:
  explicit CSmartComboBox(QWidget* parent = nullptr);

  // Builds the box's font; a face that is not installed becomes the platform's sans-serif.
  bool CreateFont(int height, int weight, const QString& faceName);
  // History inserts: an equal entry (letter case ignored) moves instead of repeating, and a
  // full box drops its oldest entry. The new entry's index; -1 for an empty text.
  int AddString(const QString& text);
  int InsertString(int index, const QString& text);

  // Non-zero when text is selected in the edit field or the caret stands past its start.
  int GetEditSel() const;

  int m_nMaxStrings = 10;
  int m_nFontHeight = -10;  // negative: character height in pixels
  int m_nFontWeight = 400;
  QString m_strFaceName = QStringLiteral("MS Sans Serif");
};

class CToolBarEx : public QToolBar {
  Q_OBJECT
public:
  explicit CToolBarEx(QWidget* parent = nullptr);

  // Puts the box in the place of the toolbar item at index, width pixels wide and carrying the
  // command id; dropHeight is the height of its open list. False when there is no such item.
  bool CreateComboBox(CSmartComboBox& comboBox, int index, int id, int width, int dropHeight);
  // A command reaching the toolbar; control is null for the Enter key's OK.
  bool OnCommand(int id, QWidget* control);

  CSmartComboBox m_wndComboBox1;
  CSmartComboBox m_wndComboBox2;
};
