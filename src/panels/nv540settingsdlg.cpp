/*
 * Lays out the video/audio and video wall sub-dialogs of the NV540 panels from small helpers that
 * create a control and place it under an id. Only the two Apply buttons are connected: they call
 * the settings owner, if there is one, and edits to the other controls are not reported from here.
 * The video/audio dialog serves both decoder and encoder; SetUpForDecoder or SetUpForEncoder gives
 * its shared list and labels their meaning, and has to run once the controls exist.
 */
#include "panels/nv540settingsdlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

bool CNV540SettingsTaskPanelDlg::Create(QWidget* parent) {
  // An owner set before Create is lost here and Apply would then do nothing, so it has to be set
  // afterwards.
  m_pSettingsOwner = nullptr;
  return CTaskPanelDlg::Create(parent);
}

QLineEdit* CNV540SettingsTaskPanelDlg::Edit(int id) const { return Item<QLineEdit>(id); }
QCheckBox* CNV540SettingsTaskPanelDlg::Check(int id) const { return Item<QCheckBox>(id); }
QComboBox* CNV540SettingsTaskPanelDlg::List(int id) const { return Item<QComboBox>(id); }

QLabel* CNV540SettingsTaskPanelDlg::AddStatic(int id, const QString& text, int x, int y, int cx, int cy,
                                              bool centred) {
  auto* label = new QLabel(text);
  if (centred)
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  AddControl(id, label, x, y, cx, cy);
  return label;
}

QLineEdit* CNV540SettingsTaskPanelDlg::AddEdit(int id, int x, int y, int cx, bool digits) {
  auto* edit = new QLineEdit;
  // The pattern accepts an empty field and any number of digits, but no sign or decimal point, so
  // whoever reads the text must handle empty and very large input. The validator checks typing
  // only; setText bypasses it. As a child of the edit it is deleted with it.
  if (digits)
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
  AddControl(id, edit, x, y, cx, 12);
  return edit;
}

QCheckBox* CNV540SettingsTaskPanelDlg::AddCheck(int id, const QString& text, int x, int y, int cx) {
  auto* check = new QCheckBox(text);
  AddControl(id, check, x, y, cx, 10);
  return check;
}

// The list starts without entries or selection; the caller fills it.
QComboBox* CNV540SettingsTaskPanelDlg::AddList(int id, int x, int y, int cx) {
  auto* list = new QComboBox;
  AddControl(id, list, x, y, cx, 12);
  return list;
}

// --- video and audio

void CNV540VASTaskPanelDlg::OnInitDialog() {
  // The call carries no values, so the settings to apply have to be taken from the controls.
  connect(AddButton(IDC_APPLY, QStringLiteral("Apply"), 90, 3, 40, 10), &QPushButton::clicked, this, [this] {
    if (m_pSettingsOwner)
      m_pSettingsOwner->OnApplyVideoAudio();
  });
  AddStatic(0, QStringLiteral("Video:"), 0, 4, 21, 8);
  AddCheck(IDC_OUTPUT_ON, QStringLiteral("Output On"), 6, 18, 45);
  AddCheck(IDC_HPD, QStringLiteral("HPD"), 58, 18, 31);
  AddCheck(IDC_HDCP, QStringLiteral("HDCP"), 98, 18, 34);
  // This label and the input label have ids, unlike the fixed ones with id 0, because the set-up
  // methods look them up to change their text.
  AddStatic(IDC_CHOICE_LABEL, QStringLiteral("Audio Source:"), 0, 34, 45, 8);
  // Stays empty until SetUpForDecoder or SetUpForEncoder fills it.
  AddList(IDC_CHOICE, 47, 32, 83);
  // Wide enough for "Switch. Input ID:"; the edit gives up what the label takes.
  AddStatic(IDC_INPUT_LABEL, QStringLiteral("Switch. Input ID:"), 0, 48, 62, 8);
  // Takes free text, not just digits. It ends at 62 + 68 = 130, in line with the Apply button and
  // the list above.
  AddEdit(IDC_INPUT_ID, 62, 46, 68, false);
  AddStatic(0, QStringLiteral("Audio:"), 0, 60, 20, 8);
  AddStatic(0, QStringLiteral("Volume:"), 0, 72, 26, 8);
  AddEdit(IDC_VOLUME, 26, 70, 35);
  AddStatic(0, QStringLiteral("Balance:"), 67, 72, 28, 8);
  AddEdit(IDC_BALANCE, 95, 70, 35);
  AddStatic(0, QStringLiteral("Bass:"), 0, 86, 18, 8);
  AddEdit(IDC_BASS, 19, 84, 20);
  AddStatic(0, QStringLiteral("Middle:"), 41, 86, 23, 8);
  AddEdit(IDC_MIDDLE, 65, 84, 20);
  AddStatic(0, QStringLiteral("Treble:"), 87, 86, 23, 8);
  AddEdit(IDC_TREBLE, 110, 84, 20);
  AddStatic(0, QStringLiteral("Delay:"), 0, 100, 21, 8);
  AddEdit(IDC_DELAY, 26, 98, 35);
  AddCheck(IDC_MUTE, QStringLiteral("Mute"), 98, 99, 31);
}

// Clearing first lets the set-up be repeated or switched without entries piling up. It also puts
// the choice back to OFF, so a unit's value has to be selected after this call.
void CNV540VASTaskPanelDlg::SetUpForDecoder() {
  Item<QLabel>(IDC_CHOICE_LABEL)->setText(QStringLiteral("Debugging:"));
  Item<QLabel>(IDC_INPUT_LABEL)->setText(QStringLiteral("Switch. Input ID:"));
  List(IDC_CHOICE)->clear();
  List(IDC_CHOICE)->addItems({QStringLiteral("OFF"), QStringLiteral("ON")});
  List(IDC_CHOICE)->setCurrentIndex(0);
}

void CNV540VASTaskPanelDlg::SetUpForEncoder() {
  Item<QLabel>(IDC_CHOICE_LABEL)->setText(QStringLiteral("Audio Source:"));
  // Only the caption changes: the field below it is still IDC_INPUT_ID, with whatever text it
  // held.
  Item<QLabel>(IDC_INPUT_LABEL)->setText(QStringLiteral("Audio Type:"));
  List(IDC_CHOICE)->clear();
  List(IDC_CHOICE)->addItems({QStringLiteral("HDMI"), QStringLiteral("External")});
  List(IDC_CHOICE)->setCurrentIndex(0);
}

// --- the video wall

void CNV540VWallTaskPanelDlg::OnInitDialog() {
  connect(AddButton(IDC_APPLY, QStringLiteral("Apply"), 82, 3, 40, 10), &QPushButton::clicked, this, [this] {
    if (m_pSettingsOwner)
      m_pSettingsOwner->OnApplyVideoWall();
  });
  AddStatic(0, QStringLiteral("Main Video Vall:"), 0, 4, 63, 8);
  AddStatic(0, QStringLiteral("Rotation:"), 0, 18, 28, 8);
  // The index is not the angle divided by 90: entry 1 is 180 degrees and entry 2 is 270.
  QComboBox* rotation = AddList(IDC_ROTATION, 30, 16, 92);
  rotation->addItems({QStringLiteral("0 degree"), QStringLiteral("180 degree"), QStringLiteral("270 degree")});
  rotation->setCurrentIndex(0);
  AddStatic(0, QStringLiteral(" ID:"), 0, 33, 11, 8);
  AddEdit(IDC_WALL_ID, 13, 31, 40);
  AddCheck(IDC_WALL_ON, QStringLiteral("Video Wall On"), 68, 32, 59);
  // Horizontal count, vertical count and position of the main wall (row 46), then the sub wall.
  for (const auto& [y, first] : {std::pair{46, int(IDC_MAIN_H)}, std::pair{72, int(IDC_SUB_H)}}) {
    // The three fields of a row use first, first + 1 and first + 2, so the horizontal, vertical
    // and position ids of each wall must stay consecutive and in that order. The casts to int give
    // both pairs the same type, which the braced list needs.
    AddStatic(0, QStringLiteral("Horiz:"), 0, y + 2, 18, 8);
    AddEdit(first, 21, y, 20);
    AddStatic(0, QStringLiteral("Vert:"), 44, y + 2, 15, 8);
    AddEdit(first + 1, 61, y, 20);
    AddStatic(0, QStringLiteral("Pos:"), 85, y + 2, 15, 8);
    AddEdit(first + 2, 102, y, 20);
  }
  AddStatic(0, QStringLiteral("Sub Video Vall:"), 0, 62, 59, 8);
  AddStatic(0, QStringLiteral("Bezel (H x V)"), 3, 89, 52, 8, true);
  AddStatic(0, QStringLiteral("Screen (H x V)"), 70, 89, 52, 8, true);
  AddEdit(IDC_BEZEL_H, 3, 99, 20);
  AddStatic(0, QStringLiteral("X"), 27, 100, 8, 8);
  AddEdit(IDC_BEZEL_V, 35, 99, 20);
  AddEdit(IDC_SCREEN_H, 70, 99, 20);
  AddStatic(0, QStringLiteral("X"), 94, 100, 8, 8);
  AddEdit(IDC_SCREEN_V, 102, 99, 20);
  AddStatic(0, QStringLiteral("Scale H:"), 0, 116, 33, 8);
  AddEdit(IDC_SCALE_H, 35, 114, 20);
  AddStatic(0, QStringLiteral("Scale V:"), 66, 116, 31, 8);
  AddEdit(IDC_SCALE_V, 102, 114, 20);
  AddStatic(0, QStringLiteral("Move Screen Position"), 8, 131, 114, 8, true);
  // One row of four label and field pairs. Fields start 8 units after their label, except the last
  // at 102, which lines up with the right-hand fields above.
  static const struct {
    const char* label;
    int x, editX, id;
  } kMoves[] = {{"L:", 0, 8, IDC_MOVE_L}, {"R:", 31, 39, IDC_MOVE_R}, {"U:", 62, 70, IDC_MOVE_U},
                {"D:", 93, 102, IDC_MOVE_D}};
  for (const auto& m : kMoves) {
    AddStatic(0, QString::fromLatin1(m.label), m.x, 143, 8, 8);
    AddEdit(m.id, m.editX, 141, 20);
  }
}
