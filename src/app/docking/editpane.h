// The read-out of a pane's tracking sizes while the pane size limits are on: a multi-line edit
// whose control id is the id of the pane it describes.
#pragma once

#include <QPlainTextEdit>

class CDockingPaneManager;

// The pane size limits: one switch for the whole process, off at start.
inline bool g_bPaneSizeLimits = false;

class CEditPane : public QPlainTextEdit {
  Q_OBJECT
public:
  static constexpr char kTrackingFormat[] = "Tracking Size:\r\nMin (%i, %i)\r\nMax (%i, %i)\r\nCurrent (%i, %i)";
  static const QColor kLimitsBackground;

  CEditPane(int controlId, CDockingPaneManager* manager, QWidget* parent = nullptr);
  int ControlId() const { return m_nControlId; }
  // The edit's text as the size handler set it.
  const QString& Text() const { return m_strText; }
  // The size handler: with the limits on and a size that is not 0 x 0, shows the tracking
  // sizes of the pane with the edit's id.
  void OnSize(const QSize& size);
  // The background: the limits colour while the limits apply to the edit's pane.
  void CtlColor();
  // A one-pixel frame (the static-edge look) in place of the edit's own.
  void SetStaticEdge(bool on);

protected:
  void resizeEvent(QResizeEvent* e) override;

private:
  bool LimitsApply(class CDockingPane** pane) const;
  int m_nControlId;
  CDockingPaneManager* m_pManager;
  QString m_strText;
};
