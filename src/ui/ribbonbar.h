// A small ribbon: a row with the application button, the tabs and buttons at its right end,
// and under it the current tab's page of framed groups, each a row of large buttons (a
// 32 x 32 icon with the caption below) over the group's caption. The buttons show actions,
// so their state is the command router's. Tooltips show the caption as a title over the
// description and the button's image, after a longer wait than the platform's; keyboard tips
// are mnemonics, one letter per row or page.
#pragma once

#include <QFrame>
#include <QMenu>
#include <QPointer>
#include <QRgb>
#include <QString>
#include <functional>
#include <vector>

class QAction;
class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QVBoxLayout;
class QTabBar;
class QTimer;
class QToolButton;

// The ribbon's tooltip: title, description and image in a frame.
class CRibbonToolTip : public QFrame {
  Q_OBJECT
public:
  static constexpr int kMaxWidth = 180;
  static constexpr int kMargin = 2;

  explicit CRibbonToolTip(QWidget* parent = nullptr);
  void SetContent(const QString& title, const QString& description, const QPixmap& image);
  QString Title() const;
  QString Description() const;

private:
  QLabel* m_pImage;
  QLabel* m_pTitle;
  QLabel* m_pDescription;
};

// The ribbon's colours: tab row, pages, groups and their caption strips, button states, the
// application button, the status bar that goes with it.
struct RibbonPalette {
  QRgb row, rowLine, rowText;
  QRgb pageTop, pageBottom, pageLine;
  QRgb groupTop, groupBottom, groupLine;
  QRgb caption, captionLine, captionText;
  QRgb text, disabled;
  QRgb hot, hotLine, pushed, pushedLine;
  QRgb appTop, appBottom, appLine, appText;
  bool operator==(const RibbonPalette&) const = default;
};

// What a command bar asks of its owner for one command id while it is being built: the owner
// may make the control itself, or leave it to the bar.
struct CreateControlRecord {
  enum Kind {
    None,              // the bar builds its own control
    PopupBarButton,    // a button on the bottom bar of the application menu
    RecentFileList,    // the application menu's list of recent files
    Gallery,           // a gallery of items
  };
  int id = 0;
  QWidget* bar = nullptr;        // the command bar being built
  QAction* action = nullptr;     // the command as the bar holds it (text, icon, bound id)
  QWidget* control = nullptr;    // receives the new control
  Kind kind = None;
};

// The application menu: its items over a bottom bar whose buttons sit at the right. The items
// and the bar are one panel inside the menu, so the menu lists a single action.
class CRibbonSystemMenu : public QMenu {
  Q_OBJECT
public:
  explicit CRibbonSystemMenu(const QString& title, QWidget* parent = nullptr);
  // An item the bar builds: a wide button with the action's icon and text.
  QToolButton* AddItem(QAction* action);
  // A control the owner made, placed by its kind: bottom-bar buttons at the right of the bar,
  // the rest over it.
  void AddControl(QWidget* control, CreateControlRecord::Kind kind);
  QFrame* Body() const { return m_pBody; }
  QFrame* BottomBar() const { return m_pBottomBar; }
  // The controls on the bottom bar, left to right.
  std::vector<QWidget*> BottomBarControls() const;

private:
  QFrame* m_pBody;
  QVBoxLayout* m_pItems;
  QFrame* m_pBottomBar;
  QHBoxLayout* m_pBottomButtons;
};

// The application menu's bottom-bar button of an action: its icon and text, and the menu
// closes when it runs.
QToolButton* NewPopupBarButton(QAction* action, QWidget* parent = nullptr);
// A caption without its mnemonic marks ("&&" stays one ampersand).
QString StripMnemonic(QString text);
// The application menu's list of recent files: a heading over the list, empty until files
// are added to it.
QFrame* NewRecentFileList(QWidget* parent = nullptr);

class CRibbonBar : public QFrame {
  Q_OBJECT
public:
  static constexpr int kIconSize = 32;
  static constexpr int kTipDelayMs = 900;

  explicit CRibbonBar(QWidget* parent = nullptr);
  ~CRibbonBar() override;

  // The silver colours the ribbon starts with.
  static const RibbonPalette kSilver;
  // Recolours the ribbon, its popups and tooltip.
  void SetPalette(const RibbonPalette& palette);
  const RibbonPalette& Palette() const { return m_Palette; }
  // The style sheet of `palette`, also for the status bar under the ribbon.
  static QString StyleSheetOf(const RibbonPalette& palette);
  static QString StatusBarStyleOf(const RibbonPalette& palette);

  // The button at the left of the tab row; `popup` opens under it.
  QToolButton* SetApplicationButton(const QString& caption, const QIcon& icon, QMenu* popup);
  void AddTab(int id, const QString& caption);
  // A group on the page of tab `tabId`; false when there is no such tab.
  bool AddGroup(int tabId, int id, const QString& caption);
  // A large button of `action` in group `groupId`; null when there is no such group.
  QToolButton* AddButton(int groupId, QAction* action);
  // At the right end of the tab row: a text button opening `menu`, then icon buttons.
  QToolButton* AddPopupButton(const QString& caption, QMenu* menu);
  QToolButton* AddCornerButton(QAction* action);

  // Read back.
  int TabCount() const;
  int TabId(int index) const;
  QString TabCaption(int index) const;  // without the mnemonic mark
  std::vector<int> GroupIds(int tabId) const;
  QString GroupCaption(int groupId) const;
  QFrame* GroupFrame(int groupId) const;
  std::vector<QAction*> GroupActions(int groupId) const;
  QToolButton* ApplicationButton() const { return m_pAppButton; }
  QToolButton* OptionsButton() const { return m_pOptionsButton; }
  QMenu* OptionsMenu() const;
  QToolButton* ButtonOf(const QAction* action) const;
  QTabBar* TabBar() const { return m_pTabs; }
  void SetCurrentTab(int id);
  // The tooltip of the button under the pointer, shown or pending.
  CRibbonToolTip* ToolTip() const { return m_pTip; }
  QTimer* TipTimer() const { return m_pTipTimer; }
  // Whether tips show at all, and whether their title names the command's shortcut keys,
  // which `keysOf` gives as text (empty: none).
  void SetTipOptions(bool show, bool withKeys);
  void SetShortcutTextSource(std::function<QString(const QAction*)> keysOf) { m_KeysOf = std::move(keysOf); }
  // The title a tip of `action` shows.
  QString TipTitle(const QAction* action) const;

  // Print preview hides the ribbon; leaving it shows the ribbon again when it showed before.
  void SetPreviewMode(bool preview);

signals:
  // A right click on the ribbon (its tab row, pages or buttons), at a screen position.
  void contextMenuRequested(const QPoint& globalPos);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  struct Group {
    int id;
    int tabId;
    QFrame* frame;
    QHBoxLayout* buttons;
    QLabel* caption;
    QString mnemonics;  // letters the page's buttons use
  };
  struct Tab {
    int id;
    QWidget* page;
    QHBoxLayout* groups;
    QString mnemonics;
  };
  Tab* FindTab(int id);
  const Group* FindGroup(int id) const;
  void WatchForTip(QToolButton* button);
  void ShowTip();

  QToolButton* m_pAppButton = nullptr;
  QToolButton* m_pOptionsButton = nullptr;
  QTabBar* m_pTabs;
  QHBoxLayout* m_pRow;
  QStackedWidget* m_pPages;
  std::vector<Tab> m_Tabs;
  std::vector<Group> m_Groups;
  QString m_strRowMnemonics;
  CRibbonToolTip* m_pTip;
  QTimer* m_pTipTimer;
  QPointer<QToolButton> m_pTipButton;
  RibbonPalette m_Palette = kSilver;
  bool m_bShowTips = true;
  bool m_bTipKeys = true;
  std::function<QString(const QAction*)> m_KeysOf;
  bool m_bInPreview = false;
  bool m_bHiddenByPreview = false;
};

// The menu's items show their icons at `size` pixels.
void SetMenuIconSize(QMenu* menu, int size);

// `caption` with a mnemonic mark before the first word start (else any letter) whose letter
// `used` does not hold yet; that letter is added to `used`. A caption that has a mark keeps it.
QString WithMnemonic(const QString& caption, QString& used);
