// The status bar's message pane: the newest status line, on one line cut to the pane's width
// (the whole line as its tooltip), until the next line comes. A line that asks the user to act
// shows where the user is looking, though the Status pane is a collapsed tab.
#pragma once

#include "app/log/logframe.h"

#include <QLabel>
#include <QPointer>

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
  static constexpr int kFrameMs = CLogFrame::kFrameMs;
  // What the status bar shows of an entry at most: a line is laid out at each paint.
  static constexpr qsizetype kLongestText = 1024;
  // The frame it shares with the Status pane (one paint a frame for both); its own until set.
  void SetLogFrame(CLogFrame* frame) { m_pFrame = frame; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void Show();
  CLogFrame& Frame() { return m_pFrame ? *m_pFrame : m_OwnFrame; }

  QString m_strLine;
  QString m_strShown;
  // A flood of lines sets the pane once a frame, not once a line.
  CLogFrame m_OwnFrame;
  QPointer<CLogFrame> m_pFrame;
};
