// The designer's edit commands and state: the ribbon's edit commands, lock and developer-fix
// marks, the switch into and out of emulation, the edit mode and the selection. Every command
// acts on the designer selection and on the canvas tool.
#include "app/designer/designer.h"
#include "app/panes/libdeviceview.h"
#include "pagemodel/buttonelement.h"
#include "pagemodel/element.h"
#include "pagemodel/graphicelement.h"
#include "pagemodel/page.h"
#include "pagemodel/textelement.h"
#include "platform/prompts.h"
#include "project/childview.h"
#include "project/deviceproject.h"
#include "project/esscene.h"
#include "ui/commandrouter.h"
#include "ui/questiondialogs.h"

#include <QApplication>
#include <algorithm>
#include <iterator>

namespace {

constexpr int kShowPropertiesCommand = 135;
constexpr int kDefaultDepth = 100;
// Command 821 sets this fix type on the page or element, and command 822 sets 0 in its place.
constexpr int kFixedByDeveloper = 3;
constexpr int kUndoKindVisible = 4;
constexpr int kUndoKindText = 5;

bool IsTextBody(const CElement* e) { return e && e->HasBodyOfKind(kKindText); }

// A full copy of `part` carrying the text t in its text or graphic caption fields.
std::unique_ptr<CElement> CopyWithText(CElement* part, const QString& t) {
  // The original is left untouched, so the copy can serve as the new state in an undo record. A
  // body that is neither text nor graphic comes back as a plain clone.
  std::unique_ptr<CElement> copy = part->Clone();
  if (auto* text = dynamic_cast<CTextElement*>(copy->GetBody()))
    text->SetDesignText(t);
  else if (auto* graphic = dynamic_cast<CGraphicElement*>(copy->GetBody()))
    graphic->SetCaptionText(t);
  return copy;
}

}  // namespace

CDesigner::CDesigner(IDesignerHost& host, QWidget& window, CCommandRouter& router)
    : m_host(host), m_window(window), m_Router(router) {}

CDesigner::~CDesigner() = default;

void CDesigner::RegisterCommands(CCommandMap& map) {
  // Wraps an edit method so that emulation and any active tool end before it runs. The inner
  // lambda holds the method pointer by value, because it is called long after this helper has
  // returned; it also holds this, so the designer must outlive the map's use of it.
  const auto cancelThen = [this](void (CDesigner::*op)()) {
    return [this, op] {
      CancelCanvasTool();
      (this->*op)();
    };
  };
  map.OnCommand(216, [this] {
    CancelCanvasTool();
    PasteClipboard(m_pClipboardRecord.get());
  });
  // Copying has to come first, while the selection still exists.
  map.OnCommand(217, [this] {
    CancelCanvasTool();
    CopySelection();
    DeleteSelection();
  });
  map.OnCommand(218, cancelThen(&CDesigner::CopySelection));
  // The clipboard record is fetched only after CopySelection has run, so the paste works from what
  // the copy left there and not from an earlier record.
  map.OnCommand(219, [this] {
    CancelCanvasTool();
    CopySelection();
    PasteClipboard(m_pClipboardRecord.get());
  });
  map.OnCommand(220, cancelThen(&CDesigner::DeleteSelection));
  map.OnCommand(221, [] {});  // shown among the edit commands; nothing of its own
  map.OnCommand(222, cancelThen(&CDesigner::UndoEdit));
  map.OnCommand(223, cancelThen(&CDesigner::RedoEdit));
  for (const int id : {240, 241}) {
    map.OnCommand(id, [this, id] {
      // Shift marks the element alone, not its parts.
      const bool shift = QApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
      CancelCanvasTool();
      // Both ids share one handler: 240 locks and 241 unlocks.
      LockSelection(id == 240, shift);
    });
  }
  map.OnCommand(366, cancelThen(&CDesigner::AddSelectionToLibrary));
  map.OnCommand(491, [this] {
    CancelCanvasTool();
    if (m_pSelectedElement)
      LinkElementToDevice(m_pSelectedElement);
  });
  map.OnConsumed(820, 820);
  // Enabled only in page mode with a page selected; a page that stays selected while an element is
  // being edited is not enough.
  map.OnUpdate(820, [this](CCmdUI& ui) { ui.Enable(m_nEditMode == kEditModePage && m_pSelectedPage); });
  map.OnCommand(821, [this] { OnDeveloperFix(kFixedByDeveloper); });
  map.OnCommand(822, [this] { OnDeveloperFix(0); });

  // The Element menu.
  map.OnCommand(401, 438, [this](int id) { OnElementCommand(id); });
  map.OnCommand(448, [this] { SetDefaultDepth(); });
  map.OnConsumed(479, 479);
  map.OnUpdate(401, 438, [this](CCmdUI& ui) { OnUpdateElementMenu(ui); });
  map.OnUpdate(479, [this](CCmdUI& ui) { OnUpdateElementMenu(ui); });
  map.OnUpdate(448, [](CCmdUI& ui) { ui.Enable(true); });

  // The New Element menu.
  map.OnCommand(630, 642, [this](int id) { OnNewElement(id); });
  map.OnConsumed(643, 651);
  map.OnUpdate(630, 651, [](CCmdUI& ui) { ui.Enable(true); });
}

// --- emulation and the canvas tool

void CDesigner::CancelCanvasTool() {
  // Emulation ends before the tool is reset. A view already on tool 0 is left alone, so calling
  // this ahead of every command costs nothing when idle.
  if (m_bEmulation)
    EndEmulation();
  CChildView* view = m_host.CanvasView();
  if (view && view->GetTool() != 0)
    view->SetTool(0, true);
}

void CDesigner::EndEmulation() {
  // While a switch is in progress, a call that arrives from within SetEmulateMode must not undo
  // it, so only the sequence number is cleared. Otherwise the flag and the view are both put back
  // to editing.
  if (!m_bEmulationSwitching) {
    m_bEmulation = 0;
    if (CChildView* view = m_host.CanvasView())
      view->SetEmulateMode(false);
  }
  m_host.ClearSequenceNumber();
}

void CDesigner::StartEmulation() {
  m_host.ClearSequenceNumber();
  OnEmulator();
}

void CDesigner::OnEmulator() {
  // Raised just around SetEmulateMode. It has to be lowered again before the failure check, or
  // EndEmulation would skip its work and leave m_bEmulation at 1 with no emulation running.
  m_bEmulationSwitching = 1;
  m_bEmulation = 1;
  CChildView* view = m_host.CanvasView();
  const bool ok = view && view->SetEmulateMode(true);
  m_bEmulationSwitching = 0;
  if (!ok)
    EndEmulation();
}

// Works in both directions with the same guard as OnEmulator. If the view is missing or refuses,
// the result is emulation off, whichever way the switch was going. Unlike StartEmulation, a
// successful switch does not clear the sequence number here.
void CDesigner::ToggleEmulation() {
  m_bEmulationSwitching = 1;
  m_bEmulation = !m_bEmulation;
  CChildView* view = m_host.CanvasView();
  const bool ok = view && view->SetEmulateMode(m_bEmulation != 0);
  m_bEmulationSwitching = 0;
  if (!ok)
    EndEmulation();
}

void CDesigner::SetEditMode(int mode, bool showProperties) {
  CancelCanvasTool();
  static constexpr int kRemembered[] = {5, 13, 14, 15, 20};
  // Only the listed modes are worth returning to, so passing through another keeps the older
  // memory. Going from 13 to 7 remembers 13; going on from 7 to 20 still leaves 13, as 7 is not in
  // the list.
  if (m_nPrevEditMode != m_nEditMode && std::find(std::begin(kRemembered), std::end(kRemembered), m_nEditMode) != std::end(kRemembered))
    m_nPrevEditMode = m_nEditMode;
  m_nEditMode = mode;
  if (showProperties)
    m_host.RunCommand(kShowPropertiesCommand);
}

void CDesigner::SelectArrangeTool(int tool) {
  if (m_bEmulation)
    EndEmulation();
  CChildView* view = m_host.CanvasView();
  // An arrange tool starts with no element selected. Passing null to OnCanvasHook drops the
  // element but keeps its page.
  if (m_pSelectedElement) {
    OnCanvasHook(nullptr, true);
    if (view)
      view->ClearFocus();
  }
  if (view)
    view->SetTool(tool, false);
}

// --- the selection

void CDesigner::OnCanvasHook(CElement* element, bool) {
  // A null element clears only the element. The page stays selected, so page commands and
  // InsertNewElement still have a target.
  m_pSelectedElement = element;
  if (element)
    m_pSelectedPage = element->GetPage();
}

void CDesigner::OnProjectReleased(CDeviceProject* project) {
  // The history's records and the designer's selection name the project's elements.
  m_UndoHistory.ClearAll();
  // Both checks call into the selected objects, so this must run while the project's elements and
  // pages still exist. A selection in another project survives, though the undo history is cleared
  // as a whole.
  if (m_pSelectedElement && m_pSelectedElement->GetProject() == project)
    m_pSelectedElement = nullptr;
  if (m_pSelectedPage && m_pSelectedPage->GetProject() == project)
    m_pSelectedPage = nullptr;
}

bool CDesigner::IsOverLibraryView(QPoint screen, Qt::KeyboardModifiers) {
  // Happens even when the answer turns out to be false: asking the question already ends emulation
  // and the active tool.
  CancelCanvasTool();
  CLibDeviceView* library = m_host.LibraryDeviceView();
  if (!library || !library->isVisible())
    return false;
  const QPoint local = library->mapFromGlobal(screen);
  // Being over the view is not enough; it must also have a current list, which a negative index
  // denies.
  return library->rect().contains(local) && library->GetCurrentList() >= 0;
}

void CDesigner::ListElementProperties(QStringList& list, int flags) {
  // The previous mode counts too, so an element's properties can still be listed after leaving
  // element mode for another one.
  if ((m_nEditMode == kEditModeElement || m_nPrevEditMode == kEditModeElement) && m_pSelectedElement)
    m_pSelectedElement->ListProperties(list, flags);
}

void CDesigner::SetClipboardRecord(std::unique_ptr<CUndoRecord> record) {
  // The kind is read before the move, which leaves record empty. A null record empties the
  // clipboard and sets the kind to 0.
  m_nClipboardKind = record ? record->m_nSubKind : 0;
  m_pClipboardRecord = std::move(record);
}

CUndoRecord* CDesigner::GetClipboardRecord(int kind) {
  // Zero stands for the current edit mode. A record of another kind yields null, so an element
  // record asked for with 0 in page mode is not returned. The designer keeps ownership of the
  // record.
  if (kind == 0)
    kind = m_nEditMode;
  return m_nClipboardKind == kind ? m_pClipboardRecord.get() : nullptr;
}

// --- the element commands

void CDesigner::ToggleElementVisible() {
  CElement* e = m_pSelectedElement;
  if (!e)
    return;
  auto record = std::make_unique<CUndoRecord>();
  std::unique_ptr<CElement> copy = e->CloneBase();
  // Visibility is a number, not a flag: 0.0 becomes 1.0, and anything else, such as 0.5, becomes
  // 0.0. The change is made on the copy, and the record pushed below carries it as the element's
  // new state.
  copy->SetVisible(e->GetVisible() == 0.0 ? 1.0 : 0.0);
  record->AddElement(e, MakeElementCopyState(std::move(copy)));
  record->m_nKind = kUndoKindVisible;
  record->m_nSubKind = kEditModeElement;
  record->m_pOwner = m_host.CanvasHost();
  PushUndoCommand(std::move(record));
  m_host.InvalidateCanvas();
}

int CDesigner::AskDefaultDepth() {
  // When set, this callback answers in place of the dialog.
  if (m_AskDefaultDepth)
    return m_AskDefaultDepth();
  CDialogIsCustom dialog(&m_window);
  dialog.m_nMode = 1;
  if (dialog.DoModal() != qxms::IDOK)
    return qxms::IDCANCEL;
  return dialog.m_bNo ? qxms::IDNO : qxms::IDYES;
}

void CDesigner::SetDefaultDepth() {
  if (!m_pSelectedElement)
    return;
  // Only No keeps the depth: closing the question counts as Yes.
  if (AskDefaultDepth() != qxms::IDNO && m_pSelectedElement)
    m_pSelectedElement->SetDepth(kDefaultDepth);
}

void CDesigner::ChangeElementText() {
  CElement* e = m_pSelectedElement;
  if (m_nEditMode != kEditModeElement || !e)
    return;
  const int kind = e->GetKind();
  auto* graphic = kind == kKindGraphic ? dynamic_cast<CGraphicElement*>(e->GetBody()) : nullptr;
  auto* button = kind == kKindButton ? dynamic_cast<CButtonElement*>(e->GetBody()) : nullptr;
  // Text elements, buttons and graphics with a caption element go on; everything else stops before
  // the prompt appears.
  if (!(kind == kKindText || button || (graphic && graphic->GetCaptionElement())))
    return;
  const QString t = qxms::Prompts().GetText(&m_window, QStringLiteral("Change Element Text"), e->GetDisplayText(), false);
  // An empty answer changes nothing, so a text cannot be blanked this way.
  if (t.isEmpty())
    return;
  auto record = std::make_unique<CUndoRecord>();
  // All the parts of a button go into one record, so the states change and undo together. Slots 1,
  // 3, 5 and 7 are visited and empty ones skipped; a part without a text body is recorded as an
  // unchanged clone.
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
  record->m_pOwner = m_host.CanvasHost();
  PushUndoCommand(std::move(record));
  m_host.InvalidateCanvas();
}

void CDesigner::LockSelection(bool lock, bool elementOnly) {
  // The last argument asks for the parts as well, hence the negation: elementOnly true passes
  // false.
  if (m_pSelectedElement)
    m_pSelectedElement->SetLocked(lock ? 1 : 0, true, !elementOnly);
}

void CDesigner::OnDeveloperFix(int fixType) {
  CancelCanvasTool();
  // The edit mode decides the target, so a page that is merely still selected is not marked while
  // an element is being edited.
  if (m_nEditMode == kEditModePage && m_pSelectedPage)
    m_pSelectedPage->SetFixType(fixType, true);
  else if (m_nEditMode == kEditModeElement && m_pSelectedElement)
    m_pSelectedElement->SetFixType(fixType, true);
}

void CDesigner::InsertNewElement(std::unique_ptr<CElement> element, int x, int y) {
  CPage* page = m_pSelectedPage;
  // The element was handed over, so without a selected page it is destroyed on return.
  if (!page || !element)
    return;
  // Kept because the unique_ptr is empty once the page has adopted the element, while the last
  // lines still need to select it.
  CElement* e = element.get();
  const PanelRect moved = e->GetRect().MovedTo(x, y);
  e->SetDesignRect(moved);
  e->SetRuntimeRect(moved);
  e->SetContext(page, page->GetProject(), nullptr, false);
  constexpr unsigned kDeepest = 32766;
  // The result stays between 2 and 32766, and one less is passed to AddDepth. A maximum depth of 0
  // gives 2 and passes 1; 10 gives 11 and passes 10; 40000 is capped at 32766 and passes 32765.
  const unsigned d = std::min(std::max(page->GetMaxDepth(), 1u) + 1, kDeepest);
  e->SetPlace(0, e->GetSubIndex());
  e->AddDepth(static_cast<int>(d > 1 ? d - 1 : d));
  // The page deletes the element it held before: nothing may name it afterwards.
  if (CElement* previous = page->GetInsertedElement()) {
    m_UndoHistory.Forget(previous);
    if (m_pSelectedElement == previous)
      m_pSelectedElement = nullptr;
  }
  page->AdoptInsertedElement(std::move(element));
  if (CChildView* view = m_host.CanvasView())
    view->setFocus();
  // This also ends emulation and resets the tool, so the new element is selected only once the
  // canvas is back to plain editing.
  SetEditMode(kEditModeElement, true);
  OnCanvasHook(e, true);
}
