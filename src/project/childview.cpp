#include "project/childview.h"

#include "platform/appglobals.h"
#include "project/deviceproject.h"

#include <QFileInfo>
#include <QPainter>
#include <QScrollBar>
#include <array>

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

}  // namespace

CChildView::CChildView(QWidget* parent) : QAbstractScrollArea(parent), m_Timers(this) {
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
  m_Timers.SetLogger([this](const QString& text) {
    if (m_pMainWnd)
      m_pMainWnd->AddStatusLineTimed(text);
  });
  UpdateProjectLayout();
}

CChildView::~CChildView() {
  if (m_pProject)
    m_pProject->SetCanvas(nullptr, {});
}

void CChildView::LoadPictures(const QString& folder) {
  m_ScreenPicture.SetPath(folder + QStringLiteral("iPad_Scr.jpg"));
  m_EmulLocal.SetPath(folder + QStringLiteral("emul_local.png"));
  m_EmulGlobal.SetPath(folder + QStringLiteral("emul_global.png"));
  UpdateProjectLayout();
}

const QImage& CChildView::Picture::Get() const {
  if (!m_bLooked) {
    m_bLooked = true;
    // One look: QImage alone would also try the name with every format's suffix appended.
    if (QFileInfo(m_strPath).isFile())
      m_Image.load(m_strPath);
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

void CChildView::SetProject(CDeviceProject* project) {
  if (m_pProject)
    m_pProject->SetCanvas(nullptr, {});
  m_pProject = project;
  if (m_pProject)
    m_pProject->SetCanvas(this, [this] { viewport()->update(); });
  UpdateProjectLayout();
  viewport()->update();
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

QImage CChildView::RenderPage(float r) const {
  const int width = static_cast<int>(kLandscapeFrame.Width() * r);
  const int height = static_cast<int>(kLandscapeFrame.Height() * r);
  QImage page(std::max(1, width), std::max(1, height), QImage::Format_ARGB32_Premultiplied);
  page.fill(Qt::white);
  QPainter p(&page);
  if (m_pCurrentScreen) {
    // The portrait screen picture, turned to fill the landscape page.
    p.save();
    p.rotate(-90.0);
    p.drawImage(QRectF((kLandscapeFrame.left - kLandscapeFrame.Height()) * r,
                       kLandscapeFrame.top * r, (kLandscapeFrame.Height() + 1) * r,
                       kLandscapeFrame.Width() * r),
                *m_pCurrentScreen);
    p.restore();
  }
  if (m_pProject) {
    // The shown project's scene, in the landscape page.
    p.save();
    p.translate(kLandscapePage.left * r, kLandscapePage.top * r);
    m_pProject->Scene().Draw(p, PanelRect{0, 0, kLandscapePage.Width(), kLandscapePage.Height()}, r);
    p.restore();
  }

  // Overlays.
  const CanvasRect page0 = kLandscapePage;
  if (m_bStatusBar && m_pProject && page0.Width() > 0)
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

QImage CChildView::RenderCanvas(int clientWidth, int clientHeight) {
  m_Layout = LayOutCanvas(clientWidth, clientHeight, m_nZoom, m_bFitToWindow != 0, false,
                          horizontalScrollBar()->value(), verticalScrollBar()->value());
  if (m_bFitToWindow && m_Layout.zoom != m_nZoom) {
    m_nZoom = m_Layout.zoom;
    if (m_pMainWnd)
      m_pMainWnd->OnCanvasZoomChanged(m_nZoom);
  }
  ApplyScrollRanges();

  QImage canvas(std::max(1, clientWidth), std::max(1, clientHeight),
                QImage::Format_ARGB32_Premultiplied);
  canvas.fill(kBackground);
  const QImage page = RenderPage(m_Layout.renderScale);
  QPainter p(&canvas);
  const CanvasRect& d = m_Layout.display;
  if (m_Layout.renderScale < 1.0f) {
    p.drawImage(QPoint(d.left - m_Layout.client.left, d.top - m_Layout.client.top), page);
  } else {
    p.setRenderHint(QPainter::SmoothPixmapTransform, m_Layout.scale > 1.0f);
    p.drawImage(QRect(d.left - m_Layout.client.left, d.top - m_Layout.client.top, d.Width(),
                      d.Height()),
                page);
  }
  return canvas;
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

void CChildView::RequestSnapshot() {
  m_bSnapshotRequested = true;
  viewport()->update();
}

QString CChildView::SaveSnapshot() {
  const QString path = NextSnapshotPath(g_strProjectFolder, g_strProjectName,
                                        [](const QString& p) { return QFileInfo::exists(p); });
  if (path.isEmpty())
    return {};
  const CanvasLayout layout = LayOutCanvas(0, 0, 100, false, true, 0, 0);
  RenderPage(layout.renderScale).save(path, "PNG");
  return path;
}

void CChildView::paintEvent(QPaintEvent*) {
  if (m_bPainting)
    return;
  m_bPainting = true;
  if (m_bSnapshotRequested) {
    m_bSnapshotRequested = false;
    // The message box waits until the paint is over.
    if (SaveSnapshot().isEmpty())
      QMetaObject::invokeMethod(this, [this] {
        if (m_pMainWnd)
          m_pMainWnd->ShowCanvasMessage(QString::fromLatin1(kSnapshotsExhausted));
      }, Qt::QueuedConnection);
  }
  const QImage canvas = RenderCanvas(viewport()->width(), viewport()->height());
  QPainter p(viewport());
  p.drawImage(0, 0, canvas);
  m_bPainting = false;
}
