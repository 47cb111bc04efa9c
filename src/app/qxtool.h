// The application object: keeps the command line, prepares the platform, creates the main
// window and shows it. It holds no program state of its own. In src/app beside the window: it is
// the program's entry (src/main.cpp), which every job is started from.
#pragma once

#include "platform/prompts.h"

#include <QObject>
#include <QStringList>
#include <memory>

class CMainFrame;

class CQXToolApp : public QObject {
  Q_OBJECT
public:
  static constexpr const char* kAppName = qxms::kAppName;

  CQXToolApp();
  ~CQXToolApp() override;

  // The start-up: false when the program must end at once (no window was shown).
  bool InitInstance(const QStringList& arguments);
  // Runs the About box modally.
  void OnAppAbout();

  CMainFrame* MainFrame() const { return m_pMainWnd.get(); }

private:
  std::unique_ptr<CMainFrame> m_pMainWnd;
};
