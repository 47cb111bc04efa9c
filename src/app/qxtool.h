// The application object: keeps the command line, prepares the platform, creates the main
// window and shows it. It holds no program state of its own.
#pragma once

#include "platform/prompts.h"

#include <QObject>
#include <QSettings>
#include <QStringList>
#include <memory>

class CMainFrame;

class CQXToolApp : public QObject {
  Q_OBJECT
public:
  // Where the toolkit state ("CommandBars", "NormalLayout") is kept.
  static constexpr char kRegistryKey[] = "Local AppWizard-Generated Applications";
  static constexpr const char* kAppName = qxms::kAppName;

  CQXToolApp();
  ~CQXToolApp() override;

  // The start-up: false when the program must end at once (no window was shown).
  bool InitInstance(const QStringList& arguments);
  // Runs the About box modally.
  void OnAppAbout();

  // The store of the toolkit state under the key above.
  static std::unique_ptr<QSettings> ToolkitState() {
    return std::make_unique<QSettings>(QString::fromLatin1(kRegistryKey), QString::fromLatin1(kAppName));
  }

  CMainFrame* MainFrame() const { return m_pMainWnd.get(); }

private:
  std::unique_ptr<CMainFrame> m_pMainWnd;
};
