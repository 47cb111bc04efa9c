/*
 * Builds the controls that progress dialogs share and moves them from the running to the finished
 * state. Build must come first, because the other methods use the pointers it fills. Init then
 * sets the running state, ShowProgress and ShowStatus update it as often as needed, and
 * ShowVerdict must precede ShowFinished, which looks at the marks to decide about the hourglass.
 */
#include "ui/progresslayout.h"

#include "ui/dialog.h"
#include "ui/picturectrl.h"

#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace progress {

namespace {
constexpr int kMargin = 7;
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;
constexpr int kPictureSize = 16;
}  // namespace

QByteArray PngResource(int number) {
  // A resource that does not open gives empty bytes; the picture control accepts them and leaves
  // its place blank.
  QFile file(QStringLiteral(":/PNG/%1.png").arg(number));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void ProgressLayout::Build(CDialog& dialog, const Places& p) {
  bar = new QProgressBar;
  bar->setTextVisible(false);
  bar->setRange(0, 100);
  dialog.AddControl(IDC_PROGRESS, bar, kMargin, p.barY, p.width - 2 * kMargin, 12);

  // The three pictures share one place beside the status line.
  picSuccess = new CPictureCtrl;
  picFailure = new CPictureCtrl;
  picWait = new CPictureCtrl;
  for (auto [id, pic] : {std::pair{IDC_PIC_SUCCESS, picSuccess}, std::pair{IDC_PIC_FAILURE, picFailure},
                         std::pair{IDC_PIC_WAIT, picWait}})
    dialog.AddControl(id, pic, kMargin, p.statusY, kPictureSize, kPictureSize);

  status = new QLabel;
  // The text starts at 7 + 16 + 4 = 27 units; in a 200 unit wide dialog it gets 200 - 27 - 7 =
  // 166.
  const int textX = kMargin + kPictureSize + 4;
  dialog.AddControl(IDC_STATUS, status, textX, p.statusY + 4, p.width - textX - kMargin, 9);

  ok = new QPushButton(QStringLiteral("OK"));
  ok->setDefault(true);
  dialog.AddControl(IDC_OK, ok, (p.width - kButtonWidth) / 2, p.buttonsY, kButtonWidth, kButtonHeight);
  QObject::connect(ok, &QPushButton::clicked, &dialog, [&dialog] { dialog.OnOK(); });

  saveStatus = new QPushButton(QStringLiteral("Save Status"));
  dialog.AddControl(IDC_SAVE_STATUS, saveStatus, p.width - kMargin - kButtonWidth, p.buttonsY,
                    kButtonWidth, kButtonHeight);
}

void ProgressLayout::Init(int position, const QString& text) {
  picSuccess->LoadFromBuffer(PngResource(IDC_PIC_SUCCESS));
  picFailure->LoadFromBuffer(PngResource(IDC_PIC_FAILURE));
  picWait->LoadFromBuffer(PngResource(IDC_PIC_WAIT));
  picSuccess->hide();
  picFailure->hide();
  picWait->show();
  ok->setEnabled(false);
  saveStatus->hide();
  bar->setRange(0, 100);
  ShowProgress(position);
  ShowStatus(text);
}

// QProgressBar ignores a value outside its range and would keep the old one, so 130 is shown as
// 100 and -5 as 0.
void ProgressLayout::ShowProgress(int position) { bar->setValue(qBound(0, position, 100)); }

void ProgressLayout::ShowStatus(const QString& text) { status->setText(text); }

void ProgressLayout::ShowVerdict(bool success) {
  picSuccess->setVisible(success);
  picFailure->setVisible(!success);
}

void ProgressLayout::ShowFinished() {
  // isHidden() reports a mark's own hide or show state; isVisible() would also be false while the
  // dialog itself is not on screen.
  picWait->setVisible(picSuccess->isHidden() && picFailure->isHidden());
  ok->setEnabled(true);
}

}  // namespace progress
