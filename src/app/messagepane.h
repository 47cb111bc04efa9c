// The status bar's message pane: the newest status line, on one line cut to the pane's width
// (the whole line as its tooltip), until the next line comes. A line that asks the user to act
// shows where the user is looking, though the Status pane is a collapsed tab.
#pragma once

#include <QLabel>
#include <QTimer>

class CMessagePane : public QLabel {
  Q_OBJECT
public:
  explicit CMessagePane(QWidget* parent = nullptr);

  // What the status log was given: its lines become one, blanks folded, ends trimmed; a text
  // with no characters but blanks and line ends leaves the pane as it is.
  void ShowStatusText(const QString& text);
  // The newest line (whole, before it is cut to the width); the pane shows it from the next
  // pass of the event loop, or at the end of the frame of the last line shown.
  QString Line() const { return m_strLine; }
  // What the pane shows.
  QString Shown() const { return m_strShown; }
  static constexpr int kFrameMs = 16;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void Show();

  QString m_strLine;
  QString m_strShown;
  bool m_bQueued = false;  // a flood of lines sets the pane once a frame, not once a line
  QTimer m_FrameTimer;     // runs for a frame from each line shown
};
