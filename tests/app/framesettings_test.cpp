// The settings and the close built without the window: the close's questions in their order,
// each able to stop it before anything is dropped or written.
#include "app/settings/framesettings.h"
#include "common/testutil.h"

#include "platform/inifile.h"

#include <QFile>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Stands in for the window: the calls that ask or act append a word to one shared list, so their
// order can be compared whole. The plain getters append nothing, so how often they are read does
// not matter to the expected lists.
class RecordingHost : public IFrameSettingsHost {
public:
  void TakeTypedField() override { calls.push_back("typed"); }
  void CancelCanvasTool() override { calls.push_back("tool"); }
  bool ConfirmSendUnitSettings() override {
    calls.push_back("units");
    return unitsGo;
  }
  bool ConfirmSaveSwitcher() override {
    calls.push_back("switcher");
    return switcherGo;
  }
  void ClearUndoHistory() override { calls.push_back("undo"); }
  bool IsFrameReady() override { return ready; }
  QString Login() override { return "installer"; }
  QString ProjectPath() override { return "/p/hall.qsp"; }
  int UserFilter() override { return 3; }
  void ReadDockingSettings(const qxms::CIniFile&) override { calls.push_back("read docking"); }
  // Puts a key of its own into the ini it is handed; reading 2786 back from the settings' file
  // shows that both write to the same one.
  void WriteDockingSettings(qxms::CIniFile& ini) override {
    calls.push_back("docking");
    ini.WriteProfileInt("Docking", "theme", 2786);
  }
  // The flag is folded into the recorded word, so a single entry shows both that the docking ended
  // and what it was told.
  void CloseDocking(bool frameReady) override { calls.push_back(frameReady ? "docking end, saved" : "docking end"); }
  QByteArray CommandBarsState() override {
    calls.push_back("bars");
    return "state";
  }

  bool unitsGo = true, switcherGo = true, ready = true;
  std::vector<std::string> calls;
};

}  // namespace

TEST(FrameSettings, TheCloseAsksInOrderAndWritesOnlyWhenBothQuestionsLetItGo) {
  // A refused question ends the list at that question, before "undo". A window never made still
  // closes, but stops after "undo" and leaves no file.
  const struct {
    const char* name;
    bool unitsGo, switcherGo, ready;
    bool closes;
    std::vector<std::string> calls;
  } cases[] = {
      {"units kept", false, true, true, false, {"typed", "tool", "units"}},
      {"switcher kept", true, false, true, false, {"typed", "tool", "units", "switcher"}},
      {"window never made", true, true, false, true, {"typed", "tool", "units", "switcher", "undo"}},
      {"closes", true, true, true, true, {"typed", "tool", "units", "switcher", "undo", "bars", "docking"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempHome home;
    RecordingHost host;
    host.unitsGo = c.unitsGo;
    host.switcherGo = c.switcherGo;
    host.ready = c.ready;
    QWidget window;
    // The expected "right" is left plus width, 10 + 900 = 910, where QRect::right() would give
    // 909.
    window.setGeometry(10, 20, 900, 600);
    CFrameSettings settings(host, window, " v.1.1.0");
    settings.SetIniPath(home.Path() + "QXMS.ini");
    EXPECT_EQ(settings.OnClose(), c.closes);
    EXPECT_EQ(host.calls, c.calls);
    // Only the row that writes ends in "docking"; the others must leave no file in their own fresh
    // home.
    const bool written = c.calls.back() == "docking";
    ASSERT_EQ(QFile::exists(settings.IniPath()), written);
    if (written) {
      const qxms::CIniFile ini(settings.IniPath());
      EXPECT_EQ(ini.GetProfileString("Project", "project", ""), "/p/hall.qsp");
      EXPECT_EQ(ini.GetProfileString("Project", "login", ""), "installer");
      EXPECT_EQ(ini.GetProfileInt("Project", "user_filtr", -1), 3);
      EXPECT_EQ(ini.GetProfileInt("Window", "right", -1), 910);
      EXPECT_EQ(ini.GetProfileInt("Docking", "theme", -1), 2786);
    }
    settings.OnDestroy();
    settings.OnDestroy();  // a second end does nothing
    EXPECT_EQ(host.calls.back(), c.ready ? "docking end, saved" : "docking end");
    // The end's word depends on ready, not on whether the close went through, and a second
    // OnDestroy that ended the docking again would make this count 2.
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), host.calls.back()), 1);
  }
}
