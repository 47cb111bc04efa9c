/*
 * Builds the sub-dialogs that sit in a task-panel group and turns a click, an edit or a selection
 * in them into a call on their owner. Create() resets the tags and the owner, sizes the widget
 * from dialog units and runs the subclass's OnInitDialog(), which places the controls through
 * AddControl() and AddButton() and connects their signals to Forward(). The connected lambdas read
 * the tags and the owner when the event fires, so both are set after Create() and may change
 * later. Controls with a non-zero id go into a map that GetDlgItem() and Item() look up.
 */
#include "panels/taskpaneldlg.h"

#include "panels/taskpanel.h"
#include "ui/coloredit.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>

namespace {
constexpr qreal kTemplatePointSize = 8;  // the templates' font
}

CTaskPanelDlg::CTaskPanelDlg(int templateId, int cx, int cy)
    : m_nTemplate(templateId), m_cx(cx), m_cy(cy), m_units(DialogFont(kTemplatePointSize)) {
  // m_units was made from this same font and AddControl() hands it on to the controls, so texts
  // and the rectangles they sit in keep the same scale.
  setFont(DialogFont(kTemplatePointSize));
}

CTaskPanelDlg::~CTaskPanelDlg() = default;

bool CTaskPanelDlg::Create(QWidget* parent) {
  m_nTag = 0;
  m_nTag2 = 0;
  m_pOwner = nullptr;
  // The map doubles as the "already built" flag: a subclass has to register at least one control
  // with a non-zero id, or a second call would build its controls again.
  if (!m_items.empty())
    return true;  // built once; only the owner and tags start again
  setParent(parent);
  setFixedSize(m_units.X(m_cx), m_units.Y(m_cy));
  OnInitDialog();
  return true;
}

QWidget* CTaskPanelDlg::GetDlgItem(int id) const {
  auto it = m_items.find(id);
  return it == m_items.end() ? nullptr : it->second;
}

// Asked at each paint, so a change of theme needs no push to the dialog. Without a hosting item
// the palette's window colour stands in.
QColor CTaskPanelDlg::BackgroundColor() const {
  if (m_pItem && m_pItem->Group())
    return m_pItem->Group()->TaskPanel()->GroupClientColor();
  return palette().color(QPalette::Window);
}

QWidget* CTaskPanelDlg::AddControl(int id, QWidget* control, int x, int y, int cx, int cy) {
  control->setParent(this);
  control->setFont(font());
  control->setGeometry(m_units.Map(x, y, cx, cy));
  // A key goes to the focused control first, so the dialog has to filter its children to catch
  // Enter and Esc before they act on them.
  control->installEventFilter(this);
  if (id != 0) {
    control->setObjectName(QStringLiteral("id%1").arg(id));
    // A repeated id replaces the earlier entry: both controls stay on the dialog, but GetDlgItem()
    // finds just the later one.
    m_items[id] = control;
  }
  return control;
}

QPushButton* CTaskPanelDlg::AddButton(int id, const QString& text, int x, int y, int cx, int cy) {
  auto* button = new QPushButton(text);
  button->setAutoDefault(false);
  AddControl(id, button, x, y, cx, cy);
  return button;
}

void CTaskPanelDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), BackgroundColor());
}

bool CTaskPanelDlg::eventFilter(QObject* watched, QEvent* event) {
  if (IsSwallowedKey(event)) {
    event->accept();
    // Enter ends the typing as leaving the field does: a refresh (a Read's) then fills the field
    // as it fills one the user left.
    const int key = static_cast<const QKeyEvent*>(event)->key();
    if (auto* field = qobject_cast<QLineEdit*>(watched);
        field && event->type() == QEvent::KeyPress && (key == Qt::Key_Return || key == Qt::Key_Enter))
      field->setModified(false);
    // Returning true keeps the key from the control, so a line edit does not emit returnPressed or
    // editingFinished for it. Esc ends up here too, with the field's modified flag left as it was.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void CTaskPanelDlg::keyPressEvent(QKeyEvent* event) {
  if (IsSwallowedKey(event)) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

// --- the Read/Update row

void CUpdateTaskPanelDlg::OnInitDialog() {
  connect(AddButton(IDC_READ, QStringLiteral("Read"), 0, 4, 40, 12), &QPushButton::clicked, this,
          [this] { Forward([this](ITaskPanelDlgOwner& o) { o.OnRead(m_nTag); }); });
  connect(AddButton(IDC_UPDATE, QStringLiteral("Update"), 44, 4, 40, 12), &QPushButton::clicked, this,
          [this] { Forward([this](ITaskPanelDlgOwner& o) { o.OnUpdate(m_nTag); }); });
  connect(AddButton(IDC_SET_TIME, QStringLiteral("Set Time"), 88, 4, 40, 12), &QPushButton::clicked, this,
          [this] { Forward([this](ITaskPanelDlgOwner& o) { o.OnSetTime(m_nTag); }); });
  // Reboot occupies the same rectangle as Set Time (88, 4, 40, 12), so one of them has to be
  // hidden whenever the other is shown.
  QPushButton* reboot = AddButton(IDC_REBOOT, QStringLiteral("Reboot"), 88, 4, 40, 12);
  reboot->hide();
  connect(reboot, &QPushButton::clicked, this,
          [this] { Forward([this](ITaskPanelDlgOwner& o) { o.OnReboot(m_nTag); }); });
}

// --- the firmware row

void CFileTaskPanelDlg::OnInitDialog() {
  connect(AddButton(IDC_UPDATE_FIRMWARE, QStringLiteral("Update Firmware"), 0, 1, 60, 12), &QPushButton::clicked,
          this, [this] { Forward([this](ITaskPanelDlgOwner& o) { o.OnUpdateFirmware(m_nTag); }); });
  connect(AddButton(IDC_WEB, QStringLiteral("WEB"), 72, 1, 24, 12), &QPushButton::clicked, this,
          [this] { Forward([this](ITaskPanelDlgOwner& o) { o.OnWebFirmware(m_nTag); }); });
  connect(AddButton(IDC_BROWSE, QStringLiteral("..."), 98, 1, 24, 12), &QPushButton::clicked, this,
          [this] { Forward([this](ITaskPanelDlgOwner& o) { o.OnBrowseFirmware(m_nTag); }); });
}

// --- an output level

void CLevelTaskPanelDlg::OnInitDialog() {
  m_pLevel = new CColorEdit;
  AddControl(2902, m_pLevel, 0, 1, 16, 12);
  // textChanged also fires for setText() from the program, so the owner's handler has to cope with
  // reports of its own changes.
  connect(m_pLevel, &QLineEdit::textChanged, this,
          [this] { Forward([this](ITaskPanelDlgOwner& o) { o.OnLevelEditChange(m_nTag, m_nTag2); }); });
  connect(AddButton(2903, QStringLiteral("5"), 17, 1, 12, 12), &QPushButton::clicked, this,
          [this] { Forward([this](ITaskPanelDlgOwner& o) { o.OnLevelMinimumClicked(m_nTag, m_nTag2); }); });
  m_pSlider = new QSlider(Qt::Horizontal);
  AddControl(2905, m_pSlider, 29, 1, 74, 12);
  // Only the user's moves report, as scrolling does; the owner's own setValue does not.
  connect(m_pSlider, &QAbstractSlider::actionTriggered, this, [this] {
    // Qt emits actionTriggered before value() takes the new position. Queuing the call lets the
    // slider finish first, so that an owner reading value() gets the new one; the call is dropped
    // if the dialog is destroyed meanwhile.
    QMetaObject::invokeMethod(
        this, [this] { Forward([this](ITaskPanelDlgOwner& o) { o.OnLevelSliderChange(m_nTag, m_nTag2); }); },
        Qt::QueuedConnection);
  });
  connect(AddButton(2904, QStringLiteral("12"), 103, 1, 12, 12), &QPushButton::clicked, this,
          [this] { Forward([this](ITaskPanelDlgOwner& o) { o.OnLevelMaximumClicked(m_nTag, m_nTag2); }); });
  AddControl(0, new QLabel(QStringLiteral("V")), 118, 3, 10, 8);
}

// --- a port's RS-232 settings

QComboBox* CRS232TaskPanelDlg::List(int id) const { return Item<QComboBox>(id); }

void CRS232TaskPanelDlg::OnInitDialog() {
  static const struct {
    int id;
    const char* label;
    void (ITaskPanelDlgOwner::*event)(int, int);
  } kRows[] = {
      {1543, "Baudrate:", &ITaskPanelDlgOwner::OnBaudrateSelEndOk},
      {1544, "Data Length:", &ITaskPanelDlgOwner::OnDataLengthSelEndOk},
      {1545, "Parity:", &ITaskPanelDlgOwner::OnParitySelEndOk},
      {1546, "Stop:", &ITaskPanelDlgOwner::OnStopBitsSelEndOk},
  };
  // The rows start at 2, 16, 30 and 44 units; the last list ends at 44 + 12 = 56, the height given
  // to the base class, so a fifth row needs a taller dialog.
  int y = 2;
  for (const auto& row : kRows) {
    AddControl(0, new QLabel(QString::fromLatin1(row.label)), 0, y + 2, 50, 8);
    auto* list = new QComboBox;
    AddControl(row.id, list, 52, y, 80, 12);
    const auto event = row.event;
    // activated fires for the user's choice, even of the entry already selected, and not for
    // setCurrentIndex(), so the owner can fill the lists without an echo. The member pointers name
    // virtual functions, so the call reaches the owner's override.
    connect(list, &QComboBox::activated, this,
            [this, event] { Forward([this, event](ITaskPanelDlgOwner& o) { (o.*event)(m_nTag, m_nTag2); }); });
    y += 14;
  }
}
