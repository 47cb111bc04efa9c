// Customizing the command bars: the customize sheet (its commands, keyboard and options pages),
// the shortcuts in force as the window's keys, the ribbon's context menu, the control factory that
// makes the application menu's special controls, and the bars' stored state (tab, keys, options).
#pragma once

#include "ui/customizesheet.h"
#include "ui/shortcuttable.h"

#include <QByteArray>
#include <QKeyCombination>
#include <QPointer>
#include <QString>
#include <vector>

class CCommandRouter;
class CRibbonBar;
class QMainWindow;
class QPoint;
class QShortcut;
struct CreateControlRecord;

// What customizing asks of the window.
class ICustomizeHost {
public:
  virtual ~ICustomizeHost() = default;
  virtual CRibbonBar* RibbonBar() = 0;
  // The command runs once the current event is done.
  virtual void PostCommand(int id) = 0;
  // What the designer keyboard does with `keys`; empty when a shortcut may have them.
  virtual QString DesignerKeyUse(QKeyCombination keys) = 0;
};

class CCommandBarCustomize {
public:
  static constexpr int kCustomizeCommand = 35001;

  // `builtIn`: the accelerator table the window is built with, where a reset of the keys returns.
  CCommandBarCustomize(ICustomizeHost& host, QMainWindow& window, CCommandRouter& router,
                       std::vector<CShortcutTable::Entry> builtIn);
  ~CCommandBarCustomize();
  CCommandBarCustomize(const CCommandBarCustomize&) = delete;
  CCommandBarCustomize& operator=(const CCommandBarCustomize&) = delete;

  // Command 35001: the customize sheet, modal; nothing without command bars.
  void OnCustomize();
  // What the sheet lists: the categories of the commands menu and every command.
  CustomizeCatalogue CustomizeCommands() const;
  // True for the commands the keyboard page offers (a stored key of any other is dropped).
  static bool IsKeyboardCommand(int id);
  // The shortcuts in force become the window's keys; the options reach the ribbon.
  void ApplyShortcuts();
  void ApplyCommandBarOptions();
  // The ribbon's context menu ("Customize..."), popped up at a screen position.
  void OnRibbonContextMenu(const QPoint& globalPos);
  // Shortcut keys of `id` as the tips name them ("Ctrl+N, F2"); empty when it has none.
  QString ShortcutText(int id) const;
  // A command bar asks for the control of record.id: 1 when made here (record.control and
  // record.kind filled), 0 when the bar builds its own.
  int OnCreateControl(CreateControlRecord& record);

  // The bars' state as the toolkit store keeps it: the current tab, the keys and the options.
  QByteArray CommandBarsState() const;
  // Absent or not ours: the bars stay as built.
  void RestoreCommandBarsState(const QByteArray& state);

  CShortcutTable m_Shortcuts;
  CommandBarOptions m_CommandBarOptions;
  bool m_bCustomizing = false;

private:
  ICustomizeHost& m_host;
  QMainWindow& m_window;
  CCommandRouter& m_Router;
  std::vector<QPointer<QShortcut>> m_KeyObjects;  // the shortcuts in force as the window's keys
};
