/*
 * Checks how command ids travel from a router through the command maps added to it, and how update
 * handlers set the state of bound menu items. Every case but the last builds a Router with two
 * maps, fills them with entries, and then compares what ran, which class an id has or whether a
 * control would be enabled. The last case covers a separate matter, the choice of mnemonic letters
 * for captions, where one string of used letters is carried from caption to caption.
 */
#include "ui/commandrouter.h"
#include "ui/ribbonbar.h"

#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>
#include <vector>

namespace {

struct Router {
  Router() {
    // Targets are asked in the order they are added, so the canvas must go in before the frame.
    router.AddTarget(&canvas);
    router.AddTarget(&frame);
  }
  // Runs the update pass for one id on a bare CCmdUI and reads back the flag it left, so no menu
  // or button is needed.
  bool Enabled(int id) {
    CCmdUI ui(id, nullptr);
    router.UpdateState(ui);
    return ui.m_bEnabled;
  }
  // Declared before the router, so they are destroyed after it and the addresses it was given stay
  // valid for its whole life.
  CCommandMap canvas, frame;
  CCommandRouter router;
  // Handlers push the id, or its negative where the test must tell which of two competing handlers
  // ran.
  std::vector<int> ran;
};

}  // namespace

TEST(CommandRouter, TheCanvasIsAskedFirstAndTheFirstEntryWins) {
  Router r;
  r.frame.OnCommand(10, 20, [&](int id) { r.ran.push_back(id); });
  EXPECT_FALSE(r.frame.OnCommand(15, [&] { r.ran.push_back(-15); })) << "the range keeps 15";
  r.canvas.OnCommand(12, [&] { r.ran.push_back(-12); });
  r.frame.OnConsumed(30, 30);

  EXPECT_TRUE(r.router.Dispatch(15));
  EXPECT_TRUE(r.router.Dispatch(12));
  EXPECT_TRUE(r.router.Dispatch(30));
  EXPECT_FALSE(r.router.Dispatch(31));
  // The frame's range 10 to 20 handled 15, but 12 went to the canvas although that range covers it
  // too. Id 30 counts as dispatched and leaves no trace here.
  EXPECT_EQ(r.ran, (std::vector<int>{15, -12}));
  EXPECT_EQ(r.router.ClassOf(30), CommandClass::Consumed);
  EXPECT_EQ(r.router.ClassOf(31), CommandClass::None);
}

TEST(CommandRouter, ARegisteredHandlerTakesTheUnbuiltEntrysPlaceAndIsEnabled) {
  Router r;
  r.frame.OnUnbuilt(100, 108, "layouts");
  r.frame.AppendCommand(100, 108, [&](int id) { r.ran.push_back(-id); });  // loses to the part's own
  r.frame.OnUpdate(100, 108, [](CCmdUI& ui) { ui.Enable(); });

  // Unbuilt: shown disabled whatever the update handler says; dispatched, nothing runs.
  EXPECT_EQ(r.router.ClassOf(101), CommandClass::Unbuilt);
  EXPECT_FALSE(r.Enabled(101));
  EXPECT_TRUE(r.router.Dispatch(101));
  EXPECT_TRUE(r.ran.empty());

  // This registration succeeds because the entry it meets is an unbuilt one. It takes over 101
  // alone, so 102 stays unbuilt.
  EXPECT_TRUE(r.frame.OnCommand(101, [&] { r.ran.push_back(101); }));
  EXPECT_EQ(r.router.ClassOf(101), CommandClass::Acts);
  EXPECT_TRUE(r.Enabled(101));
  r.router.Dispatch(101);
  r.router.Dispatch(102);  // still unbuilt
  EXPECT_EQ(r.ran, (std::vector<int>{101}));
}

TEST(CommandRouter, UpdateStates) {
  Router r;
  r.frame.OnCommand(1, [] {});
  r.frame.OnConsumed(2, 2);
  r.frame.OnCommand(3, [] {});
  r.frame.OnUpdate(3, [](CCmdUI& ui) { ui.Enable(false); });
  r.frame.OnUpdate(4, [](CCmdUI& ui) { ui.Enable(); });     // no command at all
  r.frame.OnUpdate(5, [](CCmdUI& ui) { ui.SetCheck(); });   // leaves the enabling to the map
  r.frame.OnUpdatePending(6, 6);
  r.frame.OnCommand(6, [] {});
  // Id 4 is enabled by its update handler although no command exists for it. Id 5 stays disabled,
  // because its handler sets just the check and the default without a command is disabled.
  const struct {
    int id;
    bool enabled;
    CommandClass cls;
  } cases[] = {
      {1, true, CommandClass::Acts},     {2, true, CommandClass::Consumed},  {3, false, CommandClass::Acts},
      {4, true, CommandClass::UpdateOnly}, {5, false, CommandClass::UpdateOnly}, {6, true, CommandClass::Acts},
      {7, false, CommandClass::None},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(r.Enabled(c.id), c.enabled) << c.id;
    EXPECT_EQ(r.router.ClassOf(c.id), c.cls) << c.id;
  }
  // A pending update entry gives way to the handler its part registers.
  r.frame.OnUpdate(6, [](CCmdUI& ui) { ui.Enable(false); });
  EXPECT_FALSE(r.Enabled(6));
}

TEST(CommandRouter, BoundControlsFollowTheUpdatePassUnlessManual) {
  Router r;
  int checked = 0;
  r.frame.OnCommand(1, [&] { checked = !checked; });
  r.frame.OnUpdate(1, [&](CCmdUI& ui) { ui.SetCheck(checked); });
  QMenu menu;
  QAction* item = menu.addAction(QStringLiteral("One"));
  QAction* manual = menu.addAction(QStringLiteral("Manual"));
  QAction* orphan = menu.addAction(QStringLiteral("Orphan"));
  manual->setProperty("manualUpdate", true);
  r.router.BindAction(item, 1);
  r.router.BindAction(manual, 1);
  r.router.BindAction(orphan, 2);
  r.router.BindMenu(&menu);
  EXPECT_EQ(r.router.FindAction(1), item);
  EXPECT_FALSE(orphan->isEnabled()) << "no handler";

  item->trigger();  // dispatches 1
  EXPECT_EQ(checked, 1);
  // Emitting the signal by hand refreshes the items without opening a popup.
  emit menu.aboutToShow();
  EXPECT_TRUE(item->isChecked());
  EXPECT_FALSE(manual->isChecked());
  item->trigger();
  r.router.RunUpdatePass();
  EXPECT_FALSE(item->isChecked());
}

TEST(CommandRouter, NotificationsReachTheFirstMapWithAnEntry) {
  Router r;
  QObject control;
  QObject* seen = nullptr;
  r.frame.OnNotify(467, 100, [&](QObject* c) {
    seen = c;
    return 1;
  });
  EXPECT_EQ(r.router.Notify(467, 100, &control), 1);
  EXPECT_EQ(seen, &control);
  // Both numbers must match an entry; without one the result is 0.
  EXPECT_EQ(r.router.Notify(467, 101, &control), 0);
}

TEST(RibbonMnemonics, OneLetterPerScope) {
  // The rows depend on their order, since each marked letter joins this string: Scan takes s, Stop
  // Communications c, Send e and Help h, so Hhh finds its one letter gone.
  QString used = QStringLiteral("m");
  const struct {
    const char* caption;
    const char* expected;
  } cases[] = {
      {"Scan", "&Scan"},
      {"Stop Communications", "Stop &Communications"},  // S is taken: the next word start
      {"Send", "S&end"},                                 // no free word start: any letter
      {"&Help", "&Help"},                                // a mark stays and takes its letter
      {"Hhh", "Hhh"},                                    // nothing free
  };
  for (const auto& c : cases)
    EXPECT_EQ(WithMnemonic(QString::fromLatin1(c.caption), used), QString::fromLatin1(c.expected)) << c.caption;
}
