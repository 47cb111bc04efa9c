// Stand-ins for the Properties tests: the main window as the panels see it, and a panel that
// records what the host asks of it.
#pragma once

#include "panels/dialogproperties.h"
#include "panels/propertiesframe.h"
#include "panels/propertypanel.h"
#include "panels/taskpanel.h"

#include <QStringList>
#include <array>
#include <ostream>
#include <vector>

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& texts, std::ostream* os) {
  *os << '"' << texts.join(QStringLiteral("\", \"")).toStdString() << '"';
}

// Does what the main window does at the seam: the toggles are stored and a repeated state is
// left alone; a device shown again reaches the host when it is the one shown.
class FakePropertiesFrame : public IPropertiesFrame {
public:
  void SetPropertiesToggle(int toggle, int state) override {
    if (toggle != 0 && toggle != 1)
      return;
    toggles[static_cast<size_t>(toggle)] = state;
    ++toggleCalls;
  }
  int GetTaskPanelTheme() override { return theme; }
  int GetVideoFirmwareFlag() override { return videoFirmware; }
  void RefreshCanvasAudioPage() override { ++audioRefreshes; }
  int ConfirmInitWarning(const QString& text) override {
    warnings << text;
    return confirm;
  }
  // Lines the panels log; a timed line has a fixed stamp in front.
  void AddStatusLine(const QString& text) override { statusLines << text; }
  void AddStatusLineTimed(const QString& text) override { AddStatusLine(QStringLiteral("12:00:00    ") + text); }
  void ShowDevicePropertiesIfSelected(CSDevice* device) override {
    shownAgain.push_back(device);
    if (host && device == host->CurrentObject())
      host->ShowProperties(CDialogProperties::PAGE_DEVICE, device);
  }

  std::array<int, 2> toggles{};
  int toggleCalls = 0;
  int videoFirmware = 0;
  int audioRefreshes = 0;
  QStringList warnings;
  QStringList statusLines;
  int confirm = 1;
  int theme = 6;
  CDialogProperties* host = nullptr;
  std::vector<CSDevice*> shownAgain;
};

class SpyPanel : public CPropertyPanel {
public:
  explicit SpyPanel(int slot, bool fails = false) : m_slot(slot), m_fails(fails) {}
  void UpdateFromDevice(void* object) override { fills.push_back(object); }
  void RepositionTaskPanel() override {
    ++repositions;
    CPropertyPanel::RepositionTaskPanel();
  }
  void SetTaskPanelTheme(int theme) override { themes.push_back(theme); }
  void Read() override { ++reads; }
  void Update() override { ++updates; }

  int Slot() const { return m_slot; }
  bool created = false;
  std::vector<void*> fills;
  int repositions = 0;
  std::vector<int> themes;
  int reads = 0, updates = 0;

protected:
  bool OnInitDialog() override {
    if (m_fails)
      return false;
    created = true;
    CreateTaskPanel(new CTaskPanel);
    return true;
  }

private:
  int m_slot;
  bool m_fails;
};
