// The controls every progress dialog shares: the bar, the status line, the disabled "OK",
// the hidden "Save Status" and the three status pictures at one place.
#pragma once

#include <QByteArray>
#include <QString>

class CDialog;
class CPictureCtrl;
class QLabel;
class QProgressBar;
class QPushButton;

namespace progress {

enum ControlId : int {
  IDC_EDIT_TARGET = 1611,   // the device or network text
  IDC_PROGRESS = 1612,
  IDC_OK = 1613,
  IDC_STATUS = 1614,
  IDC_SAVE_STATUS = 1615,
  IDC_STOP = 1616,
  IDC_PIC_SUCCESS = 1332,
  IDC_PIC_FAILURE = 1333,
  IDC_PIC_WAIT = 1334,
};

// The encoded bytes of one of the built-in status pictures (1332, 1333, 1334).
QByteArray PngResource(int number);

// Where the shared controls go, in dialog units.
struct Places {
  int barY;       // the bar spans the width below the target line
  int statusY;    // status line and pictures
  int buttonsY;   // OK and Save Status
  int width;      // client width of the template
};

class ProgressLayout {
public:
  // Adds the shared controls to the dialog; OK routes to the dialog's OnOK.
  void Build(CDialog& dialog, const Places& places);
  // The initialisation of every progress dialog: pictures loaded, only the hourglass shown,
  // "OK" disabled, "Save Status" hidden, the bar at position and the status text shown.
  void Init(int position, const QString& status);
  void ShowProgress(int position);
  void ShowStatus(const QString& status);
  // Shows the success mark and hides the failure mark, or the other way round.
  void ShowVerdict(bool success);
  // The finished state: "OK" enabled, and the hourglass hidden when a verdict shows; an end
  // without one (a unit still rebooting) keeps it in its place.
  void ShowFinished();

  QProgressBar* bar = nullptr;
  QLabel* status = nullptr;
  QPushButton* ok = nullptr;
  QPushButton* saveStatus = nullptr;
  CPictureCtrl* picSuccess = nullptr;
  CPictureCtrl* picFailure = nullptr;
  CPictureCtrl* picWait = nullptr;
};

}  // namespace progress
