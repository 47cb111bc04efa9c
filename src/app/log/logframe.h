// The frame of the views that show the log's lines as they come (the Status pane, the status
// bar's message line): what comes within a frame after a show waits for the frame's end, and the
// views' shows of a frame run in one turn, so the window paints them once a frame together, not
// each at a time of its own.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <vector>

class CLogFrame : public QObject {
public:
  static constexpr int kFrameMs = 16;

  CLogFrame();

  // `show` runs at the end of the frame under way, else at the next pass of the event loop;
  // the shows that run start a frame. A view has one show waiting at most (the last asked), and
  // none runs once its view has gone.
  void Ask(QObject* view, std::function<void()> show);
  bool Waits(const QObject* view) const;
  // A view showed what came on a pass of its own (a piece of a backlog): a frame starts if none
  // runs.
  void StartFrame();
  // Tests that step each pass take every show at the next pass (0).
  void SetFrameMs(int ms) { m_nFrameMs = ms; }

private:
  void Run();

  struct Wait {
    QPointer<QObject> view;
    std::function<void()> show;
  };
  std::vector<Wait> m_Waits;
  QTimer m_Timer;  // runs for a frame from each run of shows
  bool m_bPosted = false;
  bool m_bRunning = false;
  int m_nFrameMs = kFrameMs;
};
