/*
 * Builds a docking pane in two stages: the constructor only stores the toolbar id, and
 * EnsureCreated later makes the content, then the toolbar with its optional combo box, and places
 * both. The later stage exists because the content and the buttons come from virtual methods,
 * which a base constructor could not dispatch to a derived view. The toolbar id selects the
 * combo's row in a table and also decides what the combo methods do. Resizes and border changes
 * run the same layout again, and it copes with either part being absent.
 */
#include "app/panes/paneview.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolBar>
#include <QToolButton>

namespace {

// The combo boxes of the toolbars that have one; no view uses 355 or 363 yet.
struct ComboRow {
  int toolbar;
  int width;
  int dropWidth;
  bool editable;
};
constexpr ComboRow kComboRows[] = {
    {364, 100, 300, false},
    {368, 100, 300, false},
    {363, 280, 500, false},
    {355, 100, 200, true},
};

}  // namespace

CPaneView::CPaneView(int toolbarId, QWidget* parent) : QFrame(parent), m_nToolBarId(toolbarId) {}

CPaneView::~CPaneView() = default;

CPaneView* CPaneView::EnsureCreated() {
  if (m_bCreated)
    return this;
  // Set before the virtual calls below, so that a call of EnsureCreated from inside them returns
  // at once instead of building a second set.
  m_bCreated = true;
  m_pContent = CreatePaneContent();
  if (m_nToolBarId != 0) {
    m_pToolBar = new QToolBar(this);
    m_pToolBar->setProperty("controlId", kToolBarControlId);
    m_pToolBar->setIconSize(QSize(16, 16));
    FillToolBar(m_pToolBar);
    // Runs after FillToolBar because the combo is inserted before the first action already there.
    SetUpCombo();
    for (QAction* action : m_pToolBar->actions())
      if (auto* button = qobject_cast<QToolButton*>(m_pToolBar->widgetForAction(action)))
        button->setFixedSize(kButtonSize, kButtonSize);
    m_pToolBar->show();
  }
  if (m_pContent)
    m_pContent->show();
  LayOut();
  return this;
}

QWidget* CPaneView::CreatePaneContent() {
  return new QWidget(this);
}

void CPaneView::SetUpCombo() {
  const ComboRow* row = nullptr;
  for (const ComboRow& r : kComboRows)
    if (r.toolbar == m_nToolBarId)
      row = &r;
  if (!row)
    return;
  m_pCombo = new QComboBox(m_pToolBar);
  // Set by hand: the command-update pass leaves it alone.
  m_pCombo->setProperty("manualUpdate", true);
  m_pCombo->setEditable(row->editable);
  // The width the table gives, or what "Not Selected" needs in this font when that is more.
  QStyleOptionComboBox option;
  option.initFrom(m_pCombo);
  const QFontMetrics fm = m_pCombo->fontMetrics();
  const QSize text(fm.horizontalAdvance(QString::fromLatin1(kNotSelected)) + fm.averageCharWidth(), fm.height());
  const int fitting = m_pCombo->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, m_pCombo).width();
  // The larger width wins: if the text needs 118 pixels, a table width of 100 becomes 118, while
  // 280 stays 280.
  m_pCombo->setFixedWidth(std::max(row->width, fitting));
  m_pCombo->view()->setMinimumWidth(row->dropWidth);
  switch (m_nToolBarId) {
  case 363:
    m_pCombo->addItem(QString::fromLatin1(kNotSelected));
    m_pCombo->setToolTip(QStringLiteral("Event's Object"));
    m_pCombo->setCurrentIndex(0);
    break;
  case 355:
    m_pCombo->addItems({QString(), QStringLiteral("Zone"), QStringLiteral("Temp"), QStringLiteral("Select"),
                        QStringLiteral("Video"), QStringLiteral("Audio")});
    m_pCombo->setEditText(QStringLiteral(" "));
    break;
  default:
    m_pCombo->addItem(QStringLiteral("Default"));
    m_pCombo->setPlaceholderText(QString::fromLatin1(kNotSelected));
    // With index -1 the placeholder shows, so "Not Selected" appears here without being an item of
    // the list.
    m_pCombo->setCurrentIndex(-1);
    break;
  }
  const QList<QAction*> actions = m_pToolBar->actions();
  if (actions.isEmpty())
    m_pToolBar->addWidget(m_pCombo);
  else
    m_pToolBar->insertWidget(actions.first(), m_pCombo);
}

bool CPaneView::FillCombo(const QStringList* items, int select) {
  if (!items || (m_nToolBarId != 364 && m_nToolBarId != 368) || !m_pCombo)
    return false;
  m_pCombo->clear();
  m_pCombo->addItems(*items);
  // With three items, a select of -1 or 3 appends "Not Selected" as a fourth entry at index 3, so
  // an index equal to the caller's list size means no choice.
  if (select < 0 || select >= items->size()) {
    m_pCombo->addItem(QString::fromLatin1(kNotSelected));
    m_pCombo->setCurrentIndex(static_cast<int>(items->size()));
  } else {
    m_pCombo->setCurrentIndex(select);
  }
  m_pToolBar->update();
  return true;
}

void CPaneView::SelectComboText(const QString& text) {
  if (!m_pCombo)
    return;
  if (m_nToolBarId == 355) {
    m_pCombo->setEditText(text);
  } else if (m_nToolBarId == 364) {
    // Exact text only: a match that ignores case leaves the selection.
    const int index = m_pCombo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
      m_pCombo->setCurrentIndex(index);
  }
}

QString CPaneView::GetComboText(int& index) const {
  if (!m_pCombo || (m_nToolBarId != 364 && m_nToolBarId != 368 && m_nToolBarId != 355)) {
    index = -1;
    return {};
  }
  // In the editable combo of 355 the text may be typed freely, so it need not match the item at
  // this index.
  index = m_pCombo->currentIndex();
  return m_pCombo->currentText();
}

void CPaneView::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  LayOut();
}

void CPaneView::changeEvent(QEvent* event) {
  QFrame::changeEvent(event);
  // A border change alters the contents rectangle without resizing the widget, so resizeEvent
  // would not catch it.
  if (event->type() == QEvent::ContentsRectChange)
    LayOut();
}

void CPaneView::LayOut() {
  // The toolbar takes its own height across the top; the content fills the rest.
  const QRect inside = contentsRect();
  int h = 0;
  if (m_pToolBar) {
    h = m_pToolBar->sizeHint().height();
    m_pToolBar->setGeometry(inside.left(), inside.top(), inside.width(), h);
  }
  // A room of 300 under a toolbar of 31 leaves the content 269; a room of 20 gives 0, not -11.
  if (m_pContent)
    m_pContent->setGeometry(inside.left(), inside.top() + h, inside.width(), std::max(0, inside.height() - h));
}
