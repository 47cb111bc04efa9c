// The designer's menus: the Element menu (4109) with its tool, spacing and edit items and their
// states, and the New Element menu (4110), popped up on the canvas or bound to the ribbon.
#include "app/designer/designer.h"
#include "pagemodel/element.h"
#include "pagemodel/page.h"
#include "project/childview.h"
#include "ui/commandrouter.h"

#include <QCursor>
#include <QMenu>

namespace {

// The Element menu: id and caption, in menu order; 0 is a separator.
struct MenuItem {
  int id;
  const char* text;
};
// Array order only sets the order on screen. The handlers work from the ids: 407 to 424 and 425 to
// 429 must stay unbroken runs, because the tool number and the rows option are computed by
// subtraction from them.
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
// BuildNewElementMenu reads exactly four entries from each player table, so neither table may get
// shorter, and a fifth entry would not show.
constexpr MenuItem kPortablePlayers[] = {{648, "Video"}, {649, "Audio"}, {650, "Playlist"}, {651, "Controls"}};

}  // namespace

// The switch takes the commands that work without a selected element. What falls through is sorted
// by id range, and only the last branch requires a selection in element mode.
void CDesigner::OnElementCommand(int id) {
  CChildView* view = m_host.CanvasView();
  const int tool = view ? view->GetTool() : 0;
  const bool selected = IsElementSelected();
  switch (id) {
  case 401:
    // Tests the pointer, not IsElementSelected(), so an element is let go in whatever edit mode
    // the designer is.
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
    // UndoEdit only runs the history, so the repaint has to be asked for here.
    m_host.InvalidateCanvas();
    return;
  case 438:
    RedoEdit();
    m_host.InvalidateCanvas();
    return;
  default:
    break;
  }
  if (id >= 407 && id <= 424) {
    // Tools are numbered from 1 in menu order: 407 gives 1, 408 gives 2 and 424 gives 18. Tool 0
    // means no tool.
    SelectArrangeTool(id - 406);
  } else if (id >= 425 && id <= 429) {
    if (view) {
      // 425 (Autodetect) stores 1, and 426 to 429 store the row count itself, 2 to 5.
      view->m_nRowsOption = id - 424;
      view->viewport()->update();
    }
  } else if (selected) {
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

// Starts from enabled and unchecked, and each branch changes only what differs. An id without a
// branch, such as 448, therefore stays enabled.
void CDesigner::OnUpdateElementMenu(CCmdUI& ui) {
  const int id = ui.m_nID;
  const bool selected = IsElementSelected();
  CChildView* view = m_host.CanvasView();
  const int tool = view ? view->GetTool() : 0;
  // Without a canvas the option counts as 1, which puts the check mark on Autodetect (425 - 424).
  const int rows = view ? view->m_nRowsOption : 1;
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
    // `selected` comes first because it guarantees that the element pointer is not null.
    check = selected && m_pSelectedElement->GetVisible() != 0.0;
  } else if (id == 406) {
    enable = tool != 0;
  } else if (id >= 407 && id <= 424) {
    // At most one arrange item is checked. With tool 0 none is, since id - 406 starts at 1.
    check = tool == id - 406;
  } else if (id >= 425 && id <= 429) {
    check = rows == id - 424;
  } else if (id == 430) {
    enable = selected && m_pSelectedElement->HasText();
  } else if (id == 431) {
    const bool mode6to10 = m_nEditMode >= 6 && m_nEditMode <= 10;
    // Duplicate is also offered without an element: in modes 3 and 6 to 10 when the canvas has a
    // device, and in mode 5 when its object is set.
    enable = selected || ((m_nEditMode == 3 || mode6to10) && m_host.CanvasDevice()) ||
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

void CDesigner::OnNewElement(int id) {
  // The element is built from the page and the page's project, so without a page there is nothing
  // to build on.
  if (!m_pSelectedPage)
    return;
  for (const NewElementCommand& c : kNewElementCommands) {
    if (c.id != id)
      continue;
    auto element = std::make_unique<CElement>(m_pSelectedPage, m_pSelectedPage->GetProject(), nullptr);
    // The hook is a member function of the new element. When it returns false, the unique_ptr
    // deletes the element and the page never receives it.
    if (!((*element).*c.hook)())
      return;
    InsertNewElement(std::move(element), 0, 0);
    return;
  }
}

// --- the menus

QMenu* CDesigner::BuildElementMenu() {
  auto* menu = new QMenu(QStringLiteral("Element"), &m_window);
  for (const MenuItem& item : kElementMenu) {
    if (item.id == 0) {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(QString::fromLatin1(item.text));
    // The same ids as the SetCheck condition in OnUpdateElementMenu; change both together.
    action->setCheckable(item.id == 402 || item.id == 405 || (item.id >= 407 && item.id <= 429));
    m_Router.BindAction(action, item.id);
  }
  m_Router.BindMenu(menu);
  return menu;
}

QMenu* CDesigner::BuildNewElementMenu() {
  auto* menu = new QMenu(QStringLiteral("New Element"), &m_window);
  for (const NewElementCommand& c : kNewElementCommands)
    m_Router.BindAction(menu->addAction(QString::fromLatin1(c.text)), c.id);
  m_Router.BindAction(menu->addAction(QStringLiteral("WEB Control")), 643);
  const struct {
    const char* title;
    const MenuItem* items;
  } players[] = {{"Tablet Media Player", kTabletPlayers}, {"Portable Media Player", kPortablePlayers}};
  for (const auto& p : players) {
    QMenu* sub = menu->addMenu(QString::fromLatin1(p.title));
    // `items` is a bare pointer without a length, hence the fixed count.
    for (int i = 0; i < 4; ++i)
      m_Router.BindAction(sub->addAction(QString::fromLatin1(p.items[i].text)), p.items[i].id);
    m_Router.BindMenu(sub);
  }
  m_Router.BindMenu(menu);
  return menu;
}

void CDesigner::ShowElementMenu(int x, int y) {
  if (m_bEmulation)
    return;
  QMenu* menu = BuildElementMenu();
  // popup() returns at once, so the menu must outlive this call. Without the attribute each
  // opening would leave another menu behind as a child of the window.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  CChildView* view = m_host.CanvasView();
  // x and y are viewport coordinates, while popup() wants global ones.
  const QPoint at = view ? view->viewport()->mapToGlobal(QPoint(x, y)) : QCursor::pos();
  menu->popup(at);
}

void CDesigner::ShowNewElementMenu() {
  QMenu* menu = BuildNewElementMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(QCursor::pos());
}
