// The customize sheet over the ribbon and menus: a commands page to browse the commands by
// category, a keyboard page to see, assign and remove each command's shortcuts, and an options
// page for the command bars' tips. Changes take effect at once: the sheet edits the window's
// own shortcut table and options and tells the window.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QKeyCombination>
#include <QLineEdit>
#include <QString>
#include <functional>
#include <vector>

class CShortcutTable;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;

struct CustomizeCommand {
  int id = 0;
  QString caption;
  QString description;
  QIcon icon;
};

struct CustomizeCategory {
  QString name;
  std::vector<CustomizeCommand> commands;
};

// What the sheet lists: the categories of the window's commands menu (each of its popups),
// every command the window's controls carry, and the names of the three fixed categories.
struct CustomizeCatalogue {
  std::vector<CustomizeCategory> categories;
  std::vector<CustomizeCommand> allCommands;
  QString allCommandsName;
  QString builtInMenusName;
  QString newMenuName;
};

// The command bars' options that the options page sets.
struct CommandBarOptions {
  bool showScreenTips = true;
  bool showShortcutKeys = true;
  bool operator==(const CommandBarOptions&) const = default;
};

// A line that takes the next key combination pressed in it, whatever the window would do
// with it; Tab still moves on.
class CShortcutEdit : public QLineEdit {
  Q_OBJECT
public:
  explicit CShortcutEdit(QWidget* parent = nullptr);
  QKeyCombination Keys() const { return m_Keys; }
  void Clear();

signals:
  void keysChanged(QKeyCombination keys);

protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

private:
  QKeyCombination m_Keys;
};

class CCustomizeSheet : public QDialog {
  Q_OBJECT
public:
  CCustomizeSheet(const CustomizeCatalogue& catalogue, CShortcutTable& shortcuts, CommandBarOptions& options,
                  QWidget* parent = nullptr);

  // Runs the sheet modally; 1 when closed with its Close button, 2 otherwise.
  int DoModal();

  // Keys as the sheet shows them ("Ctrl+N").
  static QString KeysText(QKeyCombination keys);

  QTabWidget* Pages() const { return m_pPages; }
  // The commands page.
  QListWidget* Categories() const { return m_pCategories; }
  QListWidget* CommandList() const { return m_pCommandList; }
  // The keyboard page.
  QComboBox* KeyCategory() const { return m_pKeyCategory; }
  QListWidget* KeyCommands() const { return m_pKeyCommands; }
  QListWidget* CurrentKeys() const { return m_pCurrentKeys; }
  CShortcutEdit* NewKeys() const { return m_pNewKeys; }
  QLabel* AssignedTo() const { return m_pAssignedTo; }
  QPushButton* AssignButton() const { return m_pAssign; }
  QPushButton* RemoveButton() const { return m_pRemove; }
  QPushButton* ResetButton() const { return m_pReset; }
  // The options page.
  QCheckBox* ScreenTipsBox() const { return m_pScreenTips; }
  QCheckBox* ShortcutKeysBox() const { return m_pShortcutKeys; }

  // The keyboard page's commands: select one by id (false when it is not listed).
  bool SelectKeyCommand(int id);
  // Keys the window takes before its shortcuts: `use` says what for (shown instead of the
  // command that has them), empty for keys a shortcut may have. Such keys are not assigned.
  void SetReservedKeys(std::function<QString(QKeyCombination)> use) { m_ReservedUse = std::move(use); }

signals:
  void shortcutsChanged();
  void optionsChanged();

private:
  QWidget* BuildCommandsPage();
  QWidget* BuildKeyboardPage();
  QWidget* BuildOptionsPage();
  void ShowCategory(int row);
  void ShowKeyCategory(int index);
  void ShowKeysOfCommand();
  void ShowNewKeys();
  void OnAssign();
  void OnRemove();
  void OnResetAll();
  int SelectedKeyCommand() const;
  bool IsAssignable(QKeyCombination keys) const;
  QString CaptionOf(int id) const;

  CustomizeCatalogue m_Catalogue;
  CShortcutTable& m_Shortcuts;
  std::function<QString(QKeyCombination)> m_ReservedUse;
  CommandBarOptions& m_Options;
  QTabWidget* m_pPages = nullptr;
  QListWidget* m_pCategories = nullptr;
  QListWidget* m_pCommandList = nullptr;
  QLabel* m_pCommandDescription = nullptr;
  QComboBox* m_pKeyCategory = nullptr;
  QListWidget* m_pKeyCommands = nullptr;
  QListWidget* m_pCurrentKeys = nullptr;
  CShortcutEdit* m_pNewKeys = nullptr;
  QLabel* m_pAssignedTo = nullptr;
  QLabel* m_pKeyDescription = nullptr;
  QPushButton* m_pAssign = nullptr;
  QPushButton* m_pRemove = nullptr;
  QPushButton* m_pReset = nullptr;
  QCheckBox* m_pScreenTips = nullptr;
  QCheckBox* m_pShortcutKeys = nullptr;
};
