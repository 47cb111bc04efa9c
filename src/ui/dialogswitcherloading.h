// Where an IP switcher configuration goes (one device by address and port, the device on the
// USB link, or every NV540 unit of the switcher in turn), and the progress of its download.
// The owner's download steps read the members and report through SetProgress, SetStatusText
// and the finish message.
#pragma once

#include "ui/dialog.h"
#include "ui/progresslayout.h"

#include <vector>

class CPictureCtrl;
class CSDevice;
class ISwitcherDialogOwner;
class QComboBox;

class CDialogSwitcherLoading : public CDialog {
  Q_OBJECT
public:
  enum { IDD = 1686 };
  enum ControlId : int {
    IDC_USB = 1080,
    IDC_COMBO_DEVICE = 1331,
    IDC_EDIT_ADDRESS = 1616,
    IDC_START_LOAD = 1617,
    IDC_CANCEL_LOAD = 1618,
    IDC_EDIT_PORT = 1619,
  };
  static constexpr int kDefaultPort = 23;

  explicit CDialogSwitcherLoading(QWidget* parent = nullptr);

  void OnSelectDevice();
  void OnAddressChange();
  void OnUsb();
  void OnStartLoad();
  void SetProgress(int position);
  void SetStatusText(const QString& text);
  // The end of one load (also the finish message): the mark by m_nResult, hourglass hidden,
  // "Start Load" and "OK" enabled, "Cancel" left disabled.
  int OnLoadFinished();
  void OnSaveStatus();

  // The TCP port the dialog takes from a device: the number its edited port text begins with,
  // 23 when that is below 1 or missing.
  static int DevicePort(const CSDevice& device);

  QString m_strName;
  QString m_strMac;
  QString m_strAddress = QStringLiteral("192.168.0.239");  // empty: USB, or all units
  int m_nPort = kDefaultPort;
  int m_bUsb = 0;
  QString m_strStatus;
  int m_nProgress = 0;
  QComboBox* m_cmbDevices = nullptr;
  ISwitcherDialogOwner* m_pOwner = nullptr;
  int m_nReportCount = 0;  // entries the owner's controller report added
  int m_nResult = 0;       // above 0: the download succeeded
  CPictureCtrl* m_picSuccess = nullptr;
  CPictureCtrl* m_picFailure = nullptr;
  CPictureCtrl* m_picWait = nullptr;
  std::vector<CSDevice*> m_arrDevices;  // the switcher's NV540 units; not owned
  int m_nNextDevice = 0;                // next unit of m_arrDevices to load

protected:
  void DoDataExchange(CDataExchange* pDX) override;
  bool OnInitDialog() override;
  bool OnMessage(unsigned message, uintptr_t wParam, intptr_t lParam) override;

private:
  void EnableAddress(bool enable);
  // True, with the field named in the status line, when the address or the port cannot be one.
  bool RefuseImpossibleTarget();
  // Takes a chosen device's copy of its address, its port and, when asked, name and MAC.
  void TakeDevice(const CSDevice& device, bool nameAndMac);

  progress::ProgressLayout m_layout;
};
