/*
 * Runs the modal sheet where the user browses commands, changes their shortcut keys and sets the
 * toolbar tip options. The constructor builds the three pages, and signals then chain the
 * refreshes: choosing a category fills its command list, and on the keyboard page choosing a
 * command lists its keys and ends in ShowNewKeys, which settles the Assign button. Edits go
 * straight into m_Shortcuts and m_Options, followed by shortcutsChanged or optionsChanged, so
 * closing the sheet neither applies nor undoes anything.
 */
#include "ui/customizesheet.h"

#include "platform/prompts.h"
#include "ui/shortcuttable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Edge in pixels of the lists' icons and of the blank icon; the two must match for captions to
// line up.
constexpr int kIconSize = 16;

// The commands of every category once each, by caption.
std::vector<CustomizeCommand> Merged(const std::vector<CustomizeCategory>& categories) {
  // Ids are compared, not captions: a command listed in two categories keeps the form it has in
  // the first.
  std::vector<CustomizeCommand> all;
  for (const CustomizeCategory& c : categories)
    for (const CustomizeCommand& command : c.commands)
      if (std::none_of(all.begin(), all.end(), [&](const CustomizeCommand& a) { return a.id == command.id; }))
        all.push_back(command);
  // A stable sort leaves commands with equal captions in category order.
  std::stable_sort(all.begin(), all.end(), [](const CustomizeCommand& a, const CustomizeCommand& b) {
    return QString::localeAwareCompare(a.caption, b.caption) < 0;
  });
  return all;
}

QListWidgetItem* AddCommandItem(QListWidget* list, const CustomizeCommand& command) {
  // A command without an image keeps its caption in line with the others.
  QIcon icon = command.icon;
  if (icon.isNull()) {
    QPixmap blank(kIconSize, kIconSize);
    blank.fill(Qt::transparent);
    icon = QIcon(blank);
  }
  auto* item = new QListWidgetItem(icon, command.caption, list);
  // The pages read the id back from UserRole and the description from the tool tip, so both must
  // be set here.
  item->setData(Qt::UserRole, command.id);
  item->setToolTip(command.description);
  return item;
}

QLabel* Caption(const QString& text, QWidget* parent) { return new QLabel(text, parent); }

}  // namespace

// --- the key edit

CShortcutEdit::CShortcutEdit(QWidget* parent) : QLineEdit(parent) {
  setObjectName(QStringLiteral("NewKeys"));
  setReadOnly(true);
}

void CShortcutEdit::Clear() {
  m_Keys = QKeyCombination();
  clear();
  // The signal makes the sheet work out the assignment text and the Assign button again.
  emit keysChanged(m_Keys);
}

bool CShortcutEdit::event(QEvent* e) {
  // Every key the user presses here is the one to assign, not a shortcut to run.
  if (e->type() == QEvent::ShortcutOverride) {
    e->accept();
    return true;
  }
  if (e->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(e);
    // Plain Tab and Shift+Tab, which arrives as Backtab, keep moving the focus, or the keyboard
    // user could not leave the field. Ctrl+Tab goes on to keyPressEvent like other keys.
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
        !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
      return QLineEdit::event(e);
    keyPressEvent(key);
    return true;
  }
  return QLineEdit::event(e);
}

void CShortcutEdit::keyPressEvent(QKeyEvent* e) {
  // Other modifier bits are dropped, the keypad's among them, so a digit gives the same
  // combination from either part of the keyboard.
  const auto modifiers =
      e->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
  const QKeyCombination keys(modifiers, static_cast<Qt::Key>(e->key()));
  // Accepted even when unusable, so that Escape or Enter does not travel on to the dialog and
  // close it.
  e->accept();
  if (!CShortcutTable::IsUsable(keys))
    return;  // a modifier on its own: wait for the key
  m_Keys = keys;
  setText(CCustomizeSheet::KeysText(keys));
  emit keysChanged(m_Keys);
}

// --- the sheet

CCustomizeSheet::CCustomizeSheet(const CustomizeCatalogue& catalogue, CShortcutTable& shortcuts,
                                 CommandBarOptions& options, QWidget* parent)
    : QDialog(parent), m_Catalogue(catalogue), m_Shortcuts(shortcuts), m_Options(options) {
  setObjectName(QStringLiteral("CustomizeSheet"));
  setWindowTitle(QStringLiteral("Customize"));
  setModal(true);
  auto* column = new QVBoxLayout(this);
  m_pPages = new QTabWidget(this);
  m_pPages->setObjectName(QStringLiteral("Pages"));
  m_pPages->addTab(BuildCommandsPage(), QStringLiteral("Commands"));
  m_pPages->addTab(BuildKeyboardPage(), QStringLiteral("Keyboard"));
  m_pPages->addTab(BuildOptionsPage(), QStringLiteral("Options"));
  column->addWidget(m_pPages);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  // Close has the reject role, whose signal is turned into IDOK here. Any result other than IDOK
  // makes DoModal return IDCANCEL, though edits made by then stay.
  connect(buttons, &QDialogButtonBox::rejected, this, [this] { done(qxms::IDOK); });
  column->addWidget(buttons);
  resize(600, 440);
}

int CCustomizeSheet::DoModal() { return exec() == qxms::IDOK ? qxms::IDOK : qxms::IDCANCEL; }

QString CCustomizeSheet::KeysText(QKeyCombination keys) {
  return QKeySequence(keys).toString(QKeySequence::NativeText);
}

QString CCustomizeSheet::CaptionOf(int id) const {
  for (const CustomizeCommand& c : m_Catalogue.allCommands)
    if (c.id == id)
      return c.caption;
  for (const CustomizeCategory& category : m_Catalogue.categories)
    for (const CustomizeCommand& c : category.commands)
      if (c.id == id)
        return c.caption;
  // An id without a caption shows as its number, so the assignment text still names something:
  // 1234 gives "1234".
  return QString::number(id);
}

// --- commands page

QWidget* CCustomizeSheet::BuildCommandsPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("CommandsPage"));
  auto* grid = new QGridLayout(page);
  m_pCategories = new QListWidget(page);
  m_pCategories->setObjectName(QStringLiteral("Categories"));
  // ShowCategory goes by row number, so it depends on this order. With five categories, rows 0 to
  // 4 are theirs, 5 is all commands, 6 the built-in menus and 7 the new menu.
  for (const CustomizeCategory& c : m_Catalogue.categories)
    m_pCategories->addItem(c.name);
  m_pCategories->addItem(m_Catalogue.allCommandsName);
  m_pCategories->addItem(m_Catalogue.builtInMenusName);
  m_pCategories->addItem(m_Catalogue.newMenuName);
  m_pCommandList = new QListWidget(page);
  m_pCommandList->setObjectName(QStringLiteral("CommandList"));
  m_pCommandList->setIconSize(QSize(kIconSize, kIconSize));
  m_pCommandDescription = new QLabel(page);
  m_pCommandDescription->setObjectName(QStringLiteral("CommandDescription"));
  m_pCommandDescription->setWordWrap(true);
  grid->addWidget(Caption(QStringLiteral("Categories:"), page), 0, 0);
  grid->addWidget(Caption(QStringLiteral("Commands:"), page), 0, 1);
  grid->addWidget(m_pCategories, 1, 0);
  grid->addWidget(m_pCommandList, 1, 1);
  grid->setColumnStretch(1, 2);
  grid->setColumnStretch(0, 1);
  grid->addWidget(Caption(QStringLiteral("Description:"), page), 2, 0, 1, 2);
  grid->addWidget(m_pCommandDescription, 3, 0, 1, 2);
  connect(m_pCategories, &QListWidget::currentRowChanged, this, &CCustomizeSheet::ShowCategory);
  connect(m_pCommandList, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
    m_pCommandDescription->setText(item ? item->toolTip() : QString());
  });
  // Comes after the connections, so that selecting the first row fills the command list.
  m_pCategories->setCurrentRow(0);
  return page;
}

void CCustomizeSheet::ShowCategory(int row) {
  // Cleared before the row is tested, so row -1 (nothing selected) leaves an empty list.
  m_pCommandList->clear();
  const int count = static_cast<int>(m_Catalogue.categories.size());
  if (row < 0)
    return;
  if (row < count) {
    for (const CustomizeCommand& c : m_Catalogue.categories[static_cast<size_t>(row)].commands)
      AddCommandItem(m_pCommandList, c);
  } else if (row == count) {
    for (const CustomizeCommand& c : m_Catalogue.allCommands)
      AddCommandItem(m_pCommandList, c);
  } else if (row == count + 1) {
    for (const CustomizeCategory& c : m_Catalogue.categories) {
      // remove() edits the string in place, so it works on a copy and the catalogue keeps its
      // mnemonics.
      QString name = c.name;
      m_pCommandList->addItem(name.remove(QLatin1Char('&')));
    }
  } else {
    m_pCommandList->addItem(m_Catalogue.newMenuName);
  }
}

// --- keyboard page

QWidget* CCustomizeSheet::BuildKeyboardPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("KeyboardPage"));
  auto* grid = new QGridLayout(page);
  m_pKeyCategory = new QComboBox(page);
  m_pKeyCategory->setObjectName(QStringLiteral("KeyCategory"));
  for (const CustomizeCategory& c : m_Catalogue.categories)
    m_pKeyCategory->addItem(QString(c.name).remove(QLatin1Char('&')));
  // Has to stay the last item: SelectKeyCommand falls back to it, and ShowKeyCategory takes the
  // index past the categories for the merged list.
  m_pKeyCategory->addItem(m_Catalogue.allCommandsName);
  m_pKeyCommands = new QListWidget(page);
  m_pKeyCommands->setObjectName(QStringLiteral("KeyCommands"));
  m_pKeyCommands->setIconSize(QSize(kIconSize, kIconSize));
  m_pCurrentKeys = new QListWidget(page);
  m_pCurrentKeys->setObjectName(QStringLiteral("CurrentKeys"));
  m_pNewKeys = new CShortcutEdit(page);
  m_pAssignedTo = new QLabel(page);
  m_pAssignedTo->setObjectName(QStringLiteral("AssignedTo"));
  m_pAssignedTo->setWordWrap(true);
  m_pKeyDescription = new QLabel(page);
  m_pKeyDescription->setObjectName(QStringLiteral("KeyDescription"));
  m_pKeyDescription->setWordWrap(true);
  m_pAssign = new QPushButton(QStringLiteral("&Assign"), page);
  m_pAssign->setObjectName(QStringLiteral("Assign"));
  m_pRemove = new QPushButton(QStringLiteral("&Remove"), page);
  m_pRemove->setObjectName(QStringLiteral("Remove"));
  m_pReset = new QPushButton(QStringLiteral("Reset A&ll"), page);
  m_pReset->setObjectName(QStringLiteral("ResetAll"));
  // Push buttons in a dialog are auto-default, so Enter in a list could otherwise press one of
  // these.
  for (QPushButton* b : {m_pAssign, m_pRemove, m_pReset})
    b->setAutoDefault(false);

  auto* commands = new QVBoxLayout;
  commands->addWidget(Caption(QStringLiteral("Category:"), page));
  commands->addWidget(m_pKeyCategory);
  commands->addWidget(Caption(QStringLiteral("Commands:"), page));
  commands->addWidget(m_pKeyCommands, 1);
  auto* keys = new QVBoxLayout;
  keys->addWidget(Caption(QStringLiteral("Current Keys:"), page));
  keys->addWidget(m_pCurrentKeys, 1);
  keys->addWidget(Caption(QStringLiteral("Press new shortcut key:"), page));
  keys->addWidget(m_pNewKeys);
  keys->addWidget(m_pAssignedTo);
  auto* buttons = new QVBoxLayout;
  buttons->addSpacing(m_pAssign->fontMetrics().height());
  buttons->addWidget(m_pAssign);
  buttons->addWidget(m_pRemove);
  buttons->addWidget(m_pReset);
  buttons->addStretch(1);
  grid->addLayout(commands, 0, 0);
  grid->addLayout(keys, 0, 1);
  grid->addLayout(buttons, 0, 2);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  grid->addWidget(Caption(QStringLiteral("Description:"), page), 1, 0, 1, 3);
  grid->addWidget(m_pKeyDescription, 2, 0, 1, 3);

  // Connected only now, because adding the first item to the combo box already changes its index,
  // and the slot uses widgets created after it.
  connect(m_pKeyCategory, &QComboBox::currentIndexChanged, this, &CCustomizeSheet::ShowKeyCategory);
  connect(m_pKeyCommands, &QListWidget::currentItemChanged, this, [this] { ShowKeysOfCommand(); });
  connect(m_pCurrentKeys, &QListWidget::currentItemChanged, this,
          [this](QListWidgetItem* item) { m_pRemove->setEnabled(item != nullptr); });
  connect(m_pNewKeys, &CShortcutEdit::keysChanged, this, [this] { ShowNewKeys(); });
  connect(m_pAssign, &QPushButton::clicked, this, &CCustomizeSheet::OnAssign);
  connect(m_pRemove, &QPushButton::clicked, this, &CCustomizeSheet::OnRemove);
  connect(m_pReset, &QPushButton::clicked, this, &CCustomizeSheet::OnResetAll);
  // The index is already 0 and will not signal again, so the first fill is a direct call.
  ShowKeyCategory(0);
  return page;
}

void CCustomizeSheet::ShowKeyCategory(int index) {
  m_pKeyCommands->clear();
  const int count = static_cast<int>(m_Catalogue.categories.size());
  // Any index outside the categories gives the merged list; with five of them, index 5 does. The
  // list comes from the categories, not from allCommands as on the commands page.
  const std::vector<CustomizeCommand> commands =
      index >= 0 && index < count ? m_Catalogue.categories[static_cast<size_t>(index)].commands
                                  : Merged(m_Catalogue.categories);
  for (const CustomizeCommand& c : commands)
    AddCommandItem(m_pKeyCommands, c);
  m_pKeyCommands->setCurrentRow(m_pKeyCommands->count() > 0 ? 0 : -1);
  // Called directly too, so an empty category, where no row can become current, still ends with no
  // description and Assign disabled.
  ShowKeysOfCommand();
}

int CCustomizeSheet::SelectedKeyCommand() const {
  const QListWidgetItem* item = m_pKeyCommands->currentItem();
  return item ? item->data(Qt::UserRole).toInt() : 0;
}

bool CCustomizeSheet::SelectKeyCommand(int id) {
  // The first pass searches the category on show; if the id is missing, switching the combo box
  // refills the list at once for the second. After a second miss the last category stays selected.
  for (int pass = 0; pass < 2; ++pass) {
    for (int row = 0; row < m_pKeyCommands->count(); ++row)
      if (m_pKeyCommands->item(row)->data(Qt::UserRole).toInt() == id) {
        m_pKeyCommands->setCurrentRow(row);
        return true;
      }
    // Not in this category: every command of the menu is under the last one.
    m_pKeyCategory->setCurrentIndex(m_pKeyCategory->count() - 1);
  }
  return false;
}

void CCustomizeSheet::ShowKeysOfCommand() {
  const int id = SelectedKeyCommand();
  m_pCurrentKeys->clear();
  for (QKeyCombination keys : m_Shortcuts.KeysOf(id)) {
    auto* item = new QListWidgetItem(KeysText(keys), m_pCurrentKeys);
    // OnRemove rebuilds the combination from this number, which avoids parsing the localized text.
    item->setData(Qt::UserRole, keys.toCombined());
  }
  m_pCurrentKeys->setCurrentRow(m_pCurrentKeys->count() > 0 ? 0 : -1);
  m_pRemove->setEnabled(m_pCurrentKeys->currentItem() != nullptr);
  const QListWidgetItem* item = m_pKeyCommands->currentItem();
  m_pKeyDescription->setText(item ? item->toolTip() : QString());
  // The new keys may be assignable to one command and not to another, so a change of command
  // reworks that state too.
  ShowNewKeys();
}

void CCustomizeSheet::ShowNewKeys() {
  const QKeyCombination keys = m_pNewKeys->Keys();
  const bool usable = CShortcutTable::IsUsable(keys);
  // Reserved keys show their reserved use even if a command owns them; unusable keys show nothing.
  const QString reserved = usable && m_ReservedUse ? m_ReservedUse(keys) : QString();
  const int owner = usable ? m_Shortcuts.CommandOf(keys) : 0;
  // The command that has the keys now is named before Assign moves them.
  m_pAssignedTo->setText(!usable             ? QString()
                         : !reserved.isEmpty() ? reserved
                         : owner > 0           ? QStringLiteral("Currently assigned to: ") + CaptionOf(owner)
                                               : QStringLiteral("Currently assigned to: [Unassigned]"));
  // Keys the selected command already has leave Assign disabled, since they are already in place.
  m_pAssign->setEnabled(IsAssignable(keys) && owner != SelectedKeyCommand());
}

bool CCustomizeSheet::IsAssignable(QKeyCombination keys) const {
  // Without a m_ReservedUse hook no keys count as reserved; with one, any non-empty answer blocks
  // them.
  return SelectedKeyCommand() > 0 && CShortcutTable::IsUsable(keys) && !(m_ReservedUse && !m_ReservedUse(keys).isEmpty());
}

void CCustomizeSheet::OnAssign() {
  const int id = SelectedKeyCommand();
  if (!IsAssignable(m_pNewKeys->Keys()))
    return;
  m_Shortcuts.Assign(m_pNewKeys->Keys(), id);
  // Clear needs to come after Assign, which reads the keys from the field.
  m_pNewKeys->Clear();
  ShowKeysOfCommand();
  emit shortcutsChanged();
}

void CCustomizeSheet::OnRemove() {
  const QListWidgetItem* item = m_pCurrentKeys->currentItem();
  if (!item)
    return;
  m_Shortcuts.Remove(QKeyCombination::fromCombined(item->data(Qt::UserRole).toInt()), SelectedKeyCommand());
  ShowKeysOfCommand();
  emit shortcutsChanged();
}

void CCustomizeSheet::OnResetAll() {
  if (qxms::AppMessageBox(QStringLiteral("Reset all shortcut keys to the keys the program came with?"),
                          qxms::MB_YESNO | qxms::MB_ICONQUESTION, this) != qxms::IDYES)
    return;
  m_Shortcuts.Reset();
  // Also reworks the text for keys still waiting in the field, whose owner the reset may have
  // changed.
  ShowKeysOfCommand();
  emit shortcutsChanged();
}

// --- options page

QWidget* CCustomizeSheet::BuildOptionsPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("OptionsPage"));
  auto* column = new QVBoxLayout(page);
  column->addWidget(Caption(QStringLiteral("Other"), page));
  m_pScreenTips = new QCheckBox(QStringLiteral("Show Screen&Tips on toolbars"), page);
  m_pScreenTips->setObjectName(QStringLiteral("ShowScreenTips"));
  m_pShortcutKeys = new QCheckBox(QStringLiteral("Show s&hortcut keys in ScreenTips"), page);
  m_pShortcutKeys->setObjectName(QStringLiteral("ShowShortcutKeys"));
  // Set before the connections below, so loading the stored values does not emit optionsChanged.
  m_pScreenTips->setChecked(m_Options.showScreenTips);
  m_pShortcutKeys->setChecked(m_Options.showShortcutKeys);
  m_pShortcutKeys->setEnabled(m_Options.showScreenTips);
  column->addWidget(m_pScreenTips);
  auto* indented = new QHBoxLayout;
  indented->addSpacing(20);
  indented->addWidget(m_pShortcutKeys);
  column->addLayout(indented);
  column->addStretch(1);
  connect(m_pScreenTips, &QCheckBox::toggled, this, [this](bool on) {
    m_Options.showScreenTips = on;
    // Only the check box is disabled; showShortcutKeys keeps its value and its check mark until
    // tips are turned back on.
    m_pShortcutKeys->setEnabled(on);
    emit optionsChanged();
  });
  connect(m_pShortcutKeys, &QCheckBox::toggled, this, [this](bool on) {
    m_Options.showShortcutKeys = on;
    emit optionsChanged();
  });
  return page;
}
