// The video-over-IP request ring as the main window runs it: the IPTV_CMD engine (its tables,
// scheduler and reply drain), the wait dialog of its countdowns, and the IP Receivers and IP
// Transmitters panes with their paced rebuilds. It is the engine's host; what it needs of the
// window it asks through IOverIPRingHost.
#pragma once

#include "core/linesource.h"
#include "network/ipcommandengine.h"
#include "network/ipcommandhost.h"
#include "platform/turnwait.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CDialogWait;
class COverIPView;
class CSDevice;
class CStateTreeCtrl;
class QTreeWidgetItem;
class QWidget;

// What the ring asks of the window: the log, the timers, Properties, and the IP switchers and
// trees that follow the tables.
class IOverIPRingHost {
public:
  virtual ~IOverIPRingHost() = default;
  virtual QString FormatTimeStamp() = 0;
  virtual void AddStatusLine(const QString& text) = 0;
  virtual void AddLastingStatusLine(const QString& text) = 0;
  virtual void WriteSourceLine(LineSource kind, uint32_t source, const std::function<QString()>& label,
                               const char* noun, const std::function<QString()>& line) = 0;
  virtual void AddTimer(int kind, double seconds) = 0;
  virtual void KillTimerByKind(int kind) = 0;
  // Properties shows the object on the page.
  virtual void ShowPropertiesPage(int page, void* object) = 0;
  // The IP switchers bound to the found units again, the trees and the canvas refreshed.
  virtual void RefreshAllDevices(int kind, int index) = 0;
  virtual void RefreshAllSwitchers() = 0;
  // The scan's own switcher takes the groups the records reported.
  virtual void TakeReportedGroups(bool receivers, const std::vector<int>& records) = 0;
  // The switchers' entries that named the record's unit by its old MAC take its new one.
  virtual void TakeUnitMAC(bool transmitter, int record, const QString& oldMAC) = 0;
  // The switchers' entries bound to the record take the name and address its unit took.
  virtual void TakeUnitNameAddress(bool /*transmitter*/, int /*record*/) {}
};

// The window's lists of the found NV540 units (the window owns them).
struct OverIPLists {
  const std::vector<std::unique_ptr<CSDevice>>& encoders;  // ascending address
  const std::vector<std::unique_ptr<CSDevice>>& decoders;
};

class COverIPRing : public IIPCommandHost {
public:
  // `window`: the parent of the wait dialog and the panes' views, and where later turns' work
  // runs; `sockets`: the command sockets the engine sends and listens on.
  COverIPRing(IOverIPRingHost& host, QWidget& window, IIPCommandSockets* sockets, OverIPLists lists);
  ~COverIPRing() override;

  CIPCommandEngine& Engine() { return m_Engine; }
  const CIPCommandEngine& Engine() const { return m_Engine; }
  // The command sockets' posted messages 6303 and 6304.
  int OnIPCommandData() { return m_Engine.OnIPCommandData(); }
  int OnIPCommandError() { return m_Engine.OnIPCommandError(); }
  // The countdown runs from a queued call, so the caller (a reply handler) goes on at once.
  void ShowWaitDialog(int unused, int seconds);
  bool WaitDialogShown() const { return m_bWaitDialog != 0; }

  // --- the IP Receivers (pane 132) and IP Transmitters (pane 133) panes; the views are the
  //     window's children, made here and attached by the window
  void CreatePaneViews();
  COverIPView* ReceiversView() const { return m_pReceiversView; }
  COverIPView* TransmittersView() const { return m_pTransmittersView; }
  QTreeWidgetItem* BuildTransmitterList(CStateTreeCtrl* tree, QTreeWidgetItem* parent);
  QTreeWidgetItem* BuildReceiverList(CStateTreeCtrl* tree, QTreeWidgetItem* parent);
  // Lists the units of both tables again (after each scan registration and rescan).
  void RefreshOverIPViews();
  // The same on the turns after this one, a pane a turn: the scan's end, which sorts the
  // tables anew, is long enough at a large site. A pane waits for a turn whose share has room
  // for it (not while the scan's panel makes its page), a few turns at most; a rebuild
  // meanwhile stands for it. `keepRoom`: the turns it waits in keep it room from split work;
  // not the rebuilds while a scan's replies come, whose drains take them in as they come.
  void RefreshOverIPViewsSoon(bool keepRoom = true);

  // IIPCommandHost
  QString FormatTimeStamp() override { return m_host.FormatTimeStamp(); }
  void AddStatusLine(const QString& text) override { m_host.AddStatusLine(text); }
  void AddLastingStatusLine(const QString& text) override { m_host.AddLastingStatusLine(text); }
  void WriteSourceLine(LineSource kind, uint32_t sender, const std::function<QString()>& label, const char* noun,
                       const std::function<QString()>& line) override {
    m_host.WriteSourceLine(kind, sender, label, noun, line);
  }
  void AddTimer(int kind, double seconds) override { m_host.AddTimer(kind, seconds); }
  void KillTimerByKind(int kind) override { m_host.KillTimerByKind(kind); }
  void RunWaitDialog(int totalSeconds) override;
  void SetWaitDialogSeconds(int seconds) override;
  void EndWaitDialog() override;
  // A reply changed the selected record: its page shows the new values.
  void ShowTransmitterProperties(int index) override;
  void ShowReceiverProperties(int index) override;
  void RefreshAllDevicesAfterFailure(int kind, int index) override { m_host.RefreshAllDevices(kind, index); }
  void RefreshAllSwitchers() override { m_host.RefreshAllSwitchers(); }
  void TakeReportedGroups(bool receivers, const std::vector<int>& records) override {
    m_host.TakeReportedGroups(receivers, records);
  }
  void TakeUnitMAC(bool transmitter, int record, const QString& oldMAC) override {
    m_host.TakeUnitMAC(transmitter, record, oldMAC);
  }
  void TakeUnitNameAddress(bool transmitter, int record) override { m_host.TakeUnitNameAddress(transmitter, record); }
  // After a registration: the IP Receivers and IP Transmitters panes are rebuilt once when the
  // window's event loop next turns, for every unit registered until then.
  void RefreshDevicesTree() override;
  int EncoderCount() override { return static_cast<int>(m_lists.encoders.size()); }
  CSDevice* EncoderAt(int index) override;
  int DecoderCount() override { return static_cast<int>(m_lists.decoders.size()); }
  CSDevice* DecoderAt(int index) override;

  static constexpr int kOverIPSoonWaits = 8;
  static constexpr int kOverIPPaintMs = 4;  // the window's paint after a pane's list, about
  static constexpr int kOverIPKeepMs = 6;   // of split work's share, kept while a list waits

private:
  void AskOverIPPane(size_t pane, bool keepRoom);

  IOverIPRingHost& m_host;
  QWidget& m_window;
  OverIPLists m_lists;
  CIPCommandEngine m_Engine;
  CDialogWait* m_pWaitDialog = nullptr;  // while the wait countdown runs
  int m_bWaitDialog = 0;                 // while the wait countdown shows
  COverIPView* m_pReceiversView = nullptr;     // pane 132, a child of the window
  COverIPView* m_pTransmittersView = nullptr;  // pane 133, a child of the window
  qxms::TurnWait m_OverIPWait;
  // The next rebuild after a registration waits until the last one's cost is a fifth of the
  // time since it: a large site's burst of replies then costs a few rebuilds, a small site's
  // none more than before.
  // Its timer asks for the rebuild a pane a turn; a registration while one is under way asks
  // for the next once it ends.
  QTimer m_RefreshTimer;
  QElapsedTimer m_OverIPRefreshed;  // the end of the last rebuild
  qint64 m_nOverIPRefreshCostMs = 0;
  bool m_bOverIPAgain = false;  // registered while a rebuild was under way
};
