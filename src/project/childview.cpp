#include "project/childview.h"

#include "core/jsonfile.h"
#include "core/undorecord.h"
#include "device/csdevice.h"
#include "device/devicehost.h"
#include "device/switcherpanellogic.h"
#include "pagemodel/element.h"
#include "pagemodel/listelement.h"
#include "platform/appglobals.h"
#include "platform/filereader.h"
#include "platform/filewriter.h"
#include "platform/heaptuning.h"
#include "platform/imagememory.h"
#include "platform/turnbudget.h"
#include "platform/workerpool.h"
#include "project/deviceproject.h"
#include "project/esobject.h"
#include "project/esscene.h"
#include "project/paneltemplates.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QScrollBar>
#include <QThreadPool>
#include <QTimer>
#include <QtMath>
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <limits>
#include <utility>

namespace {

struct JobRow {
  int kind;
  void (ICanvasHost::*job)();
};
constexpr std::array<JobRow, 6> kJobs = {{
    {5, &ICanvasHost::OnScanTimer},
    {1, &ICanvasHost::OnCommandTimer},
    {2, &ICanvasHost::OnReplyTimeout},
    {4, &ICanvasHost::OnWaitTimer},
    {28, &ICanvasHost::OnSwitcherLoadTimer},
    {23, &ICanvasHost::OnPreviewTimer},
}};

const QColor kBackground(200, 200, 200);

constexpr int kNoHover = 32767;         // a hover test here drops every hover mark
constexpr unsigned kHoverHandle = 0x1000;
// A large panel's fitting fills lines in no more than this much of a turn of the event loop,
// counted from the turn's start (a command or other pieces before it in the turn count too), so
// that the window answers between turns and the paint that follows (3 to 4 ms at a large site)
// still leaves the turn within about 10 ms.
constexpr int kFitTurnMs = 5;
constexpr int kPrepareTurnMs = 4;  // a newly shown page's bodies made in one turn, about
// A whole page of a large panel costs up to this: a turn that draws one has this much room left
// for it, and split work leaves a turn that much while a page waits.
constexpr int kPageRoomMs = 6;
// Turns without room a whole page waits at most before it is drawn in a busy one.
constexpr int kPageWaitTurns = 3;
// A newly shown panel whose pictures are being decoded beside the window: the page shown stays
// for at most a frame while they come, so that pictures that take less come with their page in
// one paint; then the page is drawn with what it has, and each picture as it comes.
constexpr int kPictureGraceMs = 16;
// How often held mouse input looks whether its page is there.
constexpr int kHeldInputLookMs = 2;
// A frame: what changes within one is painted once.
constexpr qint64 kFrameMs = 16;
// The next zooms' fonts are loaded in pieces of about this long, in turns where nothing else of
// the canvas's runs; after this many busy passes in a row they wait for a later paint.
constexpr int kFontWarmTurnMs = 2;
constexpr int kFontWarmWaits = 8;
constexpr int kZoomStepPercent = 10, kLeastZoomPercent = 10, kMostZoomPercent = 500;  // the zoom commands' steps
// Busy turns in a row after which memory made ahead is left to be made when needed.
constexpr int kMemoryAheadWaits = 20;
constexpr int kReleaseTurnMs = 4;  // a released project taken apart in one turn, about
// What changed on the kept page (a page drawn anew too) is drawn in pieces of this many cell
// entries (a piece draws some hundreds of objects, milliseconds where their bodies are made
// then), within this much of a paint's turn or of a turn of its own.
constexpr int kEntriesAStep = 300;
constexpr int kDrawTurnMs = 6;
constexpr int kEditModeElement = 15;    // the Properties pane shows the element
constexpr int kEditModeElementAlt = 27;
const char kEmulationStartPage[] = "Main_Page";

// Cursor cache slots beyond the tool modes.
enum CursorSlot { kCursorArrow = 0, kCursorSizeAll = 19, kCursorNWSE, kCursorNS, kCursorNESW, kCursorWE };

// The cursor slot for a handle code under the pointer (0 is the tool's own).
int HandleCursorSlot(int code) {
  switch (code) {
    case 5: return kCursorSizeAll;
    case 6: case 7: return kCursorNWSE;
    case 8: case 9: return kCursorNS;
    case 10: case 11: return kCursorNESW;
    case 12: case 13: return kCursorWE;
    default: return kCursorArrow;
  }
}

// Our own tool cursors: the arrow with a small mark of the tool's family beside it. Modes
// 1..6 align (a line at the edge or centre they align to), 7..12 spread (three bars in
// the direction they spread), 13..18 size from a corner (the corner marked).
QCursor MakeToolCursor(int mode) {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing, false);
  const QPoint arrow[] = {{0, 0}, {0, 15}, {4, 11}, {7, 17}, {9, 16}, {6, 10}, {11, 10}};
  p.setPen(Qt::white);
  p.setBrush(Qt::black);
  p.drawPolygon(arrow, 7);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::NoBrush);
  const QRect box(16, 16, 14, 14);
  const int i = (mode - 1) % 6;  // place within the family
  if (mode <= 6) {
    const bool horizontal = mode <= 3;
    const int at = (i % 3) * 6 + 1;  // top/left, centre, bottom/right
    p.drawRect(box);
    if (horizontal)
      p.drawLine(box.left() - 2, box.top() + at, box.right() + 2, box.top() + at);
    else
      p.drawLine(box.left() + at, box.top() - 2, box.left() + at, box.bottom() + 2);
  } else if (mode <= 12) {
    const bool horizontal = mode <= 9;
    for (int k = 0; k < 3; ++k) {
      if (horizontal)
        p.fillRect(box.left() + k * 5, box.top() + (i % 3) * 2, 3, 10, Qt::black);
      else
        p.fillRect(box.left() + (i % 3) * 2, box.top() + k * 5, 10, 3, Qt::black);
    }
  } else {
    p.drawRect(box);
    const int cx = (i == 1 || i == 2 || i == 3) ? box.right() - 3 : box.left();
    const int cy = (i == 2 || i == 5 || i == 4) ? box.bottom() - 3 : box.top();
    p.fillRect(cx, cy, 4, 4, Qt::black);
  }
  p.end();
  return QCursor(pixmap, 0, 0);
}


}  // namespace

CChildView::CChildView(QWidget* parent)
    : QAbstractScrollArea(parent),
      m_Timers(this),
      m_PageWait(this, {.roomMs = kPageRoomMs, .keepMs = kPageRoomMs, .busyTurns = kPageWaitTurns, .giveUp = false}),
      m_MemoryAheadWait(this, {.roomMs = kPageRoomMs, .keepMs = 0, .busyTurns = kMemoryAheadWaits, .giveUp = true}) {
  setObjectName(QStringLiteral("CanvasView"));
  setFrameShape(QFrame::StyledPanel);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);  // every paint covers the whole area
  horizontalScrollBar()->setRange(0, 0);
  verticalScrollBar()->setRange(0, 0);
  connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this,
          [this](int action) { OnScrollAction(true, action); });
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
          [this](int action) { OnScrollAction(false, action); });

  for (const JobRow& row : kJobs) {
    m_Timers.SetJobHandler(row.kind, [this, job = row.job] {
      if (m_pMainWnd)
        (m_pMainWnd->*job)();
    });
  }
  m_Timers.SetOwnerHandler(IElementTimers::kTouchTimerKind, [this](void* owner) {
    static_cast<ITouchTimerElement*>(owner)->OnTouchTimer();
    viewport()->update();
  });
  m_Timers.SetClockHandler([this] {
    if (m_pMainWnd)
      m_pMainWnd->OnProjectClockTick();
  });
  m_Timers.SetBlinkHandler([this] { OnBlinkTick(); });
  viewport()->setMouseTracking(true);  // moves arrive without a button held
  m_Timers.SetLogger([this](const QString& text) {
    if (m_pMainWnd)
      m_pMainWnd->AddStatusLineTimed(text);
  });
  UpdateProjectLayout();
}

CChildView::~CChildView() {
  m_pMainWnd = nullptr;  // the window goes first; nothing may call it any more
  FreeProject();
  DropReleased(true);
}

void CChildView::LoadPictures(const QString& folder) {
  m_strTemplateFolder = folder;
  m_ScreenPicture.SetPath(folder + QStringLiteral("iPad_Scr.jpg"));
  m_EmulLocal.SetPath(folder + QStringLiteral("emul_local.png"));
  m_EmulGlobal.SetPath(folder + QStringLiteral("emul_global.png"));
  // Each is read when first drawn, where nothing is said: one that is no regular file is said now.
  for (const char* name : {"iPad_Scr.jpg", "emul_local.png", "emul_global.png"})
    if (m_pMainWnd && qxms::IsNotRegularFile(folder + QLatin1String(name)))
      m_pMainWnd->AddStatusLineTimed(qxms::FileNotRegularText(folder + QLatin1String(name)) + QStringLiteral("\r\n"));
  UpdateProjectLayout();
}

QImage CChildView::Picture::Decode(const QString& path) {
  // One look: QImage alone would also try the name with every format's suffix appended, and
  // would open a pipe or a device as well.
  QImage image;
  QByteArray bytes;
  if (qxms::ReadWholeFile(path, qxms::kMaxBinaryFileBytes, bytes) == qxms::WholeFileRead::Read)
    image.loadFromData(bytes);
  return image;
}

const QImage& CChildView::Picture::Get() const {
  if (!m_bLooked) {
    m_bLooked = true;
    m_Image = Decode(m_strPath);
  }
  return m_Image;
}

void CChildView::AddTouchTimer(ITouchTimerElement* element, double seconds) {
  m_Timers.AddTimer(static_cast<void*>(element), seconds, kTouchTimerKind);
}

void CChildView::KillTouchTimer(ITouchTimerElement* element) {
  m_Timers.KillTimerForObject(static_cast<void*>(element));
}

void CChildView::OnBlinkTick() {
  if (!m_bBlinkEnabled) {
    m_Timers.KillBlinkTimer();
    return;
  }
  m_bBlinkPhase = !m_bBlinkPhase;
  if (!m_bPainting)
    viewport()->update();
}

void CChildView::SetProject(std::unique_ptr<CDeviceProject> project) {
  DropHeldInput(project != nullptr);
  FreeProject(project != nullptr);
  if (!project)
    DropReleased(true);  // the window may be going, and the picture store with it
  m_pProject = std::move(project);
  ++m_nProjectSerial;
  if (m_pProject) {
    m_pProject->SetCanvas(this, [this] { viewport()->update(); });
    m_pProject->Scene().SetPictureArrived([this] { OnPictureArrived(); });
  }
  UpdateProjectLayout();
  viewport()->update();
}

void CChildView::FreeProject(bool later) {
  if (!m_pProject)
    return;
  m_pProject->Scene().SceneStopping();  // a snapshot of its page is dropped, not drawn as it goes
  StopFitTurns();  // the project goes, unfinished
  if (m_bFitLeft) {
    // Its device's logic keeps the lines left, which would outlive the project.
    CSDevice* device = m_pProject->GetControllingDevice();
    if (ISwitcherPanelLogic* logic = device && device->m_pOwner ? device->m_pOwner->SwitcherPanelLogic() : nullptr)
      if (device->m_pProject == m_pProject.get())
        logic->DropPanelFit(*device);
  }
  m_bFitLeft = false;
  if (later)
    StopEmulationHere();  // taken apart whole on a later turn: its pages are not hidden first
  else
    SetEmulateMode(false);
  // Only the shown project runs element timers here.
  for (int slot = 1; slot <= CTimerService::kSlotCount; ++slot)
    if (m_Timers.SlotKind(slot) == kTouchTimerKind && m_Timers.SlotOwner(slot))
      m_Timers.KillTimerForObject(m_Timers.SlotOwner(slot));
  std::unique_ptr<CDeviceProject> old = std::move(m_pProject);
  qxms::TurnWait::ObjectGone(&old->Scene());  // a page waiting for it is not made
  old->SetCanvas(nullptr, {});
  // Its pictures' decodes are dropped (over later turns when it is taken apart later).
  if (later)
    old->Scene().StopPictureWaitsLater();
  else
    old->Scene().StopPictureWaits();
  if (CSDevice* device = old->GetControllingDevice(); device && device->m_pProject == old.get())
    device->m_pProject = nullptr;
  old->StopActions();
  old->StopActionThread();
  if (m_pMainWnd)
    m_pMainWnd->OnProjectReleased(old.get());
  if (later) {
    m_Released.push_back(std::move(old));
    ScheduleDrop();
  } else {
    old.reset();
  }
  // The page drawn for it stays on screen until the next page is whole; it is not that page.
  m_pCacheScene = nullptr;
  m_pPreparedScene = nullptr;
  UpdateProjectLayout();
}

void CChildView::ScheduleDrop() {
  if (m_bDropScheduled)
    return;
  m_bDropScheduled = true;
  QTimer::singleShot(0, this, [this] {
    m_bDropScheduled = false;
    DropReleased(false);
  });
}

// The first list with rows in the element's tree (itself, its parts, their parts): a list of a
// thousand lines in a group is taken apart a few lines a turn too.
static CListElement* ListWithRows(CElement* e) {
  if (auto* rows = dynamic_cast<CListElement*>(e->GetBody()))
    return rows->GetRowCount() > 0 ? rows : nullptr;
  for (int i = 0; CElement* child = e->GetChild(i); ++i)
    if (CListElement* rows = ListWithRows(child))
      return rows;
  return nullptr;
}

void CChildView::DropReleased(bool all) {
  if (all) {
    // Taken out first: a project's end may reach back into the view. The element being taken
    // apart goes before the project it belongs to.
    std::unique_ptr<CElement> dropping = std::move(m_pDropping);
    std::vector<std::unique_ptr<CDeviceProject>> released = std::move(m_Released);
    m_Released.clear();
    dropping.reset();
    released.clear();
    return;
  }
  // A few top-level elements a turn, a list of many lines a few lines a turn, then the project;
  // within what the turn's other split work left.
  const qxms::TurnStop deadline = qxms::TurnDeadline(kReleaseTurnMs);
  if (deadline.hasExpired()) {
    ScheduleDrop();
    return;
  }
  // What a piece frees is folded into the heap's lists in its own turn, not all at the last free.
  struct Settle {
    ~Settle() { qxms::SettleFreedHeap(); }
  } settle;
  while (!m_Released.empty()) {
    if (!m_Released.front()->Scene().StopSomePictureWaits(deadline)) {
      ScheduleDrop();
      return;
    }
    m_Released.front()->BeginTeardown();  // once
    if (CListElement* rows = m_pDropping ? ListWithRows(m_pDropping.get()) : nullptr) {
      rows->TakeLastRow().reset();
    } else if (m_pDropping) {
      m_pDropping.reset();
    } else if (std::unique_ptr<CElement> element = m_Released.front()->TakeTopElement()) {
      m_pDropping = std::move(element);
    } else {
      std::unique_ptr<CDeviceProject> gone = std::move(m_Released.front());
      m_Released.erase(m_Released.begin());
      gone.reset();
    }
    if (!m_Released.empty() && deadline.hasExpired()) {
      ScheduleDrop();
      return;
    }
  }
}

void CChildView::ReleaseProjectOf(const CSDevice* device) {
  if (!device || !m_pProject || m_pProject->GetControllingDevice() != device)
    return;
  // Taken apart over later turns as a replaced panel is (a page of 100,000 pictures freed in
  // one call held the window 140-200 ms); the device goes now, so the project forgets it.
  CDeviceProject* going = m_pProject.get();
  FreeProject(true);
  going->ForgetControllingDevice();
  viewport()->update();
}

// --- the live switcher panel

void CChildView::LoadSwitcherTemplate(CSDevice* device) { ShowSwitcherTemplate(device, ReadSwitcherTemplate(device)); }

std::unique_ptr<CDeviceProject> CChildView::ReadSwitcherTemplate(CSDevice* device) {
  TemplateLoad read = BeginSwitcherTemplate(device);
  if (read.load)
    read.load->Finish();
  read.load.reset();
  return std::move(read.project);
}

QString CChildView::SwitcherTemplatePath(const CSDevice* device) const {
  const QString name = device ? PanelTemplateName(device->m_nKind) : QString();
  return name.isEmpty() ? QString() : m_strTemplateFolder + name;
}

void CChildView::StopPreviewForPanel() {
  qxms::NoteTurnWork();
  if (m_pMainWnd)
    m_pMainWnd->StopPreview();
}

CChildView::TemplateLoad CChildView::BeginSwitcherTemplate(CSDevice* device) {
  if (!device)
    return {};
  StopPreviewForPanel();
  const QString path = SwitcherTemplatePath(device);
  if (path.isEmpty())
    return {};
  return BeginFromTemplate(device, path, m_Templates.Read(path));
}

std::shared_ptr<CChildView::TemplateRead> CChildView::ReadSwitcherTemplateSoon(const CSDevice* device,
                                                                               std::function<void()> taken) {
  const QString path = SwitcherTemplatePath(device);
  CPanelTemplateCache::Template kept;
  auto read = std::make_shared<TemplateRead>();
  if (path.isEmpty() || m_Templates.Find(path, kept, read->file))
    return {};
  // Up to a document's size: read and parsed on our own pool, taken in on a later pass.
  read->taken = std::move(taken);
  if (!m_ScreenPicture.Looked())
    read->screenPath = m_ScreenPicture.Path();
  QPointer<CChildView> view(this);
  qxms::FileWorkPool().start([read, view] {
    CPanelTemplateCache::ReadFile(read->file);
    if (!read->screenPath.isEmpty())
      read->screen = Picture::Decode(read->screenPath);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [read, view] {
          if (!view)
            return;
          // Kept whether or not it is still wanted: the panel asked again finds it.
          view->m_Templates.Take(read->file);
          if (!read->screenPath.isEmpty())
            view->m_ScreenPicture.Take(read->screenPath, std::exchange(read->screen, QImage()));
          read->in = true;
          if (std::function<void()> taken = std::exchange(read->taken, nullptr))
            taken();
          else
            ReleaseTemplate(std::move(read->file.result.root));  // not wanted any more
        },
        Qt::QueuedConnection);
  });
  return read;
}

CChildView::TemplateLoad CChildView::BeginSwitcherTemplateSoon(CSDevice* device, std::function<void()> taken,
                                                               std::shared_ptr<TemplateRead>& pending) {
  pending.reset();
  if (!device)
    return {};
  StopPreviewForPanel();
  const QString path = SwitcherTemplatePath(device);
  CPanelTemplateCache::Template kept;
  CPanelTemplateCache::FileRead unused;
  if (path.isEmpty())
    return {};
  if (m_Templates.Find(path, kept, unused))
    return BeginFromTemplate(device, path, kept);
  pending = ReadSwitcherTemplateSoon(device, std::move(taken));
  return {};
}

void CChildView::ReleaseTemplate(std::shared_ptr<const Json::Value> root) {
  if (root && root.use_count() == 1)
    qxms::FileWorkPool().start([root = std::move(root)]() mutable { root.reset(); });
}

CChildView::TemplateLoad CChildView::TakeSwitcherTemplate(CSDevice* device, const TemplateRead& read) {
  if (!device || !read.in)
    return {};
  StopPreviewForPanel();
  return BeginFromTemplate(device, read.file.path, read.file.result);
}

CChildView::TemplateLoad CChildView::BeginFromTemplate(CSDevice* device, const QString& path,
                                                       const CPanelTemplateCache::Template& read) {
  if (read.read != qxms::WholeFileRead::Read) {
    // The panel shown stays.
    const QString refused = qxms::FileRefusedText(read.read, path, qxms::kMaxDocumentFileBytes);
    if (m_pMainWnd && !refused.isEmpty())
      m_pMainWnd->AddStatusLineTimed(refused + QStringLiteral("\r\n"));
    return {};
  }
  if (read.parsed == JsonRead::Refused && m_pMainWnd)
    m_pMainWnd->AddStatusLineTimed(JsonFileRefusedText(path, read.why) + QStringLiteral("\r\n"));
  if (!read.root)
    return {};
  TemplateLoad out;
  out.project = std::make_unique<CDeviceProject>(device, m_pMainWnd);
  out.load = std::make_unique<CProjectLoad>(*out.project, read.root, false);
  out.root = read.root;
  // Missing keys take their defaults; a root LoadJson refuses leaves the project empty, as it did.
  if (!out.load->Begin())
    out.load.reset();
  // The screen picture frames every panel: decoded with the first panel's template (beside the
  // window where the template was read there), not at start-up (a session may show no panel)
  // nor in the turn that shows it.
  m_ScreenPicture.Get();
  return out;
}

void CChildView::ShowSwitcherTemplate(CSDevice* device, std::unique_ptr<CDeviceProject> project) {
  if (!device || !project)
    return;
  qxms::NoteTurnWork();
  const bool replaced = !m_pMainWnd || m_pMainWnd->HasWindow();
  if (m_pProject && replaced) {
    // Its unfilled lines are not wanted, and it goes whole: hiding its pages first is wasted
    // (on a panel of thousands of lines, tens of milliseconds).
    StopFitTurns();
  } else if (m_pProject) {
    SetEmulateMode(false);
    m_pProject->ShowPages(0);
  }
  if (!replaced)
    return;  // the new project goes; the shown one stays
  SetProject(std::move(project));
  device->FitPanelToDevice(m_pProject.get());
  m_bFitLeft = true;
  // A panel of many ports is filled further as the loop turns: the window keeps answering.
  if (ContinueFitOf(device, 0))
    StartFitTurns();
  m_pProject->ShowPages(m_nPageLayerFlags);
  SetEmulateMode(true);
  SetFitToWindow(1);
  if (m_pMainWnd) {
    // 0 would divide in every pointer conversion.
    const int zoom = std::clamp(m_pProject->m_nZoom, kMinTemplateZoom, kMaxTemplateZoom);
    m_pMainWnd->SetZoom(zoom, true);
    m_pMainWnd->SetFitToWindow(1, false);
  }
  UpdateProjectLayout();
  viewport()->update();  // the first paint fits the zoom to the window
}

bool CChildView::ContinueFitOf(CSDevice* device, int lines, const std::function<bool()>& stop) {
  ISwitcherPanelLogic* logic = device && device->m_pOwner ? device->m_pOwner->SwitcherPanelLogic() : nullptr;
  return logic && m_pProject && device->m_pProject == m_pProject.get() &&
         logic->ContinuePanelFit(*device, lines, stop);
}

void CChildView::StartFitTurns() {
  if (m_bFitTurns)
    return;
  m_bFitTurns = true;
  PostFitTurn();
}

void CChildView::StopFitTurns() {
  m_bFitTurns = false;
  ++m_nFitTurn;  // the turn posted goes
}

// A posted call, as the turn's other split work: the loop runs its timers between two of them.
void CChildView::PostFitTurn() {
  QMetaObject::invokeMethod(this, [this, turn = ++m_nFitTurn] {
    if (turn != m_nFitTurn || !m_bFitTurns)
      return;
    ContinuePanelFit();
    if (m_bFitTurns)
      PostFitTurn();
  }, Qt::QueuedConnection);
}

void CChildView::ContinuePanelFit() {
  CSDevice* device = m_pProject ? m_pProject->GetControllingDevice() : nullptr;
  // What the turn left (none: the lines wait for the next turn).
  const qxms::TurnStop turn = qxms::TurnDeadlineWithin(kFitTurnMs);
  // One call for the turn, asked every few lines whether its time is up: each call finds the
  // routes and lays its new rows out once.
  const bool more = turn.hasExpired() || ContinueFitOf(device, INT32_MAX, [&turn] { return turn.hasExpired(); });
  if (!more) {
    StopFitTurns();
    InvalidateNoErase();
  }
}

void CChildView::FinishPanelFit() {
  if (!m_bFitLeft)
    return;
  m_bFitLeft = false;
  CSDevice* device = m_pProject ? m_pProject->GetControllingDevice() : nullptr;
  ISwitcherPanelLogic* logic = device && device->m_pOwner ? device->m_pOwner->SwitcherPanelLogic() : nullptr;
  const bool filled = logic && device->m_pProject == m_pProject.get() && logic->FinishPanelFit(*device);
  StopFitTurns();  // after: the lists filled meanwhile may have asked for lines
  if (filled)
    InvalidateNoErase();
}

void CChildView::OnRowsWanted() {
  // Asked from within a list's layout: the lines come on the next turns, and only when the
  // fitting has lines to give.
  if (m_bFitLeft && m_pProject && !m_bFitTurns && ContinueFitOf(m_pProject->GetControllingDevice(), 0))
    StartFitTurns();
}

void CChildView::StopEmulationHere() {
  m_bLeftButtonHeld = 0;
  m_Timers.KillBlinkTimer();
  m_bBlinkEnabled = 0;
  m_bBlinkPhase = false;
}

bool CChildView::SetEmulateMode(bool on) {
  if (on) {
    if (!m_pMainWnd || !m_pProject)
      return false;
    SetArrowCursor();
    m_pProject->ResetRuntime();
    m_pProject->ShowPage(QString::fromLatin1(kEmulationStartPage), QString(), QString());
    SetFitToWindow(1);
    m_pProject->m_nZtp = 1;
    m_bLeftButtonHeld = 0;
    InvalidateNoErase();
    return true;
  }
  // The designer edits the whole panel.
  FinishPanelFit();
  StopEmulationHere();
  if (m_pProject) {
    m_pProject->Restart();
    m_pProject->SetCurrentPage(m_pProject->GetCurrentPage(), true);
  }
  InvalidateNoErase();
  return true;
}

// --- pointer and tools

PanelRect DragOffsets(int handle, int dx, int dy, float factor, bool symmetric, bool keepProportions) {
  if (factor == 0.0f)
    return {dx, dy, dx, dy};
  const int ady = static_cast<int>(dy * factor);
  const auto byFactor = [factor](int v) { return static_cast<int>(v / factor); };
  if (keepProportions) {
    switch (handle) {
      case kHandleTopLeft:
        if (dx < ady) dx = ady; else dy = byFactor(dx);
        break;
      case kHandleBottomRight:
        if (dx > ady) dx = ady; else dy = byFactor(dx);
        break;
      case kHandleTopRight:
        if (dx > -ady) dx = -ady; else dy = -byFactor(dx);
        break;
      case kHandleBottomLeft:
        if (dx < -ady) dx = -ady; else dy = -byFactor(dx);
        break;
      default: break;
    }
  }
  switch (handle) {
    case kHandleMove: return {dx, dy, dx, dy};
    case kHandleTopLeft: return symmetric ? PanelRect{dx, dy, -dx, -dy} : PanelRect{dx, dy, 0, 0};
    case kHandleBottomRight: return symmetric ? PanelRect{-dx, -dy, dx, dy} : PanelRect{0, 0, dx, dy};
    case kHandleTop: return symmetric ? PanelRect{0, dy, 0, -dy} : PanelRect{0, dy, 0, 0};
    case kHandleBottom: return symmetric ? PanelRect{0, -dy, 0, dy} : PanelRect{0, 0, 0, dy};
    case kHandleTopRight: return symmetric ? PanelRect{-dx, dy, dx, -dy} : PanelRect{0, dy, dx, 0};
    case kHandleBottomLeft: return symmetric ? PanelRect{dx, -dy, -dx, dy} : PanelRect{dx, 0, 0, dy};
    case kHandleLeft: return symmetric ? PanelRect{dx, 0, -dx, 0} : PanelRect{dx, 0, 0, 0};
    case kHandleRight: return symmetric ? PanelRect{-dx, 0, dx, 0} : PanelRect{0, 0, dx, 0};
    default: return {};
  }
}

PanelRect CChildView::GetDragOffsets(int x, int y, float factor, bool symmetric, bool keepProportions) const {
  return DragOffsets(m_nHandleCode, x - m_ptPress[0], y - m_ptPress[1], factor, symmetric, keepProportions);
}

const QCursor& CChildView::GetToolCursor(int mode) { return CachedCursor(mode >= 1 && mode <= 18 ? mode : kCursorArrow); }

const QCursor& CChildView::CachedCursor(int slot) {
  static constexpr Qt::CursorShape kShapes[] = {Qt::SizeAllCursor, Qt::SizeFDiagCursor, Qt::SizeVerCursor,
                                                Qt::SizeBDiagCursor, Qt::SizeHorCursor};
  auto& cursor = m_Cursors[static_cast<size_t>(slot)];
  if (!cursor) {
    if (slot == kCursorArrow)
      cursor = std::make_unique<QCursor>(Qt::ArrowCursor);
    else if (slot >= kCursorSizeAll)
      cursor = std::make_unique<QCursor>(kShapes[slot - kCursorSizeAll]);
    else
      cursor = std::make_unique<QCursor>(MakeToolCursor(slot));
  }
  return *cursor;
}

void CChildView::SetViewCursor(const QCursor& cursor) { viewport()->setCursor(cursor); }
void CChildView::SetArrowCursor() { SetViewCursor(GetToolCursor(0)); }

void CChildView::ClearFocus() {
  if (m_pProject)
    m_pProject->Scene().ClearFocus();
}

void CChildView::SetTool(int mode, bool clearFocus) {
  if (m_bBusy || mode == m_nToolMode || m_bLeftButtonHeld)
    return;
  m_nHandleCode = 0;
  if (mode == 0)
    m_nPrevToolMode = m_nToolMode;
  m_nToolMode = mode;
  SetViewCursor(GetToolCursor(mode));
  if (clearFocus)
    ClearFocus();
  if (mode == 0)
    return;
  CheckArrangeTool();
  InvalidateNoErase();
}

QPoint CChildView::PageAt(QPoint client) const {
  int x = client.x(), y = client.y();
  ClientToPage(m_Layout.display, m_Layout.zoom, x, y);
  return {x, y};
}

void CChildView::OnLButtonDown(unsigned flags, int x, int y) {
  const QPoint at = PageAt({x, y});
  LButtonDownAt(flags, at.x(), at.y());
}

void CChildView::OnMouseMove(unsigned flags, int x, int y) {
  const QPoint at = PageAt({x, y});
  MouseMoveAt(flags, at.x(), at.y());
}

void CChildView::OnLButtonUp(unsigned flags, int x, int y) {
  const QPoint at = PageAt({x, y});
  LButtonUpAt(flags, at.x(), at.y());
}

void CChildView::OnRButtonDown(unsigned flags, int x, int y) {
  const QPoint at = PageAt({x, y});
  RButtonDownAt(flags, at.x(), at.y(), x, y);
}

void CChildView::OnLButtonDblClk(unsigned flags, int x, int y) {
  const QPoint at = PageAt({x, y});
  LButtonDblClkAt(flags, at.x(), at.y());
}

void CChildView::LButtonDownAt(unsigned flags, int x, int y) {
  if (!m_pMainWnd)
    return;
  m_bPointerInside = 1;
  m_bLeftButtonHeld = 1;
  m_ptPress[0] = x;
  m_ptPress[1] = y;
  if (!m_pMainWnd->IsCanvasOwner()) {
    DesignLButtonDown(flags, x, y);
    return;
  }
  // A press while an element's touch timer runs would restart its animation.
  if (!m_pProject || HasObjectTimers()) {
    m_bLeftButtonHeld = 0;
    return;
  }
  const bool changed = m_pProject->Scene().TouchDown(x, y, this, 0);
  m_pProject->OnTouchDown(x, y, 0, 0);
  if (changed)
    InvalidateNoErase();
}

void CChildView::MouseMoveAt(unsigned flags, int x, int y) {
  if (!m_pMainWnd || m_bMoving)
    return;
  m_bMoving = true;
  m_bPointerInside = 1;
  m_bLeaveTracking = 1;  // the viewport reports every leave
  if (!m_pMainWnd->IsCanvasOwner()) {
    DesignMouseMove(flags, x, y);
    m_bMoving = false;
    return;
  }
  bool changed = false;
  if (m_pProject && m_bLeftButtonHeld) {
    changed = m_pProject->Scene().TouchMove(x, y, this, 0);
    m_pProject->OnMoveHitTest(x, y, 0);
  }
  SetArrowCursor();
  if (changed)
    InvalidateChanged();
  m_bMoving = false;
}

void CChildView::LButtonUpAt(unsigned flags, int x, int y) {
  if (!m_pMainWnd)
    return;
  m_bPointerInside = 1;
  if (!m_pMainWnd->IsCanvasOwner()) {
    DesignLButtonUp(flags, x, y);
    m_bLeftButtonHeld = 0;
    return;
  }
  bool changed = false;
  if (m_pProject && m_bLeftButtonHeld) {
    changed = m_pProject->Scene().TouchUp(x, y, 0);
    m_pProject->OnTouchUp(x, y, 0);
  }
  m_bLeftButtonHeld = 0;
  if (changed)
    InvalidateChanged();
}

void CChildView::OnMouseLeave() {
  m_bPointerInside = 0;
  m_bLeaveTracking = 0;
  m_bLeftButtonHeld = 0;
  if (!m_pMainWnd)
    return;
  if (!m_pMainWnd->IsCanvasOwner()) {
    if (m_pProject)
      m_pProject->Scene().HitTestHover(kNoHover, kNoHover, 0);
    return;
  }
  // The canvas never captures the mouse: leaving ends the touch.
  if (m_pProject) {
    m_pProject->Scene().TouchCancel();
    m_pProject->OnTouchCancel();
  }
  SetArrowCursor();
}

void CChildView::RButtonDownAt(unsigned flags, int x, int y, int clientX, int clientY) {
  if (!m_pMainWnd)
    return;
  m_bPointerInside = 1;
  if (!m_pMainWnd->IsCanvasOwner()) {
    (void)flags;
    DesignRButtonDown(x, y, clientX, clientY);
    return;
  }
  if (m_pProject) {
    m_pProject->Scene().TouchCancel();
    m_pProject->OnTouchCancel();
  }
  m_bLeftButtonHeld = 0;
  SetTool(0, true);
  SetArrowCursor();
}

void CChildView::LButtonDblClkAt(unsigned, int x, int y) {
  if (!m_pMainWnd || m_pMainWnd->IsCanvasOwner())
    return;
  if (m_nToolMode != 0 && m_nHandleCode == 0)
    ApplyArrangeTool(x, y);
}

// --- design paths

void CChildView::DesignLButtonDown(unsigned flags, int x, int y) {
  if (m_nHandleCode != 0)
    return;
  if ((flags & kFlagControl) && m_nToolMode == 0) {
    if (CElement* selected = m_pMainWnd->GetSelectedElement())
      selected->SetFocus();
    m_nToolMode = 19;
    m_bLeftButtonHeld = 0;
  }
  if (m_pProject) {
    ESScene& scene = m_pProject->Scene();
    const size_t focused = scene.FocusList().size();
    scene.HitTestClick(x, y, m_nToolMode != 0, 0);
    m_pProject->OnHitTest(x, y, 0);
    if (m_nToolMode == 0)  // the element clicked (or none) becomes the designer's selection
      m_pMainWnd->OnCanvasHook(scene.GetSelected() ? scene.GetSelected()->GetElement() : nullptr, true);
    if (m_nToolMode != 0) {
      if (scene.FocusList().size() != focused)
        m_bLeftButtonHeld = 0;
      CheckArrangeTool();
    }
  }
  ++m_bBusy;
  const int mode = m_pMainWnd->GetEditMode();
  if (mode != kEditModeElement && mode != kEditModeElementAlt)
    m_pMainWnd->SetEditMode(kEditModeElement, true);
  --m_bBusy;
}

void CChildView::DesignMouseMove(unsigned flags, int x, int y) {
  if (!m_bLeftButtonHeld || m_nHandleCode == 0) {
    int code = 0;
    if (m_pProject) {
      ESScene& scene = m_pProject->Scene();
      code = scene.HitTestHandles(x, y);
      scene.HitTestHover(x, y, code == 0 ? 0 : kHoverHandle);
      m_pProject->OnMoveHitTest(x, y, 0);
    }
    m_nHandleCode = code;
    SetViewCursor(code == 0 ? GetToolCursor(m_nToolMode) : CachedCursor(HandleCursorSlot(code)));
    return;
  }
  if (!m_pProject)
    return;
  ESScene& scene = m_pProject->Scene();
  const float factor = scene.GetSelectionScale();
  const bool alt = factor != 0.0f && (flags & kFlagAlt);
  const bool shift = factor != 0.0f && (flags & kFlagShift);
  if (m_nToolMode == 0) {
    scene.MoveSelection(GetDragOffsets(x, y, factor, alt, shift), (flags & kFlagControl) != 0, m_nHandleCode - kHandleMove);
    return;
  }
  m_nHandleCode = kHandleMove;
  const PanelRect o = GetDragOffsets(x, y, factor, false, false);
  for (ESObject* object : scene.FocusList())
    if (CElement* e = object->GetElement())
      e->MoveResize(o.left, o.top, o.right, o.bottom, false, 0);
  CheckArrangeTool();
}

void CChildView::DesignLButtonUp(unsigned flags, int x, int y) {
  if (m_nHandleCode == 0 || !m_pProject)
    return;
  ESScene& scene = m_pProject->Scene();
  const float factor = scene.GetSelectionScale();
  const bool alt = factor != 0.0f && (flags & kFlagAlt);
  const bool shift = factor != 0.0f && (flags & kFlagShift);
  const PanelRect o = GetDragOffsets(x, y, factor, alt, shift);
  ++m_bBusy;
  if (m_nToolMode == 0) {
    scene.CommitSelectionEdit(o, m_pMainWnd, (flags & kFlagControl) != 0, m_nHandleCode - kHandleMove);
  } else if (!scene.FocusList().empty()) {
    auto record = std::make_unique<CUndoRecord>();
    record->m_nKind = kUndoKindResize;
    record->m_nSubKind = kUndoSubKindCanvas;
    for (ESObject* object : scene.FocusList()) {
      CElement* e = object->GetElement();
      if (!e)
        continue;
      e->ApplyResize(true);
      std::unique_ptr<CElement> clone = e->CloneBase();
      if (clone) {
        const PanelRect moved = e->GetRect().MoveEdges(o.left, o.top, o.right, o.bottom);
        clone->SetDesignRect(moved);
      }
      record->AddElement(e, MakeElementCopyState(std::move(clone)));
    }
    m_pMainWnd->PushUndoCommand(std::move(record));
    CheckArrangeTool();
    SetViewCursor(GetToolCursor(m_nToolMode));
  }
  --m_bBusy;
}

void CChildView::DesignRButtonDown(int, int, int clientX, int clientY) {
  if (!m_bLeftButtonHeld) {
    ++m_bBusy;
    m_pMainWnd->ShowElementMenu(clientX, clientY);
    --m_bBusy;
    return;
  }
  m_bLeftButtonHeld = 0;
  if (m_nToolMode != 0) {
    if (m_pProject)
      for (ESObject* object : m_pProject->Scene().FocusList())
        if (CElement* e = object->GetElement())
          e->ApplyResize(true);
    SetViewCursor(GetToolCursor(m_nToolMode));
    return;
  }
  m_nHandleCode = kHandleMove;
  if (m_pProject)
    m_pProject->Scene().ForwardToSelection(true);
  SetTool(0, true);
  SetArrowCursor();
}

// --- Qt's mouse events as the handlers take them

namespace {

unsigned MouseFlags(const QMouseEvent* e) {
  unsigned flags = 0;
  if (e->modifiers() & Qt::ShiftModifier)
    flags |= CChildView::kFlagShift;
  if (e->modifiers() & Qt::ControlModifier)
    flags |= CChildView::kFlagControl;
  if (e->modifiers() & Qt::AltModifier)
    flags |= CChildView::kFlagAlt;
  return flags;
}

}  // namespace

void CChildView::mousePressEvent(QMouseEvent* e) {
  TakeInput(e->type(), e->button(), e->buttons(), MouseFlags(e), e->position().toPoint());
}

void CChildView::mouseReleaseEvent(QMouseEvent* e) {
  TakeInput(e->type(), e->button(), e->buttons(), MouseFlags(e), e->position().toPoint());
}

void CChildView::mouseMoveEvent(QMouseEvent* e) {
  TakeInput(e->type(), e->button(), e->buttons(), MouseFlags(e), e->position().toPoint());
}

void CChildView::mouseDoubleClickEvent(QMouseEvent* e) {
  TakeInput(e->type(), e->button(), e->buttons(), MouseFlags(e), e->position().toPoint());
}

bool CChildView::InputWaits() const {
  if (!m_pProject || m_bPainting)
    return false;
  if (m_pProject->Scene().ShowsPending() > 0)
    return true;
  return m_nShownSerial != m_nProjectSerial && viewport()->isVisible();
}

void CChildView::TakeInput(int type, Qt::MouseButton button, Qt::MouseButtons buttons, unsigned flags, QPoint at) {
  // The page point under the pointer as the page is on screen now: a zoom or a scroll before
  // the input is handled moves the page, not what was pressed.
  const HeldInput input{type, button, buttons, flags, at, PageAt(at)};
  if (m_HeldInput.empty() && !InputWaits()) {
    HandleInput(input);
    return;
  }
  const bool move = input.type == QEvent::MouseMove;
  if (move && !m_HeldInput.empty() && m_HeldInput.back().type == QEvent::MouseMove &&
      m_HeldInput.back().buttons == input.buttons)
    m_HeldInput.back() = input;
  else if (!move || m_HeldInput.size() < kMostHeldInput)
    m_HeldInput.push_back(input);
  PostHeldInputTurn();
}

void CChildView::DropHeldInput(bool say) {
  // Made on the panel that goes: at the same point of the next it would press something else.
  const auto presses = std::count_if(m_HeldInput.begin(), m_HeldInput.end(), [](const HeldInput& input) {
    return input.type == QEvent::MouseButtonPress || input.type == QEvent::MouseButtonDblClick;
  });
  m_HeldInput.clear();
  if (say && presses > 0 && m_pMainWnd)
    m_pMainWnd->AddStatusLineTimed(
        QStringLiteral("%1 presses on the canvas not taken: the panel they were made on went.\r\n").arg(presses));
}

void CChildView::PostHeldInputTurn() {
  if (std::exchange(m_bHeldTurnPosted, true))
    return;
  // A look each few milliseconds: the show's and the page's own turns bring what it waits for.
  QTimer::singleShot(kHeldInputLookMs, Qt::PreciseTimer, this, [this] {
    m_bHeldTurnPosted = false;
    if (InputWaits()) {
      if (m_pProject && m_nShownSerial != m_nProjectSerial)
        viewport()->update();
      PostHeldInputTurn();
      return;
    }
    // In order; what one does may have another page wait (a panel shown by a press).
    while (!m_HeldInput.empty() && !InputWaits()) {
      const HeldInput input = m_HeldInput.front();
      m_HeldInput.erase(m_HeldInput.begin());
      HandleInput(input);
    }
    if (!m_HeldInput.empty())
      PostHeldInputTurn();
  });
}

void CChildView::HandleInput(const HeldInput& input) {
  const int x = input.page.x(), y = input.page.y();
  switch (input.type) {
  case QEvent::MouseButtonPress:
    DrawNewPageBeforeInput();
    if (input.button == Qt::LeftButton)
      LButtonDownAt(input.flags, x, y);
    else if (input.button == Qt::RightButton)
      RButtonDownAt(input.flags, x, y, input.at.x(), input.at.y());
    break;
  case QEvent::MouseButtonRelease:
    DrawNewPageBeforeInput();
    if (input.button == Qt::LeftButton)
      LButtonUpAt(input.flags, x, y);
    break;
  case QEvent::MouseMove:
    if (input.buttons != Qt::NoButton)
      DrawNewPageBeforeInput();  // a drag; a hover only marks, and waits with the page
    MouseMoveAt(input.flags, x, y);
    break;
  case QEvent::MouseButtonDblClick:
    DrawNewPageBeforeInput();
    if (input.button == Qt::LeftButton)
      LButtonDblClkAt(input.flags, x, y);
    break;
  default:
    break;
  }
}

bool CChildView::viewportEvent(QEvent* e) {
  if (e->type() == QEvent::Leave)
    OnMouseLeave();
  return QAbstractScrollArea::viewportEvent(e);
}

void CChildView::UpdateProjectLayout() {
  if (m_pProject) {
    m_bStatusBar = false;  // panel projects have no status bar
    m_pCurrentScreen = m_ScreenPicture.Get().isNull() ? nullptr : &m_ScreenPicture.Get();
    m_PageRect = {2, 2, 770, 1026};
    m_FrameRect = {0, 0, 772, 1028};
  } else {
    m_pCurrentScreen = nullptr;
    m_bStatusBar = false;
    m_PageRect = {};
    m_FrameRect = {};
  }
}

void CChildView::SetZoom(int percent) {
  if (percent == m_nZoom)
    return;
  m_nZoom = percent;
  viewport()->update();
}

void CChildView::SetFitToWindow(int fit) {
  if (fit == m_bFitToWindow)
    return;
  m_bFitToWindow = fit;
  viewport()->update();
}

void CChildView::SetFrameStyle(int style) {
  if (style == m_nFrameStyle)
    return;
  m_nFrameStyle = style;
  if (m_pProject) {
    UpdateProjectLayout();
    viewport()->update();
  }
}

void CChildView::SetPageLayerOption(int option, int on) {
  static constexpr int kBits[4] = {0x10, 0x08, 0x04, 0x02};
  if (option < 1 || option > 4 || m_aPageLayerOptions[option - 1] == on)
    return;
  m_aPageLayerOptions[option - 1] = on;
  if (on)
    m_nPageLayerFlags |= kBits[option - 1];
  else
    m_nPageLayerFlags &= ~kBits[option - 1];
  // The shown project takes the flags once panel projects are shown here.
  if (m_pProject)
    viewport()->update();
}

void CChildView::SetFlag(int& flag, int on) {
  if (flag == on)
    return;
  flag = on;
  viewport()->update();
}

namespace {

// The page picture's size at the render scale r.
QSize PagePictureSize(float r) {
  return {std::max(1, static_cast<int>(kLandscapeFrame.Width() * r)),
          std::max(1, static_cast<int>(kLandscapeFrame.Height() * r))};
}

}  // namespace

bool CChildView::MakePageBackground(float r) const {
  const QSize size = PagePictureSize(r);
  const qint64 key = m_pCurrentScreen ? m_pCurrentScreen->cacheKey() : 0;
  if (!m_pCurrentScreen) {
    // Nothing turned: the background is plain white and is filled where needed, not kept.
    if (!m_PageBackground.isNull())
      KeepPageBefore();
    m_PageBackground = QImage();
    m_BackgroundPixels.Release();
  } else if (m_PageBackground.isNull() || m_fBackgroundScale != r || m_nBackgroundKey != key) {
    // Both pictures go first, so that their memory is drawn over at the new scale (the page
    // on screen stays until the next is whole).
    KeepPageBefore();
    m_PageBackground = QImage();
    QImage background = m_BackgroundPixels.Take(size.width(), size.height(), QImage::Format_ARGB32_Premultiplied);
    background.fill(Qt::white);
    // The portrait screen picture, turned to fill the landscape page.
    QPainter b(&background);
    b.rotate(-90.0);
    b.drawImage(QRectF((kLandscapeFrame.left - kLandscapeFrame.Height()) * r, kLandscapeFrame.top * r,
                       (kLandscapeFrame.Height() + 1) * r, kLandscapeFrame.Width() * r),
                *m_pCurrentScreen);
    b.end();
    m_PageBackground = background;
    m_fBackgroundScale = r;
    m_nBackgroundKey = key;
    return true;
  }
  return false;
}

bool CChildView::PageKept(float r, const ESScene* scene) const {
  return !m_PageCache.isNull() && m_fCacheScale == r && m_pCacheScene == scene && scene && !scene->IsAllDamaged();
}

bool CChildView::PreparePage(float r) {
  ESScene* scene = m_pProject ? &m_pProject->Scene() : nullptr;
  if (!scene || PageKept(r, scene))
    return true;
  // The background, the page's memory, the bodies and the page each take turns of their own:
  // each costs most of a frame where its memory is new.
  if (MakePageBackground(r))
    return false;
  if (const QSize size = PagePictureSize(r);
      !m_PagePixels.Keeps(size.width(), size.height(), QImage::Format_ARGB32_Premultiplied)) {
    m_PagePixels.Take(size.width(), size.height(), QImage::Format_ARGB32_Premultiplied);  // kept for the page
    return false;
  }
  bool made = false;
  return scene->PrepareBodies({0, 0, kLandscapePage.Width(), kLandscapePage.Height()}, r,
                              QDeadlineTimer(kPrepareTurnMs, Qt::PreciseTimer), made) &&
         !made;
}

bool CChildView::PageMayBeDrawn(float r) {
  ESScene* scene = m_pProject ? &m_pProject->Scene() : nullptr;
  if (!scene || PageKept(r, scene) || m_bPageOverdue)
    return true;
  if (!qxms::TurnHasRoomFor(kPageRoomMs))
    return false;
  return m_pPreparedScene == scene && m_fPreparedScale == r;
}

// A whole page that waits gets what it needs made, and its room, in turns of its own (posted
// calls, which come before the paint in a pass), and asks for its paint once it may be drawn:
// a repaint of the page shown meanwhile costs the window a paint (3 to 4 ms at a large site)
// and changes nothing on screen. What is made is made only in a turn with room for the page
// too (a panel shown, a command or a full share of split work before it leave none); after
// kPageWaitTurns turns in a row without room the page is drawn whole whatever the turn holds.
void CChildView::AskPageTurn() {
  qxms::KeepTurnRoom(kPageRoomMs);
  if (!m_PageWait.Pending() && m_pProject)
    m_PageWait.Ask([this] { PageTurn(); }, &m_pProject->Scene());
}

void CChildView::PageTurn() {
  if (!m_bPageWaits)
    return;
  const float r = m_Layout.renderScale;
  ESScene* scene = m_pProject ? &m_pProject->Scene() : nullptr;
  const bool overdue = m_PageWait.Overdue();
  if (!overdue && !((m_pPreparedScene == scene && m_fPreparedScale == r) || PreparePage(r))) {
    m_PageWait.AskMore([this] { PageTurn(); }, true);  // the page waits its busy turns in all
    return;
  }
  if (overdue) {
    m_bPageOverdue = true;
  } else {
    m_pPreparedScene = scene;
    m_fPreparedScale = r;
  }
  // The paint comes in the next pass: the split work of that pass leaves it the whole share.
  qxms::KeepTurnRoom(qxms::kTurnShareMs);
  viewport()->update();
}

// What the user presses is what the user sees: where the page on screen is not the page of the
// panel shown (its whole page waits, or its first paint has not come), the new page is drawn
// now, whatever the turn holds, and the input goes to it after.
void CChildView::DrawNewPageBeforeInput() {
  if (!m_pProject || m_nShownSerial == m_nProjectSerial || m_bPainting || !viewport()->isVisible())
    return;
  m_bPageOverdue = true;
  viewport()->repaint();
}

void CChildView::WarmNextZoomsFonts(float r) {
  const ESScene* scene = m_pProject ? &m_pProject->Scene() : nullptr;
  if (!scene || m_bWarmPosted || m_bFitTurns || !m_Released.empty() ||
      (m_pWarmedScene == scene && m_fWarmedScale == r))
    return;
  m_WarmFonts.clear();
  m_bWarmListed = false;  // listed in the first turn, not in the paint
  m_pWarmScene = scene;
  m_pWarmedScene = nullptr;
  m_fWarmedScale = r;
  m_nWarmWaits = 0;
  m_bWarmPosted = true;
  PostFontWarmTurn();
}

bool CChildView::NextZoomsFontsLoaded() const {
  return m_pProject && m_pWarmedScene == &m_pProject->Scene() && m_fWarmedScale == m_Layout.renderScale;
}

void CChildView::PostFontWarmTurn() {
  QMetaObject::invokeMethod(this, [this] {
    const ESScene* scene = m_pProject ? &m_pProject->Scene() : nullptr;
    if (scene != m_pWarmScene || m_fWarmedScale != m_Layout.renderScale) {
      m_WarmFonts.clear();  // another page or scale: a later paint starts again
      m_bWarmPosted = false;
      return;
    }
    // Work of the canvas that cannot wait comes first; what the fonts save is only a zoom's.
    if (m_bFitTurns || !m_Released.empty() || m_bPageWaits || qxms::TurnShareSpent()) {
      if (++m_nWarmWaits > kFontWarmWaits) {
        m_WarmFonts.clear();
        m_bWarmPosted = false;
        return;
      }
      PostFontWarmTurn();
      return;
    }
    m_nWarmWaits = 0;
    const qxms::TurnStop deadline = qxms::TurnDeadline(kFontWarmTurnMs);
    if (!std::exchange(m_bWarmListed, true)) {
      // The zoom in and out commands go to the next multiple of the step either way; above
      // 100 % the page is drawn at 100 %.
      const int zoom = m_Layout.zoom;
      for (const int next : {std::min((zoom / kZoomStepPercent + 1) * kZoomStepPercent, kMostZoomPercent),
                             std::max((zoom / kZoomStepPercent - 1) * kZoomStepPercent, kLeastZoomPercent)}) {
        const float scale = std::min(1.0f, static_cast<float>(next) / 100.0f);
        if (scale != m_fWarmedScale)
          for (auto& font : m_pProject->Scene().TextFontsAt(scale))
            m_WarmFonts.push_back(std::move(font));
      }
    }
    while (!m_WarmFonts.empty()) {
      const auto& [font, chars] = m_WarmFonts.back();
      // The font loaded and its glyphs rasterised, as a paint of the page draws them.
      const QFontMetricsF metrics(font);
      const QSizeF size(std::min(metrics.horizontalAdvance(chars), 2048.0), metrics.height());
      QImage scratch(std::max(1, qCeil(size.width())), std::max(1, qCeil(size.height())),
                     QImage::Format_ARGB32_Premultiplied);
      if (!scratch.isNull()) {
        scratch.fill(Qt::transparent);
        QPainter p(&scratch);
        p.setFont(font);
        p.drawText(QRectF(QPointF(), size), Qt::AlignLeft | Qt::AlignVCenter, chars);
      }
      m_WarmFonts.pop_back();
      if (deadline.hasExpired())
        break;
    }
    if (!m_WarmFonts.empty()) {
      PostFontWarmTurn();
      return;
    }
    m_pWarmedScene = scene;
    m_bWarmPosted = false;
  }, Qt::QueuedConnection);
}

namespace {
// The heap a scan's end and its switcher's panel take new (a 1024 x 1024 switcher: about 3 MB).
constexpr unsigned kPanelHeapAheadBytes = 6 * 1024 * 1024;
}  // namespace

void CChildView::MakePanelMemoryAhead() {
  if (m_MemoryAheadWait.Pending())
    return;
  // Only a turn with room for a block; given up after a few busy ones, the memory then being
  // made when it is needed, as without this.
  m_MemoryAheadWait.Ask([this] {
    const float r =
        LayOutCanvas(viewport()->width(), viewport()->height(), m_nZoom, true, false, 0, 0).renderScale;
    const QSize page = PagePictureSize(r);
    const QSize panel(kLandscapePage.Width(), kLandscapePage.Height());
    const QSize list(kLandscapePage.Width() / 2, kLandscapePage.Height());
    if (qxms::MakePixelMemoryAhead({page, page, panel, list, list}, QImage::Format_ARGB32_Premultiplied))
      MakePanelMemoryAhead();
    else
      qxms::MakeHeapAhead(kPanelHeapAheadBytes);  // last, in a turn of its own
  });
}

void CChildView::DrawChanged(float r, const qxms::TurnStop* stop) const {
  ESScene* scene = m_pProject ? &m_pProject->Scene() : nullptr;
  if (!scene)
    return;
  const PanelRect view{0, 0, kLandscapePage.Width(), kLandscapePage.Height()};
  // A pixel's edge reaches a little past the page units it stands for: objects reaching that
  // far are drawn too.
  const int reach = 1 + static_cast<int>(std::ceil(1.0f / r));
  while (!scene->GetDamage().IsEmpty()) {
    std::vector<PanelRect> piece = scene->TakeDamagePiece(stop ? kEntriesAStep : std::numeric_limits<int>::max());
    QRegion region;
    for (PanelRect& a : piece) {
      region += QRectF((kLandscapePage.left + a.left) * r, (kLandscapePage.top + a.top) * r, a.Width() * r,
                       a.Height() * r)
                    .toAlignedRect()
                    .intersected(m_PageCache.rect());
      a = a.MoveEdges(-reach, -reach, reach, reach);
    }
    QPainter p(&m_PageCache);
    p.setClipRegion(region);
    for (const QRect& area : region) {
      if (m_PageBackground.isNull()) {
        p.fillRect(area, Qt::white);
      } else {
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(area.topLeft(), m_PageBackground, area);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
      }
    }
    p.translate(kLandscapePage.left * r, kLandscapePage.top * r);
    scene->DrawIn(p, view, r, piece);
    if (stop && stop->hasExpired())
      break;
  }
}

bool CChildView::PageBuilding() const {
  const ESScene* scene = m_pProject ? &m_pProject->Scene() : nullptr;
  return scene && m_bCacheAnew && m_pCacheScene == scene && !m_PageCache.isNull() && scene->AnewLeft();
}

void CChildView::KeepPageBefore() const {
  // The page last shown whole, not a part of one drawn since.
  if (m_PageBefore.isNull() && !m_bCacheAnew && m_fShownScale > 0.0f)
    m_PageBefore = std::move(m_PageCache);
  m_PageCache = QImage();
}

void CChildView::AskBuildTurn() {
  if (std::exchange(m_bBuildPosted, true))
    return;
  QTimer::singleShot(0, this, [this] {
    m_bBuildPosted = false;
    if (!PageBuilding())
      return;
    const float r = m_Layout.renderScale;
    if (!PageKept(r, m_pProject ? &m_pProject->Scene() : nullptr)) {
      viewport()->update();  // another scale, or all of it changed: the paint begins anew
      return;
    }
    // A piece at least, whatever the turn's other split work took: the page comes in a bounded
    // number of turns.
    const qxms::TurnStop stop = qxms::TurnDeadline(kDrawTurnMs);
    DrawChanged(r, &stop);
    if (PageBuilding())
      AskBuildTurn();
    else
      viewport()->update();  // whole: shown
  });
}

QImage CChildView::RenderPage(float r, bool inPieces) const {
  const QSize size = PagePictureSize(r);
  // The shown project's scene, in the landscape page: all of it, or only the area its objects
  // report changed since the last page of the same scale.
  ESScene* scene = m_pProject ? &m_pProject->Scene() : nullptr;
  const PanelRect view{0, 0, kLandscapePage.Width(), kLandscapePage.Height()};
  const bool kept = PageKept(r, scene);
  // For the screen a page drawn anew is drawn a piece a turn, the page shown before staying.
  const bool anew = !kept && inPieces && scene;
  if (anew)
    KeepPageBefore();
  MakePageBackground(r);
  if (!kept) {
    // The last page's memory is drawn over, at any scale it fits, when nothing else holds it:
    // new memory costs the first touch of its pages, most of a zoom's paint.
    if (!m_PageBackground.isNull() && !scene) {
      m_PageCache = m_PageBackground;  // nothing draws on it: shared
    } else {
      m_PageCache = QImage();
      m_PageCache = m_PagePixels.Take(size.width(), size.height(), QImage::Format_ARGB32_Premultiplied);
    }
    if (m_PageBackground.isNull()) {
      m_PageCache.fill(Qt::white);
    } else if (scene) {
      QPainter b(&m_PageCache);
      b.setCompositionMode(QPainter::CompositionMode_Source);
      b.drawImage(0, 0, m_PageBackground);
    }
    m_bCacheAnew = anew;
    if (scene)
      ++m_nPageDrawsAnew;
    if (anew) {
      // Every cell is drawn as a change is: a piece of the page a turn, whatever its size.
      scene->ClearDamage();
      scene->DamageAnew(view);
    } else if (scene) {
      QPainter p(&m_PageCache);
      p.translate(kLandscapePage.left * r, kLandscapePage.top * r);
      scene->DrawObjects(p, view, r);
    }
  }
  if (kept || anew) {
    // Only the cells that changed; for the screen pieces within the turn's share, or the room
    // a page that waited for it was kept.
    const qxms::TurnStop stop =
        m_bPageWaits ? qxms::TurnDeadlineKept(kPageRoomMs) : qxms::TurnDeadlineWithin(kDrawTurnMs);
    DrawChanged(r, inPieces ? &stop : nullptr);
  }
  if (scene && !kept && !anew)
    scene->ClearDamage();
  m_fCacheScale = r;
  m_pCacheScene = scene;

  QImage page = m_PageCache;
  // Overlays, on a copy: the designer's marks, the status bar, the emulation's marker.
  const CanvasRect page0 = kLandscapePage;
  const bool statusBar = m_bStatusBar && m_pProject && page0.Width() > 0;
  const bool marks = scene && scene->HasMarks();
  if (scene && !marks)
    scene->ClearMarksChanged();  // the last went with this page
  if (!statusBar && !m_bBlinkPhase && !marks)
    return page;
  QPainter p(&page);
  if (marks) {
    p.save();
    p.translate(kLandscapePage.left * r, kLandscapePage.top * r);
    scene->DrawMarks(p, view, r);
    p.restore();
  }
  if (statusBar)
    p.fillRect(QRectF(page0.left * r, page0.top * r, page0.Width() * r, 20 * r),
               QColor(128, 128, 128));
  if (m_bBlinkPhase) {
    const double m = std::max(16.0, 16.0 * r);
    const bool local = !m_pMainWnd || m_pMainWnd->IsNetworkMode();
    const QImage& marker = local ? m_EmulLocal.Get() : m_EmulGlobal.Get();
    if (!marker.isNull())
      p.drawImage(QRectF(kLandscapeFrame.left * r, kLandscapeFrame.top * r, m, m), marker);
  }
  return page;
}

bool CChildView::IsPagePlain() const {
  return !m_pProject && !m_pCurrentScreen && !m_bBlinkPhase;
}

bool CChildView::LayOutPage(int clientWidth, int clientHeight) {
  m_Layout = LayOutCanvas(clientWidth, clientHeight, m_nZoom, m_bFitToWindow != 0, false,
                          horizontalScrollBar()->value(), verticalScrollBar()->value());
  if (m_bFitToWindow && m_Layout.zoom != m_nZoom) {
    m_nZoom = m_Layout.zoom;
    if (m_pMainWnd)
      m_pMainWnd->OnCanvasZoomChanged(m_nZoom);
  }
  ApplyScrollRanges();
  if (IsPagePlain()) {
    m_PageBackground = QImage();
    m_PageCache = QImage();
    m_PageBefore = QImage();
    m_BackgroundPixels.Release();
    m_PagePixels.Release();
    return false;
  }
  return true;
}

QImage CChildView::LayOutAndRenderPage(int clientWidth, int clientHeight) {
  return LayOutPage(clientWidth, clientHeight) ? RenderPage(m_Layout.renderScale) : QImage();
}

void CChildView::PaintCanvas(QPainter& p, const QImage& page, const QRect& area) const {
  const CanvasRect& d = m_Layout.display;
  const float r = m_Layout.renderScale;
  const QPoint at(d.left - m_Layout.client.left, d.top - m_Layout.client.top);
  // Where the page lies: its picture as it is below 100 %, scaled to the display above (and a
  // page of another scale, shown until the page of this one is whole, scaled to it).
  const QSize size = r >= 1.0f ? QSize(d.Width(), d.Height()) : PagePictureSize(r);
  const QRect placed(at, size);
  // The grey only around the page, which covers what it lies on (white under the screen picture
  // and the scene): each pixel is written once, which a page over memory the host let go cold
  // (a window idle for seconds) feels most.
  for (const QRect& part : QRegion(area).subtracted(QRegion(placed)))
    p.fillRect(part, kBackground);
  if (page.isNull()) {
    p.fillRect(placed & area, Qt::white);  // the plain page, where its picture would be drawn
  } else if (r < 1.0f && page.size() == size) {
    p.drawImage(at, page);
  } else {
    p.setRenderHint(QPainter::SmoothPixmapTransform, m_Layout.scale > 1.0f);
    p.drawImage(placed, page);
  }
}

QImage CChildView::RenderCanvas(int clientWidth, int clientHeight) {
  const QImage page = LayOutAndRenderPage(clientWidth, clientHeight);
  QImage canvas(std::max(1, clientWidth), std::max(1, clientHeight),
                QImage::Format_ARGB32_Premultiplied);
  QPainter p(&canvas);
  PaintCanvas(p, page, canvas.rect());
  return canvas;
}

void CChildView::InvalidateChanged() {
  const ESScene* scene = m_pProject ? &m_pProject->Scene() : nullptr;
  const float r = m_Layout.renderScale;
  // A page drawn anew is painted once it is whole; what changes meanwhile is drawn with it.
  if (PageBuilding() && PageKept(r, scene)) {
    AskBuildTurn();
    return;
  }
  // Nothing on the kept page moved (a touch the element took without a change to show): a
  // paint would put the same page on screen again.
  if (scene && PageKept(r, scene) && scene->GetDamage().IsEmpty() && !scene->MarksChanged())
    return;
  // Marks lie over the page wherever they are: where some show or changed, all of it.
  if (!scene || m_PageCache.isNull() || m_fCacheScale != r || m_pCacheScene != scene || scene->IsAllDamaged() ||
      scene->HasMarks() || scene->MarksChanged() || scene->GetDamage().IsEmpty()) {
    viewport()->update();
    return;
  }
  viewport()->update(DamageOnScreen());
}

QRegion CChildView::DamageOnScreen() const {
  const ESScene* scene = m_pProject ? &m_pProject->Scene() : nullptr;
  const float r = m_Layout.renderScale;
  if (!scene || !PageKept(r, scene))
    return {};
  // The changed cells in client points, where PaintCanvas puts the page.
  const CanvasRect& d = m_Layout.display;
  const double sx = r < 1.0f ? 1.0 : double(d.Width()) / m_PageCache.width();
  const double sy = r < 1.0f ? 1.0 : double(d.Height()) / m_PageCache.height();
  QRegion changed;
  for (const PanelRect& a : scene->DamageRects()) {
    const QRectF area((kLandscapePage.left + a.left) * r * sx + d.left - m_Layout.client.left,
                      (kLandscapePage.top + a.top) * r * sy + d.top - m_Layout.client.top, a.Width() * r * sx,
                      a.Height() * r * sy);
    changed += area.toAlignedRect().adjusted(-1, -1, 1, 1);
  }
  return changed;
}

void CChildView::ApplyScrollRanges() {
  QScrollBar* h = horizontalScrollBar();
  QScrollBar* v = verticalScrollBar();
  const QSignalBlocker bh(h), bv(v);
  h->setRange(0, m_Layout.rangeX);
  v->setRange(0, m_Layout.rangeY);
  h->setValue(m_Layout.scrollX);
  v->setValue(m_Layout.scrollY);
  h->setSingleStep(1);
  v->setSingleStep(1);
}

void CChildView::OnScrollAction(bool horizontal, int action) {
  QScrollBar* bar = horizontal ? horizontalScrollBar() : verticalScrollBar();
  ScrollCode code;
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: code = ScrollCode::LineBack; break;
    case QAbstractSlider::SliderSingleStepAdd: code = ScrollCode::LineForward; break;
    case QAbstractSlider::SliderPageStepSub: code = ScrollCode::PageBack; break;
    case QAbstractSlider::SliderPageStepAdd: code = ScrollCode::PageForward; break;
    case QAbstractSlider::SliderToMinimum: code = ScrollCode::ToStart; break;
    case QAbstractSlider::SliderToMaximum: code = ScrollCode::ToEnd; break;
    default: return;  // a drag: the bar follows the thumb itself
  }
  bar->setSliderPosition(ScrollPositionAfter(code, bar->value(), bar->maximum(), 0));
}

void CChildView::scrollContentsBy(int, int) {
  viewport()->update();
}

void CChildView::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  viewport()->update();
}

bool CChildView::PicturesPending() const { return m_pProject && m_pProject->Scene().PicturesWaiting() > 0; }

void CChildView::OnPictureArrived() {
  // A newly shown panel whose page is not drawn yet is drawn once, when its last picture comes
  // or its frame of waiting ends: a paint meanwhile would show the page before again.
  const ESScene* scene = m_pProject ? &m_pProject->Scene() : nullptr;
  if (scene && m_pCacheScene != scene && scene->PicturesWaiting() > 0 && !m_bSnapshotRequested)
    return;
  PaintChangesInFrame();
}

void CChildView::PaintChangesInFrame() {
  // What comes within a frame is painted once: the first to come after a frame asks now, the
  // others wait for the frame's end.
  if (std::exchange(m_bChangesAsked, true))
    return;
  const qint64 since = m_ChangesAskedAt.isValid() ? m_ChangesAskedAt.elapsed() : kFrameMs;
  QTimer::singleShot(static_cast<int>(std::max<qint64>(0, kFrameMs - since)), Qt::PreciseTimer, this, [this] {
    m_bChangesAsked = false;
    m_ChangesAskedAt.start();
    InvalidateChanged();
  });
}

void CChildView::RequestSnapshot() {
  if (m_bSnapshotRequested)
    return;  // the one asked is still to be written
  m_bSnapshotRequested = true;
  // The page shown now, whatever is shown when its pictures come; drawn over turns even with
  // every picture in (a page of thousands of objects drawn whole holds a turn for long).
  if (m_pProject) {
    MakePageBackground(1.0f);
    QImage base = m_PageBackground.isNull() ? QImage() : m_PageBackground.copy();
    if (base.isNull()) {
      base = QImage(PagePictureSize(1.0f), QImage::Format_ARGB32_Premultiplied);
      base.fill(Qt::white);
    }
    m_pSnapshot = std::make_unique<PendingSnapshot>(
        m_pProject->Scene(), std::move(base), QPoint(kLandscapePage.left, kLandscapePage.top),
        [this] {
          const std::unique_ptr<PendingSnapshot> done = std::move(m_pSnapshot);
          const QImage page = done->Page();
          WriteSnapshot(&page);
        },
        [this] {
          // Its page went before it was drawn (another panel, the panel closed).
          const std::unique_ptr<PendingSnapshot> done = std::move(m_pSnapshot);
          m_bSnapshotRequested = false;
          if (m_pMainWnd)
            m_pMainWnd->AddStatusLineTimed(QString::fromLatin1(kSnapshotDropped) + QStringLiteral("\r\n"));
        });
    return;  // taken over turns
  }
  viewport()->update();
}

void CChildView::WriteSnapshot(const QImage* page) {
  // The free name is asked of the folder (a link that leads nowhere takes its name too), and the
  // write claims it: a file that came meanwhile is never written over.
  const QString path = NextSnapshotPath(g_strProjectFolder, g_strProjectName, qxms::IsNameTaken);
  if (path.isEmpty()) {
    m_bSnapshotRequested = false;
    SayOfSnapshot(QString::fromLatin1(kSnapshotsExhausted));
    return;
  }
  const CanvasLayout layout = LayOutCanvas(0, 0, 100, false, true, 0, 0);
  QImage image = page ? *page : RenderPage(layout.renderScale);
  // Encoded and written beside the window (a page's PNG takes it tens of milliseconds); asked
  // until it is on disk, so that the next one takes the next name.
  m_bSnapshotRequested = true;
  m_bSnapshotWriting = true;
  qxms::FileWorkPool().start([image = std::move(image), path, alive = std::weak_ptr<bool>(m_pAlive), this] {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    const bool written = image.save(&buffer, "PNG") && qxms::WriteFileWhole(path, png, nullptr, qxms::WriteMode::CreateNew);
    if (QCoreApplication* app = QCoreApplication::instance())
      QMetaObject::invokeMethod(app, [alive, this, written, path] {
        if (!alive.lock())
          return;
        m_bSnapshotWriting = false;
        m_bSnapshotRequested = false;
        if (!written)
          SayOfSnapshot(QStringLiteral("Snapshot not saved: cannot write \"%1\"").arg(path));
        else if (m_pMainWnd)
          m_pMainWnd->AddStatusLineTimed(QStringLiteral("Snapshot saved: \"%1\"\r\n").arg(path));
      }, Qt::QueuedConnection);
  });
}

void CChildView::SayOfSnapshot(const QString& message) {
  // The message box waits until the paint is over.
  QMetaObject::invokeMethod(this, [this, message] {
    if (m_pMainWnd)
      m_pMainWnd->ShowCanvasMessage(message);
  }, Qt::QueuedConnection);
}

QString CChildView::SaveSnapshot(bool* written, const QImage* page) {
  if (written)
    *written = false;
  // The free name is asked of the folder, and the write claims it in the same step: a file that
  // came meanwhile (or a link that leads nowhere) is never written over.
  const QString path = NextSnapshotPath(g_strProjectFolder, g_strProjectName, qxms::IsNameTaken);
  if (path.isEmpty())
    return {};
  const CanvasLayout layout = LayOutCanvas(0, 0, 100, false, true, 0, 0);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  const bool encoded = (page ? *page : RenderPage(layout.renderScale)).save(&buffer, "PNG");
  if (encoded && qxms::WriteFileWhole(path, png, nullptr, qxms::WriteMode::CreateNew) && written)
    *written = true;
  return path;
}

void CChildView::paintEvent(QPaintEvent* e) {
  if (m_bPainting)
    return;
  m_bPainting = true;
  qxms::NoteTurnWork();  // split work after it in the turn leaves it room
  // A snapshot of the canvas without a panel.
  if (m_bSnapshotRequested && !m_pSnapshot && !m_bSnapshotWriting)
    WriteSnapshot(nullptr);
  QImage page;
  const float r = LayOutPage(viewport()->width(), viewport()->height()) ? m_Layout.renderScale : 0.0f;
  // A newly shown panel's bodies are made a few a turn, and its whole page is drawn in a turn
  // with room for it, the page on screen staying as it was meanwhile: made in one paint, or
  // drawn after the panel's own steps in their turn, they kept the window's timers waiting for
  // tens of milliseconds. While it waits, split work leaves its turns room for it. Only where
  // the page shown still fits the layout (the plain page, or a page of this scale): after a
  // resize or a zoom the page is drawn anew at once, a piece a turn. A snapshot, drawn apart
  // from the paint, is always whole.
  const bool shownFits = m_fShownScale == 0.0f || (m_fShownScale == r && m_fCacheScale == r && !m_PageCache.isNull());
  const ESScene* scene = m_pProject ? &m_pProject->Scene() : nullptr;
  // Input that comes meanwhile has the page drawn at once (DrawNewPageBeforeInput).
  const qint64 graceLeft = !m_bPageOverdue && scene && scene->PicturesWaiting() > 0 && m_pCacheScene != scene
                               ? kPictureGraceMs - scene->PicturesWaitedMs()
                               : 0;
  // The page on screen: the last shown whole while another is drawn anew.
  const auto shown = [this] { return m_PageBefore.isNull() ? m_PageCache : m_PageBefore; };
  // What this paint draws on the kept page may lie beyond its own area (what changed after the
  // repaint of this area was asked, a picture that came meanwhile): that is painted too. So is
  // all of the canvas when the page is whole in a paint of a part of it, the page before having
  // stood on the rest.
  const QRegion changed = r > 0.0f && !m_bCacheAnew ? DamageOnScreen() : QRegion();
  const bool showedBefore = !m_PageBefore.isNull() || m_bCacheAnew;
  bool whole = false;
  if (r > 0.0f && shownFits && graceLeft > 0) {
    if (m_fShownScale > 0.0f)
      page = shown();
    // The last picture to come paints; at the frame's end the page is drawn with what it has.
    QTimer::singleShot(static_cast<int>(graceLeft) + 1, this, [this] { viewport()->update(); });
  } else if (r > 0.0f && shownFits && !PageMayBeDrawn(r)) {
    if (m_fShownScale > 0.0f)
      page = shown();
    m_bPageWaits = true;
    AskPageTurn();
  } else if (r > 0.0f && (page = RenderPage(r, !m_bPageOverdue), PageBuilding())) {
    // Drawn anew a piece a turn (input waiting has it drawn whole): the page shown before stays,
    // scaled to the layout, until this one is whole.
    page = shown();
    AskBuildTurn();
  } else {
    // What changed is drawn a piece a paint: the next in the next frame, with what comes
    // meanwhile (back to back, the pieces of a page whose pictures keep coming took the
    // window's every turn and the decodes' core).
    if (scene && !scene->GetDamage().IsEmpty() && PageKept(r, scene))
      PaintChangesInFrame();
    whole = true;
    m_fShownScale = r;
    m_bCacheAnew = false;
    m_PageBefore = QImage();
    ++m_nWholePaints;
    if (r > 0.0f)
      m_nShownSerial = m_nProjectSerial;
    m_bPageOverdue = false;
    m_PageWait.Drop();
    if (std::exchange(m_bPageWaits, false))
      qxms::KeepTurnRoom(0);
    if (r > 0.0f)
      WarmNextZoomsFonts(r);
  }
  QPainter p(viewport());
  PaintCanvas(p, page, e->rect());
  p.end();
  if (whole) {
    const QRegion rest = (showedBefore ? QRegion(viewport()->rect()) : changed).subtracted(e->region());
    if (!rest.isEmpty())
      viewport()->update(rest);
  }
  m_bPainting = false;
}
