// The main window's side of the IP matrix commands (247, 249, 551, 571, 582, 592) and of the
// switcher download: the commands' handlers and what CIPMatrix asks of the window.
#include "app/mainfrm.h"
#include "app/controllerview.h"
#include "core/texthelpers.h"
#include "device/devicetree.h"
#include "platform/appglobals.h"
#include "platform/text8.h"
#include "ui/dialog.h"

#include <QAction>
#include <QComboBox>

namespace {

// The loading dialog's combo as the controller list fills it.
class ComboListAdapter : public IComboList {
public:
  // Keeps only a reference, so the combo must outlive the adapter.
  explicit ComboListAdapter(QComboBox& combo) : m_combo(combo) {}
  int AddString(const QString& text) override {
    m_combo.addItem(text);
    // addItem appends at the end, so the last index is the new entry's; with two entries present
    // the third gets 2. The caller passes it to SetItemData.
    return m_combo.count() - 1;
  }
  // Stored as void*, so it must be read back as void*. The combo does not own or delete what it
  // points to.
  void SetItemData(int index, void* data) override { m_combo.setItemData(index, QVariant::fromValue(data)); }

private:
  QComboBox& m_combo;
};

}  // namespace

// Fills the frame's command table. The handlers capture the window and run m_IPMatrix's methods
// when a command arrives, not now.
void CMainFrame::RegisterIPMatrixCommands() {
  using namespace ipmatrix;
  CCommandMap& map = m_FrameCommands;
  map.OnCommand(kCmdAutoWizard, [this] { m_IPMatrix.OnAutoWizard(); });
  map.OnCommand(kCmdLink, [this] { m_IPMatrix.LinkRealDevices(); });
  map.OnCommand(kCmdManualSwitcher, [this] { m_IPMatrix.OnManualSwitcher(); });
  map.OnCommand(kCmdSave, [this] { m_IPMatrix.OnSaveSwitcher(); });
  map.OnCommand(kCmdSaveAs, [this] { m_IPMatrix.SaveSwitcherAs(); });
  map.OnCommand(kCmdLoad, [this] { m_IPMatrix.CheckDevicesConnected(); });
}

int CMainFrame::IPMatrixHostAdapter::RunDialog(CDialog& dialog) { return dialog.DoModal(); }

QString CMainFrame::IPMatrixHostAdapter::SwitchersFolder() { return g_strSwitchersFolder; }

// An id without an action is ignored.
void CMainFrame::IPMatrixHostAdapter::SetRibbonCheck(int id, bool checked) {
  if (QAction* button = m_frame.m_Router.FindAction(id)) {
    // An action shows a check mark only while it is checkable, so this comes first.
    button->setCheckable(true);
    button->setChecked(checked);
  }
}

// With a controller view, the name is set before the list is refreshed, and the view does the
// rest. Without one, the frame reads the list itself and then loads the file, unless no name is
// given.
void CMainFrame::IPMatrixHostAdapter::RefreshSwitcherList(const QString& selected) {
  if (CControllerView* view = m_frame.m_pControllerView) {
    view->SetSwitcherName(selected);
    view->RefreshSwitcherList();
    return;
  }
  m_frame.LoadSwitcherList();
  if (!selected.isEmpty())
    m_frame.LoadSwitcherFile(selected);
}

void CMainFrame::IPMatrixHostAdapter::SwitcherListTaken() {
  // The combo shows the names read, the chosen one selected.
  if (CControllerView* view = m_frame.m_pControllerView)
    view->UpdateToolbar();
}

void CMainFrame::IPMatrixHostAdapter::RefreshIPSystemTree() {
  if (m_frame.m_pControllerView)
    m_frame.m_pControllerView->RefreshTree(true);
}

int CMainFrame::IPMatrixHostAdapter::FillControllerCombo(QComboBox& combo) {
  // The adapter lives only for this call, so the filler must not keep its pointer.
  ComboListAdapter list(combo);
  return m_frame.FillControllerCombo(&list);
}

bool CMainFrame::IPMatrixHostAdapter::ConnectController(const QString& address, int port) {
  // Only a result of 1 counts as connected; the link takes the port as text.
  return m_frame.m_ControllerLink.ReconnectController(address, QString::number(port)) == 1;
}

bool CMainFrame::IPMatrixHostAdapter::SendToController(const std::string& bytes) {
  // Pointer and size are passed together, so zero bytes inside the data do not end it early. Only
  // 1 counts as sent.
  return m_frame.m_ControllerLink.SendRawToController(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) ==
         1;
}
