// The eight docking panes around the canvas and their manager: docked, tabbed, floating, or
// auto-hidden on a strip at a frame edge from which a click slides the pane out over the canvas.
// Each caption carries the "About" button (21449), the pin and the close button as the pane's
// options allow; a floating pane's caption lists every pane on a right click.
#pragma once

#include "app/docking/dockingcontext.h"
#include "app/docking/dockinglayout.h"
#include "app/docking/dockingtheme.h"

#include <QDockWidget>
#include <QFont>
#include <QFrame>
#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QMainWindow;
class QMenu;
class QToolBar;
class QVariantAnimation;
class CDockingPaneManager;

struct DockingPaneRow {
  int id;
  const char* caption;
  int width;   // the first rectangle
  int height;
};

// Pane option bits (the pane's own, or'ed with the manager's defaults).
enum : int {
  kPaneNoClose = 1,
  kPaneNoHide = 2,
  kPaneNoFloat = 4,
  kPaneCaptionMenu = 16,
};

// One caption button drawn by the docking paint manager.
class CCaptionButton : public QWidget {
  Q_OBJECT
public:
  CCaptionButton(int id, QWidget* parent);
  int Id() const { return m_nId; }
  bool m_bPinned = true;  // the pin's form (upright while docked)

signals:
  void clicked(int id);

protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

private:
  int m_nId;
  bool m_bHot = false, m_bPushed = false;
};

// The caption of a pane: icon, caption text and buttons. A docked pane's caption answers a right
// click with the pane menu; a floating one with the list of every pane.
class CDockingPaneCaption : public QWidget {
  Q_OBJECT
public:
  CDockingPaneCaption(class CDockingPane* pane, bool slidOut, QWidget* parent);
  // Shows the buttons that the pane's options and place allow.
  void UpdateButtons();
  CCaptionButton* Button(int id) const;
  // The colour of the buttons' symbols, as the theme draws the caption.
  QColor ButtonColor() const;
  bool IsActive() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  // A floating frame's caption in the manager's floating-frame style: thin unless the style
  // flag is set.
  bool IsThin() const;
  void ApplyFrameStyle();

protected:
  void paintEvent(QPaintEvent*) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  // The left button drags the pane (the manager's docking context), not the dock widget.
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

private:
  void OnButton(int id);
  CDockingPane* m_pPane;
  bool m_bSlidOut;
  std::vector<CCaptionButton*> m_Buttons;
};

class CDockingPane : public QDockWidget {
  Q_OBJECT
public:
  CDockingPane(int id, const QString& caption, CDockingPaneManager* manager, QMainWindow* frame);
  int Id() const { return m_nId; }
  // The pane's own options, then with the manager's defaults.
  int Options() const { return m_nOptions; }
  int EffectiveOptions() const;
  void SetOptions(int options);
  CDockingPaneManager* Manager() const { return m_pManager; }
  CDockingPaneCaption* CaptionBar() const { return m_pCaption; }
  // The view, also while it is slid out in the auto-hide panel.
  QWidget* Content() const { return m_pContent; }
  void SetContent(QWidget* view);
  // A view was attached (the pane no longer shows its placeholder).
  bool HasView() const { return m_pContent && m_pContent != m_pPlaceholder; }
  // The pane's own size: the size it had when it was last docked (the slid-out panel takes it),
  // not the width the manager narrowed it to for the canvas.
  QSize m_DockedSize;
  // The width the manager left it at when it narrowed it for the canvas; 0 when it has not since
  // the pane took its own width. A pane still at that width keeps its own one when hidden.
  int m_nNarrowedTo = 0;

private:
  friend class CDockingPaneManager;
  int m_nId;
  int m_nOptions = 0;
  CDockingPaneManager* m_pManager;
  CDockingPaneCaption* m_pCaption;
  QPointer<QWidget> m_pContent;
  QPointer<QWidget> m_pPlaceholder;
};

// The tabs of the panes hidden at one frame edge.
class CAutoHideStrip : public QWidget {
  Q_OBJECT
public:
  CAutoHideStrip(PaneSide side, CDockingPaneManager* manager, QWidget* parent);
  PaneSide Side() const { return m_Side; }
  const std::vector<int>& PaneIds() const { return m_Ids; }
  void SetPanes(std::vector<int> ids);
  // The tab of pane `id` in strip coordinates (empty when it has none).
  QRect TabRect(int id) const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;

private:
  bool Vertical() const { return m_Side == PaneSide::Left || m_Side == PaneSide::Right; }
  int TabLength(int id) const;
  PaneSide m_Side;
  CDockingPaneManager* m_pManager;
  std::vector<int> m_Ids;
  // Each layout asks every tab's length: a caption is measured once for the strip's font.
  mutable QHash<QString, int> m_TextWidths;
  mutable QFont m_MeasuredFont;
};

// The auto-hidden pane slid out over the canvas: its caption (with the pin that docks it again)
// and its view.
class CAutoHidePanel : public QFrame {
  Q_OBJECT
public:
  CAutoHidePanel(CDockingPane* pane, QWidget* parent);
  CDockingPane* Pane() const { return m_pPane; }
  CDockingPaneCaption* CaptionBar() const { return m_pCaption; }

private:
  CDockingPane* m_pPane;
  CDockingPaneCaption* m_pCaption;
};

class CDockingPaneManager : public QObject {
  Q_OBJECT
public:
  enum : int {
    ID_PANE_DEVICES = 130,
    ID_PANE_IP_SYSTEM = 131,
    ID_PANE_IP_RECEIVERS = 132,
    ID_PANE_IP_TRANSMITTERS = 133,
    ID_PANE_STATUS = 134,
    ID_PANE_PROPERTIES = 135,
    ID_PANE_DEVICES_LIBRARY = 136,
    ID_PANE_GROUPS_LIBRARY = 137,
  };
  static constexpr int kPaneCount = 8;
  static constexpr int kSlideMs = 120;
  // In the order of creation, which is the manager's pane order.
  static const std::array<DockingPaneRow, kPaneCount> kPanes;

  explicit CDockingPaneManager(QObject* parent = nullptr);
  ~CDockingPaneManager() override;

  // Creates the eight panes and the four strips on the frame: pane 130 docked at the left,
  // the others auto-hidden; false when they exist already.
  bool CreatePanes(QMainWindow* frame);
  QMainWindow* Frame() const { return m_pFrame; }
  CDockingPane* FindPane(int id) const;
  const std::vector<CDockingPane*>& Panes() const { return m_Panes; }
  static QString Caption(int id);
  static QIcon PaneIcon(int id);
  // Puts the view into the pane (a missing pane is skipped).
  void AttachView(int id, QWidget* view);

  PaneMode Mode(int id) const;
  PaneSide StripSide(int id) const;
  CAutoHideStrip* Strip(PaneSide side) const { return m_Strips[static_cast<size_t>(side)]; }
  CAutoHidePanel* SlidOutPanel() const { return m_pPanel; }
  // A pane is still sliding out: its panel, laid out at its final size, grows to its width with
  // a picture over its content.
  bool Sliding() const { return !m_pSlide.isNull(); }

  // Shows the pane and, with `focus`, gives it the focus; an auto-hidden pane slides out.
  void ShowPane(int id, bool focus);
  // Moves a docked pane to the strip of its edge.
  void HidePane(int id);
  // The zoom (percent) at which a panel's smallest texts, a unit's address, can still be read,
  // and the most of the window's width the canvas claims for it when a pane is pinned.
  static constexpr int kReadableZoom = 75;
  static constexpr double kCanvasShare = 0.6;
  // No column of panes is narrowed below this for the canvas while the window has the room: its
  // trees and fields show their usual rows whole.
  static constexpr int kNarrowestColumn = 200;
  // A window too narrow for the canvas beside columns of kNarrowestColumn narrows a column whose
  // controls need less down to this: a tree row that does not fit ends in "…", its tooltip
  // holding it whole.
  static constexpr int kLeastColumn = 120;

  // Docks an auto-hidden pane again at its old place.
  void DockPane(int id);
  // The pane's content changed what it needs (a panel shown later): a docked pane still at the
  // width the manager narrowed it to widens to what its controls need, up to its own width, and
  // the other columns narrow for the canvas as after a pin. A width set by hand stays.
  void FitToContent(int id);
  void ClosePane(int id);
  void SlideOut(int id);
  void SlideIn();

  // The arrangement as a layout object, and back. Applying fails (nothing changed) when Qt
  // refuses the dock state; `withCaptions` applies the layout's captions and options too.
  void CaptureLayout(CDockingPaneLayout& layout) const;
  bool ApplyLayout(const CDockingPaneLayout& layout, bool withCaptions);

  // --- the manager's settings (the docking option commands and the settings file)
  int DefaultPaneOptions() const { return m_nDefaultOptions; }
  void SetDefaultPaneOptions(int options);
  int FloatingOpacity() const { return m_nOpacity; }
  void SetFloatingOpacity(int opacity);
  bool m_bSideDocking = true;
  bool m_bShowContentsWhileDragging = false;
  bool m_bStickyFloatingFrames = true;
  bool m_bFloatingFrameStyle = true;  // set: floating frames carry the panes' full caption
  bool m_bAlphaContext = false;
  bool m_bDockingStickers = false;
  bool m_bClientHidden = false;
  bool m_bThemedFloatingFrames = false;  // 32792
  bool m_bFloatingFrameCaptionsThin = false;  // 32799
  bool m_bPaintManagerFlag = false;  // 32801
  int m_nCaptionMode = 0;  // 32802-32805
  int m_nKeyboardNavigation = 15;
  int m_nMargin = 2;

  // --- the look: the manager owns its theme; the pane area takes the theme's colours.
  void SetTheme(std::unique_ptr<CDockingTheme> theme);
  CDockingTheme& Theme() const { return *m_pTheme; }
  int CurrentTheme() const { return m_pTheme->Number(); }
  // The tab settings of the theme (m_Tabs) on the docked tabs and the strips.
  void ApplyTabLook();
  // The room around each pane's view; the panes re-lay out when it changes.
  void SetThemeMargin(int margin);
  int ThemeMargin() const { return m_nThemeMargin; }

  // Print preview hides every pane and strip that shows; leaving it shows them again.
  void OnSetPreviewMode(bool preview);
  bool IsInPreview() const { return m_bInPreview; }

  // The drag of a pane by its caption.
  CDockingContext& Context() { return m_Context; }
  // Re-styles every floating frame after m_bFloatingFrameStyle changed.
  void ApplyFloatingFrameStyle();
  // The room of the docked panes and the canvas in frame coordinates: between the strips,
  // below the menu and above the status bar.
  QRect DockingArea() const;

  // Pops up `menu` at `at` and answers the chosen entry's id (0 for none). Tests replace it.
  std::function<int(QMenu& menu, const QPoint& at)> m_MenuRunner;
  int RunMenu(QMenu& menu, const QPoint& at);

signals:
  // A pane is about to be shown for the first time (its view may be attached now).
  void PaneShowing(int id);
  // A right click on a docked pane's caption.
  void PaneContextMenu(int id, const QPoint& globalPos);
  // An "About" caption button was clicked.
  void AboutRequested();

protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

private:
  friend class CDockingPaneCaption;
  friend class CAutoHideStrip;
  void RestoreDockedSize(CDockingPane* pane);
  // The size of the pane to keep as its own as it leaves its dock.
  static QSize OwnSize(const CDockingPane* pane);
  // The least width at which the pane's content shows every control: what a scrolled task
  // panel inside it needs beside its frame; 0 for content that scrolls or cuts on its own.
  static int ContentWidth(const CDockingPane* pane);
  // After a pin: narrows the columns of docked panes at the sides, each by its share, so that
  // the canvas keeps the width at which the page shows at kReadableZoom (at most
  // kCanvasShare of the window); a column at its floor leaves its share to the others. A pane
  // the user widens by hand afterwards stays so.
  void KeepCanvasWidth();
  void SetMode(CDockingPane* pane, PaneMode mode, PaneSide side = PaneSide::Left);
  void UpdateStrips();
  void OnFocusChanged(QWidget* old, QWidget* now);
  void OnCaptionRightClick(CDockingPane* pane, const QPoint& globalPos);
  static PaneSide SideOf(Qt::DockWidgetArea area);
  QRect PanelGeometry(CDockingPane* pane) const;
  // A strip at `r` lies on the near side (left or top) of the frame.
  bool IsOnNearSide(PaneSide side, const QRect& r) const;

  QMainWindow* m_pFrame = nullptr;
  std::vector<CDockingPane*> m_Panes;
  std::vector<PaneMode> m_Modes;
  std::vector<PaneSide> m_Sides;
  std::vector<bool> m_Shown;  // the pane was shown once
  std::array<CAutoHideStrip*, 4> m_Strips{};
  std::array<QToolBar*, 4> m_StripBars{};
  QPointer<CAutoHidePanel> m_pPanel;
  QPointer<QVariantAnimation> m_pSlide;
  int m_nDefaultOptions = 0;
  int m_nOpacity = 255;
  bool m_bFirstArrangement = false;  // no layout applied since the panes were made
  std::unique_ptr<CDockingTheme> m_pTheme = std::make_unique<CDockingTheme>(kDockDefault);
  int m_nThemeMargin = 0;
  bool m_bInPreview = false;
  std::vector<QPointer<QWidget>> m_PreviewHidden;  // what the preview hid, to show again
  CDockingContext m_Context{this};
};
