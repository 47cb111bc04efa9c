// The main window with the scan dialog's loop driven by the caller's thread: scan ticks, the
// request scheduler every few of them, and the posted socket messages, until the scan ends or
// the time runs out (a guard against a scan that never ends, not a bound: a loaded machine
// takes long).
#pragma once

#include "app/canvas/framecanvas.h"
#include "app/devices/devicelinks.h"
#include "app/scan/scanconnections.h"
#include "common/loopbacknetwork.h"
#include "common/testwindow.h"
#include "platform/appglobals.h"
#include "ui/dialognetscan.h"

#include <QCoreApplication>
#include <chrono>
#include <thread>

// The window's device links built as `Links`, a test's subclass of them.
template <class Links>
CTestWindow::DeviceLinksMaker MakeDeviceLinks() {
  return [](IDeviceLinksHost& host) { return std::make_unique<Links>(host); };
}

class ScanFrame : public CTestWindow {
public:
  explicit ScanFrame(int limitMs = 40000, const DeviceLinksMaker& makeDeviceLinks = {})
      : CTestWindow(std::make_unique<LoopbackNetwork>(), makeDeviceLinks), m_limitMs(limitMs) {
    hooks.runScanDialog = [this](CDialogNetScan& dialog, const Base&) { RunScan(dialog); };
  }

private:
  // The dialog the window showed at the command, the scan reporting into it.
  void RunScan(CDialogNetScan& dialog) {
    dialog.m_pOwner->StartScanTimers();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_limitMs);
    for (int pass = 0; std::chrono::steady_clock::now() < end; ++pass) {
      Canvas().OnScanTimer();
      if (pass % 4 == 0)
        Canvas().OnCommandTimer();
      QCoreApplication::sendPostedEvents(&Window(), qxms::QxmsMessageEvent::EventType());
      if (Scan().NetworkScan().m_nScanProgress == 0 && Scan().NetworkScan().m_nScanTicks > 0)
        break;
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  }

  int m_limitMs;
};
