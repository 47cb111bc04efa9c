// The main window's command map: which ids act, which are consumed, which only have an
// update handler, and which wait for the part of the program that builds their action. The
// order of the entries matters: the first entry that covers an id wins.
#include "app/mainfrm.h"
#include "platform/prompts.h"
#include "ui/ribbongallery.h"

#include <QAction>
#include <QMetaObject>

namespace {

constexpr int ID_APP_EXIT = 57665;
constexpr int ID_APP_ABOUT = 57664;
constexpr int ID_NEXT_PANE = 57680;
constexpr int ID_PREV_PANE = 57681;
constexpr int ID_STOP_COMMUNICATIONS = 498;
constexpr int ID_ZOOM_INDICATOR = 4210;

struct Range {
  int first, last;
};

// Actions that other parts of the program build; each registers its handler when built.
struct Pending {
  const char* owner;
  std::initializer_list<Range> ranges;
};
const Pending kPending[] = {
    {"network scan", {{492, 496}}},
    {"docking panes",
     {{130, 150}, {299, 304}, {306, 307}, {337, 337}, {4220, 4220}, {338, 338}, {4200, 4200}, {339, 346},
      {4201, 4208}, {2890, 2892}, {32791, 32805}, {32807, 32809}, {32811, 32812}, {32814, 32815}, {32839, 32839}}},
    {"project transfer", {{329, 330}}},
    {"IP matrix", {{552, 552}, {555, 556}, {558, 558}}},  // the IP System pane carries them out
};

// Commands that are taken and change nothing.
constexpr Range kConsumed[] = {{207, 208}, {297, 297}, {328, 328}, {394, 397}, {553, 554}, {557, 557},
                               {559, 570}, {572, 581}, {583, 591}, {593, 594}, {598, 598}, {604, 604},
                               {32888, 32888}};

constexpr Range kAlwaysDisabled[] = {{207, 208}, {219, 219}, {222, 223}, {225, 226}, {228, 229}, {234, 237},
                                     {247, 247}, {252, 252}, {259, 259}, {298, 298}, {328, 328}, {494, 494}};
// After the rows above and the specific rows: the first entry wins.
constexpr Range kAlwaysEnabled[] = {{211, 359}, {450, 451}, {453, 454}, {459, 460}, {464, 466}, {483, 483},
                                    {485, 490}, {498, 499}, {551, 594}, {598, 599}, {604, 604}, {607, 609},
                                    {819, 819}, {32771, 32773}};
// Their update handlers come with the docking panes.
constexpr Range kDockingUpdates[] = {{32791, 32815}, {32839, 32839}};

// The workflow buttons that show the ribbon context.
constexpr int kWorkflowButtons[] = {551, 552, 604, 555, 558, 563, 568, 571, 574, 578, 582, 581};

IRibbonGallery* AsGallery(QObject* control) { return dynamic_cast<IRibbonGallery*>(control); }

}  // namespace

void CMainFrame::RegisterCommandMap() {
  CCommandMap& map = m_FrameCommands;

  // --- command entries
  for (const Pending& part : kPending)
    for (const Range& r : part.ranges)
      map.OnUnbuilt(r.first, r.last, part.owner);
  RegisterViewCommands();
  // The layout switch pane's range comes after the layout presets, which win for 4200-4208.
  map.AppendCommand(4200, 4208, [this](int id) { OnLayoutSwitch(id); });
  for (const Range& r : kConsumed)
    map.OnConsumed(r.first, r.last);
  map.OnCommand(2789, 2792, [this](int id) { m_pDocking->OnOffice2007Theme(id); });
  m_pDocking->RegisterThemeCommands(map);
  map.OnCommand(607, 609, [this](int id) { OnToggleFilter(id); });
  map.OnCommand(442, 444, [this](int id) { OnSampleCheck(id); });
  map.OnCommand(445, 447, [this](int id) { OnSampleRadio(id); });
  map.OnCommand(484, [this] { OnSampleToggle(); });
  map.OnCommand(ID_ZOOM_INDICATOR, [this] { OnZoomIndicator(); });
  map.OnCommand(ID_STOP_COMMUNICATIONS, [this] { m_IPEngine.OnStopCommunications(); });
  map.OnCommand(ID_APP_ABOUT, [this] { emit AppAboutRequested(); });
  map.OnCommand(ID_APP_EXIT, [this] { close(); });
  map.OnCommand(kCustomizeCommand, [this] { m_pCustomize->OnCustomize(); });
  map.OnCommand(ID_NEXT_PANE, [this] { OnNextPane(false); });
  map.OnCommand(ID_PREV_PANE, [this] { OnNextPane(true); });
  map.OnNotify(467, kGallerySelect, [this](QObject* control) { return OnColorGallerySelect(control); });
  map.OnNotify(468, kGallerySelect, [this](QObject* control) { return OnUndoGallerySelect(control); });

  // --- update entries
  const auto disable = [](CCmdUI& ui) { ui.Enable(false); };
  const auto enable = [](CCmdUI& ui) { ui.Enable(true); };
  for (const Range& r : kAlwaysDisabled)
    map.OnUpdate(r.first, r.last, disable);
  const struct {
    int id;
    int (CChildView::*flag)() const;
  } canvasFlags[] = {{260, &CChildView::ShowGrid},
                     {261, &CChildView::SnapToGrid},
                     {262, &CChildView::ShowRulers},
                     {263, &CChildView::RulersToGrid}};
  for (const auto& f : canvasFlags) {
    const auto flag = f.flag;
    map.OnUpdate(f.id, [this, flag](CCmdUI& ui) { ui.SetCheck(m_wndView && (m_wndView->*flag)() ? 1 : 0); });
  }
  map.OnUpdate(266, [this](CCmdUI& ui) { ui.SetCheck(m_bFitToWindow ? 1 : 0); });
  map.OnUpdate(337, [this](CCmdUI& ui) { ui.SetCheck(m_pDocking->m_nLayoutSaveMode ? 1 : 0); });
  for (const Range& r : kAlwaysEnabled)
    map.OnUpdate(r.first, r.last, enable);
  map.OnUpdate(442, 444, [this](CCmdUI& ui) { ui.SetCheck(m_bSampleCheck[static_cast<size_t>(ui.m_nID - 442)]); });
  map.OnUpdate(445, 447, [this](CCmdUI& ui) { ui.SetCheck(ui.m_nID == 445 + m_nSampleRadio ? 1 : 0); });
  map.OnUpdate(484, [this](CCmdUI& ui) { ui.SetCheck(m_bSampleToggle ? 1 : 0); });
  map.OnUpdate(467, [this](CCmdUI& ui) { OnUpdateColorGallery(ui); });
  map.OnUpdate(468, [this](CCmdUI& ui) { OnUpdateUndoGallery(ui); });
  map.OnUpdate(2771, 2792, [this](CCmdUI& ui) { ui.SetCheck(ui.m_nID == m_pDocking->ThemeId() ? 1 : 0); });
  for (const Range& r : kDockingUpdates)
    map.OnUpdatePending(r.first, r.last);
  m_pIPSystem->RegisterMatrixCommands(m_FrameCommands);
}

// --- the sample controls

void CMainFrame::OnSampleCheck(int id) {
  int& flag = m_bSampleCheck[static_cast<size_t>(id - 442)];
  flag = !flag;
}

void CMainFrame::OnSampleRadio(int id) { m_nSampleRadio = id - 445; }

void CMainFrame::OnSampleToggle() { m_bSampleToggle = !m_bSampleToggle; }

void CMainFrame::OnUpdateColorGallery(CCmdUI& ui) {
  if (IRibbonGallery* gallery = AsGallery(ui.m_pOther))
    gallery->SetCheckedItem(m_nGalleryColor);
  ui.Enable();
}

int CMainFrame::OnColorGallerySelect(QObject* control) {
  IRibbonGallery* gallery = AsGallery(control);
  if (!gallery)
    return 0;
  if (gallery->SelectedItemId() >= 0)
    m_nGalleryColor = gallery->SelectedItemId();
  return 1;
}

void CMainFrame::OnUpdateUndoGallery(CCmdUI& ui) {
  if (m_pDesigner->m_bEmulation)
    return;
  ui.Enable();
  IRibbonGallery* gallery = AsGallery(ui.m_pOther);
  if (!gallery)
    return;
  // One entry for each edit the history can undo.
  const int count = static_cast<int>(m_pDesigner->m_UndoHistory.UndoCount());
  gallery->RemoveAllItems();
  // Ids from 0: pointing at item k lights items 0 to k and announces k + 1 actions.
  for (int i = 1; i <= count; ++i)
    gallery->AddItem(i - 1, QString::asprintf("Undo String %i", i));
  gallery->OnSelectionChanged();
  gallery->SetHeight(count * gallery->ItemHeight() + 2);
}

int CMainFrame::OnUndoGallerySelect(QObject* control) {
  if (m_pDesigner->m_bEmulation)
    return 0;
  IRibbonGallery* gallery = AsGallery(control);
  if (!gallery)
    return 0;
  qxms::AppMessageBox(QString::asprintf("Undo last %i actions", gallery->SelectedIndex() + 1), qxms::MB_OK, this);
  return 1;
}

// --- the device-category filter and the ribbon context

void CMainFrame::OnToggleFilter(int id) {
  m_nDeviceFilter ^= 1 << (id - 607);
  UpdateFilterButtons();
}

void CMainFrame::UpdateFilterButtons() {
  if (!m_pRibbon)
    return;
  for (int bit = 0; bit < 3; ++bit)
    if (QAction* button = m_Router.FindAction(607 + bit)) {
      button->setCheckable(true);
      button->setChecked((m_nDeviceFilter >> bit) & 1);
    }
}

void CMainFrame::SetRibbonContext(int id) {
  if (!m_pRibbon)
    return;
  m_nRibbonContext = id;
  for (int button : kWorkflowButtons)
    if (QAction* action = m_Router.FindAction(button)) {
      action->setCheckable(true);
      action->setChecked(id == button);
    }
  if (m_nRibbonContext == 581)
    m_nRibbonContext = 0;
}

void CMainFrame::PostCommand(int id) {
  QMetaObject::invokeMethod(this, [this, id] { SendCommand(id); }, Qt::QueuedConnection);
}
