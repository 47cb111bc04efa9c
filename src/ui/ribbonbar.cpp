/*
 * Builds a ribbon out of stock Qt widgets: a row holding the application button, tabs and
 * right-end buttons, over a stack with one page per tab. Callers add tabs first, then groups by
 * tab id, then buttons by group id, because each lookup goes through the records the step before
 * left. Mnemonic letters are shared out as captions arrive, from one string for the row and one
 * per page. Buttons report pointer events to the bar's event filter, which runs a single timer and
 * a single tooltip for them. The application menu is separate: one panel of items and a bottom
 * bar, wrapped in a widget action. A palette becomes one style sheet whose selectors are the
 * object names set here.
 */
#include "ui/ribbonbar.h"

#include <QAction>
#include <QColor>
#include <QContextMenuEvent>
#include <QEvent>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProxyStyle>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {

// Each colour of the sheet is a palette entry: %1 ... %21 in the order of RibbonPalette.
constexpr char kStyle[] = R"(
CRibbonBar { background: %1; border-bottom: 1px solid %2; }
CRibbonBar QTabBar::tab { color: %3; background: transparent; border: 1px solid transparent; padding: 3px 10px;
                          margin-top: 1px; }
CRibbonBar QTabBar::tab:selected { color: %13; background: %4; border-color: %6; border-bottom-color: %4;
                                   border-top-left-radius: 3px; border-top-right-radius: 3px; }
CRibbonBar QTabBar::tab:hover:!selected { color: %13; background: %15; border-color: %16; }
QStackedWidget#RibbonPages { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %4, stop:1 %5);
                             border-top: 1px solid %6; }
QFrame#RibbonGroup { border: 1px solid %9; border-radius: 3px;
                     background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %7, stop:1 %8); }
QLabel#RibbonGroupCaption { color: %12; background: %10; border-top: 1px solid %11;
                            border-bottom-left-radius: 3px; border-bottom-right-radius: 3px; padding: 1px 6px; }
QToolButton#RibbonButton { color: %13; border: 1px solid transparent; border-radius: 2px; padding: 2px 4px; }
QToolButton#RibbonButton:hover { border-color: %16; background: %15; }
QToolButton#RibbonButton:pressed, QToolButton#RibbonButton:checked { border-color: %18; background: %17; }
QToolButton#RibbonButton:disabled { color: %14; }
QToolButton#RibbonAppButton { font-weight: bold; color: %22; border: 1px solid %21; border-radius: 3px;
                              padding: 2px 10px; background: qlineargradient(x1:0, y1:0, x2:0, y2:1,
                              stop:0 %19, stop:1 %20); }
QToolButton#RibbonAppButton::menu-indicator { image: none; }
QToolButton#RibbonOptions, QToolButton#RibbonCorner { color: %3; border: 1px solid transparent; padding: 2px 6px; }
QToolButton#RibbonOptions:hover, QToolButton#RibbonCorner:hover { color: %13; border-color: %16; background: %15; }
QMenu { background: %7; color: %13; border: 1px solid %2; }
QMenu::item:selected { background: %15; color: %13; }
QMenu::item:disabled { color: %14; }
CRibbonToolTip { background: #ffffff; border: 1px solid #767676; }
QFrame#SystemMenuBody { background: %7; border: 1px solid %9; }
QFrame#SystemBottomBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %10, stop:1 %8); }
QToolButton#SystemMenuItem { color: %13; border: 1px solid transparent; padding: 2px 6px; text-align: left; }
QToolButton#SystemMenuItem:hover { border-color: %16; background: %15; }
QToolButton#PopupBarButton { color: %13; border: 1px solid %9; border-radius: 2px; padding: 2px 8px;
                             background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %7, stop:1 %8); }
QToolButton#PopupBarButton:hover { border-color: %16; background: %15; }
QToolButton#PopupBarButton:pressed { border-color: %18; background: %17; }
)";

// Answers only the small-icon metric itself and hands the others to the base style, so a menu's
// icons change size while the rest of its look stays.
class MenuIconStyle : public QProxyStyle {
public:
  explicit MenuIconStyle(int size) : m_nSize(size) {}
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    if (metric == PM_SmallIconSize)
      return m_nSize;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }

private:
  int m_nSize;
};

}  // namespace

QString StripMnemonic(QString text) {
  // "&&" is a literal ampersand; a single "&" marks the mnemonic.
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    // Skipping the mark and copying what follows handles both cases: "&File" gives "File" and "A
    // && B" gives "A & B". An ampersand at the very end has nothing after it and is kept.
    if (text[i] == QLatin1Char('&') && i + 1 < text.size())
      ++i;
    out += text[i];
  }
  return out;
}

void SetMenuIconSize(QMenu* menu, int size) {
  auto* style = new MenuIconStyle(size);
  // QWidget::setStyle does not take ownership, so the menu is made the style's parent and the
  // style is deleted with it.
  style->setParent(menu);
  menu->setStyle(style);
}

// Two passes choose the letter: first the starts of words (after a space or a slash), then any
// position. With `used` "s", "Save As" becomes "Save &As" and `used` becomes "sa"; "Set" has no
// other word start, so the second pass gives "S&et". Letters are compared in lower case. When no
// letter is free the caption comes back unmarked and `used` is unchanged.
QString WithMnemonic(const QString& caption, QString& used) {
  const qsizetype mark = caption.indexOf(QLatin1Char('&'));
  // A mark the caller set wins even if its letter is already taken; the letter is still recorded
  // so that later captions avoid it.
  if (mark >= 0 && mark + 1 < caption.size()) {
    used += caption[mark + 1].toLower();
    return caption;
  }
  auto free = [&used](QChar c) { return c.isLetterOrNumber() && !used.contains(c.toLower()); };
  qsizetype pick = -1;
  for (qsizetype i = 0; i < caption.size() && pick < 0; ++i)
    if ((i == 0 || caption[i - 1] == QLatin1Char(' ') || caption[i - 1] == QLatin1Char('/')) && free(caption[i]))
      pick = i;
  for (qsizetype i = 0; i < caption.size() && pick < 0; ++i)
    if (free(caption[i]))
      pick = i;
  if (pick < 0)
    return caption;
  used += caption[pick].toLower();
  QString out = caption;
  out.insert(pick, QLatin1Char('&'));
  return out;
}

// --- tooltip

CRibbonToolTip::CRibbonToolTip(QWidget* parent) : QFrame(parent, Qt::ToolTip) {
  // Qt::ToolTip makes this a window of its own, so it is positioned in screen coordinates, yet as
  // a child of the bar it still takes the bar's style sheet.
  setObjectName(QStringLiteral("RibbonToolTip"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  row->setSpacing(4);
  m_pImage = new QLabel(this);
  m_pImage->setAlignment(Qt::AlignTop);
  row->addWidget(m_pImage);
  auto* text = new QVBoxLayout;
  text->setSpacing(2);
  m_pTitle = new QLabel(this);
  QFont bold = m_pTitle->font();
  bold.setBold(true);
  m_pTitle->setFont(bold);
  m_pDescription = new QLabel(this);
  m_pDescription->setWordWrap(true);
  text->addWidget(m_pTitle);
  text->addWidget(m_pDescription);
  row->addLayout(text);
  setMaximumWidth(kMaxWidth);
}

void CRibbonToolTip::SetContent(const QString& title, const QString& description, const QPixmap& image) {
  m_pTitle->setText(title);
  m_pDescription->setText(description);
  // An empty description or image is hidden rather than left blank, since a hidden label takes no
  // room in the layout. This has to come before the size is worked out below.
  m_pDescription->setVisible(!description.isEmpty());
  m_pImage->setPixmap(image);
  m_pImage->setVisible(!image.isNull());
  // A wrapped description is as tall as the width it gets: the size is taken at the final
  // width, not from the last content's (which drew it over the title and cut its last line).
  layout()->invalidate();
  layout()->activate();
  // A layout that wants 300 pixels is cut to 180, and the height is then asked for at 180; one
  // that wants 90 stays at 90.
  const int width = std::min(kMaxWidth, layout()->totalSizeHint().width());
  resize(width, layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : layout()->totalSizeHint().height());
}

QString CRibbonToolTip::Title() const { return m_pTitle->text(); }
QString CRibbonToolTip::Description() const { return m_pDescription->text(); }

// --- ribbon

const RibbonPalette CRibbonBar::kSilver = {
    0xdfe3e8, 0xa7aeb8, 0x1e2530, 0xfbfcfd, 0xe4e8ed, 0xb6bcc6, 0xffffff, 0xeceff3, 0xb3bac4, 0xd5dae1, 0xc3c9d2,
    0x3b4350, 0x1e2530, 0x8d939b, 0xfff1c4, 0xe0b860, 0xffd98a, 0xc2913c, 0x4b76af, 0x2f64ac, 0x2d5a9a, 0xffffff};

namespace {

// The alpha byte is dropped: 0xdfe3e8 gives "#dfe3e8".
QString Hex(QRgb rgb) { return QColor(rgb).name(); }

}  // namespace

// Fills the numbered places of kStyle by position: colours[0] goes to %1 and colours[21] to %22.
// The array's order is therefore tied to the numbers in the sheet, and a new colour belongs at the
// end of both unless the sheet is renumbered.
QString CRibbonBar::StyleSheetOf(const RibbonPalette& c) {
  const QRgb colours[] = {c.row,     c.rowLine,     c.rowText,     c.pageTop, c.pageBottom, c.pageLine,
                          c.groupTop, c.groupBottom, c.groupLine,  c.caption, c.captionLine, c.captionText,
                          c.text,    c.disabled,    c.hot,         c.hotLine, c.pushed,     c.pushedLine,
                          c.appTop,  c.appBottom,   c.appLine,     c.appText};
  // Were %1 replaced first, "%13" would turn into the row colour followed by a stray 3, as in
  // "#dfe3e83". The inserted texts hold no percent sign, so a later pass cannot alter them.
  QString sheet = QString::fromLatin1(kStyle);
  // From the last so that %1 does not eat the start of %12.
  for (int i = static_cast<int>(std::size(colours)); i >= 1; --i)
    sheet.replace(QLatin1Char('%') + QString::number(i), Hex(colours[i - 1]));
  return sheet;
}

// QString::arg with several arguments replaces the places in one pass, so no replacement order
// matters here as it does in StyleSheetOf.
QString CRibbonBar::StatusBarStyleOf(const RibbonPalette& c) {
  // A pane that is off (a lock indicator while its lock is off) in the bar's disabled colour:
  // a colour for every state would draw it lit.
  return QStringLiteral("QStatusBar { background: %1; color: %2; border-top: 1px solid %3; }"
                        " QStatusBar QLabel, QStatusBar QToolButton { color: %2; }"
                        " QStatusBar QLabel:disabled, QStatusBar QToolButton:disabled { color: %4; }")
      .arg(Hex(c.row), Hex(c.rowText), Hex(c.rowLine), Hex(c.disabled));
}

void CRibbonBar::SetPalette(const RibbonPalette& palette) {
  // A sheet set again restyles every control of every tab: the start's theme and the saved one
  // are most often the same. The bar's sheet is always its palette's, so the same palette is
  // known without making the sheet's text again.
  if (palette == m_Palette)
    return;
  m_Palette = palette;
  const QString sheet = StyleSheetOf(palette);
  // Palettes that differ only in alpha give the same text, and the costly restyling is skipped for
  // them too.
  if (sheet != styleSheet())
    setStyleSheet(sheet);
}

// Lays out the empty row and page stack and sets up the one tooltip and its timer. The stretch
// after the tab bar divides the row: what is appended later lands at the right end, while the
// application button is inserted at position 0.
CRibbonBar::CRibbonBar(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("The Ribbon"));
  setStyleSheet(StyleSheetOf(m_Palette));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 2, 0, 0);
  column->setSpacing(0);

  m_pRow = new QHBoxLayout;
  m_pRow->setContentsMargins(4, 0, 4, 0);
  m_pRow->setSpacing(4);
  m_pTabs = new QTabBar(this);
  m_pTabs->setDrawBase(false);
  m_pTabs->setExpanding(false);
  m_pRow->addWidget(m_pTabs);
  m_pRow->addStretch(1);
  column->addLayout(m_pRow);

  m_pPages = new QStackedWidget(this);
  m_pPages->setObjectName(QStringLiteral("RibbonPages"));
  column->addWidget(m_pPages);
  // Tab and page are matched by index alone, so each tab needs exactly one page, added in the same
  // order; moving or removing one without the other would show the wrong page.
  connect(m_pTabs, &QTabBar::currentChanged, m_pPages, &QStackedWidget::setCurrentIndex);

  m_pTip = new CRibbonToolTip(this);
  m_pTip->hide();
  m_pTipTimer = new QTimer(this);
  // Single shot, so one rest of the pointer on a button shows the tip once.
  m_pTipTimer->setSingleShot(true);
  m_pTipTimer->setInterval(kTipDelayMs);
  connect(m_pTipTimer, &QTimer::timeout, this, &CRibbonBar::ShowTip);
}

CRibbonBar::~CRibbonBar() = default;

// The button is made on the first call; later calls reuse it and replace its text, icon and menu.
// The letter for its caption comes from the row's string, so calling this before AddTab gives it
// first choice. QToolButton::setMenu does not take ownership of `popup`, which must be kept alive
// by its owner.
QToolButton* CRibbonBar::SetApplicationButton(const QString& caption, const QIcon& icon, QMenu* popup) {
  if (!m_pAppButton) {
    m_pAppButton = new QToolButton(this);
    m_pAppButton->setObjectName(QStringLiteral("RibbonAppButton"));
    m_pAppButton->setPopupMode(QToolButton::InstantPopup);
    m_pAppButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_pRow->insertWidget(0, m_pAppButton);
  }
  m_pAppButton->setText(WithMnemonic(caption, m_strRowMnemonics));
  m_pAppButton->setIcon(icon);
  m_pAppButton->setIconSize(QSize(16, 16));
  m_pAppButton->setMenu(popup);
  return m_pAppButton;
}

void CRibbonBar::AddTab(int id, const QString& caption) {
  auto* page = new QWidget(m_pPages);
  auto* groups = new QHBoxLayout(page);
  groups->setContentsMargins(4, 3, 4, 3);
  groups->setSpacing(4);
  // This stretch stays the last item of the page's layout and keeps the groups packed to the left.
  groups->addStretch(1);
  // The page goes in before the tab because adding the first tab makes it current and emits
  // currentChanged, which selects a page by index.
  m_pPages->addWidget(page);
  const int index = m_pTabs->addTab(WithMnemonic(caption, m_strRowMnemonics));
  m_pTabs->setTabData(index, id);
  m_Tabs.push_back(Tab{id, page, groups, {}});
}

// The pointer leads into m_Tabs, so it holds only until the next AddTab, which may move the
// vector's elements. Null for an unknown id; the first match if an id was added twice.
CRibbonBar::Tab* CRibbonBar::FindTab(int id) {
  for (Tab& t : m_Tabs)
    if (t.id == id)
      return &t;
  return nullptr;
}

// As with FindTab, the result is valid only until the next group is added.
const CRibbonBar::Group* CRibbonBar::FindGroup(int id) const {
  for (const Group& g : m_Groups)
    if (g.id == id)
      return &g;
  return nullptr;
}

bool CRibbonBar::AddGroup(int tabId, int id, const QString& caption) {
  Tab* tab = FindTab(tabId);
  if (!tab)
    return false;
  auto* frame = new QFrame(tab->page);
  frame->setObjectName(QStringLiteral("RibbonGroup"));
  frame->setProperty("groupId", id);
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(1, 1, 1, 0);
  column->setSpacing(2);
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(2, 2, 2, 0);
  buttons->setSpacing(2);
  column->addLayout(buttons, 1);
  auto* label = new QLabel(caption, frame);
  label->setObjectName(QStringLiteral("RibbonGroupCaption"));
  label->setAlignment(Qt::AlignCenter);
  column->addWidget(label);
  // With two groups in place the count is 3, stretch included, so the new frame goes in at index
  // 2, after the groups and ahead of the stretch.
  tab->groups->insertWidget(tab->groups->count() - 1, frame);  // before the stretch
  m_Groups.push_back(Group{id, tabId, frame, buttons, label, {}});
  return true;
}

// Puts a button for `action` at the end of the group's row and picks a letter that neither the tab
// row nor this page uses. Different pages may use the same letter, since only one page shows at a
// time. The action must not be null.
QToolButton* CRibbonBar::AddButton(int groupId, QAction* action) {
  const Group* group = FindGroup(groupId);
  if (!group)
    return nullptr;
  // Not checked for null: AddGroup records a group only after finding its tab, and tabs are not
  // removed.
  Tab* tab = FindTab(group->tabId);
  // The button shows the icon text, which keeps its mnemonic mark; the action's own text
  // stays plain for menus and tooltips. The tab row shows with every page.
  QString used = m_strRowMnemonics + tab->mnemonics;
  action->setIconText(WithMnemonic(action->text(), used));
  // The row's letters are copied into the page's string along with the new one. Repeats do no
  // harm, as the string is only searched for a letter.
  tab->mnemonics = used;
  auto* button = new QToolButton(group->frame);
  // The object name is what the style sheet selects by; a button named otherwise loses its hover,
  // pressed and disabled colours.
  button->setObjectName(QStringLiteral("RibbonButton"));
  button->setDefaultAction(action);
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  button->setIconSize(QSize(kIconSize, kIconSize));
  button->setAutoRaise(true);
  button->setMinimumWidth(54);
  group->buttons->addWidget(button);
  WatchForTip(button);
  return button;
}

QToolButton* CRibbonBar::AddPopupButton(const QString& caption, QMenu* menu) {
  auto* button = new QToolButton(this);
  button->setObjectName(QStringLiteral("RibbonOptions"));
  // A letter that no page uses either.
  QString used = m_strRowMnemonics;
  for (const Tab& t : m_Tabs)
    used += t.mnemonics;
  button->setText(WithMnemonic(caption, used));
  // WithMnemonic appends at the end, so the last character is the letter just chosen. Taking only
  // that keeps the page letters out of the row's string: with row "fh", page "fhsc" and caption
  // "Options", the row becomes "fho".
  m_strRowMnemonics += used.right(1);
  button->setMenu(menu);
  button->setPopupMode(QToolButton::InstantPopup);
  button->setAutoRaise(true);
  // The popup takes the mouse: the button would stay lit after it closes until the mouse
  // next moves over the window. It goes back to rest unless the mouse is on it.
  if (menu)
    connect(menu, &QMenu::aboutToHide, button, [button] {
      if (!button->rect().contains(button->mapFromGlobal(QCursor::pos()))) {
        button->setAttribute(Qt::WA_UnderMouse, false);
        button->update();
      }
    });
  m_pRow->addWidget(button);
  // Only the first popup button is remembered as the options button that OptionsMenu reads.
  if (!m_pOptionsButton)
    m_pOptionsButton = button;
  return button;
}

// Shows the icon alone, so it takes no mnemonic, and the tooltip is where its caption can be read.
// Corner buttons stand in the order of the calls, to the right of what the row already holds.
QToolButton* CRibbonBar::AddCornerButton(QAction* action) {
  auto* button = new QToolButton(this);
  button->setObjectName(QStringLiteral("RibbonCorner"));
  button->setDefaultAction(action);
  button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  button->setIconSize(QSize(16, 16));
  button->setAutoRaise(true);
  m_pRow->addWidget(button);
  WatchForTip(button);
  return button;
}

int CRibbonBar::TabCount() const { return m_pTabs->count(); }
// The id is kept as the tab's data, which links a tab index to the ids used by AddTab and FindTab.
int CRibbonBar::TabId(int index) const { return m_pTabs->tabData(index).toInt(); }
QString CRibbonBar::TabCaption(int index) const { return StripMnemonic(m_pTabs->tabText(index)); }

std::vector<int> CRibbonBar::GroupIds(int tabId) const {
  std::vector<int> ids;
  for (const Group& g : m_Groups)
    if (g.tabId == tabId)
      ids.push_back(g.id);
  return ids;
}

QString CRibbonBar::GroupCaption(int groupId) const {
  const Group* g = FindGroup(groupId);
  return g ? g->caption->text() : QString();
}

QFrame* CRibbonBar::GroupFrame(int groupId) const {
  const auto* g = FindGroup(groupId);
  return g ? g->frame : nullptr;
}

// Reads the actions back from the layout, so they come in the order shown. An unknown group gives
// an empty list.
std::vector<QAction*> CRibbonBar::GroupActions(int groupId) const {
  std::vector<QAction*> actions;
  if (const auto* g = FindGroup(groupId))
    for (int i = 0; i < g->buttons->count(); ++i)
      if (auto* b = qobject_cast<QToolButton*>(g->buttons->itemAt(i)->widget()))
        actions.push_back(b->defaultAction());
  return actions;
}

QMenu* CRibbonBar::OptionsMenu() const { return m_pOptionsButton ? m_pOptionsButton->menu() : nullptr; }

// Searches the whole tree below the bar, corner buttons included. Pass a real action: null would
// match a button without a default action, such as the application button.
QToolButton* CRibbonBar::ButtonOf(const QAction* action) const {
  for (QToolButton* b : findChildren<QToolButton*>())
    if (b->defaultAction() == action)
      return b;
  return nullptr;
}

// Changing the tab bar's index is enough, since its signal switches the page. An unknown id leaves
// the current tab as it is.
void CRibbonBar::SetCurrentTab(int id) {
  for (int i = 0; i < m_pTabs->count(); ++i)
    if (TabId(i) == id)
      m_pTabs->setCurrentIndex(i);
}

void CRibbonBar::WatchForTip(QToolButton* button) { button->installEventFilter(this); }

// Watches the buttons without taking their events: all but the platform's tooltip request go on to
// the button.
bool CRibbonBar::eventFilter(QObject* watched, QEvent* event) {
  auto* button = qobject_cast<QToolButton*>(watched);
  if (!button)
    return QFrame::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::ToolTip:
      return true;  // ours waits longer and shows more
    case QEvent::Enter:
      m_pTipButton = button;
      // Starting a running timer begins the wait again, so moving on to another button waits the
      // full time there.
      m_pTipTimer->start();
      break;
    case QEvent::Leave:
    // A press also drops the tip, and as only Enter starts the timer, it does not come back until
    // the pointer has left and returned.
    case QEvent::MouseButtonPress:
    case QEvent::Hide:
      m_pTipTimer->stop();
      m_pTip->hide();
      break;
    default:
      break;
  }
  return QFrame::eventFilter(watched, event);
}

// Turning tips off also cancels a pending one and hides one on screen. A change of `withKeys`
// shows from the next tip on, because the title is made when the tip is shown.
void CRibbonBar::SetTipOptions(bool show, bool withKeys) {
  m_bShowTips = show;
  m_bTipKeys = withKeys;
  if (!show) {
    m_pTipTimer->stop();
    m_pTip->hide();
  }
}

QString CRibbonBar::TipTitle(const QAction* action) const {
  // The source is tested first because calling an empty std::function throws. With keys "Ctrl+S",
  // the action "Save" gives "Save (Ctrl+S)".
  const QString keys = m_bTipKeys && m_KeysOf ? m_KeysOf(action) : QString();
  return keys.isEmpty() ? action->text() : action->text() + QStringLiteral(" (") + keys + QLatin1Char(')');
}

void CRibbonBar::SetPreviewMode(bool preview) {
  // A second call with true must not get through: it would find the ribbon already hidden, record
  // that as its earlier state, and leaving preview would not bring it back.
  if (preview == m_bInPreview)
    return;
  m_bInPreview = preview;
  if (preview) {
    // isHidden is true only for a widget that is itself hidden, so a ribbon whose window is not on
    // screen yet still counts as showing.
    m_bHiddenByPreview = !isHidden();
    hide();
  } else if (m_bHiddenByPreview) {
    show();
  }
}

// Child widgets that ignore the event pass it up to here. Accepting it stops it from going on to
// the bar's parent.
void CRibbonBar::contextMenuEvent(QContextMenuEvent* event) {
  emit contextMenuRequested(event->globalPos());
  event->accept();
}

void CRibbonBar::ShowTip() {
  // The guarded pointer turns null if the button is deleted during the wait; the button may also
  // have been hidden or lost its action by then, so these are checked when the timer fires.
  QToolButton* button = m_pTipButton.data();
  QAction* action = button ? button->defaultAction() : nullptr;
  if (!m_bShowTips || !action || !button->isVisible())
    return;
  // A QAction without a tooltip of its own reports its text instead; that would only repeat the
  // title, so it is left out.
  const QString description = action->toolTip() == action->text() ? QString() : action->toolTip();
  m_pTip->SetContent(TipTitle(action), description, action->icon().pixmap(kIconSize, kIconSize));
  m_pTip->move(button->mapToGlobal(QPoint(0, button->height() + 2)));
  m_pTip->show();
}

// --- the application menu

CRibbonSystemMenu::CRibbonSystemMenu(const QString& title, QWidget* parent) : QMenu(title, parent) {
  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("SystemMenuPanel"));
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  m_pBody = new QFrame(panel);
  m_pBody->setObjectName(QStringLiteral("SystemMenuBody"));
  // Room for a column of items even while the menu holds none.
  m_pBody->setMinimumSize(240, 2 * CRibbonBar::kIconSize + 8);
  m_pItems = new QVBoxLayout(m_pBody);
  m_pItems->setContentsMargins(2, 2, 2, 2);
  m_pItems->setSpacing(0);
  m_pItems->addStretch(1);
  column->addWidget(m_pBody, 1);
  m_pBottomBar = new QFrame(panel);
  m_pBottomBar->setObjectName(QStringLiteral("SystemBottomBar"));
  m_pBottomButtons = new QHBoxLayout(m_pBottomBar);
  m_pBottomButtons->setContentsMargins(4, 3, 4, 3);
  m_pBottomButtons->setSpacing(4);
  // The stretch comes first here, unlike in the item column, so buttons appended after it gather
  // at the right.
  m_pBottomButtons->addStretch(1);
  column->addWidget(m_pBottomBar);
  auto* holder = new QWidgetAction(this);
  // The widget action takes ownership of the panel and the menu owns the action, so the whole
  // panel goes with the menu.
  holder->setDefaultWidget(panel);
  addAction(holder);
}

QToolButton* CRibbonSystemMenu::AddItem(QAction* action) {
  auto* button = new QToolButton(m_pBody);
  button->setObjectName(QStringLiteral("SystemMenuItem"));
  button->setDefaultAction(action);
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setIconSize(QSize(CRibbonBar::kIconSize, CRibbonBar::kIconSize));
  button->setAutoRaise(true);
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The buttons sit inside a widget and are not menu entries to QMenu, so a click on one would not
  // close the menu without this connection.
  connect(action, &QAction::triggered, this, &QMenu::close);
  m_pItems->insertWidget(m_pItems->count() - 1, button);  // before the stretch
  return button;
}

// Moves the control into the panel, which owns it from then on. A bottom-bar button needs its
// default action set before this call, since the connection that closes the menu is made here,
// once.
void CRibbonSystemMenu::AddControl(QWidget* control, CreateControlRecord::Kind kind) {
  if (kind == CreateControlRecord::PopupBarButton) {
    control->setParent(m_pBottomBar);
    m_pBottomButtons->addWidget(control);
    if (auto* button = qobject_cast<QToolButton*>(control); button && button->defaultAction())
      connect(button->defaultAction(), &QAction::triggered, this, &QMenu::close);
    return;
  }
  control->setParent(m_pBody);
  m_pItems->insertWidget(m_pItems->count() - 1, control);
}

std::vector<QWidget*> CRibbonSystemMenu::BottomBarControls() const {
  std::vector<QWidget*> controls;
  for (int i = 0; i < m_pBottomButtons->count(); ++i)
    if (QWidget* w = m_pBottomButtons->itemAt(i)->widget())
      controls.push_back(w);
  return controls;
}

// Only builds the button; AddControl connects its action to closing the menu.
QToolButton* NewPopupBarButton(QAction* action, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QStringLiteral("PopupBarButton"));
  button->setDefaultAction(action);
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setIconSize(QSize(16, 16));
  return button;
}

// Returns the outer frame; the list inside can be found by its object name, "RecentFiles".
QFrame* NewRecentFileList(QWidget* parent) {
  auto* frame = new QFrame(parent);
  frame->setObjectName(QStringLiteral("RecentFileList"));
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(4, 2, 4, 2);
  auto* heading = new QLabel(QStringLiteral("Recent Documents"), frame);
  heading->setStyleSheet(QStringLiteral("font-weight: bold;"));
  column->addWidget(heading);
  auto* list = new QListWidget(frame);
  list->setObjectName(QStringLiteral("RecentFiles"));
  list->setFrameShape(QFrame::NoFrame);
  column->addWidget(list, 1);
  return frame;
}
