// The configuration file of an IP switcher: one JSON object, "switcher" (name, counts, start,
// inputs, outputs, video walls) and "presets", in the styled form.
#include "ipswitch/ipswitcher.h"
#include "ipswitch/switcherfiledata.h"

#include "core/jsonescape.h"
#include "core/jsonfile.h"
#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "network/ipcommandengine.h"
#include "platform/filereader.h"
#include "platform/prompts.h"
#include "platform/text8.h"
#include "platform/workerpool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <mutex>

using namespace ipswitch;

namespace {

constexpr char kUnknownFormat[] = "Unknown format of '";
constexpr char kErrorCaption[] = "Error";

Json::Value Text(const QString& text) { return Json::Value(EscapeJsonString(text)); }

Json::Value EntryObject(const IODeviceInfo& e, bool withSysid) {
  Json::Value o(Json::objectValue);
  o["name"] = Text(e.m_strName);
  o["mac"] = Text(e.m_strMAC);
  o["host"] = Text(e.m_strHost);
  o["id"] = e.m_nId;
  if (withSysid)
    o["sysid"] = e.m_nSystemId;
  return o;
}

// The C library's string-to-integer reading of one preset part, saturating at 32 bits.
int PartValue(const std::string& part) {
  size_t i = 0;
  while (i < part.size() && (part[i] == ' ' || (part[i] >= '\t' && part[i] <= '\r')))
    ++i;
  bool negative = false;
  if (i < part.size() && (part[i] == '+' || part[i] == '-'))
    negative = part[i++] == '-';
  int64_t value = 0;
  for (; i < part.size() && part[i] >= '0' && part[i] <= '9'; ++i)
    value = std::min<int64_t>(value * 10 + (part[i] - '0'), int64_t{INT32_MAX} + 1);
  value = negative ? -value : std::min<int64_t>(value, INT32_MAX);
  return static_cast<int>(std::max<int64_t>(value, INT32_MIN));
}

void ParsePresetInputs(Switcher_Preset& preset) {
  std::string rest = qxms::ToEightBit(preset.m_strOutputs);
  bool usedUp = false;
  for (int k = 0; k < preset.m_nNumber; ++k) {
    if (usedUp) {
      preset.m_aInput[static_cast<size_t>(k)] = 0;
      continue;
    }
    const size_t comma = rest.find(',');
    const std::string part = rest.substr(0, comma);
    preset.m_aInput[static_cast<size_t>(k)] = part.empty() ? 0 : PartValue(part);
    if (comma == std::string::npos)
      usedUp = true;
    else
      rest.erase(0, comma + 1);
  }
}

std::unique_ptr<IODeviceInfo> ReadEntry(const SwitcherFileData::Entry* element, bool withSysid) {
  auto e = std::make_unique<IODeviceInfo>();
  if (element) {
    if (element->name)
      e->m_strName = *element->name;
    if (element->mac)
      e->m_strMAC = *element->mac;
    if (element->host)
      e->m_strHost = *element->host;
    if (element->id)
      e->m_nId = *element->id;
    if (withSysid && element->sysid)
      e->m_nSystemId = *element->sysid;
  }
  e->m_nIndex = -1;
  e->m_nState = 0;
  return e;
}

}  // namespace

bool CIPSwitcher::IsPlainFileName(const QString& name) {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
    return false;
  for (const QChar c : name)
    if (c == u'/' || c == u'\\' || c.unicode() < 32 || c.unicode() == 127)
      return false;
  return true;
}

bool CIPSwitcher::SaveIPSwitcherJson(CSDevice& sw, const QString& file, qxms::WriteMode mode) {
  const QString name = file.isEmpty() ? sw.m_strSwitcherFile : file;
  const qxms::FileIdentity over =
      mode == qxms::WriteMode::Replace && name == sw.m_strSwitcherFile ? sw.m_SwitcherFileRead : qxms::FileIdentity{};
  QString why;
  switch (WriteIPSwitcherJson(sw, file, over, &why)) {
  case SaveResult::Saved: return true;
  case SaveResult::Failed: return false;
  case SaveResult::Changed: break;
  }
  qxms::AppMessageBox(
      QStringLiteral("IP Matrix System Configuration was not Saved!\n%1: %2").arg(m_host->SwitchersFolder() + name, why));
  return false;
}

CIPSwitcher::SaveResult CIPSwitcher::WriteIPSwitcherJson(CSDevice& sw, const QString& file,
                                                         const qxms::FileIdentity& over, QString* changed) {
  if (sw.m_nInputs < 1 || sw.m_nOutputs < 1 || !m_host)
    return SaveResult::Failed;
  const QString name = file.isEmpty() ? sw.m_strSwitcherFile : file;
  // The name may come from a unit: only a plain name becomes a file in the folder.
  if (!IsPlainFileName(name))
    return SaveResult::Failed;
  const bool nv540 = sw.m_nKind == KIND_NV540_SWITCHER;

  Json::Value s(Json::objectValue);
  s["name"] = Text(sw.m_Edit.m_strName);
  s["n_in"] = sw.m_nInputs;
  s["n_out"] = sw.m_nOutputs;
  s["start"] = sw.m_nStart;
  const auto entries = [&](const std::vector<std::unique_ptr<IODeviceInfo>>& list, int declared, const char* key) {
    Json::Value array(Json::arrayValue);
    for (int i = 0; i < declared && i < static_cast<int>(list.size()); ++i) {
      IODeviceInfo& e = *list[static_cast<size_t>(i)];
      if (e.m_nState > 0)
        e.m_nState |= 2;
      array.append(EntryObject(e, nv540));
    }
    if (!array.empty())
      s[key] = array;
  };
  entries(sw.m_Inputs, sw.m_nInputs, "inputs");
  entries(sw.m_Outputs, sw.m_nOutputs, "outputs");
  if (!sw.m_VideoWalls.empty()) {
    Json::Value walls(Json::arrayValue);
    for (const auto& w : sw.m_VideoWalls) {
      Json::Value o(Json::objectValue);
      o["first"] = w->m_nFirstOutput;
      o["name"] = Text(w->m_strName);
      o["nh"] = w->m_nColumns;
      o["nv"] = w->m_nRows;
      walls.append(o);
    }
    s["videowalls"] = walls;
  }
  Json::Value root(Json::objectValue);
  root["switcher"] = s;
  if (!sw.m_Presets.empty()) {
    Json::Value presets(Json::arrayValue);
    for (const auto& p : sw.m_Presets) {
      Json::Value o(Json::objectValue);
      o["name"] = Text(p->m_strName);
      o["number"] = p->m_nNumber;
      o["outputs"] = Text(p->m_strOutputs);
      presets.append(o);
    }
    root["presets"] = presets;
  }

  const QString folder = m_host->SwitchersFolder();
  QDir().mkpath(folder);
  // A file that cannot be written whole keeps its old content and the switcher stays modified.
  const std::string text = WriteStyledJson(root);
  QString error;
  qxms::FileIdentity written;
  const qxms::WriteResult result =
      SaveJsonTextOver(folder + name, text, kMaxFileBytes, over, &error, &written);
  if (result == qxms::WriteResult::Changed) {
    if (changed)
      *changed = error;
    return SaveResult::Changed;
  }
  if (result != qxms::WriteResult::Written) {
    qxms::AppMessageBox(QStringLiteral("IP Matrix System Configuration was not Saved!\n%1: %2").arg(folder + name, error));
    return SaveResult::Failed;
  }
  sw.m_strSwitcherFile = name;
  sw.m_SwitcherFileRead = written;
  sw.m_bModified = 0;
  return SaveResult::Saved;
}

bool CIPSwitcher::LoadIPSwitcherJson(CSDevice& sw, const QString& file) {
  SwitcherFileData data;
  qxms::FileIdentity read;
  if (!ReadIPSwitcherJson(file, data, &read))
    return false;
  TakeIPSwitcherJson(sw, file, data, read);
  return true;
}

// The files of one list read, each added by its worker once judged. What a file's members take
// is kept packed: a file of small elements makes members of up to fifty times its bytes, and a
// list read reads up to kReadAheadBytes. A result stays after a choice takes it, for the next
// choice of the same unchanged file (choosing back and forth between configurations).
// A list read again (the IP System pane's first showing, a scan) keeps what the one before judged
// of each file unchanged since: until its worker has walked the list, a choice finds it in
// `before`, and the worker takes it over where it would read the file again.
struct CIPSwitcher::ReadAhead {
  struct File {
    QString path;
    SwitcherFileParse parse;  // its verdict and the file as it was read; `data` is in `packed`
    QByteArray packed;
  };
  QStringList paths;  // the listed files, fixed before the worker starts
  std::mutex lock;
  std::vector<File> files;  // those judged, in list order
  std::shared_ptr<ReadAhead> before;  // under `lock`; let go when the worker ends
  std::atomic<bool> stop{false};

  // What this list read, or one it replaced, judged of `path`: false when none did.
  bool Find(const QString& path, File& found) {
    std::shared_ptr<ReadAhead> older;
    {
      const std::lock_guard<std::mutex> hold(lock);
      for (const File& file : files)
        if (file.path == path) {
          found = file;  // the packed bytes are shared, not copied
          return true;
        }
      older = before;
    }
    return older && older->Find(path, found);
  }
  void LetGoOfBefore() {
    std::shared_ptr<ReadAhead> older;
    const std::lock_guard<std::mutex> hold(lock);
    older.swap(before);  // freed after the lock is let go
  }
};

CIPSwitcher::~CIPSwitcher() {
  if (m_pReadAhead)
    m_pReadAhead->stop.store(true, std::memory_order_relaxed);
}

void CIPSwitcher::ReadSwitcherFilesAhead(const QStringList& files) {
  std::shared_ptr<ReadAhead> before = std::move(m_pReadAhead);
  if (before)
    before->stop.store(true, std::memory_order_relaxed);
  if (!m_host || files.isEmpty())
    return;
  auto ahead = std::make_shared<ReadAhead>();
  const QString folder = m_host->SwitchersFolder();
  for (const QString& file : files)
    if (IsPlainFileName(file))
      ahead->paths.append(folder + file);
  ahead->before = std::move(before);
  m_pReadAhead = ahead;
  // One worker walks the list, on our own pool: Exit never waits for it, whatever it waits on.
  qxms::FileWorkPool().start([ahead] {
    qint64 bytes = 0;
    for (const QString& path : std::as_const(ahead->paths)) {
      if (ahead->stop.load(std::memory_order_relaxed))
        break;
      // Each file counts a block at least, so that many small files keep few records.
      bytes += std::clamp<qint64>(QFileInfo(path).size(), kReadAheadFileBytes, kMaxFileBytes);
      if (bytes > kReadAheadBytes)
        break;
      ReadAhead::File file;
      std::shared_ptr<ReadAhead> before;
      {
        const std::lock_guard<std::mutex> hold(ahead->lock);
        before = ahead->before;
      }
      if (!before || !before->Find(path, file) || !SwitcherFileUnchanged(path, file.parse)) {
        file = {};
        file.path = path;
        file.parse = ParseSwitcherFile(path);
        if (file.parse.verdict == SwitcherFileParse::Verdict::Read)
          file.packed = PackSwitcherData(file.parse.data);
        file.parse.data = {};
      }
      const std::lock_guard<std::mutex> hold(ahead->lock);
      ahead->files.push_back(std::move(file));
    }
    ahead->LetGoOfBefore();
  });
}

void CIPSwitcher::KeepReadAhead(const QString& path, const SwitcherFileParse& parse) {
  ReadAhead::File file;
  file.parse.verdict = parse.verdict;
  file.parse.why = parse.why;
  file.parse.stamp = parse.stamp;
  file.parse.read = parse.read;
  if (parse.verdict == SwitcherFileParse::Verdict::Read)
    file.packed = PackSwitcherData(parse.data);
  const std::lock_guard<std::mutex> hold(m_pReadAhead->lock);
  for (ReadAhead::File& ahead : m_pReadAhead->files)
    if (ahead.path == path) {
      ahead.parse = std::move(file.parse);
      ahead.packed = std::move(file.packed);
      return;
    }
}

bool CIPSwitcher::ReadIPSwitcherJson(const QString& file, SwitcherFileData& data, qxms::FileIdentity* read) {
  if (!m_host || !IsPlainFileName(file))
    return false;
  const QString path = m_host->SwitchersFolder() + file;
  SwitcherFileParse parse;
  bool kept = false, taken = false;
  if (m_pReadAhead) {
    // Shared with the kept one, which stays: each choice unpacks its own copy.
    ReadAhead::File ahead;
    kept = m_pReadAhead->Find(path, ahead);
    parse = std::move(ahead.parse);
    taken = kept && SwitcherFileUnchanged(path, parse) &&
            (parse.verdict != SwitcherFileParse::Verdict::Read || UnpackSwitcherData(ahead.packed, parse.data));
  }
  if (!taken) {
    // Not in yet, or the file changed since: the command reads it now, as it always did.
    ++m_nReadWhenAsked;
    const qint64 counted = std::clamp<qint64>(parse.stamp.size, kReadAheadFileBytes, kMaxFileBytes);
    parse = ParseSwitcherFile(path);
    // A kept file that changed (a Save writes it) keeps what was read now for the next choice,
    // when it counts no more than it did in the list's bound.
    if (kept && std::clamp<qint64>(parse.stamp.size, kReadAheadFileBytes, kMaxFileBytes) <= counted)
      KeepReadAhead(path, parse);
  }

  const auto box = [](const QString& text) {
    qxms::Prompts().MessageBox(nullptr, text, QString::fromLatin1(kErrorCaption), qxms::MB_OK);
    return false;
  };
  using Verdict = SwitcherFileParse::Verdict;
  switch (parse.verdict) {
  case Verdict::CannotRead:
    return false;
  case Verdict::TooLarge:
    return box(qxms::FileTooLargeText(file, kMaxFileBytes));
  case Verdict::NotRegular:
    return box(qxms::FileNotRegularText(file));
  case Verdict::Refused:
    return box(JsonFileRefusedText(file, parse.why));
  case Verdict::Unknown:
    return box(QString::fromLatin1(kUnknownFormat) + file + QStringLiteral("'"));
  case Verdict::Read:
    break;
  }
  data = std::move(parse.data);
  if (read)
    *read = parse.read;
  return true;
}

void CIPSwitcher::TakeIPSwitcherJson(CSDevice& sw, const QString& file, const SwitcherFileData& data,
                                     const qxms::FileIdentity& read) {
  const bool nv540 = sw.m_nKind == KIND_NV540_SWITCHER;
  sw.m_strSwitcherFile = file;
  sw.m_SwitcherFileRead = read;
  sw.m_Outputs.clear();
  sw.m_Inputs.clear();
  sw.m_Edit.m_strName = data.name.value_or(QString());
  sw.m_nInputs = data.inputCount.value_or(0);
  sw.m_nOutputs = data.outputCount.value_or(0);
  sw.m_nStart = data.start.value_or(1);

  const auto entries = [&](const std::optional<std::vector<SwitcherFileData::Entry>>& array, int& declared,
                           std::vector<std::unique_ptr<IODeviceInfo>>& list, bool input) {
    if (!array)
      return;
    const int size = static_cast<int>(array->size());
    declared = std::max(declared, size);
    list.reserve(static_cast<size_t>(declared));
    for (int k = 0; k < declared; ++k) {
      auto e = ReadEntry(k < size ? &(*array)[static_cast<size_t>(k)] : nullptr, nv540);
      if (input && e->m_nId == 0)
        e->m_nId = sw.m_nStart + k;
      list.push_back(std::move(e));
    }
  };
  entries(data.inputs, sw.m_nInputs, sw.m_Inputs, true);
  entries(data.outputs, sw.m_nOutputs, sw.m_Outputs, false);

  if (data.walls) {
    for (const SwitcherFileData::Wall& element : *data.walls) {
      auto w = std::make_unique<VideoWallInfo>();
      if (element.name)
        w->m_strName = *element.name;
      w->m_nFirstOutput = element.first.value_or(w->m_nFirstOutput);
      w->m_nColumns = element.columns.value_or(w->m_nColumns);
      w->m_nRows = element.rows.value_or(w->m_nRows);
      w->m_nNumber = static_cast<int>(sw.m_VideoWalls.size()) + 1;
      sw.m_VideoWalls.push_back(std::move(w));
    }
  }

  sw.m_Presets.clear();
  if (data.presets) {
    for (const SwitcherFileData::Preset& element : *data.presets) {
      const int number = std::min(element.number.value_or(0), Switcher_Preset::kMaxOutputs);
      if (number <= 0 || !element.outputs || element.outputs->isEmpty())
        continue;
      auto p = std::make_unique<Switcher_Preset>();
      p->m_strName = element.name.value_or(QString());
      p->m_nNumber = number;
      p->m_strOutputs = *element.outputs;
      ParsePresetInputs(*p);
      sw.m_Presets.push_back(std::move(p));
    }
  }

  BindLoadedEntries(sw);
  sw.m_bModified = 0;
}

// Entries are bound to the records whose MAC text is exactly theirs.
void CIPSwitcher::BindLoadedEntries(CSDevice& sw) {
  for (auto* list : {&sw.m_Inputs, &sw.m_Outputs})
    for (auto& e : *list) {
      e->m_nIndex = -1;
      e->m_nState = 0;
    }
  CIPCommandEngine& engine = m_host->IPEngine();
  const auto bind = [&sw](auto& records, int count, bool input) {
    auto& list = input ? sw.m_Inputs : sw.m_Outputs;
    // Each record takes the first entry of its MAC text: found through an index, not a walk of
    // every entry per record (a site of thousands of units).
    QHash<QString, int> firstOfMac;
    firstOfMac.reserve(static_cast<qsizetype>(list.size()));
    for (int p = static_cast<int>(list.size()) - 1; p >= 0; --p)
      firstOfMac.insert(list[static_cast<size_t>(p)]->m_strMAC, p);  // the first one stays
    for (int r = 0; r < count && r < static_cast<int>(records.size()); ++r) {
      auto& record = records[static_cast<size_t>(r)];
      record.BindingState &= ~1;
      if (const auto found = firstOfMac.constFind(record.MACAddress); found != firstOfMac.cend()) {
        const int p = found.value();
        IODeviceInfo& e = *list[static_cast<size_t>(p)];
        record.BoundSlot = p;
        record.BindingState |= 1;
        e.m_nState = 2;
        e.m_nIndex = r;
        if (input)
          e.m_nId = sw.m_nStart + p;
        e.m_strHost = record.IPAddress;
        e.m_strName = record.Name;
      }
    }
  };
  bind(engine.Transmitters, engine.TransmitterCount, true);
  bind(engine.Receivers, engine.ReceiverCount, false);
}
