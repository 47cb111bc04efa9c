// The view of the "Tool 8" pane: a task panel with one search group (a file-name field, a
// word-or-phrase field and a "Look in:" drive choice). No code reads the fields; its commands
// and refresh do nothing.
#pragma once

#include "app/panes/paneview.h"

class CTaskPanel;
class IPaneFrame;
class QComboBox;
class QLineEdit;

class CLibGroupView : public CPaneView {
  Q_OBJECT
public:
  enum : int {
    kToolBarId = 368,
    kPanelWidth = 260,
    kFieldHeight = 20,
    kDropHeight = 60,
    kTaskPanelTheme = 6,
    ID_FIRST_COMMAND = 32891,
    ID_LAST_COMMAND = 32902,
  };
  static constexpr char kGroupCaption[] = "Search by any or all of the criteria below.";
  static constexpr char kFileNameLabel[] = "All or part of the file name:";
  static constexpr char kPhraseLabel[] = "A word or phrase in the file:";
  static constexpr char kLookInLabel[] = "Look in:";

  explicit CLibGroupView(QWidget* parent = nullptr);
  ~CLibGroupView() override;

  void SetMainFrame(IPaneFrame* frame);
  IPaneFrame* MainFrame() const { return m_pMainFrame; }
  void Refresh() {}

  CTaskPanel* TaskPanel() const { return m_pTaskPanel; }
  QLineEdit* FileNameField() const { return m_pFileName; }
  QLineEdit* PhraseField() const { return m_pPhrase; }
  QComboBox* DriveChoice() const { return m_pDrive; }

protected:
  QWidget* CreatePaneContent() override;
  bool event(QEvent* e) override;

private:
  CTaskPanel* m_pTaskPanel = nullptr;
  QLineEdit* m_pFileName = nullptr;
  QLineEdit* m_pPhrase = nullptr;
  QComboBox* m_pDrive = nullptr;
  IPaneFrame* m_pMainFrame = nullptr;
  int m_nReserved = 0;
};
