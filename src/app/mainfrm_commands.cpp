// The main window's command map: which ids act, which are consumed, which only have an
// update handler, and which wait for the part that builds their action.
#include "app/mainfrm.h"

namespace {

constexpr int ID_APP_EXIT = 57665;
constexpr int ID_APP_ABOUT = 57664;
constexpr int ID_STOP_COMMUNICATIONS = 498;

}  // namespace

void CMainFrame::RegisterCommandMap() {
  CCommandMap& map = m_FrameCommands;
  map.OnCommand(ID_APP_EXIT, [this] { close(); });
  map.OnCommand(ID_APP_ABOUT, [this] { emit AppAboutRequested(); });
  map.OnCommand(ID_STOP_COMMUNICATIONS, [this] { m_IPEngine.OnStopCommunications(); });
}
