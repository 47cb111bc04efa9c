// Customizing the command bars: the customize sheet (its commands, keyboard and options
// pages), the shortcuts in force, the ribbon's context menu, the control factory that makes
// the application menu's special controls, and the print-preview hook.
#include "app/mainfrm.h"
#include "app/ribbonart.h"
#include "app/stringtable.h"
#include "ui/galleryitems.h"

#include <QAction>
#include <QMenu>
#include <QShortcut>
#include <QStatusBar>
#include <QToolButton>
#include <algorithm>
#include <initializer_list>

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

}  // namespace

// --- the customize sheet

bool CMainFrame::IsKeyboardCommand(int id) {
  for (const MenuPopup& popup : kCommandsMenu)
    if (std::find(popup.ids.begin(), popup.ids.end(), id) != popup.ids.end())
      return true;
  return false;
}

CustomizeCatalogue CMainFrame::CustomizeCommands() const {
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
  if (m_pRibbon)
    for (const QAction* action : m_pRibbon->findChildren<QAction*>()) {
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

void CMainFrame::OnCustomize() {
  if (!m_pRibbon || m_bCustomizing)
    return;
  m_bCustomizing = true;
  CCustomizeSheet sheet(CustomizeCommands(), m_Shortcuts, m_CommandBarOptions, this);
  sheet.SetReservedKeys([](QKeyCombination keys) {
    const QString use = DesignerKeyUse(keys);
    return use.isEmpty() ? use : QStringLiteral("Used by the designer keyboard: ") + use;
  });
  connect(&sheet, &CCustomizeSheet::shortcutsChanged, this, &CMainFrame::ApplyShortcuts);
  connect(&sheet, &CCustomizeSheet::optionsChanged, this, &CMainFrame::ApplyCommandBarOptions);
  sheet.DoModal();
  m_bCustomizing = false;
}

void CMainFrame::ApplyShortcuts() {
  for (const QPointer<QShortcut>& key : m_KeyObjects)
    delete key.data();
  m_KeyObjects.clear();
  for (const CShortcutTable::Entry& e : m_Shortcuts.Entries())
    m_KeyObjects.emplace_back(m_Router.AddShortcut(this, QKeySequence(e.keys), e.id));
}

void CMainFrame::ApplyCommandBarOptions() {
  if (m_pRibbon)
    m_pRibbon->SetTipOptions(m_CommandBarOptions.showScreenTips, m_CommandBarOptions.showShortcutKeys);
}

QString CMainFrame::ShortcutText(int id) const {
  QStringList keys;
  for (QKeyCombination k : m_Shortcuts.KeysOf(id))
    keys << CCustomizeSheet::KeysText(k);
  return keys.join(QStringLiteral(", "));
}

void CMainFrame::OnRibbonContextMenu(const QPoint& globalPos) {
  if (!m_pRibbon)
    return;
  auto* menu = new QMenu(m_pRibbon);
  menu->setObjectName(QStringLiteral("RibbonContextMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QAction* customize = menu->addAction(QStringLiteral("Customize..."));
  customize->setData(kCustomizeCommand);
  // The sheet opens once the menu has gone, as a command from a closed menu does.
  connect(customize, &QAction::triggered, this, [this] { PostCommand(kCustomizeCommand); });
  menu->popup(globalPos);
}

// --- the control factory

int CMainFrame::OnCreateControl(CreateControlRecord& record) {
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

// --- print preview

void CMainFrame::OnSetPreviewMode(bool preview, CPrintPreviewState* state) {
  if (m_pRibbon)
    m_pRibbon->SetPreviewMode(preview);
  m_Panes.OnSetPreviewMode(preview);
  SetFramePreviewMode(preview, state);
}

void CMainFrame::SetFramePreviewMode(bool preview, CPrintPreviewState* state) {
  m_bPreviewMode = preview;
  QStatusBar* bar = findChild<QStatusBar*>();
  if (!bar || !state)
    return;
  if (preview) {
    state->statusBarHidden = !bar->isHidden();
    bar->hide();
  } else if (state->statusBarHidden) {
    bar->show();
    state->statusBarHidden = false;
  }
}
