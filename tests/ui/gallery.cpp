// A window of the custom controls to look at: a device tree as the IP System pane shows it
// (red, blue, green and black items, a video-wall group), a drag of two items from a second
// tree onto it with the drag picture and the insert line, value fields in both colour pairs,
// address fields (IP enabled, disabled and read-only, a half-typed MAC), a check list with an
// editor open, the tab control and the edit list box. Run it under any display; with
// "--shot FILE" it saves the screen once the drag is staged and quits.
#include "device/csdevice.h"
#include "ui/checklistctrl.h"
#include "ui/coloredit.h"
#include "ui/controlcommand.h"
#include "ui/dragdroptreectrl.h"
#include "ui/edittreewriter.h"
#include "ui/ipaddrctl.h"
#include "ui/macaddredit.h"
#include "ui/tabctrlex.h"
#include "ui/toolbareditlistbox.h"

#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>
#include <vector>

namespace {

// Small pictures for the tree's image list: 1 device, 2 Inputs, 3 Outputs, 4 input, 5 output,
// 6 video wall.
std::vector<QIcon> TreeImages() {
  // Starts with one empty icon at index 0, so the pictures begin at 1 and items inserted with
  // image 0 show none.
  std::vector<QIcon> icons(1);
  const QColor colours[] = {QColor(90, 90, 110), QColor(40, 120, 200), QColor(200, 120, 40),
                            QColor(40, 160, 220), QColor(230, 150, 50), QColor(120, 60, 160)};
  for (int i = 0; i < 6; ++i) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(colours[i].darker(150));
    p.setBrush(colours[i]);
    if (i == 5) {  // a 2 x 2 wall
      // Cells step 7 pixels across and 6 down, so the four start at (1, 2), (1, 8), (8, 2) and (8,
      // 8) and share their border lines.
      for (int c = 0; c < 2; ++c)
        for (int r = 0; r < 2; ++r)
          p.drawRect(1 + c * 7, 2 + r * 6, 6, 5);
    } else if (i == 0) {
      p.drawRoundedRect(1, 4, 14, 8, 2, 2);
    } else {
      p.drawEllipse(3, 3, 10, 10);
    }
    icons.emplace_back(pixmap);
  }
  return icons;
}

// A pane: a caption over one drag-and-drop tree; it follows drags from other panes with the
// insert line before or after the item under the cursor.
class PaneView : public QWidget {
public:
  explicit PaneView(const QString& caption, QWidget* parent = nullptr) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(caption));
    tree = new CDragDropTreeCtrl(this);
    tree->SetImageList(TreeImages());
    layout->addWidget(tree);
  }
  // Every control command is reported as handled, whether or not the pane acts on it; other events
  // take the normal QWidget path.
  bool event(QEvent* e) override {
    if (e->type() != CControlCommandEvent::EventType())
      return QWidget::event(e);
    const int id = static_cast<CControlCommandEvent*>(e)->m_nId;
    // The first argument turns the mark off when no item is under the cursor, so the line does not
    // linger over empty space.
    if (id == CMD_DRAG_OVER_FROM_OUTSIDE || id == CMD_DRAG_OVER)
      tree->UpdateInsertMark(tree->m_hHoverItem != nullptr, ALLOW_BEFORE | ALLOW_AFTER);
    return true;
  }
  CDragDropTreeCtrl* tree;
};

// A minimal frame that knows one pane, the IP System one, and gives fixed answers to the rest. It
// does not own the pane, and until system is set both lookups return null, as they do for any
// other kind.
class GalleryFrame : public IDragDropFrame {
public:
  QWidget* GetPaneView(int kind) override { return kind == DRAG_TARGET_IPSYSTEM ? system : nullptr; }
  CDragDropTreeCtrl* GetPaneTree(int kind) override {
    return kind == DRAG_TARGET_IPSYSTEM && system ? system->tree : nullptr;
  }
  bool IsOverLibraryView(QPoint, Qt::KeyboardModifiers) override { return false; }
  void SetEditMode(int, bool) override {}
  int GetCanvasZoom() override { return 100; }
  int GetDeviceImage(quintptr) override { return -1; }
  PaneView* system = nullptr;
};

// Builds one input or output entry; the caller takes ownership by moving it into a device's list.
// Host and MAC stay empty unless given.
std::unique_ptr<IODeviceInfo> Record(const QString& name, int state, const QString& host = {},
                                     const QString& mac = {}) {
  auto r = std::make_unique<IODeviceInfo>();
  r->m_strName = name;
  r->m_nState = state;
  r->m_strHost = host;
  r->m_strMAC = mac;
  return r;
}

// A linked, modified switcher (green, red and black entries, a 2 x 2 wall) and an unlinked
// one (blue entries, shown with addresses).
void MakeDevices(CSDevice& linked, CSDevice& unlinked) {
  // The counts match the lengths of the lists filled below, 4 inputs and 6 outputs. The fourth
  // input is a null record, which holds its position without any data.
  linked.m_Edit.m_strName = "Lobby Switcher";
  linked.m_bLinked = 1;
  linked.m_bModified = 1;
  linked.m_nInputs = 4;
  linked.m_nOutputs = 6;
  linked.m_Inputs.push_back(Record("Lectern PC", 0x01));
  linked.m_Inputs.push_back(Record("Camera", 0x11));
  linked.m_Inputs.push_back(Record("Media Player", 0x02));
  linked.m_Inputs.push_back(nullptr);
  const int outputStates[] = {0x01, 0x01, 0x03, 0x00, 0x01, 0x02};
  for (int o = 0; o < 6; ++o)
    linked.m_Outputs.push_back(Record(QString("Display %1").arg(o + 1), outputStates[o]));
  auto wall = std::make_unique<VideoWallInfo>();
  wall->m_nFirstOutput = 2;
  linked.m_VideoWalls.push_back(std::move(wall));

  // The entries use state 0x01, as green ones on the linked device do; they differ because
  // m_bLinked is not set here.
  unlinked.m_Edit.m_strName = "Hall Switcher";
  unlinked.m_nInputs = 2;
  unlinked.m_nOutputs = 1;
  unlinked.m_Inputs.push_back(Record("Stage", 0x01, "192.168.1.31", "00:1c:2a:10:00:31"));
  unlinked.m_Inputs.push_back(Record("Foyer", 0x01, "192.168.1.32", "00:1c:2a:10:00:32"));
  unlinked.m_Outputs.push_back(Record("Projector", 0x01, "192.168.1.41", "00:1c:2a:10:00:41"));
}

// pos is in viewport coordinates, and the global position is derived from it so that the two
// agree. sendEvent runs the handlers before returning, so the stack event is enough and successive
// calls arrive strictly in order.
void SendMouse(CDragDropTreeCtrl* tree, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* vp = tree->viewport();
  QMouseEvent event(type, QPointF(pos), QPointF(vp->mapToGlobal(pos)), button, buttons, modifiers);
  QApplication::sendEvent(vp, &event);
}

void ClickItem(CDragDropTreeCtrl* tree, QTreeWidgetItem* item, Qt::KeyboardModifiers modifiers) {
  // The centre of the text hits the item itself rather than its expand sign or the empty part of
  // the row.
  const QPoint p = tree->GetItemTextRect(item).center();
  SendMouse(tree, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, modifiers);
  // Qt's buttons argument is the state after the event, so a release names the left button but
  // lists none as held.
  SendMouse(tree, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, modifiers);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QString shot;
  // The bound leaves room for the value, so a trailing --shot without a file name is ignored. With
  // several, the last one wins.
  for (int i = 1; i + 1 < argc; ++i)
    if (QString(argv[i]) == "--shot")
      shot = argv[i + 1];

  QWidget window;
  window.setWindowTitle("Controls gallery");
  auto* rows = new QVBoxLayout(&window);
  auto* layout = new QHBoxLayout;
  auto* lower = new QHBoxLayout;
  rows->addLayout(layout, 3);
  rows->addLayout(lower, 2);

  auto* system = new PaneView("IP System", &window);
  auto* devices = new PaneView("Devices", &window);
  layout->addWidget(system, 5);
  layout->addWidget(devices, 3);

  // Both devices are locals of main because the drag callback reads an item handle from linked
  // while the event loop is running.
  CSDevice linked, unlinked;
  MakeDevices(linked, unlinked);
  CEditTreeWriter writer(*system->tree);
  QTreeWidgetItem* root = system->tree->InsertItem("IP Matrix System Configuration", 0);
  // AddToTree stores the new item handles in the device records, so it has to run before the drag
  // looks up its target row. Passing root places the device below it instead of at the top level.
  linked.AddToTree(&writer, 0, root);
  unlinked.AddToTree(&writer, 1, root);
  system->tree->Expand(root, true);

  CDragDropTreeCtrl* source = devices->tree;
  QTreeWidgetItem* found = source->InsertItem("Found Devices", 0);
  std::vector<QTreeWidgetItem*> units;
  // The size is read before push_back grows the list: the first name sees 0 and gets picture 4 and
  // number 1, the third sees 2 and gets picture 5 and number 3.
  for (const char* name : {"NV540 Encoder 1", "NV540 Encoder 2", "NV540 Decoder 1", "NV540 Decoder 2"})
    units.push_back(source->InsertItem(name, units.size() < 2 ? 4 : 5, found, units.size() + 1));
  source->expandAll();
  GalleryFrame frame;
  frame.system = system;
  // Frame and drag target are set on the source tree because the drag starts there. They must be
  // in place before the timer fires, or the drag has no pane to look up.
  source->m_pMainFrame = &frame;
  source->m_nDragTarget = DRAG_TARGET_IPSYSTEM;

  auto* fields = new QGroupBox("Value fields", &window);
  auto* form = new QFormLayout(fields);
  // Adds a labelled field to the form and returns it, so a caller can lock or colour it
  // afterwards.
  const auto field = [&](const QString& label, const QString& text) {
    auto* edit = new CColorEdit(fields);
    edit->setText(text);
    form->addRow(label, edit);
    return edit;
  };
  field("Fresh", "HC4100");
  field("Fresh, locked", "v2.14")->SetReadOnly(1);
  CColorEdit* edited = field("Edited", "192.168.1.77");
  edited->SetTextColor(FieldColors::kEditedText);
  edited->SetBkColor(FieldColors::kEditedBack);
  CColorEdit* asRead = field("As read", "192.168.1.20");
  asRead->SetTextColor(FieldColors::kAsReadText);
  asRead->SetBkColor(FieldColors::kAsReadBack);
  CColorEdit* editedLocked = field("Edited, locked", "Meeting Room");
  editedLocked->SetTextColor(FieldColors::kEditedText);
  editedLocked->SetBkColor(FieldColors::kEditedBack);
  editedLocked->SetReadOnly(1);
  CColorEdit* unlocked = field("Unlocked, locked again", "4580");
  // Unlocking and locking again leaves the field read-only; side by side with the field locked
  // once, it shows whether the round trip changes its look.
  unlocked->SetReadOnly(0);
  unlocked->SetReadOnly(1);
  layout->addWidget(fields, 3, Qt::AlignTop);

  auto* addresses = new QGroupBox("Address fields", &window);
  auto* addressForm = new QFormLayout(addresses);
  const uint8_t octets[3][4] = {{192, 168, 1, 20}, {10, 0, 0, 1}, {172, 16, 4, 200}};
  const char* ipLabels[3] = {"IP, enabled", "IP, disabled", "IP, read-only"};
  CIPAddrCtl* ip[3];
  for (int i = 0; i < 3; ++i) {
    ip[i] = new CIPAddrCtl(addresses);
    ip[i]->setFixedSize(150, 24);
    ip[i]->SetAddress(octets[i]);
    addressForm->addRow(ipLabels[i], ip[i]);
  }
  // Indices 1 and 2 have to agree with the order of ipLabels, since the state is applied apart
  // from the label.
  ip[1]->setEnabled(false);
  ip[2]->SetReadOnly(true);
  auto* mac = new CMACAddrEdit(addresses);
  // Seven of the twelve digits: the pairs 00, 1C and 2A are complete and the fourth holds a lone
  // 1.
  mac->SetDigits("001C2A1");  // half typed
  addressForm->addRow("MAC, half typed", mac);
  lower->addWidget(addresses, 3, Qt::AlignTop);

  auto* checks = new CCheckEditListCtrl(&window);
  checks->setColumnCount(4);
  checks->setHeaderLabels({"Use", "Unit", "Address", "Port"});
  const char* names[] = {"Encoder 1", "Encoder 2", "Decoder 1", "Decoder 2"};
  for (int i = 0; i < 4; ++i) {
    // The row has to exist before its other columns can be filled. Column 0 gets no text, leaving
    // room for the check box alone.
    checks->InsertItem(i, "");
    checks->SetItemText(i, 1, names[i]);
    checks->SetItemText(i, 2, QString("192.168.1.%1").arg(31 + i));
    checks->SetItemText(i, 3, "4580");
    // Row 2 alone stays unchecked, so both states can be seen.
    checks->SetCheck(i, i != 2);
  }
  lower->addWidget(checks, 4);

  auto* tabs = new CTabCtrlEx(&window);
  for (const char* name : {"Inputs", "Outputs", "Presets"})
    tabs->addTab(new QLabel(QString("%1 view").arg(name)), name);
  auto* listPage = new QWidget;
  // listPage has no layout, so the list box gets its geometry by hand in the timer callback, once
  // the page has its final size.
  auto* editList = new CToolbarEditListBox(listPage);
  editList->addItems({"Morning", "Presentation", "Evening"});
  editList->Initialize(true);
  tabs->addTab(listPage, "Scenes");
  tabs->setCurrentWidget(listPage);
  lower->addWidget(tabs, 3);

  window.resize(1200, 900);
  window.move(20, 20);
  window.show();

  // Stage a drag: two devices selected, pressed and carried onto the wall's second output.
  QTimer::singleShot(400, [&] {
    // By now the event loop has shown and laid out the window, so the item rectangles are usable.
    // The second click holds Ctrl to add to the selection instead of replacing it.
    ClickItem(source, units[0], Qt::NoModifier);
    ClickItem(source, units[1], Qt::ControlModifier);
    const QPoint start = source->GetItemTextRect(units[0]).center();
    SendMouse(source, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    // The first move only has to go far enough from the press to count as a drag; the later one
    // carries it to the target.
    SendMouse(source, QEvent::MouseMove, start + QPoint(0, 30), Qt::NoButton, Qt::LeftButton);
    QTreeWidgetItem* target = static_cast<QTreeWidgetItem*>(linked.m_Outputs[2]->m_hItem);
    const QRect row = system->tree->GetItemRowRect(target);
    // The source tree receives all the mouse events, even with the cursor over the other pane, so
    // the target point goes through global coordinates into the source viewport's. Two pixels
    // below the row's top edge is near enough to ask for the line before the item.
    const QPoint over = source->viewport()->mapFromGlobal(
        system->tree->viewport()->mapToGlobal(QPoint(row.left() + 150, row.top() + 2)));
    // No release follows, which keeps the drag picture and insert line on screen.
    SendMouse(source, QEvent::MouseMove, over, Qt::NoButton, Qt::LeftButton);
    editList->setGeometry(8, 8, listPage->width() - 16, listPage->height() - 16);
    checks->OnClickReflect(checks->topLevelItem(1), 2);  // an editor open over an address
  });
  if (!shot.isEmpty()) {
    // Fires 1100 ms after the staging callback, leaving time to paint. Grabbing window 0 takes the
    // whole screen, so anything drawn outside the main window is in the picture too.
    QTimer::singleShot(1500, [&] {
      QGuiApplication::primaryScreen()->grabWindow(0).save(shot);
      app.quit();
    });
  }
  return app.exec();
}
