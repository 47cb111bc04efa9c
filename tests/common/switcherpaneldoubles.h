// Doubles of what the switcher panel logic drives: a recording panel project, one ordered
// stream of everything sent (command lines, raw blocks, queued IPTV_CMD requests), and the
// main window's services. Tests compare whole streams, so a missing, extra or reordered entry
// fails.
#pragma once

#include "common/fakecontrollertcp.h"
#include "common/fakehost.h"
#include "core/keyindex.h"
#include "core/texthelpers.h"
#include "pagemodel/element.h"
#include "pagemodel/page.h"
#include "switcherpanel/switcherpanelhost.h"

#include <QStringList>
#include <vector>

// "\r" and "\n" printed as the two-character escapes, so a stream reads on one line.
inline QString Escaped(QString text) {
  return text.replace(QLatin1Char('\r'), QLatin1String("\\r")).replace(QLatin1Char('\n'), QLatin1String("\\n"));
}

// Everything that left for a device, in order.
struct SendStream {
  QStringList entries;
  void Line(const QString& text) { entries << "line " + Escaped(text); }
  void Raw(const uint8_t* bytes, int count) {
    entries << "raw " + QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), count).toHex());
  }
  void Queue(const QString& address, int command, const QString& v1, const QString& v2, const QString& target) {
    entries << QStringLiteral("queue %1 %2 \"%3\" \"%4\" %5").arg(address).arg(command).arg(v1, v2, target);
  }
};

// The controller TCP link, connected, writing into the stream.
class StreamControllerTcp : public FakeControllerTcp {
public:
  explicit StreamControllerTcp(SendStream& stream) : m_stream(stream) { connected = true; }
  int SendControllerCommand(const QString& text) override {
    m_stream.Line(text);
    return FakeControllerTcp::SendControllerCommand(text);
  }
  int SendRawToController(const uint8_t* bytes, int count) override {
    m_stream.Raw(bytes, count);
    return FakeControllerTcp::SendRawToController(bytes, count);
  }

private:
  SendStream& m_stream;
};

// A device host whose controller link writes into the stream.
class StreamDeviceHost : public FakeDeviceHost {
public:
  explicit StreamDeviceHost(SendStream& stream) : streamTcp(stream) {}
  IControllerTcpLink* ControllerTcpLink() override { return &streamTcp; }
  StreamControllerTcp streamTcp;
};

// The panel project: every write and page change, in order, with the project it went to
// ("<tag> <page>/<sub-page> <element>.<property>=<value>"; the tag names the project).
class RecordingPanelProject : public ISwitcherPanelProject {
public:
  void SetElementProperty(CDeviceProject* project, int flag, const QString& page, const QString& subPage,
                          const QString& group, const QString& element, const QString& property,
                          const QString& value) override {
    QString entry = Tag(project) + " " + page + "/" + subPage + " " + element + "." + property + "=" + value;
    if (flag != 0 || !group.isEmpty())
      entry += QStringLiteral(" [flag %1 group %2]").arg(flag).arg(group);
    writes << entry;
  }
  void ShowPage(CDeviceProject* project, const QString& page, const QString& subPage, const QString& popup) override {
    writes << Tag(project) + " show " + page + "/" + subPage + (popup.isEmpty() ? QString() : "/" + popup);
  }
  CElement* FindElement(CDeviceProject*, const QString&, const QString&, const QString&, const QString&) override {
    return nullptr;
  }
  CElement* ElementToSet(CDeviceProject*, const QString&, const QString&, const QString&, const QString&) override {
    return nullptr;
  }
  // Recorded as the write by names would be: the element's page and the page above it.
  void SetFoundElementProperty(CDeviceProject* project, CElement* element, const QString& property,
                               const QString& value) override {
    const CPage* page = element ? element->GetPage() : nullptr;
    const CPage* above = page ? page->GetParent() : nullptr;
    const QString where = !page ? QStringLiteral("?/") : above ? above->GetName() + "/" + page->GetName()
                                                                : page->GetName() + "/";
    writes << Tag(project) + " " + where + " " + (element ? element->GetName() : QStringLiteral("?")) + "." + property +
                  "=" + value;
  }

  // Projects are told apart by tags; an untagged one prints as "?".
  void Name(CDeviceProject* project, const QString& tag) { tags.push_back({project, tag}); }
  QString Tag(CDeviceProject* project) const {
    for (const auto& t : tags)
      if (t.first == project)
        return t.second;
    return QStringLiteral("?");
  }
  // The writes less the project tag, for tests with one project.
  QStringList Untagged() const {
    QStringList out;
    for (const QString& w : writes)
      out << w.mid(w.indexOf(QLatin1Char(' ')) + 1);
    return out;
  }

  QStringList writes;
  std::vector<std::pair<CDeviceProject*, QString>> tags;
};

// The main window's services: a receiver table, the selections, the request ring (into the
// stream; refusing as the real ring does for an empty or "0.0.0.0" address, or when full). A
// group change queued is on its way until the test answers it, as the engine's are until the
// unit's answer: the receiver's group is then the one it carries.
class FakeSwitcherPanelHost : public ISwitcherPanelHost {
public:
  struct Receiver {
    QString address;
    int groupId = 0;      // the unit's
    int groupIdEdit = 0;  // the user's, which its Properties panel shows
    QString mac;  // the MAC the receiver carries; an output names it by it
    int onItsWay = -1;  // the group of the last change queued and not yet answered; -1 none
  };
  explicit FakeSwitcherPanelHost(SendStream& stream) : m_stream(stream) {}

  void InvalidateCanvas() override { calls << "invalidate"; }
  void ShowObjectProperties(CSDevice*) override { calls << "properties"; }
  void AddStatusLineTimed(const QString& text) override { log << text; }
  int IPReceiverCount() const override { return static_cast<int>(receivers.size()); }
  bool GetIPReceiver(int index, const QString& mac, QString& address, int& groupId) const override {
    const MACNumbers key = MACAddressNumbers(mac);
    if (index < 0 || index >= IPReceiverCount() || !IsKnownMAC(key) ||
        MACAddressNumbers(receivers[static_cast<size_t>(index)].mac) != key)
      return false;
    const Receiver& r = receivers[static_cast<size_t>(index)];
    address = r.address;
    groupId = r.onItsWay >= 0 ? r.onItsWay : r.groupId;
    return true;
  }
  void SetIPReceiverGroup(int index, int groupId) override {
    receivers.at(static_cast<size_t>(index)).groupIdEdit = groupId;
    noted.push_back(index);
  }
  // The unit's answer to its group changes: Done makes the last one's group its own.
  void Answer(int index, bool done) {
    Receiver& r = receivers.at(static_cast<size_t>(index));
    if (done && r.onItsWay >= 0)
      r.groupId = r.onItsWay;
    r.onItsWay = -1;
  }
  int SelectedIPReceiver() const override { return selectedReceiver; }
  void SelectIPReceiver(int index) override { calls << QStringLiteral("select receiver %1").arg(index); }
  IODeviceInfo* SelectedSwitcherOutput() const override { return selectedOutput; }
  void SelectSwitcherOutput(IODeviceInfo* output, bool force) override {
    calls << QStringLiteral("select output %1").arg(force ? "force" : "");
    selectedOutput = output;
  }
  bool QueueIPCommand(const QString& address, int command, const QString& v1, const QString& v2,
                      const QString& target) override {
    if (address.isEmpty() || address == QLatin1String("0.0.0.0") || ringFree <= 0)
      return false;
    --ringFree;
    m_stream.Queue(address, command, v1, v2, target);
    if (command == 5)
      for (Receiver& r : receivers)
        if (IsSameIPAddress(r.address, address) && target == QLatin1String("RX"))
          r.onItsWay = v1.toInt();
    return true;
  }

  CSDevice* NV540DecoderAt(int index) const override {
    return index >= 0 && index < static_cast<int>(decoders.size()) ? decoders[static_cast<size_t>(index)] : nullptr;
  }
  bool IsPreviewRunning() const override { return previewRunning; }
  void StartPreview() override {
    calls << "start preview";
    previewRunning = true;
  }
  void StopPreview() override {
    calls << "stop preview";
    previewRunning = false;
  }
  void ShowWaitCursor(bool wait) override { calls << (wait ? "wait cursor" : "arrow cursor"); }

  std::vector<Receiver> receivers;
  std::vector<int> noted;  // the receivers whose group the user set, for the close's question
  std::vector<CSDevice*> decoders;  // the found NV540 decoders
  bool previewRunning = false;
  int selectedReceiver = -1;
  IODeviceInfo* selectedOutput = nullptr;
  int ringFree = 511;
  QStringList calls, log;

private:
  SendStream& m_stream;
};
