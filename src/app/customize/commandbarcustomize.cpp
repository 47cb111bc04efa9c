// Customizing the command bars: the customize sheet (its commands, keyboard and options
// pages), the shortcuts in force, the ribbon's context menu, the control factory that makes
// the application menu's special controls, and the bars' stored state.
#include "app/customize/commandbarcustomize.h"
#include "app/ribbon/ribbonart.h"
#include "app/stringtable.h"
#include "ui/commandrouter.h"
#include "ui/galleryitems.h"
#include "ui/ribbonbar.h"

#include <QAction>
#include <QDataStream>
#include <QMainWindow>
#include <QMenu>
#include <QShortcut>
#include <QTabBar>
#include <QToolButton>
#include <algorithm>
#include <initializer_list>
#include <utility>

namespace {

constexpr int ID_APP_EXIT = 57665;
constexpr int ID_APP_OPTIONS = 32880;       // the application menu's options button
constexpr int ID_RECENT_FILE_LIST = 32876;
constexpr int ID_STYLE_GALLERY = 464;
constexpr QSize kStyleGallerySize(307, 168);
// The names of the sheet's fixed categories, by their string ids.
constexpr int kAllCommandsString = 9169;
constexpr int kBuiltInMenusString = 9174;
constexpr int kNewMenuString = 9162;

// The commands menu: its popups are the sheet's categories, its commands the ones the
// keyboard page offers (every command of the accelerator table among them).
struct MenuPopup {
  const char* caption;
  std::initializer_list<int> ids;
};
const MenuPopup kCommandsMenu[] = {
    {"&Project", {ID_APP_EXIT, 212}},
    {"&Scan", {492, 493, 494, 495, 498}},
    {"S&witcher", {551, 552, 555, 556, 558, 571, 582, 592}},
    {"&View", {299, 300, 301, 302, 303, 304, 306, 307, 265, 266, 267, 268, 57680, 57681}},
    {"&Help", {354, 359}},
};

CustomizeCommand CommandOf(int id) {
  CustomizeCommand c;
  c.id = id;
  c.caption = stringtable::Caption(id);
  c.description = stringtable::Tooltip(id).isEmpty() ? c.caption : stringtable::Tooltip(id);
  c.icon = ribbonart::CommandIcon(id);
  return c;
}

constexpr quint32 kCommandBarsMagic = 0x51584342;  // "QXCB"
// 1: the current tab; 2: then the shortcut table and the option bits.
constexpr qint32 kCommandBarsVersion = 2;
constexpr qint32 kTabOnlyVersion = 1;
enum : qint32 { kOptionScreenTips = 1, kOptionShortcutKeys = 2 };

}  // namespace

CCommandBarCustomize::CCommandBarCustomize(ICustomizeHost& host, QMainWindow& window, CCommandRouter& router,
                                           std::vector<CShortcutTable::Entry> builtIn)
    : m_Shortcuts(std::move(builtIn)), m_host(host), m_window(window), m_Router(router) {}

CCommandBarCustomize::~CCommandBarCustomize() = default;

// --- the customize sheet

bool CCommandBarCustomize::IsKeyboardCommand(int id) {
  for (const MenuPopup& popup : kCommandsMenu)
    if (std::find(popup.ids.begin(), popup.ids.end(), id) != popup.ids.end())
      return true;
  return false;
}

CustomizeCatalogue CCommandBarCustomize::CustomizeCommands() const {
  CustomizeCatalogue catalogue;
  catalogue.allCommandsName = stringtable::Load(kAllCommandsString);
  catalogue.builtInMenusName = stringtable::Load(kBuiltInMenusString);
  catalogue.newMenuName = stringtable::Load(kNewMenuString);
  std::vector<int> seen;
  for (const MenuPopup& popup : kCommandsMenu) {
    CustomizeCategory category{StripMnemonic(QString::fromLatin1(popup.caption)), {}};
    for (int id : popup.ids) {
      category.commands.push_back(CommandOf(id));
      catalogue.allCommands.push_back(category.commands.back());
      seen.push_back(id);
    }
    catalogue.categories.push_back(std::move(category));
  }
  // Every other command a control of the ribbon carries, as the control names it.
  if (const CRibbonBar* ribbon = m_host.RibbonBar())
    for (const QAction* action : ribbon->findChildren<QAction*>()) {
      const int id = action->data().toInt();
      if (id <= 0 || action->text().isEmpty() || std::find(seen.begin(), seen.end(), id) != seen.end())
        continue;
      seen.push_back(id);
      CustomizeCommand c = CommandOf(id);
      c.caption = StripMnemonic(action->text());
      if (c.icon.isNull())
        c.icon = action->icon();
      catalogue.allCommands.push_back(c);
    }
  std::stable_sort(catalogue.allCommands.begin(), catalogue.allCommands.end(),
                   [](const CustomizeCommand& a, const CustomizeCommand& b) {
                     return QString::localeAwareCompare(a.caption, b.caption) < 0;
                   });
  return catalogue;
}

void CCommandBarCustomize::OnCustomize() {
  if (!m_host.RibbonBar() || m_bCustomizing)
    return;
  m_bCustomizing = true;
  CCustomizeSheet sheet(CustomizeCommands(), m_Shortcuts, m_CommandBarOptions, &m_window);
  sheet.SetReservedKeys([this](QKeyCombination keys) {
    const QString use = m_host.DesignerKeyUse(keys);
    return use.isEmpty() ? use : QStringLiteral("Used by the designer keyboard: ") + use;
  });
  QObject::connect(&sheet, &CCustomizeSheet::shortcutsChanged, &m_window, [this] { ApplyShortcuts(); });
  QObject::connect(&sheet, &CCustomizeSheet::optionsChanged, &m_window, [this] { ApplyCommandBarOptions(); });
  sheet.DoModal();
  m_bCustomizing = false;
}

void CCommandBarCustomize::ApplyShortcuts() {
  for (const QPointer<QShortcut>& key : m_KeyObjects)
    delete key.data();
  m_KeyObjects.clear();
  for (const CShortcutTable::Entry& e : m_Shortcuts.Entries())
    m_KeyObjects.emplace_back(m_Router.AddShortcut(&m_window, QKeySequence(e.keys), e.id));
}

void CCommandBarCustomize::ApplyCommandBarOptions() {
  if (CRibbonBar* ribbon = m_host.RibbonBar())
    ribbon->SetTipOptions(m_CommandBarOptions.showScreenTips, m_CommandBarOptions.showShortcutKeys);
}

QString CCommandBarCustomize::ShortcutText(int id) const {
  QStringList keys;
  for (QKeyCombination k : m_Shortcuts.KeysOf(id))
    keys << CCustomizeSheet::KeysText(k);
  return keys.join(QStringLiteral(", "));
}

void CCommandBarCustomize::OnRibbonContextMenu(const QPoint& globalPos) {
  CRibbonBar* ribbon = m_host.RibbonBar();
  if (!ribbon)
    return;
  auto* menu = new QMenu(ribbon);
  menu->setObjectName(QStringLiteral("RibbonContextMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QAction* customize = menu->addAction(QStringLiteral("Customize..."));
  customize->setData(kCustomizeCommand);
  // The sheet opens once the menu has gone, as a command from a closed menu does.
  QObject::connect(customize, &QAction::triggered, &m_window, [this] { m_host.PostCommand(kCustomizeCommand); });
  menu->popup(globalPos);
}

// --- the control factory

int CCommandBarCustomize::OnCreateControl(CreateControlRecord& record) {
  switch (record.id) {
  case ID_RECENT_FILE_LIST:
    record.control = NewRecentFileList(record.bar);
    record.kind = CreateControlRecord::RecentFileList;
    return 1;
  case ID_APP_EXIT:
  case ID_APP_OPTIONS: {
    QAction* action = record.action;
    if (!action) {
      action = new QAction(ribbonart::CommandIcon(record.id), stringtable::Caption(record.id), record.bar);
      m_Router.BindAction(action, record.id);
    }
    record.control = NewPopupBarButton(action, record.bar);
    record.kind = CreateControlRecord::PopupBarButton;
    return 1;
  }
  case ID_STYLE_GALLERY: {
    // The window keeps no style-gallery items, so the gallery starts empty.
    auto* gallery = new CControlGallery(ID_STYLE_GALLERY, record.bar);
    gallery->setFixedSize(kStyleGallerySize);
    m_Router.BindControl(gallery, ID_STYLE_GALLERY);
    record.control = gallery;
    record.kind = CreateControlRecord::Gallery;
    return 1;
  }
  default:
    return 0;
  }
}

// --- the stored state

QByteArray CCommandBarCustomize::CommandBarsState() const {
  QByteArray state;
  QDataStream out(&state, QIODevice::WriteOnly);
  const QTabBar* tabs = m_window.menuWidget() ? m_window.menuWidget()->findChild<QTabBar*>() : nullptr;
  out << kCommandBarsMagic << kCommandBarsVersion << qint32(tabs ? tabs->currentIndex() : -1);
  m_Shortcuts.Write(out);
  out << qint32((m_CommandBarOptions.showScreenTips ? kOptionScreenTips : 0) |
                (m_CommandBarOptions.showShortcutKeys ? kOptionShortcutKeys : 0));
  return state;
}

void CCommandBarCustomize::RestoreCommandBarsState(const QByteArray& state) {
  QDataStream in(state);
  quint32 magic = 0;
  qint32 version = 0, tab = -1;
  in >> magic >> version >> tab;
  if (in.status() != QDataStream::Ok || magic != kCommandBarsMagic ||
      (version != kCommandBarsVersion && version != kTabOnlyVersion))
    return;  // absent or not ours: the bars stay as built
  QTabBar* tabs = m_window.menuWidget() ? m_window.menuWidget()->findChild<QTabBar*>() : nullptr;
  if (tabs && tab >= 0 && tab < tabs->count())
    tabs->setCurrentIndex(tab);
  if (version == kTabOnlyVersion)
    return;
  // What the keyboard page could not have assigned is dropped; a short table keeps the
  // built-in keys.
  if (!m_Shortcuts.Read(in, [this](const CShortcutTable::Entry& e) {
        return IsKeyboardCommand(e.id) && m_host.DesignerKeyUse(e.keys).isEmpty();
      }))
    return;
  ApplyShortcuts();
  qint32 options = 0;
  in >> options;
  if (in.status() != QDataStream::Ok)
    return;
  m_CommandBarOptions.showScreenTips = options & kOptionScreenTips;
  m_CommandBarOptions.showShortcutKeys = options & kOptionShortcutKeys;
  ApplyCommandBarOptions();
}
