// The rescan of one address chosen in the Devices tree: over the controller TCP link the unit
// is asked for its status, and an NV540 encoder or decoder that answers joins its list. The
// waits are ticks: the link's own steps, then up to 1000 collection passes of 10 ms.
#pragma once

#include "network/registration.h"

#include <QString>

class CMasterControllerLink;
class IDeviceHost;

namespace rescan {
constexpr int kTimerKind = 32;
constexpr double kTickSeconds = 0.01;
constexpr int kSettleTicks = 10;     // 100 ms between the connect and "STA\r"
constexpr int kPasses = 1000;        // collection passes, one per tick
inline constexpr char kStatusCommand[] = "STA\r";
inline constexpr char kPrompt[] = "QX-NV540>";
inline constexpr char kPort[] = "23";
}  // namespace rescan

class IRescanHost {
public:
  virtual ~IRescanHost() = default;
  virtual CMasterControllerLink& RescanLink() = 0;
  virtual int VerboseLevel() const = 0;
  virtual void AddStatusLine(const QString& text) = 0;
  virtual void AddStatusLineTimed(const QString& text) = 0;
  // Wait cursor and the canvas device cleared at the start; arrow cursor at the end.
  virtual void BeginRescan() = 0;
  virtual void EndRescan() = 0;
  virtual void StartRescanTimer(double seconds) = 0;
  virtual void StopRescanTimer() = 0;
  // A unit answered and was listed.
  virtual void OnRescanFound(CSDevice* device) = 0;
};

class CRescan {
public:
  CRescan(IRescanHost* host, IDiscoveryHost* log, FoundLists lists) : m_host(host), m_log(log), m_lists(lists) {}

  // false when a rescan already runs (it is then left alone) or the link refused at once
  // (the not-found line is written).
  bool Start(const QString& address);
  void OnTick();
  bool IsActive() const { return m_stage != Stage::Idle; }

private:
  enum class Stage { Idle, Connecting, Settling, Collecting };
  void Finish(bool answered);

  IRescanHost* m_host;
  IDiscoveryHost* m_log;
  FoundLists m_lists;
  Stage m_stage = Stage::Idle;
  QString m_address;
  QString m_collected;
  int m_ticks = 0;
};
