/*
 * Builds the lists, check boxes and buttons of the matrix switcher sub-dialogs and carries values
 * both ways. A user's choice is read from the controls, range-checked and handed with the tag to
 * the owner through ForwardMatrix, which drops it when no owner is set. The unit's values come in
 * through the setters, which move the selection. The handlers listen to activated and clicked,
 * which Qt emits for user actions but not for setCurrentIndex or setChecked, so showing a value
 * does not send it back. The setters count ports from 0, while the input and video events count
 * them from 1.
 */
#include "panels/matrixpaneldlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace {

// The entry order is the value: Off is 0 and On is 1, so a list index is sent and a state is
// selected without conversion.
QStringList OffOn() { return {QStringLiteral("Off"), QStringLiteral("On")}; }

// Selects `value` of `list` when it names an entry.
void SelectIfEntry(QComboBox* list, int value) {
  // A missing list or a value past the entries leaves the selection as it was; passing -1 on to
  // setCurrentIndex would clear it instead.
  if (list && value >= 0 && value < list->count())
    list->setCurrentIndex(value);
}

}  // namespace

// The index is the output, 0 to 7. The ids do not follow from one base: output 0 has 1386 to 1388,
// output 1 starts at 1395, and from there the outputs take three ids each, so output 2 has 1398 to
// 1400.
const int CQX8x8RIOTaskPanelDlg::kVideoFormatLists[8] = {1386, 1395, 1398, 1401, 1404, 1407, 1410, 1413};
const int CQX8x8RIOTaskPanelDlg::kArcLists[8] = {1387, 1396, 1399, 1402, 1405, 1408, 1411, 1414};
const int CQX8x8RIOTaskPanelDlg::kLongRangeLists[8] = {1388, 1397, 1400, 1403, 1406, 1409, 1412, 1415};

bool CMatrixTaskPanelDlg::Create(QWidget* parent) {
  // SetMatrixOwner has to follow Create: an owner given earlier is dropped here and the controls
  // then report to nobody.
  m_pMatrixOwner = nullptr;
  return CTaskPanelDlg::Create(parent);
}

QComboBox* CMatrixTaskPanelDlg::List(int id) const { return Item<QComboBox>(id); }

QComboBox* CMatrixTaskPanelDlg::AddList(int id, const QStringList& entries, int x, int y, int cx) {
  auto* list = new QComboBox;
  list->addItems(entries);
  list->setCurrentIndex(0);
  AddControl(id, list, x, y, cx, 12);
  return list;
}

// --- the analog inputs

void CSwitcherInputsTaskPanelDlg::OnInitDialog() {
  const QStringList entries{QStringLiteral("Unbalanced L+/R+"), QStringLiteral("Unbalanced L-/R-"),
                            QStringLiteral("Balanced"), QStringLiteral("Not Connected")};
  for (int i = 1; i <= 8; ++i) {
    // Input 3 gets y = 2 + 2 * 12 = 26 and list id 1481 - 1 + 3 = 1483. Its label sits 2 units
    // lower to line up with the text in the list.
    const int y = 2 + (i - 1) * 12;
    AddControl(0, new QLabel(QStringLiteral("Input %1:").arg(i)), 0, y + 2, 40, 8);
    QComboBox* list = AddList(kFirstList - 1 + i, entries, 44, y, 88);
    // The port and the list are captured by value because the slot outlives the loop. The port
    // counts from 1 and the selection from 0: "Balanced" on input 3 sends SetInputSetting(tag, 3,
    // 2).
    connect(list, &QComboBox::activated, this, [this, i, list] {
      const int selection = list->currentIndex();
      if (selection >= 0 && selection < 8)
        ForwardMatrix([&](IMatrixPanelDlgOwner& o) { o.SetInputSetting(m_nTag, i, selection); });
    });
  }
}

// Both arguments are based differently from the event above: input 2 with value 3 selects entry 2,
// "Balanced", in the row labelled "Input 3:". A value of 0 or 5 changes nothing.
void CSwitcherInputsTaskPanelDlg::SetInputValue(int input, int value) {
  if (input < 0 || input > 7 || value < 1 || value > 4)
    return;
  SelectIfEntry(List(kFirstList + input), value - 1);
}

// --- the Vel8x8R inputs and outputs

void CQX8x8RIOTaskPanelDlg::OnInitDialog() {
  using Event = void (IMatrixPanelDlgOwner::*)(int, int, int);
  // Each list forwards its selection below `bound` with its port number.
  auto wire = [this](QComboBox* list, int port, int bound, Event event) {
    // The parameters of wire are copied into the slot, since they are gone when the user picks an
    // entry. Calling through the member pointer still dispatches virtually, so the owner's
    // override runs.
    connect(list, &QComboBox::activated, this, [this, list, port, bound, event] {
      const int selection = list->currentIndex();
      if (selection >= 0 && selection < bound)
        ForwardMatrix([&](IMatrixPanelDlgOwner& o) { (o.*event)(m_nTag, port, selection); });
    });
  };
  for (int i = 0; i < 8; ++i) {
    // Two columns of four: input 6 (i = 5) lands at x = 68, y = 2 + 1 * 14 = 16.
    const int x = i < 4 ? 0 : 68;
    const int y = 2 + (i % 4) * 14;
    AddControl(0, new QLabel(QStringLiteral("Input %1:").arg(i + 1)), x, y + 2, 30, 8);
    wire(AddList(kFirstInputList + i, OffOn(), x + 32, y, 32), i + 1, 2, &IMatrixPanelDlgOwner::SetInputSetting);
  }
  const int top = 58;
  AddControl(0, new QLabel(QStringLiteral("Video Format")), 28, top, 44, 8);
  AddControl(0, new QLabel(QStringLiteral("ARC")), 76, top, 26, 8);
  AddControl(0, new QLabel(QStringLiteral("Long Range")), 104, top, 30, 8);
  const QStringList formats{QStringLiteral("Auto"), QStringLiteral("Forced DVI"), QStringLiteral("Bypass")};
  for (int i = 0; i < 8; ++i) {
    const int y = top + 10 + i * 12;
    AddControl(0, new QLabel(QStringLiteral("Out %1:").arg(i + 1)), 0, y + 2, 26, 8);
    // The bound passed to wire has to match the number of entries: 3 for the formats, 2 for the
    // Off/On lists. A smaller one would silently swallow the last choices.
    wire(AddList(kVideoFormatLists[i], formats, 28, y, 46), i + 1, 3, &IMatrixPanelDlgOwner::SetOutputVideoFormat);
    wire(AddList(kArcLists[i], OffOn(), 76, y, 26), i + 1, 2, &IMatrixPanelDlgOwner::SetOutputArc);
    wire(AddList(kLongRangeLists[i], OffOn(), 104, y, 28), i + 1, 2, &IMatrixPanelDlgOwner::SetOutputLongRange);
  }
}

QComboBox* CQX8x8RIOTaskPanelDlg::MemberList(int index) const {
  if (index < 0 || index >= 32)
    return nullptr;
  // The quotient picks the kind of list and the remainder the port: index 13 gives kind 1 and port
  // index 5, the video format list 1407 of "Out 6:".
  const int i = index % 8;
  switch (index / 8) {
  case 0:
    return List(kFirstInputList + i);
  case 1:
    return List(kVideoFormatLists[i]);
  case 2:
    return List(kArcLists[i]);
  default:
    return List(kLongRangeLists[i]);
  }
}

void CQX8x8RIOTaskPanelDlg::SetInputState(int input, int value) {
  if (input >= 0 && input < 8 && value >= 0 && value <= 1)
    SelectIfEntry(List(kFirstInputList + input), value);
}

void CQX8x8RIOTaskPanelDlg::SetVideoFormat(int output, int value) {
  if (output >= 0 && output < 8 && value >= 0 && value <= 2)
    SelectIfEntry(List(kVideoFormatLists[output]), value);
}

void CQX8x8RIOTaskPanelDlg::SetArc(int output, int value) {
  if (output >= 0 && output < 8 && value >= 0 && value <= 1)
    SelectIfEntry(List(kArcLists[output]), value);
}

void CQX8x8RIOTaskPanelDlg::SetLongRange(int output, int value) {
  if (output >= 0 && output < 8 && value >= 0 && value <= 1)
    SelectIfEntry(List(kLongRangeLists[output]), value);
}

// --- the Vel8x8R control outputs and relays

void CQX8x8RControlTaskPanelDlg::OnInitDialog() {
  auto* relay1 = new QCheckBox(QStringLiteral("Relay 1"));
  AddControl(IDC_RELAY1, relay1, 0, 2, 50, 10);
  connect(relay1, &QCheckBox::clicked, this, [this] { OnRelay(0); });
  auto* relay2 = new QCheckBox(QStringLiteral("Relay 2"));
  AddControl(IDC_RELAY2, relay2, 60, 2, 50, 10);
  connect(relay2, &QCheckBox::clicked, this, [this] { OnRelay(1); });
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  line->setStyleSheet(QStringLiteral("border-top: 1px dashed gray;"));
  AddControl(0, line, 0, 15, 132, 2);

  AddControl(0, new QLabel(QStringLiteral("Control Output:")), 0, 22, 56, 8);
  QComboBox* group = AddList(IDC_GROUP,
                             {QStringLiteral("External I/O"), QStringLiteral("HDMI Input"),
                              QStringLiteral("HDMI Ouput"), QStringLiteral("CAT5e/6 Output")},
                             58, 20, 50);
  QStringList numbers;
  for (int n = 1; n <= 8; ++n)
    numbers << QString::number(n);
  QComboBox* number = AddList(IDC_NUMBER, numbers, 110, 20, 22);
  // Either list reports the pair, so the owner gets the whole address of the control output. Both
  // numbers are list indexes from 0: "HDMI Input" with number 3 sends group 1, number 2.
  auto onOutput = [this] {
    const Selection s = Current();
    if (s.group >= 0 && s.group < 4 && s.number >= 0 && s.number < 8)
      ForwardMatrix([&](IMatrixPanelDlgOwner& o) { o.OnSelEndOkControlOutput(m_nTag, s.group, s.number); });
  };
  connect(group, &QComboBox::activated, this, onOutput);
  connect(number, &QComboBox::activated, this, onOutput);

  connect(AddButton(IDC_CURRENT, QStringLiteral("Current"), 0, 36, 42, 12), &QPushButton::clicked, this, [this] {
    const Selection s = Current();
    if (s.group >= 0 && s.group < 32 && s.number >= 0 && s.number < 8)
      ForwardMatrix([&](IMatrixPanelDlgOwner& o) { o.OnCurrentControl(m_nTag, s.group, s.number); });
  });
  connect(AddButton(IDC_SET_NEW, QStringLiteral("Set New"), 45, 36, 42, 12), &QPushButton::clicked, this,
          [this] { OnSetOrAdd(false); });
  connect(AddButton(IDC_ADD_NEW, QStringLiteral("Add New"), 90, 36, 42, 12), &QPushButton::clicked, this,
          [this] { OnSetOrAdd(true); });

  // The type's index is the control form: 0 infrared, 1 RS-232, 2 trigger output.
  AddControl(0, new QLabel(QStringLiteral("Control Type:")), 0, 56, 56, 8);
  QComboBox* type =
      AddList(IDC_TYPE, {QStringLiteral("IR"), QStringLiteral("RS232"), QStringLiteral("Trigger")}, 58, 54, 74);
  connect(type, &QComboBox::activated, this, [this] {
    const Selection s = Current();
    if (s.group >= 0 && s.group < 32 && s.number >= 0 && s.number < 8 && s.type >= 0 && s.type < 3)
      ForwardMatrix([&](IMatrixPanelDlgOwner& o) { o.OnSelEndOkControlType(m_nTag, s.group, s.number, s.type); });
  });
  // The sources as the unit reports them: none, or group x 256 + port; each entry carries
  // its value.
  AddControl(0, new QLabel(QStringLiteral("Source/Value:")), 0, 72, 56, 8);
  QComboBox* value = AddList(IDC_VALUE, {}, 58, 70, 74);
  value->addItem(QStringLiteral("None"), 0);
  // The value is stored as item data because the index cannot stand for it: "HDMI Input 3" is 1 *
  // 256 + 3 = 259 but sits at index 11. SelectValue relies on the values rising from entry to
  // entry.
  for (int g = 0; g < kValueGroups; ++g)
    for (int port = 1; port <= kValuePorts; ++port)
      value->addItem(QStringLiteral("%1 %2").arg(QLatin1String(kValueGroupNames[g])).arg(port),
                     g * kValueGroupSize + port);
  value->setCurrentIndex(0);
  connect(value, &QComboBox::activated, this, [this] {
    const Selection s = Current();
    if (s.group >= 0 && s.group < 32 && s.number >= 0 && s.number < 8 && s.value >= 0)
      ForwardMatrix([&](IMatrixPanelDlgOwner& o) { o.OnSelEndOkControlValue(m_nTag, s.group, s.number, s.value); });
  });
}

// Group, number and type are list indexes, but value is the item data of the chosen source. The
// four lists must exist, so this is called only from handlers that run after OnInitDialog has
// built them.
CQX8x8RControlTaskPanelDlg::Selection CQX8x8RControlTaskPanelDlg::Current() const {
  const QComboBox* value = List(IDC_VALUE);
  // With nothing selected the item data is invalid and toInt would give 0, which means "None"; -1
  // keeps the two cases apart, and the handlers that need a value send nothing for it.
  return {List(IDC_GROUP)->currentIndex(), List(IDC_NUMBER)->currentIndex(), List(IDC_TYPE)->currentIndex(),
          value->currentIndex() >= 0 ? value->currentData().toInt() : -1};
}

void CQX8x8RControlTaskPanelDlg::SelectValue(int value) {
  QComboBox* list = List(IDC_VALUE);
  if (value < 0) {
    list->setCurrentIndex(-1);
    return;
  }
  int at = list->findData(value);
  if (at < 0) {
    // A value the list does not name is held and shown as its number, in order.
    at = 0;
    // The search stops at the first larger value. 300 goes in at index 17, between 264 and 513,
    // which keeps the order for later insertions. The entry stays in the list, so the next 300 is
    // found by findData and not added twice.
    while (at < list->count() && list->itemData(at).toInt() < value)
      ++at;
    list->insertItem(at, QString::number(value), value);
  }
  list->setCurrentIndex(at);
}

void CQX8x8RControlTaskPanelDlg::OnRelay(int relay) {
  auto* box = Item<QCheckBox>(relay == 0 ? IDC_RELAY1 : IDC_RELAY2);
  // Qt has already toggled the box when clicked arrives, so this is the new state. The relay is
  // passed on counted from 0.
  const int checked = box->isChecked() ? 1 : 0;
  ForwardMatrix([&](IMatrixPanelDlgOwner& o) { o.SetRelay(m_nTag, relay, checked); });
}

void CQX8x8RControlTaskPanelDlg::OnSetOrAdd(bool add) {
  const Selection s = Current();
  // All four parts must be selected, since both events carry a complete control setting; one
  // cleared list is enough to make the button do nothing.
  if (s.group < 0 || s.group >= 32 || s.number < 0 || s.number >= 8 || s.type < 0 || s.type >= 3 || s.value < 0)
    return;
  ForwardMatrix([&](IMatrixPanelDlgOwner& o) {
    if (add)
      o.OnAddNewControl(m_nTag, s.group, s.number, s.type, s.value);
    else
      o.OnSetNewControl(m_nTag, s.group, s.number, s.type, s.value);
  });
}

void CQX8x8RControlTaskPanelDlg::SetRelayCheck(int relay, bool checked) {
  Item<QCheckBox>(relay == 0 ? IDC_RELAY1 : IDC_RELAY2)->setChecked(checked);
}

// The first three go to the lists unchecked: an index without an entry clears the list, Current
// then reports -1 for it, and the handlers that use that part send nothing until the user selects
// again.
void CQX8x8RControlTaskPanelDlg::SetControlSelections(int group, int number, int type, int value) {
  List(IDC_GROUP)->setCurrentIndex(group);
  List(IDC_NUMBER)->setCurrentIndex(number);
  List(IDC_TYPE)->setCurrentIndex(type);
  SelectValue(value);
}
