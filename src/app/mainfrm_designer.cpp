// The designer's side of the main window: the edit commands of the ribbon, the Element menu
// (4109) and the New Element menu (4110), lock and developer-fix marks, the switch into and
// out of emulation. Every command acts on the designer selection and on the canvas tool.
#include "app/mainfrm.h"
#include "app/libdeviceview.h"
#include "core/undorecord.h"
#include "pagemodel/buttonelement.h"
#include "pagemodel/element.h"
#include "pagemodel/graphicelement.h"
#include "pagemodel/page.h"
#include "pagemodel/textelement.h"
#include "platform/prompts.h"
#include "project/childview.h"
#include "project/esscene.h"
#include "ui/questiondialogs.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>

namespace {

// The command SetEditMode sends when its caller asks for the properties to be shown.
constexpr int kShowPropertiesCommand = 135;
constexpr int kDefaultDepth = 100;
constexpr int kFixedByDeveloper = 3;
constexpr int kUndoKindVisible = 4;
constexpr int kUndoKindText = 5;

// The Element menu: id and caption, in menu order; 0 is a separator.
struct MenuItem {
  // Ids are command ids that BuildElementMenu binds to the router, so a caption can change freely,
  // but an id has to match the ranges in RegisterDesignerCommands and the tests in
  // OnElementCommand and OnUpdateElementMenu.
  int id;
  const char* text;
};
constexpr MenuItem kElementMenu[] = {
    {401, "Deselect"},
    {0, nullptr},
    {402, "Click Selection"},
    {403, "Area Selection"},
    {404, "Line Selection"},
    {0, nullptr},
    {405, "Visible"},
    {448, "Default Depth"},
    {430, "Change Element Text"},
    {0, nullptr},
    {406, "Escape"},
    {407, "Alignment: Horizontal Top"},
    {408, "Alignment: Horizontal Center (F5)"},
    {409, "Alignment: Horizontal Bottom"},
    {410, "Alignment: Vertical Left"},
    {411, "Alignment: Vertical Center (F6)"},
    {412, "Alignment: Vertical Right"},
    {413, "Spacing: Horizontal From Left"},
    {414, "Spacing: Horizontal Dividing (F7)"},
    {415, "Spacing: Horizontal From Right"},
    {416, "Spacing: Vertical From Top"},
    {417, "Spacing: Vertical Dividing (F8)"},
    {418, "Spacing: Vertical From Bottom"},
    {419, "2D Matrix Aligment: Left-Top Based"},
    {420, "2D Matrix Aligment: Left-Top Dividing (F9)"},
    {421, "2D Matrix Aligment: Right-Bottom Based"},
    {422, "2D Matrix Aligment: Right-Top Based"},
    {423, "2D Matrix Aligment: Left-Bottom Dividing"},
    {424, "2D Matrix Aligment: Left-Bottom Based"},
    {425, "Autodetect"},
    {426, "2 Rows"},
    {427, "3 Rows"},
    {428, "4 Rows"},
    {429, "5 Rows"},
    {0, nullptr},
    {431, "Duplicate"},
    {432, "Copy"},
    {433, "Cut"},
    {434, "Delete"},
    {435, "Paste"},
    {436, "Add to Library"},
    {0, nullptr},
    {437, "Undo"},
    {438, "Redo"},
    {0, nullptr},
    {479, "Edit Module"},
};

// The two media-player submenus of New Element; their entries have no effect.
constexpr MenuItem kTabletPlayers[] = {{644, "Video"}, {645, "Audio"}, {646, "Playlist"}, {647, "Controls"}};
// Both player tables must keep exactly four entries, because BuildNewElementMenu receives them as
// plain pointers and loops to 4 without knowing their length.
constexpr MenuItem kPortablePlayers[] = {{648, "Video"}, {649, "Audio"}, {650, "Playlist"}, {651, "Controls"}};

// Accepts null, so an empty slot counts as not being text.
bool IsTextBody(const CElement* e) { return e && e->HasBodyOfKind(kKindText); }

// A full copy of `part` carrying the text t in its text or graphic caption fields.
std::unique_ptr<CElement> CopyWithText(CElement* part, const QString& t) {
  // The live part is left untouched: the new text goes only into the clone, which the caller
  // stores as a state in an undo record. A body that is neither text nor graphic comes back as an
  // unchanged clone.
  std::unique_ptr<CElement> copy = part->Clone();
  if (auto* text = dynamic_cast<CTextElement*>(copy->GetBody()))
    text->SetDesignText(t);
  else if (auto* graphic = dynamic_cast<CGraphicElement*>(copy->GetBody()))
    graphic->SetCaptionText(t);
  return copy;
}

}  // namespace

void CMainFrame::RegisterDesignerCommands() {
  CCommandMap& map = m_FrameCommands;
  // Wraps a member function so that emulation and the canvas tool are ended before it runs. The
  // inner lambda copies op, since it is called long after this function has returned.
  const auto cancelThen = [this](void (CMainFrame::*op)()) {
    return [this, op] {
      CancelCanvasTool();
      (this->*op)();
    };
  };
  // Paste gets a borrowed pointer. The record stays owned by m_pClipboardRecord, here as in the
  // other paste handlers.
  map.OnCommand(216, [this] {
    CancelCanvasTool();
    PasteClipboard(m_pClipboardRecord.get());
  });
  // The copy has to come before the delete, which takes away the selection that is being copied.
  map.OnCommand(217, [this] {
    CancelCanvasTool();
    CopySelection();
    DeleteSelection();
  });
  map.OnCommand(218, cancelThen(&CMainFrame::CopySelection));
  // Duplicating is a copy followed by a paste of the clipboard record, with no path of its own.
  // Element menu item 431 does the same.
  map.OnCommand(219, [this] {
    CancelCanvasTool();
    CopySelection();
    PasteClipboard(m_pClipboardRecord.get());
  });
  map.OnCommand(220, cancelThen(&CMainFrame::DeleteSelection));
  map.OnCommand(221, [] {});  // shown among the edit commands; nothing of its own
  map.OnCommand(222, cancelThen(&CMainFrame::UndoEdit));
  map.OnCommand(223, cancelThen(&CMainFrame::RedoEdit));
  for (const int id : {240, 241}) {
    // One handler serves both ids: 240 locks and 241 unlocks. The Shift state is read first, so
    // nothing done while cancelling the tool can delay that reading.
    map.OnCommand(id, [this, id] {
      // Shift marks the element alone, not its parts.
      const bool shift = QApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
      CancelCanvasTool();
      LockSelection(id == 240, shift);
    });
  }
  map.OnCommand(366, cancelThen(&CMainFrame::AddSelectionToLibrary));
  map.OnCommand(491, [this] {
    CancelCanvasTool();
    if (m_pSelectedElement)
      LinkElementToDevice(m_pSelectedElement);
  });
  map.OnConsumed(820, 820);
  // The command itself is consumed, so this handler affects only how its control looks: enabled in
  // page mode with a page selected.
  map.OnUpdate(820, [this](CCmdUI& ui) { ui.Enable(m_nEditMode == kEditModePage && m_pSelectedPage); });
  map.OnCommand(821, [this] { OnDeveloperFix(kFixedByDeveloper); });
  map.OnCommand(822, [this] { OnDeveloperFix(0); });

  // The Element menu.
  map.OnCommand(401, 438, [this](int id) { OnElementCommand(id); });
  map.OnCommand(448, [this] { SetDefaultDepth(); });
  map.OnConsumed(479, 479);
  // Item 479 lies outside the 401-438 range and needs its own entry to reach the same update
  // handler.
  map.OnUpdate(401, 438, [this](CCmdUI& ui) { OnUpdateElementMenu(ui); });
  map.OnUpdate(479, [this](CCmdUI& ui) { OnUpdateElementMenu(ui); });
  map.OnUpdate(448, [](CCmdUI& ui) { ui.Enable(true); });

  // The New Element menu.
  map.OnCommand(630, 642, [this](int id) { OnNewElement(id); });
  map.OnConsumed(643, 651);
  map.OnUpdate(630, 651, [](CCmdUI& ui) { ui.Enable(true); });
}

// --- emulation and the canvas tool

void CMainFrame::CancelCanvasTool() {
  // Emulation goes first, then the tool. Tool 0 means no tool is active, so the view is not asked
  // to reset when it is already idle.
  if (m_bEmulation)
    EndEmulation();
  if (m_wndView && m_wndView->GetTool() != 0)
    m_wndView->SetTool(0, true);
}

// While m_bEmulationSwitching is set, only the sequence number is cleared. A call that arrives
// from inside SetEmulateMode therefore cannot reverse the switch in progress or call the view
// again.
void CMainFrame::EndEmulation() {
  if (!m_bEmulationSwitching) {
    m_bEmulation = 0;
    if (m_wndView)
      m_wndView->SetEmulateMode(false);
  }
  ClearSequenceNumber();
}

// m_bEmulation is already 1 while the view switches, and the switching flag guards it against a
// nested EndEmulation. The flag must drop before the failure check, otherwise EndEmulation would
// skip the reset and leave m_bEmulation at 1. Having no view counts as failure.
void CMainFrame::StartEmulation() {
  ClearSequenceNumber();
  m_bEmulationSwitching = 1;
  m_bEmulation = 1;
  const bool ok = m_wndView && m_wndView->SetEmulateMode(true);
  m_bEmulationSwitching = 0;
  if (!ok)
    EndEmulation();
}

// Works in both directions with the same guard as StartEmulation. A false result from the view, or
// no view at all, ends with emulation off whichever way the toggle was going.
void CMainFrame::ToggleEmulation() {
  m_bEmulationSwitching = 1;
  m_bEmulation = !m_bEmulation;
  const bool ok = m_wndView && m_wndView->SetEmulateMode(m_bEmulation != 0);
  m_bEmulationSwitching = 0;
  if (!ok)
    EndEmulation();
}

void CMainFrame::SetEditMode(int mode, bool showProperties) {
  CancelCanvasTool();
  static constexpr int kRemembered[] = {5, 13, 14, 15, 20};
  // Runs before m_nEditMode is overwritten, so it stores the mode being left, and only if that
  // mode is listed. Going from 13 to 5 stores 13; going from 7 to 5 keeps whatever was stored
  // earlier.
  if (m_nPrevEditMode != m_nEditMode && std::find(std::begin(kRemembered), std::end(kRemembered), m_nEditMode) != std::end(kRemembered))
    m_nPrevEditMode = m_nEditMode;
  m_nEditMode = mode;
  if (showProperties)
    SendCommand(kShowPropertiesCommand);
}

// Drops the selection before the tool starts, so an arrange tool begins with no element selected.
// The previous tool is not reset to 0 first; SetTool replaces it directly.
void CMainFrame::SelectArrangeTool(int tool) {
  if (m_bEmulation)
    EndEmulation();
  if (m_pSelectedElement) {
    OnCanvasHook(nullptr, true);
    if (m_wndView)
      m_wndView->ClearFocus();
  }
  if (m_wndView)
    m_wndView->SetTool(tool, false);
}

// Null clears the element but keeps the selected page, so page commands and New Element still have
// a target after a deselect. The second argument is ignored.
void CMainFrame::OnCanvasHook(CElement* element, bool) {
  m_pSelectedElement = element;
  if (element)
    m_pSelectedPage = element->GetPage();
}

// Asking the question has a side effect: emulation and the canvas tool are cancelled even when the
// answer is false.
bool CMainFrame::IsOverLibraryView(QPoint screen, Qt::KeyboardModifiers) {
  CancelCanvasTool();
  if (!m_pLibDeviceView || !m_pLibDeviceView->isVisible())
    return false;
  const QPoint local = m_pLibDeviceView->mapFromGlobal(screen);
  // Being inside the view is not enough; a list must also be current, with an index of 0 or more.
  return m_pLibDeviceView->rect().contains(local) && m_pLibDeviceView->GetCurrentList() >= 0;
}

void CMainFrame::ListElementProperties(QStringList& list, int flags) {
  // The remembered mode counts too, so the properties can still be listed after the window has
  // moved on from element mode.
  if ((m_nEditMode == kEditModeElement || m_nPrevEditMode == kEditModeElement) && m_pSelectedElement)
    m_pSelectedElement->ListProperties(list, flags);
}

void CMainFrame::SetClipboardRecord(std::unique_ptr<CUndoRecord> record) {
  // The kind has to be read before the move on the next line empties record. A null record clears
  // the clipboard and sets the kind to 0.
  m_nClipboardKind = record ? record->m_nSubKind : 0;
  m_pClipboardRecord = std::move(record);
}

// Kind 0 stands for the current edit mode. The result is borrowed, and null when the clipboard
// holds another kind, so callers must check it.
CUndoRecord* CMainFrame::GetClipboardRecord(int kind) {
  if (kind == 0)
    kind = m_nEditMode;
  return m_nClipboardKind == kind ? m_pClipboardRecord.get() : nullptr;
}

// --- the element commands

void CMainFrame::ToggleElementVisible() {
  CElement* e = m_pSelectedElement;
  if (!e)
    return;
  auto record = std::make_unique<CUndoRecord>();
  std::unique_ptr<CElement> copy = e->CloneBase();
  // Visibility is a number, and anything other than 0.0 counts as visible: 0.5 becomes 0.0, and
  // only 0.0 becomes 1.0. The flip is made on the copy, not on e.
  copy->SetVisible(e->GetVisible() == 0.0 ? 1.0 : 0.0);
  record->AddElement(e, MakeElementCopyState(std::move(copy)));
  record->m_nKind = kUndoKindVisible;
  record->m_nSubKind = kEditModeElement;
  record->m_pOwner = this;
  PushUndoCommand(std::move(record));
  InvalidateCanvas();
}

int CMainFrame::AskDefaultDepth() {
  CDialogIsCustom dialog(this);
  dialog.m_nMode = 1;
  if (dialog.DoModal() != qxms::IDOK)
    return qxms::IDCANCEL;
  return dialog.m_bNo ? qxms::IDNO : qxms::IDYES;
}

// The selection is tested again after the question, because the modal dialog runs an event loop in
// which it may be cleared. The depth is set directly, without an undo record made here.
void CMainFrame::SetDefaultDepth() {
  if (!m_pSelectedElement)
    return;
  // Only No keeps the depth: closing the question counts as Yes.
  if (AskDefaultDepth() != qxms::IDNO && m_pSelectedElement)
    m_pSelectedElement->SetDepth(kDefaultDepth);
}

void CMainFrame::ChangeElementText() {
  CElement* e = m_pSelectedElement;
  if (m_nEditMode != kEditModeElement || !e)
    return;
  const int kind = e->GetKind();
  auto* graphic = kind == kKindGraphic ? dynamic_cast<CGraphicElement*>(e->GetBody()) : nullptr;
  auto* button = kind == kKindButton ? dynamic_cast<CButtonElement*>(e->GetBody()) : nullptr;
  // Lets through text elements, buttons, and graphics that have a caption element; for other kinds
  // the user is not prompted.
  if (!(kind == kKindText || button || (graphic && graphic->GetCaptionElement())))
    return;
  // An empty answer leaves the element as it is, so this command cannot blank a text.
  const QString t = qxms::Prompts().GetText(this, QStringLiteral("Change Element Text"), e->GetDisplayText(), false);
  if (t.isEmpty())
    return;
  auto record = std::make_unique<CUndoRecord>();
  // All the button's states go into one record, so the edit is a single undo step. Parts without a
  // text body are added as plain clones.
  if (button) {
    // The text parts of the up, down, over and disabled states sit in the odd slots.
    for (int slot = 1; slot < 8; slot += 2)
      if (CElement* part = button->GetPart(slot))
        record->AddElement(part, MakeElementCopyState(IsTextBody(part) ? CopyWithText(part, t) : part->Clone()));
  } else {
    record->AddElement(e, MakeElementCopyState(CopyWithText(e, t)));
  }
  record->m_nKind = kUndoKindText;
  record->m_nSubKind = kEditModeElement;
  record->m_pOwner = this;
  PushUndoCommand(std::move(record));
  InvalidateCanvas();
}

void CMainFrame::LockSelection(bool lock, bool elementOnly) {
  // The last argument says whether the parts are included, hence the negation of elementOnly.
  if (m_pSelectedElement)
    m_pSelectedElement->SetLocked(lock ? 1 : 0, true, !elementOnly);
}

// The edit mode picks the target, page or element; in other modes only the tool is cancelled.
void CMainFrame::OnDeveloperFix(int fixType) {
  CancelCanvasTool();
  if (m_nEditMode == kEditModePage && m_pSelectedPage)
    m_pSelectedPage->SetFixType(fixType, true);
  else if (m_nEditMode == kEditModeElement && m_pSelectedElement)
    m_pSelectedElement->SetFixType(fixType, true);
}

void CMainFrame::OnElementCommand(int id) {
  CChildView* view = m_wndView;
  const int tool = view ? view->GetTool() : 0;
  // Taken before any command runs. It gates only the last branch, the clipboard, delete and
  // library items; the cases in the switch do their own checks.
  const bool selected = IsElementSelected();
  switch (id) {
  case 401:
    if (m_pSelectedElement)
      OnCanvasHook(nullptr, true);
    if (view && tool != 0)
      view->ClearFocus();
    return;
  case 405:
    ToggleElementVisible();
    return;
  case 406:
    if (view && tool != 0)
      view->SetTool(0, true);
    return;
  case 430:
    ChangeElementText();
    return;
  case 431:
    CopySelection();
    PasteClipboard(m_pClipboardRecord.get());
    return;
  case 437:
    UndoEdit();
    InvalidateCanvas();
    return;
  case 438:
    RedoEdit();
    InvalidateCanvas();
    return;
  default:
    break;
  }
  // The tool number is the id less 406: 407 gives tool 1, 408 gives 2 and 424 gives 18.
  // OnUpdateElementMenu uses the same offset for the check mark.
  if (id >= 407 && id <= 424) {
    SelectArrangeTool(id - 406);
  } else if (id >= 425 && id <= 429) {
    // The rows option is the id less 424, so Autodetect (425) is 1 and 3 Rows (427) is 3.
    if (view) {
      view->m_nRowsOption = id - 424;
      view->viewport()->update();
    }
  } else if (selected) {
    // Cut (433) passes through this test and the next, copying and then deleting. Delete (434)
    // alone is held back during an in-place edit.
    if (id == 432 || id == 433)
      CopySelection();
    if (id == 433 || (id == 434 && !m_bInPlaceEdit))
      DeleteSelection();
    if (id == 435)
      PasteClipboard(m_pClipboardRecord.get());
    if (id == 436) {
      CancelCanvasTool();
      AddSelectionToLibrary();
    }
  }
}

void CMainFrame::OnUpdateElementMenu(CCmdUI& ui) {
  const int id = ui.m_nID;
  const bool selected = IsElementSelected();
  const int tool = m_wndView ? m_wndView->GetTool() : 0;
  // Without a view the value 1 puts the check mark on Autodetect.
  const int rows = m_wndView ? m_wndView->m_nRowsOption : 1;
  bool enable = true;
  int check = 0;
  if (id == 401 || (id >= 432 && id <= 436)) {
    enable = selected;
  } else if (id == 402) {
    check = 1;
  } else if (id == 403 || id == 404 || id == 479) {
    enable = false;
  } else if (id == 405) {
    enable = selected;
    check = selected && m_pSelectedElement->GetVisible() != 0.0;
  } else if (id == 406) {
    enable = tool != 0;
  } else if (id >= 407 && id <= 424) {
    check = tool == id - 406;
  } else if (id >= 425 && id <= 429) {
    check = rows == id - 424;
  } else if (id == 430) {
    enable = selected && m_pSelectedElement->HasText();
  } else if (id == 431) {
    // Duplicate can be enabled with no element selected, when the edit mode has another object to
    // copy.
    const bool mode6to10 = m_nEditMode >= 6 && m_nEditMode <= 10;
    enable = selected || ((m_nEditMode == 3 || mode6to10) && m_pCanvasDevice) ||
             (m_nEditMode == 5 && m_pMode5Object);
  } else if (id == 437) {
    enable = m_UndoHistory.CanUndo();
  } else if (id == 438) {
    enable = m_UndoHistory.CanRedo();
  }
  ui.Enable(enable);
  // Only the tool, spacing and state items carry a check mark.
  if (id == 402 || id == 405 || (id >= 407 && id <= 429))
    ui.SetCheck(check);
}

// --- New Element

void CMainFrame::OnNewElement(int id) {
  if (!m_pSelectedPage)
    return;
  for (const NewElementCommand& c : kNewElementCommands) {
    if (c.id != id)
      continue;
    // If the hook returns false, the unique_ptr destroys the half-built element and the page is
    // never touched.
    auto element = std::make_unique<CElement>(m_pSelectedPage, m_pSelectedPage->GetProject(), nullptr);
    if (!((*element).*c.hook)())
      return;
    InsertNewElement(std::move(element), 0, 0);
    return;
  }
}

void CMainFrame::InsertNewElement(std::unique_ptr<CElement> element, int x, int y) {
  CPage* page = m_pSelectedPage;
  if (!page || !element)
    return;
  // Kept because element is emptied when the page adopts it, while e is still needed to select the
  // new element at the end.
  CElement* e = element.get();
  const PanelRect moved = e->GetRect().MovedTo(x, y);
  e->SetDesignRect(moved);
  e->SetRuntimeRect(moved);
  e->SetContext(page, page->GetProject(), nullptr, false);
  constexpr unsigned kDeepest = 32766;
  // Aims one above the page's deepest element, capped at 32766, and then passes one less to
  // AddDepth. A page maximum of 0 is raised to 1, giving d = 2 and an argument of 1; a maximum of
  // 5 gives 6 and 5.
  const unsigned d = std::min(std::max(page->GetMaxDepth(), 1u) + 1, kDeepest);
  e->SetPlace(0, e->GetSubIndex());
  e->AddDepth(static_cast<int>(d > 1 ? d - 1 : d));
  // The page deletes the element it held before: nothing may name it afterwards.
  if (CElement* previous = page->GetInsertedElement()) {
    m_UndoHistory.Forget(previous);
    if (m_pSelectedElement == previous)
      m_pSelectedElement = nullptr;
  }
  // Must follow the cleanup above: once the page takes the new element, the undo history and the
  // selection would otherwise hold a dangling pointer to the old one.
  page->AdoptInsertedElement(std::move(element));
  if (m_wndView)
    m_wndView->setFocus();
  SetEditMode(kEditModeElement, true);
  OnCanvasHook(e, true);
}

// --- the menus

QMenu* CMainFrame::BuildElementMenu() {
  auto* menu = new QMenu(QStringLiteral("Element"), this);
  for (const MenuItem& item : kElementMenu) {
    if (item.id == 0) {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(QString::fromLatin1(item.text));
    // These are the ids for which OnUpdateElementMenu calls SetCheck; the two conditions have to
    // change together.
    action->setCheckable(item.id == 402 || item.id == 405 || (item.id >= 407 && item.id <= 429));
    m_Router.BindAction(action, item.id);
  }
  m_Router.BindMenu(menu);
  return menu;
}

QMenu* CMainFrame::BuildNewElementMenu() {
  auto* menu = new QMenu(QStringLiteral("New Element"), this);
  for (const NewElementCommand& c : kNewElementCommands)
    m_Router.BindAction(menu->addAction(QString::fromLatin1(c.text)), c.id);
  m_Router.BindAction(menu->addAction(QStringLiteral("WEB Control")), 643);
  const struct {
    const char* title;
    const MenuItem* items;
  } players[] = {{"Tablet Media Player", kTabletPlayers}, {"Portable Media Player", kPortablePlayers}};
  for (const auto& p : players) {
    QMenu* sub = menu->addMenu(QString::fromLatin1(p.title));
    for (int i = 0; i < 4; ++i)
      m_Router.BindAction(sub->addAction(QString::fromLatin1(p.items[i].text)), p.items[i].id);
    // Each submenu is bound separately, in addition to the parent menu.
    m_Router.BindMenu(sub);
  }
  m_Router.BindMenu(menu);
  return menu;
}

// The menu is built afresh for each showing and deletes itself on closing, since popup returns at
// once and nothing here keeps the pointer. x and y are viewport coordinates; without a view the
// cursor position is used.
void CMainFrame::ShowElementMenu(int x, int y) {
  if (m_bEmulation)
    return;
  QMenu* menu = BuildElementMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const QPoint at = m_wndView ? m_wndView->viewport()->mapToGlobal(QPoint(x, y)) : QCursor::pos();
  menu->popup(at);
}

void CMainFrame::ShowNewElementMenu() {
  QMenu* menu = BuildNewElementMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(QCursor::pos());
}
