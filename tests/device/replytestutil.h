// Shared by the tests of the reply parsers: fixtures and a printable view of what they fill.
#pragma once

#include "common/testutil.h"
#include "device/csdevice.h"

#include <QStringList>
#include <map>
#include <string>

// A fixture under tests/device/fixtures, as the 8-bit text a device sends.
inline QString Fixture(const char* name) {
  return QString::fromLatin1(ReadFixture(QStringLiteral("device/fixtures/") + QLatin1String(name)));
}

// `text` with every `from` replaced by `to` (the fixture must hold `from`).
inline QString Replaced(QString text, const char* from, const char* to) {
  return text.replace(QLatin1String(from), QLatin1String(to));
}

// A device of `kind` with the port counts the parsers read.
inline std::unique_ptr<CSDevice> DeviceOfKind(int kind, int inputs = 8, int outputs = 8) {
  auto d = std::make_unique<CSDevice>();
  d->m_nKind = kind;
  d->m_nInputs = inputs;
  d->m_nOutputs = outputs;
  return d;
}

using Snapshot = std::map<std::string, std::string>;

// Every member a reply parser may write, as text; pairs read "edited/device copy".
inline Snapshot TakeSnapshot(const CSDevice& d) {
  auto s = [](const QString& t) { return t.toStdString(); };
  auto pair = [&](const QString& a, const QString& b) { return s(a) + "/" + s(b); };
  auto num = [](int a) { return std::to_string(a); };
  auto nums = [&](int a, int b) { return num(a) + "/" + num(b); };
  auto arr = [&](const MatrixInts& a) {
    std::string out;
    for (int v : a)
      out += (out.empty() ? "" : ",") + num(v);
    return out;
  };
  auto records = [&](const std::vector<std::unique_ptr<IODeviceInfo>>& list) {
    QStringList out;
    for (const auto& io : list)
      out << QString::asprintf("%s|%s|%s|%d|%d|%d|%d", qPrintable(io->m_strName), qPrintable(io->m_strMAC),
                               qPrintable(io->m_strHost), io->m_nIndex, io->m_nId, io->m_nSystemId, io->m_nState);
    return out.join(';').toStdString();
  };
  return {
      {"kind", num(d.m_nKind)},
      {"model", s(d.m_strModel)},
      {"mode", num(d.m_nMode)},
      {"name", pair(d.m_Edit.m_strName, d.m_Dev.m_strName)},
      {"mac", pair(d.m_Edit.m_strMAC, d.m_Dev.m_strMAC)},
      {"ip", pair(d.m_Edit.m_strIP, d.m_Dev.m_strIP)},
      {"mask", pair(d.m_Edit.m_strMask, d.m_Dev.m_strMask)},
      {"gateway", pair(d.m_Edit.m_strGateway, d.m_Dev.m_strGateway)},
      {"port", pair(d.m_Edit.m_strTcpPort, d.m_Dev.m_strTcpPort)},
      {"nd", nums(d.m_Edit.m_nND, d.m_Dev.m_nND)},
      {"sysid", nums(d.m_nSystemId, d.m_nSystemIdDev)},
      {"expansion", nums(d.m_nExpInputs, d.m_nExpInputsDev) + " " + nums(d.m_nExpOutputs, d.m_nExpOutputsDev) +
                        " " + nums(d.m_nExpMode, d.m_nExpModeDev)},
      {"aux", nums(d.m_nAuxNetMode, d.m_nAuxNetModeDev) + " " + pair(d.m_strAuxIP, d.m_strAuxIPDev) + " " +
                  pair(d.m_strAuxMask, d.m_strAuxMaskDev) + " " + pair(d.m_strAuxGateway, d.m_strAuxGatewayDev)},
      {"fw", s(d.m_strFirmwareVersion)},
      {"boot", s(d.m_strBootVersion)},
      {"mv", s(d.m_strMVVersion)},
      {"ports", nums(d.m_nInputs, d.m_nOutputs)},
      {"video", arr(d.m_aVideoInput)},
      {"audio", arr(d.m_aAudioInput)},
      {"on", arr(d.m_aOutputOn)},
      {"edid", arr(d.m_aEDID)},
      {"balanced", arr(d.m_aBalance)},
      {"pcm", arr(d.m_aMultiview)},
      {"switcher", s(d.m_strSwitcherFile) + " start=" + num(d.m_nStart) + " modified=" + num(d.m_bModified)},
      {"inputs", records(d.m_Inputs)},
      {"outputs", records(d.m_Outputs)},
  };
}

// The members that differ from `before`, as "key=value" texts, in key order.
inline std::vector<std::string> Changes(const Snapshot& before, const Snapshot& after) {
  std::vector<std::string> out;
  for (const auto& [key, value] : after)
    if (before.at(key) != value)
      out.push_back(key + "=" + value);
  return out;
}
