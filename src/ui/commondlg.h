// The base of dialogs that live inside other windows: the background takes a colour the owner
// supplies, and neither Enter nor Escape closes it (its owner does).
#pragma once

#include "ui/dialog.h"

#include <QColor>
#include <memory>

// Supplies a background colour (the look of the window the dialog sits in).
class IColourSource {
public:
  virtual ~IColourSource() = default;
  virtual QColor BackgroundColour() const = 0;
};

class CCommonDlg : public CDialog {
  Q_OBJECT
public:
  explicit CCommonDlg(int templateId = 0, QWidget* parent = nullptr);
  ~CCommonDlg() override;

  void OnOK() override {}
  void OnCancel() override {}

  // Takes the source's colour: a new brush when it differs from the held one.
  void RefreshBrush();
  // The background brush; null until a source has supplied a colour.
  const QBrush* Brush() const { return m_pBrush.get(); }
  // The colour the background is painted with.
  QColor BrushColour() const { return m_crBrush; }

  IColourSource* m_pColourSource = nullptr;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // Keys go to the widget, not to the dialog's own Enter and Escape handling.
  void keyPressEvent(QKeyEvent* event) override;

private:
  std::unique_ptr<QBrush> m_pBrush;
  QColor m_crBrush;
};
