// Shared by the tests of the status sections: a report around a body, and a printable view of
// every member the section readers write, so that a case lists exactly what it changes.
#pragma once

#include "device/csdevice.h"
#include "device/replytestutil.h"

#include <QStringList>
#include <gtest/gtest.h>

// A status dump whose report is `body`, at least 100 characters long.
inline QString SectionReport(const QString& body) {
  QString text = QStringLiteral("\rheader\r------\r") + body;
  if (text.size() < 100)
    text += QString(100 - text.size(), u'.');
  return text;
}

inline std::string Ints(const MatrixInts& a) {
  std::string out;
  for (int v : a)
    out += (out.empty() ? "" : ",") + std::to_string(v);
  return out;
}

// A record: name|MAC|host|index|id|system id|state, then the stream values that differ from a
// new record's as {NAME=value ...}.
inline std::string Record(const IODeviceInfo& io) {
  static const char* const names[SV_COUNT] = {"AV",  "AB",  "AL",  "AM",  "AH",  "AD",  "MUTE", "LINK", "VA",
                                              "AS",  "AUD", "HPD", "HCP", "OUT", "DG",  "VW",   "VID",  "MWH",
                                              "MWV", "MWP", "SWH", "SWV", "SWP", "BWL", "BHL",  "SWL",  "SHL",
                                              "SUH", "SUV", "MSL", "MSR", "MSU", "MSD", "SRR"};
  const IODeviceInfo fresh;
  QString out = QString::asprintf("%s|%s|%s|%d|%d|%d|%d", qPrintable(io.m_strName), qPrintable(io.m_strMAC),
                                  qPrintable(io.m_strHost), io.m_nIndex, io.m_nId, io.m_nSystemId, io.m_nState);
  QStringList streams;
  for (int v = 0; v < SV_COUNT; ++v)
    if (io.m_aStream[static_cast<size_t>(v)] != fresh.m_aStream[static_cast<size_t>(v)])
      streams << QString::asprintf("%s=%d", names[v], io.m_aStream[static_cast<size_t>(v)]);
  if (!streams.isEmpty())
    out += " {" + streams.join(' ') + "}";
  return out.toStdString();
}

inline std::string Records(const std::vector<std::unique_ptr<IODeviceInfo>>& list) {
  std::string out;
  for (const auto& io : list)
    out += (out.empty() ? "" : "; ") + Record(*io);
  return out;
}

// A wall: name number columns x rows first output [layout values] and its cells up to the last
// one that differs from a new wall's, each number:base:width x height:position:input:edges.
inline std::string Wall(const VideoWallInfo& w) {
  const VideoWallInfo fresh;
  QString out = QString::asprintf("%s #%d %dx%d first %d [", qPrintable(w.m_strName), w.m_nNumber, w.m_nColumns,
                                  w.m_nRows, w.m_nFirstOutput);
  for (int v = 0; v < WV_COUNT; ++v)
    out += QString::asprintf(v ? ",%d" : "%d", w.m_aValues[static_cast<size_t>(v)]);
  out += "]";
  int last = -1;
  for (int c = 0; c < VideoWallInfo::kMaxCells; ++c) {
    const VideoWallCell& a = w.m_Cells[static_cast<size_t>(c)];
    const VideoWallCell& b = fresh.m_Cells[static_cast<size_t>(c)];
    if (a.m_nNumber != b.m_nNumber || a.m_nBase != b.m_nBase || a.m_nWidth != b.m_nWidth ||
        a.m_nHeight != b.m_nHeight || a.m_nPosition != b.m_nPosition || a.m_nInput != b.m_nInput ||
        a.m_nEdges != b.m_nEdges)
      last = c;
  }
  for (int c = 0; c <= last; ++c) {
    const VideoWallCell& a = w.m_Cells[static_cast<size_t>(c)];
    out += QString::asprintf(" %d:%d:%dx%d:%d:%d:%d", a.m_nNumber, a.m_nBase, a.m_nWidth, a.m_nHeight, a.m_nPosition,
                             a.m_nInput, a.m_nEdges);
  }
  return out.toStdString();
}

// Every member a section reader of these families writes.
inline Snapshot TakeSectionSnapshot(const CSDevice& d) {
  auto num = [](int v) { return std::to_string(v); };
  auto pair = [&](int a, int b) { return num(a) + "/" + num(b); };
  auto ports = [&](const PortInts ControllerSettings::*m) {
    std::string out;
    for (int p = 1; p <= 3; ++p)
      out += (p > 1 ? "," : "") + pair((d.m_Edit.*m)[static_cast<size_t>(p)], (d.m_Dev.*m)[static_cast<size_t>(p)]);
    return out;
  };
  std::string walls;
  for (const auto& w : d.m_VideoWalls)
    walls += (walls.empty() ? "" : "; ") + Wall(*w);
  std::string osl;
  for (int p = 1; p <= 3; ++p)
    osl += QString::asprintf(p > 1 ? ",%g/%g" : "%g/%g", double(d.m_Edit.m_aPortRSTX[static_cast<size_t>(p)]),
                             double(d.m_Dev.m_aPortRSTX[static_cast<size_t>(p)]))
               .toStdString();
  return {
      {"counts", pair(d.m_nInputs, d.m_nOutputs)},
      {"video", Ints(d.m_aVideoInput)},
      {"audio", Ints(d.m_aAudioInput)},
      {"on", Ints(d.m_aOutputOn)},
      {"edid", Ints(d.m_aEDID)},
      {"vga", Ints(d.m_aVgaFlag)},
      {"multiview", Ints(d.m_aMultiview)},
      {"screen", num(d.m_nScreenMode)},
      {"current", num(d.m_nSelectedOutput)},
      {"relays", pair(d.m_aRelay[0], d.m_aRelay[1])},
      {"exttype", Ints(d.m_aCtrlTypeExt)},
      {"extsrc", Ints(d.m_aCtrlSrcExt)},
      {"inflag", Ints(d.m_aInputFlag)},
      {"intype", Ints(d.m_aCtrlTypeInput)},
      {"insrc", Ints(d.m_aCtrlSrcInput)},
      {"vmute", Ints(d.m_aVideoMute)},
      {"outtype", Ints(d.m_aCtrlTypeOutput)},
      {"outsrc", Ints(d.m_aCtrlSrcOutput)},
      {"arc", Ints(d.m_aARC)},
      {"cat5type", Ints(d.m_aCtrlTypeCat5Out)},
      {"cat5src", Ints(d.m_aCtrlSrcCat5Out)},
      {"lrm", Ints(d.m_aLRM)},
      {"volume", Ints(d.m_aVolume)},
      {"balance", Ints(d.m_aBalance)},
      {"bass", Ints(d.m_aBass)},
      {"mid", Ints(d.m_aMid)},
      {"treble", Ints(d.m_aTreble)},
      {"lp", Ints(d.m_aLipSync)},
      {"mute", Ints(d.m_aMute)},
      {"mono", Ints(d.m_aMono)},
      {"atype", Ints(d.m_aAnalogType)},
      {"assoc", Ints(d.m_aAnalogAssoc)},
      {"inputs", Records(d.m_Inputs)},
      {"outputs", Records(d.m_Outputs)},
      {"walls", walls},
      {"own", num(d.m_nOwnEntry) + " " + Record(d.m_OwnEntry)},
      {"tcp", pair(d.m_Edit.m_nGlobalTcpPort, d.m_Dev.m_nGlobalTcpPort)},
      {"cm", ports(&ControllerSettings::m_aPortControlMode)},
      {"iotype", ports(&ControllerSettings::m_aPortIOType)},
      {"osl", osl},
      {"baud", ports(&ControllerSettings::m_aPortBaud)},
      {"serial", ports(&ControllerSettings::m_aPortDataBits) + " " + ports(&ControllerSettings::m_aPortParity) + " " +
                     ports(&ControllerSettings::m_aPortStopBits)},
      {"irs", ports(&ControllerSettings::m_aPortIRS)},
      {"porttcp", ports(&ControllerSettings::m_aPortTcpPort)},
      {"groups", ports(&ControllerSettings::m_aPortGroupA) + " " + ports(&ControllerSettings::m_aPortGroupB)},
  };
}

// One case of a section table: a device of `kind` with the given counts reads `body`, and
// exactly `changes` differ afterwards.
struct SectionCase {
  const char* what;
  int kind;
  int inputs, outputs;
  QString body;
  std::vector<std::string> changes;
};

// Runs the cases on fresh devices; `prepare` may set members first.
template <typename Prepare>
void RunSectionCases(const std::vector<SectionCase>& cases, Prepare prepare) {
  for (const SectionCase& c : cases) {
    auto d = DeviceOfKind(c.kind, c.inputs, c.outputs);
    prepare(*d);
    const Snapshot before = TakeSectionSnapshot(*d);
    d->ParseStatusReport(SectionReport(c.body));
    EXPECT_EQ(Changes(before, TakeSectionSnapshot(*d)), c.changes) << c.what;
  }
}
inline void RunSectionCases(const std::vector<SectionCase>& cases) {
  RunSectionCases(cases, [](CSDevice&) {});
}
