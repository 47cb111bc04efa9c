// The main window with the scan dialog's loop driven by the caller's thread: scan ticks, the
// request scheduler every few of them, and the posted socket messages, until the scan ends or
// the time runs out (a guard against a scan that never ends, not a bound: a loaded machine
// takes long).
#pragma once

#include "app/mainfrm.h"
#include "app/canvas/framecanvas.h"
#include "app/devices/devicelinks.h"
#include "app/scan/scanconnections.h"
#include "common/loopbacknetwork.h"
#include "platform/appglobals.h"
#include "ui/dialognetscan.h"

#include <QCoreApplication>
#include <chrono>
#include <thread>

// The window's device links built as `Links`, a test's subclass of them.
template <class Links>
CMainFrame::DeviceLinksMaker MakeDeviceLinks() {
  return [](IDeviceLinksHost& host) { return std::make_unique<Links>(host); };
}

class ScanFrame : public CMainFrame {
public:
  explicit ScanFrame(int limitMs = 40000, const DeviceLinksMaker& makeDeviceLinks = {})
      : CMainFrame(std::make_unique<LoopbackNetwork>(), nullptr, makeDeviceLinks), m_limitMs(limitMs) {}
  // The dialog the window showed at the command, the scan reporting into it.
  void RunScanDialogModal(CDialogNetScan& dialog) override {
    dialog.m_pOwner->StartScanTimers();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_limitMs);
    for (int pass = 0; std::chrono::steady_clock::now() < end; ++pass) {
      Canvas().OnScanTimer();
      if (pass % 4 == 0)
        Canvas().OnCommandTimer();
      QCoreApplication::sendPostedEvents(this, qxms::QxmsMessageEvent::EventType());
      if (Scan().NetworkScan().m_nScanProgress == 0 && Scan().NetworkScan().m_nScanTicks > 0)
        break;
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  }

private:
  int m_limitMs;
};
