// An edit that lays what is typed into a fixed mask ("##:##:##:##:##:##" by default): every "#"
// takes one accepted character, every other mask character is a separator the edit writes
// itself. Typing, Backspace, Delete, cut and paste all keep the text in the mask's shape.
#pragma once

#include <QLineEdit>
#include <QString>
#include <vector>

class CMACAddrEdit : public QLineEdit {
  Q_OBJECT
public:
  explicit CMACAddrEdit(QWidget* parent = nullptr);
  ~CMACAddrEdit() override;

  // Refused (false, nothing changed) below 2 or above 254 characters or without a "#";
  // otherwise the text is emptied.
  bool SetMask(const QString& mask);
  QString GetMask() const { return m_strMask; }
  // Refused for an empty set; otherwise the text is emptied.
  bool SetValidChars(const std::vector<unsigned>& chars);
  bool IsValidChar(unsigned c) const;

  // Shows bare characters laid into the mask; ends after the last character used.
  bool SetDigits(const QString& digits);
  // The characters at the mask's "#" places, without separators.
  QString GetDigits() const;
  // Empties a selection that reaches the end, else turns its places back into "0".
  bool ClearSelection();
  // Lays the clipboard text into the mask at the selection; false without clipboard text.
  bool PasteMasked();
  // Copies the selection to the clipboard, then clears it.
  void Cut();

protected:
  void keyPressEvent(QKeyEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

private:
  void OnChar(char16_t c);
  void Selection(int& start, int& end) const;
  QChar Accepted(QChar c) const;  // upper case when accepted, else "0"
  static void WriteAt(QString& text, int pos, QChar c);

  QString m_strMask = QStringLiteral("##:##:##:##:##:##");
  std::vector<unsigned> m_ValidChars;
};
