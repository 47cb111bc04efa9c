// A single-line edit that paints itself in a background and a text colour of its own. The
// property panels colour each value field by its state; the control compares nothing itself.
#pragma once

#include <QColor>
#include <QLineEdit>

// The two colour pairs of a value field.
namespace FieldColors {
// Edited by the user and not yet written: differs from the copy read from the device.
inline const QColor kEditedText = QColor(220, 0, 24);
inline const QColor kEditedBack = QColor(180, 255, 180);
// Equal to the copy read from the device.
inline const QColor kAsReadText = QColor(0, 0, 0);
inline const QColor kAsReadBack = QColor(255, 255, 255);
}  // namespace FieldColors

class CColorEdit : public QLineEdit {
  Q_OBJECT
public:
  explicit CColorEdit(QWidget* parent = nullptr);
  ~CColorEdit() override;

  // Each setter stores the colour and repaints at once.
  void SetTextColor(const QColor& color);
  void SetBkColor(const QColor& color);
  // Exactly 1 keeps the stored background, any other value makes it white (and stored);
  // then the edit is read-only for any non-zero flag.
  void SetReadOnly(int flag);

  QColor GetTextColor() const { return m_textColor; }
  QColor GetBkColor() const { return m_bkColor; }

private:
  void ApplyColors();

  QColor m_bkColor;
  QColor m_textColor = QColor(0, 0, 0);
};
