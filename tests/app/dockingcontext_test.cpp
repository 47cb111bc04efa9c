// Dragging a pane by its caption through the main window: the preview, the stickers, the frame
// moving with its contents or as an outline, sticky floating frames, side docking and the
// floating-frame style, each as its docking option command sets it.
#include "app/docking/dockingpaint.h"
#include "app/mainfrm.h"
#include "app/docking/framedocking.h"
#include "common/testutil.h"

#include <QApplication>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

constexpr int kDevices = 130, kStatus = 134, kProperties = 135, kLibrary = 136;
constexpr int ID_FLOATING_STYLE = 32793, ID_ALPHA = 32794, ID_STICKERS = 32795, ID_CONTENTS = 32809,
              ID_STICKY = 32811, ID_SIDE = 32814, ID_FLOATING = 32815, ID_MIRRORED = 32839;

QRect ScreenRect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

class DockingDrag : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(f.Create());
    f.setGeometry(60, 40, 1100, 760);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    QApplication::processEvents();  // the first arrangement's sizes
  }

  CDockingPane* Pane(int id) { return f.m_Panes.FindPane(id); }
  CDockingContext& Context() { return f.m_Panes.Context(); }
  QRect Area() const { return f.m_Panes.DockingArea().translated(f.mapToGlobal(QPoint(0, 0))); }

  // Sets a docking option through its command.
  void Set(int command, bool on) {
    CCmdUI ui(command, nullptr);
    f.Router().UpdateState(ui);
    if ((ui.m_nCheck != 0) != on)
      f.SendCommand(command);
  }

  // The point of the caption where the drag takes hold, on the screen.
  QPoint Grip(int id) {
    QWidget* caption = Pane(id)->CaptionBar();
    return caption->mapToGlobal(QPoint(30, caption->height() / 2));
  }

  // Presses on the caption, moves through `path` (screen points), calls `during` and releases at
  // the last point.
  void Drag(int id, const std::vector<QPoint>& path, const std::function<void()>& during = {}) {
    QWidget* caption = Pane(id)->CaptionBar();
    const QPoint from = Grip(id);
    QTest::mousePress(caption, Qt::LeftButton, {}, caption->mapFromGlobal(from));
    // Out of the drag distance first, as a hand does.
    QTest::mouseMove(caption, caption->mapFromGlobal(from + QPoint(12, 12)));
    for (const QPoint& at : path)
      QTest::mouseMove(caption, caption->mapFromGlobal(at));
    if (during)
      during();
    QTest::mouseRelease(caption, Qt::LeftButton, {}, caption->mapFromGlobal(path.back()));
  }

  // Pane `id` floating at `rect` (floating switched on).
  CDockingPane* Float(int id, const QRect& rect) {
    Set(ID_FLOATING, true);
    f.m_Panes.DockPane(id);
    CDockingPane* pane = Pane(id);
    pane->setFloating(true);
    pane->setGeometry(rect);
    QApplication::processEvents();
    return pane;
  }

  TempHome home;
  CMainFrame f;
};

TEST_F(DockingDrag, AlphaContextShowsWhereThePaneLandsTranslucentElseAsAnOutline) {
  for (bool alpha : {true, false}) {
    SCOPED_TRACE(alpha);
    Set(ID_ALPHA, alpha);
    const Qt::DockWidgetArea to = alpha ? Qt::RightDockWidgetArea : Qt::LeftDockWidgetArea;
    const QRect area = Area();
    const QPoint edge = alpha ? QPoint(area.right() - 8, area.center().y()) : QPoint(area.left() + 8, area.center().y());
    Drag(kDevices, {area.center(), edge}, [&] {
      ASSERT_TRUE(Context().IsDragging());
      EXPECT_EQ(Context().Target().kind, DockTarget::FrameEdge);
      CDockingPreview* preview = Context().Preview();
      ASSERT_NE(preview, nullptr);
      EXPECT_EQ(preview->IsTranslucent(), alpha);
      EXPECT_EQ(preview->ScreenRect(), Context().Target().rect);
      // Along the whole edge of the docking area.
      EXPECT_EQ(alpha ? preview->ScreenRect().right() : preview->ScreenRect().left(), alpha ? area.right() : area.left());
      EXPECT_EQ(preview->ScreenRect().height(), area.height());
      // Only the outline's ring takes pixels; the translucent fill covers its rectangle.
      EXPECT_EQ(preview->mask().isEmpty(), alpha);
      EXPECT_TRUE(Context().Stickers().empty());
    });
    EXPECT_EQ(Context().Preview(), nullptr);
    EXPECT_FALSE(Context().IsDragging());
    EXPECT_EQ(f.dockWidgetArea(Pane(kDevices)), to);
    EXPECT_FALSE(Pane(kDevices)->isFloating());
  }
}

TEST_F(DockingDrag, StickersShowWithTheAlphaContextAndTheDropOnOneDocksThere) {
  f.m_Panes.DockPane(kStatus);
  QApplication::processEvents();
  // The stickers wait for the alpha context; side docking adds a docked pane's four sides.
  struct Case {
    bool alpha, stickers, side;
    size_t shown;
  } cases[] = {{false, true, true, 0}, {true, false, true, 0}, {true, true, true, 9}, {true, true, false, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.alpha << c.stickers << c.side);
    f.addDockWidget(Qt::LeftDockWidgetArea, Pane(kDevices));
    QApplication::processEvents();
    Set(ID_ALPHA, c.alpha);
    Set(ID_STICKERS, c.stickers);
    Set(ID_SIDE, c.side);
    // Over Status, away from its centre's stickers and its edges.
    const QRect status = ScreenRect(Pane(kStatus));
    const QPoint over = status.center() + QPoint(status.width() / 5, 0);
    Drag(kDevices, {over}, [&] {
      EXPECT_EQ(Context().Stickers().size(), c.shown);
      for (CDockingSticker* s : Context().Stickers())
        EXPECT_FALSE(s->IsHot()) << s->Kind();
    });
    // No sticker under the cursor, and the pane may not float: it stays. Without stickers the
    // middle of a docked pane takes it as a tab.
    if (c.shown)
      EXPECT_EQ(f.dockWidgetArea(Pane(kDevices)), Qt::LeftDockWidgetArea);
    else
      EXPECT_TRUE(f.tabifiedDockWidgets(Pane(kStatus)).contains(Pane(kDevices)));
  }
  f.addDockWidget(Qt::LeftDockWidgetArea, Pane(kDevices));

  Set(ID_SIDE, true);

  // The upper side of Status (above it, both along the bottom edge), its centre (a tab), the
  // frame's top edge.
  const auto stickerAt = [&](DockTarget::Kind kind, PaneSide side) {
    for (CDockingSticker* s : Context().Stickers())
      if (s->Kind() == kind && (kind == DockTarget::PaneCentre || s->Side() == side))
        return ScreenRect(s).center();
    ADD_FAILURE() << "no sticker " << kind;
    return QPoint();
  };
  struct Drop {
    DockTarget::Kind kind;
    PaneSide side;
  } drops[] = {{DockTarget::PaneEdge, PaneSide::Top}, {DockTarget::PaneCentre, PaneSide::Left},
               {DockTarget::FrameEdge, PaneSide::Top}};
  for (const Drop& d : drops) {
    SCOPED_TRACE(d.kind);
    QWidget* caption = Pane(kDevices)->CaptionBar();
    const QPoint from = Grip(kDevices);
    QTest::mousePress(caption, Qt::LeftButton, {}, caption->mapFromGlobal(from));
    QTest::mouseMove(caption, caption->mapFromGlobal(ScreenRect(Pane(kStatus)).center()));
    const QPoint at = stickerAt(d.kind, d.side);
    QTest::mouseMove(caption, caption->mapFromGlobal(at));
    EXPECT_EQ(Context().Target().kind, d.kind);
    ASSERT_NE(Context().Preview(), nullptr);
    EXPECT_TRUE(Context().Preview()->IsTranslucent());
    EXPECT_EQ(Context().Preview()->ScreenRect(), Context().Target().rect);
    QTest::mouseRelease(caption, Qt::LeftButton, {}, caption->mapFromGlobal(at));
    QApplication::processEvents();
    switch (d.kind) {
    case DockTarget::PaneEdge:
      EXPECT_EQ(f.dockWidgetArea(Pane(kDevices)), Qt::BottomDockWidgetArea);
      EXPECT_LT(ScreenRect(Pane(kDevices)).bottom(), ScreenRect(Pane(kStatus)).top());
      EXPECT_EQ(ScreenRect(Pane(kDevices)).left(), ScreenRect(Pane(kStatus)).left());
      break;
    case DockTarget::PaneCentre:
      EXPECT_TRUE(f.tabifiedDockWidgets(Pane(kStatus)).contains(Pane(kDevices)));
      break;
    default:
      EXPECT_EQ(f.dockWidgetArea(Pane(kDevices)), Qt::TopDockWidgetArea);
      EXPECT_EQ(ScreenRect(Pane(kDevices)).top(), Area().top());
      break;
    }
    EXPECT_TRUE(Context().Stickers().empty());
  }
}

TEST_F(DockingDrag, AFloatingFrameMovesWithItsContentsOrAsAnOutline) {
  Set(ID_STICKY, false);
  for (bool contents : {true, false}) {
    SCOPED_TRACE(contents);
    Set(ID_CONTENTS, contents);
    const QRect start(Area().center() - QPoint(200, 150), QSize(260, 180));
    CDockingPane* pane = Float(kProperties, start);
    const QPoint shift(70, 50);
    Drag(kProperties, {Grip(kProperties) + shift}, [&] {
      EXPECT_EQ(Context().Target().kind, DockTarget::Float);
      EXPECT_EQ(Context().FloatRect(), start.translated(shift));
      if (contents) {
        EXPECT_EQ(pane->frameGeometry(), start.translated(shift));
        EXPECT_EQ(Context().Preview(), nullptr);
      } else {
        EXPECT_EQ(pane->frameGeometry(), start);
        ASSERT_NE(Context().Preview(), nullptr);
        EXPECT_FALSE(Context().Preview()->IsTranslucent());
        EXPECT_EQ(Context().Preview()->ScreenRect(), start.translated(shift));
      }
    });
    EXPECT_EQ(pane->frameGeometry(), start.translated(shift));
    EXPECT_TRUE(pane->isFloating());
    EXPECT_EQ(Context().Preview(), nullptr);
  }
}

// Escape while the mouse still holds the caption: the preview goes, the release drops nothing,
// and a frame that moved with its contents goes back.
TEST_F(DockingDrag, EscapeCancelsTheDragAndTheReleaseLeavesTheLayout) {
  const auto escape = [&] {
    ASSERT_TRUE(Context().IsDragging());
    QWidget* keys = QApplication::focusWidget() ? QApplication::focusWidget() : &f;
    QTest::keyClick(keys, Qt::Key_Escape);
    EXPECT_FALSE(Context().IsDragging());
    EXPECT_EQ(Context().Preview(), nullptr);
    EXPECT_TRUE(Context().Stickers().empty());
  };
  Set(ID_ALPHA, true);
  const Qt::DockWidgetArea before = f.dockWidgetArea(Pane(kDevices));
  const QRect area = Area();
  const QPoint edge(before == Qt::RightDockWidgetArea ? area.left() + 8 : area.right() - 8, area.center().y());
  Drag(kDevices, {area.center(), edge}, [&] {
    ASSERT_NE(Context().Preview(), nullptr);
    escape();
  });
  EXPECT_EQ(f.dockWidgetArea(Pane(kDevices)), before);
  EXPECT_FALSE(Pane(kDevices)->isFloating());

  Set(ID_STICKY, false);
  Set(ID_CONTENTS, true);
  const QRect start(Area().center() - QPoint(200, 150), QSize(260, 180));
  CDockingPane* pane = Float(kProperties, start);
  Drag(kProperties, {Grip(kProperties) + QPoint(70, 50)}, [&] {
    EXPECT_NE(pane->frameGeometry(), start);
    escape();
  });
  EXPECT_EQ(pane->frameGeometry(), start);
  EXPECT_TRUE(pane->isFloating());

  // Escape with no drag is the focus widget's own.
  QTest::keyClick(&f, Qt::Key_Escape);
  EXPECT_FALSE(Context().IsDragging());
}

TEST_F(DockingDrag, StickyFloatingFramesMeetTheirNeighbourAndTheMainWindow) {
  const QRect a(Area().center() - QPoint(300, 150), QSize(250, 200));
  Float(kProperties, a);
  struct Case {
    bool sticky;
    QPoint gap;          // where the dragged frame is let go, from where it would meet
                         // (too far to meet sideways, it does not line up either)
    QPoint expectedGap;  // where it ends
  } cases[] = {{true, {5, 3}, {0, 0}}, {true, {-7, -8}, {0, 0}}, {true, {12, 3}, {12, 3}}, {false, {5, 3}, {5, 3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sticky << " " << c.gap.x() << "," << c.gap.y());
    Set(ID_STICKY, c.sticky);
    CDockingPane* b = Float(kLibrary, QRect(a.topLeft() + QPoint(0, 260), QSize(220, 160)));
    // B's left edge against A's right edge, tops in line.
    const QPoint meet(a.right() + 1, a.top());
    const QPoint offset = Grip(kLibrary) - b->frameGeometry().topLeft();
    Drag(kLibrary, {meet + c.gap + offset});
    EXPECT_EQ(b->frameGeometry().topLeft(), meet + c.expectedGap);
  }
  // The main window's left edge, from outside.
  Set(ID_STICKY, true);
  CDockingPane* b = Float(kLibrary, QRect(a.topLeft() + QPoint(0, 260), QSize(220, 160)));
  const QPoint offset = Grip(kLibrary) - b->frameGeometry().topLeft();
  const QRect frame = f.frameGeometry();
  Drag(kLibrary, {QPoint(frame.left() - 220 - 6, frame.top() + 300) + offset});
  EXPECT_EQ(b->frameGeometry().right() + 1, frame.left());
}

TEST_F(DockingDrag, SideDockingLetsAPaneDockBesideAnotherAndItsLayoutLoadsWithItOff) {
  // Sides as the user sees them, also in a mirrored window.
  struct Case {
    bool side;
    PaneSide at;
    bool mirrored;
  } cases[] = {{true, PaneSide::Right, false}, {true, PaneSide::Left, false}, {true, PaneSide::Left, true},
               {true, PaneSide::Right, true}, {false, PaneSide::Right, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.side << int(c.at) << c.mirrored);
    Set(ID_SIDE, c.side);
    Set(ID_MIRRORED, c.mirrored);
    f.m_Panes.DockPane(kLibrary);
    if (f.dockWidgetArea(Pane(kLibrary)) != Qt::RightDockWidgetArea)
      f.addDockWidget(Qt::RightDockWidgetArea, Pane(kLibrary));
    if (f.dockWidgetArea(Pane(kDevices)) != Qt::LeftDockWidgetArea)
      f.addDockWidget(Qt::LeftDockWidgetArea, Pane(kDevices));
    // Wide enough for an outer quarter away from the window's own edge (the pin narrowed it for
    // the canvas).
    f.resizeDocks({Pane(kDevices)}, {300}, Qt::Horizontal);
    QApplication::processEvents();
    const QRect devices = ScreenRect(Pane(kDevices));
    // Inside the outer quarter of the Devices pane on that side.
    const int x = c.at == PaneSide::Right ? devices.right() - devices.width() / 8 : devices.left() + devices.width() / 8 + 30;
    Drag(kLibrary, {QPoint(x, devices.center().y())}, [&] {
      EXPECT_EQ(Context().Target().kind, c.side ? DockTarget::PaneEdge : DockTarget::PaneCentre);
      EXPECT_NE(Context().Preview(), nullptr);
    });
    QApplication::processEvents();
    if (!c.side) {  // a tab of Devices, not beside it
      EXPECT_TRUE(f.tabifiedDockWidgets(Pane(kDevices)).contains(Pane(kLibrary)));
      continue;
    }
    EXPECT_EQ(f.dockWidgetArea(Pane(kLibrary)), Qt::LeftDockWidgetArea);
    const QRect library = ScreenRect(Pane(kLibrary)), now = ScreenRect(Pane(kDevices));
    if (c.at == PaneSide::Right)
      EXPECT_GT(library.left(), now.right());
    else
      EXPECT_LT(library.right(), now.left());
    EXPECT_EQ(library.top(), now.top());
  }

  // Side by side; saved, then loaded with side docking off.
  Set(ID_MIRRORED, false);
  Set(ID_SIDE, true);
  f.m_Panes.DockPane(kLibrary);
  const QPoint beside(ScreenRect(Pane(kDevices)).right() - 10, ScreenRect(Pane(kDevices)).center().y());
  Drag(kLibrary, {beside});
  ASSERT_EQ(f.dockWidgetArea(Pane(kLibrary)), Qt::LeftDockWidgetArea);
  f.Docking().SaveLayoutToFile(home.Path() + "Side.xml", "Side");
  Set(ID_SIDE, false);
  f.m_Panes.HidePane(kLibrary);
  f.Docking().LoadLayoutFromFile(home.Path() + "Side.xml", "Side");
  QApplication::processEvents();
  EXPECT_EQ(f.m_Panes.Mode(kLibrary), PaneMode::Docked);
  EXPECT_EQ(f.dockWidgetArea(Pane(kLibrary)), Qt::LeftDockWidgetArea);
  EXPECT_GT(ScreenRect(Pane(kLibrary)).left(), ScreenRect(Pane(kDevices)).right());
}

TEST_F(DockingDrag, TheFloatingFrameStyleRestylesEveryFloatingFrameAtOnce) {
  CDockingPane* floating = Float(kProperties, QRect(Area().center(), QSize(240, 160)));
  CDockingPaneCaption* docked = Pane(kDevices)->CaptionBar();
  const int full = docked->height();
  EXPECT_EQ(floating->CaptionBar()->sizeHint().height(), full);
  for (bool style : {false, true}) {
    Set(ID_FLOATING_STYLE, style);
    QApplication::processEvents();
    CDockingPaneCaption* caption = floating->CaptionBar();
    EXPECT_EQ(caption->IsThin(), !style);
    EXPECT_EQ(caption->height() < full, !style);
    EXPECT_EQ(caption->Button(CDockingPanePaintManager::ID_CLOSE_BUTTON)->height() < 16, !style);
    EXPECT_EQ(caption->font().pointSizeF() < docked->font().pointSizeF(), !style);
    EXPECT_EQ(docked->height(), full);  // docked panes keep theirs
  }
  // A pane that floats later takes the style in force.
  Set(ID_FLOATING_STYLE, false);
  CDockingPane* later = Float(kLibrary, QRect(Area().center() + QPoint(0, 200), QSize(240, 160)));
  EXPECT_TRUE(later->CaptionBar()->IsThin());
  later->setFloating(false);
  EXPECT_FALSE(later->CaptionBar()->IsThin());
}

TEST_F(DockingDrag, WithoutStickersAPaneDroppedOnAnotherCaptionJoinsItAsATab) {
  // Its neighbour in the same column, as the user docks them.
  f.m_Panes.DockPane(kProperties);
  f.m_Panes.DockPane(kLibrary);
  QApplication::processEvents();
  QWidget* caption = Pane(kProperties)->CaptionBar();
  Drag(kLibrary, {caption->mapToGlobal(QPoint(60, caption->height() / 2))}, [&] {
    EXPECT_EQ(Context().Target().kind, DockTarget::PaneCentre);
    EXPECT_EQ(Context().Target().pane, Pane(kProperties));
  });
  QApplication::processEvents();
  EXPECT_TRUE(f.tabifiedDockWidgets(Pane(kProperties)).contains(Pane(kLibrary)));
}

}  // namespace
