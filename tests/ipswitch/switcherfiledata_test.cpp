// The configuration file's one reader, JsonCpp's tree: what it takes of a file, the lists longer
// than a switcher holds refused before any of them is made, and the files read beside the window
// when the list is read, taken in by a choice while unchanged.
#include "common/fakeprompts.h"
#include "common/heapcount.h"
#include "core/jsonfile.h"
#include "ipswitch/ipswitcher.h"
#include "ipswitch/switcherfiledata.h"
#include "ipswitchfakes.h"
#include "platform/workerpool.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <QThreadPool>
#include <cstdio>
#include <memory>
#include <ostream>
#include <tuple>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A failed comparison shows the members, not the bytes.
void PrintTo(const SwitcherFileData& d, std::ostream* os) {
  const auto text = [](const std::optional<QString>& t) { return t ? '"' + t->toStdString() + '"' : std::string("-"); };
  const auto number = [](const std::optional<int>& n) { return n ? std::to_string(*n) : std::string("-"); };
  *os << "{name " << text(d.name) << " n_in " << number(d.inputCount) << " n_out " << number(d.outputCount)
      << " start " << number(d.start) << (d.tooManyEntries ? " too many" : "");
  for (const auto* side : {&d.inputs, &d.outputs}) {
    *os << (side == &d.inputs ? " inputs" : " outputs");
    if (*side)
      for (const auto& e : **side)
        *os << " [" << text(e.name) << ' ' << text(e.mac) << ' ' << text(e.host) << ' ' << number(e.id) << ' '
            << number(e.sysid) << ']';
  }
  if (d.walls)
    for (const auto& w : *d.walls)
      *os << " wall [" << text(w.name) << ' ' << number(w.first) << ' ' << number(w.columns) << ' ' << number(w.rows)
          << ']';
  if (d.presets)
    for (const auto& p : *d.presets)
      *os << " preset [" << text(p.name) << ' ' << number(p.number) << ' ' << text(p.outputs) << ']';
  *os << '}';
}

namespace {

// What JsonCpp's reading gives: false when the text is malformed or holds no "switcher" object.
bool ReadByJsonCpp(const std::string& text, SwitcherFileData& out) {
  Json::Value root;
  return ParseJson(text, root) && SwitcherDataFromJson(root, out);
}

// Every member the reader uses, texts beyond ASCII, escapes, and members it does not use.
constexpr char kSample[] = R"({
"presets" : [ { "name" : "Morning", "number" : 3, "outputs" : "2,1,2" }, 7, { "number" : -1 } ],
"extra" : { "deep" : [ [ [ true, false, null ] ], { "x" : "y" } ] },
"switcher" : {
"inputs" : [
{ "host" : "127.0.0.2", "id" : 101, "mac" : "00:1A:2B:00:10:02", "name" : "Cam\\u00E9ra \"A\" \/ \\ \n", "sysid" : 9 },
"not an entry",
{ "id" : 2147483648, "name" : 5, "other" : [ 1, 2 ] },
{ "id" : -2147483648, "mac" : "\u00e9", "host" : "caf\u00c3\u00a9" }
],
"n_in" : 3,
"n_out" : 2,
"name" : "Lobby \u00e9",
"outputs" : [ { "id" : 0 }, {} ],
"start" : 101,
"videowalls" : [ { "first" : 2, "name" : "Front", "nh" : 2, "nv" : 1 }, [] ]
}
}
)";

TEST(SwitcherFileData, EveryMemberOfItsTypeIsTakenAndTheRestIsAbsent) {
  SwitcherFileData data;
  ASSERT_TRUE(ReadByJsonCpp(kSample, data));
  ASSERT_TRUE(data.inputs && data.inputs->size() == 4);
  EXPECT_EQ((*data.inputs)[0].name, QString::fromUtf8("Caméra \"A\" / \\ \n"));
  EXPECT_EQ((*data.inputs)[0].sysid, 9);
  EXPECT_EQ((*data.inputs)[1], SwitcherFileData::Entry{}) << "an element that is no object";
  EXPECT_EQ((*data.inputs)[2].id, std::nullopt) << "an integer past 32 bits is no int";
  EXPECT_EQ((*data.inputs)[2].name, std::nullopt);
  EXPECT_EQ((*data.inputs)[3].id, INT32_MIN);
  EXPECT_EQ(data.name, QString::fromUtf8("Lobby é"));
  EXPECT_EQ(data.start, 101);
  ASSERT_TRUE(data.walls && data.walls->size() == 2);
  EXPECT_EQ((*data.walls)[0].columns, 2);
  ASSERT_TRUE(data.presets && data.presets->size() == 3);
  EXPECT_EQ((*data.presets)[0].outputs, "2,1,2");
  EXPECT_TRUE(data.tooMany.isEmpty());
  EXPECT_FALSE(ReadByJsonCpp("{\"presets\":[]}", data)) << "no switcher object";
}

class SwitcherFileRoundTrip : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    host.folder = dir.path() + "/Switchers/";
    QDir().mkpath(host.folder);
  }
  std::string Read(const QString& name) {
    QFile f(host.folder + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
  }

  QTemporaryDir dir;
  FakeIPSwitcherHost host;
  CIPSwitcher model{&host};
  FakePrompts prompts;
};

// The largest configuration the dialogs allow, written, read back, taken in and written again:
// the same bytes, the same switcher.
TEST_F(SwitcherFileRoundTrip, ALargeConfigurationReadsBackAsItWasWritten) {
  for (const int kind : {KIND_IP_SWITCHER, KIND_NV540_SWITCHER}) {
    SCOPED_TRACE(kind);
    CSDevice sw;
    sw.m_nKind = kind;
    ASSERT_TRUE(model.CreateIPSwitcher(sw, QString::fromUtf8("Site \"Ω\" \\ é"), ipswitch::kMaxEntries,
                                       ipswitch::kMaxEntries, 7));
    for (int k = 0; k < ipswitch::kMaxEntries; ++k) {
      IODeviceInfo& in = *sw.m_Inputs[static_cast<size_t>(k)];
      in.m_strName = QString::fromUtf8("Caméra %1 \"/\\").arg(k);
      in.m_strMAC = QString::asprintf("00:1C:91:00:%02X:%02X", k >> 8, k & 255);
      in.m_strHost = QString::asprintf("127.1.%d.%d", k / 250, k % 250 + 1);
      in.m_nSystemId = k * 3;
      IODeviceInfo& out = *sw.m_Outputs[static_cast<size_t>(k)];
      out.m_strName = QString::asprintf("Rx %d", k);
      out.m_nId = k % 5;
    }
    auto wall = std::make_unique<VideoWallInfo>();
    wall->m_strName = QString::fromUtf8("Wand ü");
    wall->m_nFirstOutput = 3;
    sw.m_VideoWalls.push_back(std::move(wall));
    auto preset = std::make_unique<Switcher_Preset>();
    preset->m_strName = "Evening";
    preset->m_strOutputs = "4,,2";
    preset->m_nNumber = 3;
    sw.m_Presets.push_back(std::move(preset));
    const QString file = kind == KIND_NV540_SWITCHER ? "Big.qsw" : "Big.swt";
    ASSERT_TRUE(model.SaveIPSwitcherJson(sw, file));
    const std::string written = Read(file);

    CSDevice back;
    back.m_nKind = kind;
    ASSERT_TRUE(model.LoadIPSwitcherJson(back, file));
    ASSERT_EQ(back.m_Inputs.size(), sw.m_Inputs.size());
    ASSERT_EQ(back.m_Outputs.size(), sw.m_Outputs.size());
    for (size_t k = 0; k < sw.m_Inputs.size(); ++k)
      for (const auto* side : {&sw.m_Inputs, &sw.m_Outputs}) {
        const auto& other = side == &sw.m_Inputs ? back.m_Inputs : back.m_Outputs;
        ASSERT_EQ(other[k]->m_strName, (*side)[k]->m_strName);
        ASSERT_EQ(other[k]->m_strMAC, (*side)[k]->m_strMAC);
        ASSERT_EQ(other[k]->m_strHost, (*side)[k]->m_strHost);
        ASSERT_EQ(other[k]->m_nId, (*side)[k]->m_nId);
        ASSERT_EQ(other[k]->m_nSystemId, kind == KIND_NV540_SWITCHER ? (*side)[k]->m_nSystemId : 0);
      }
    EXPECT_EQ(back.m_Edit.m_strName, sw.m_Edit.m_strName);
    EXPECT_EQ(back.m_nStart, 7);
    ASSERT_EQ(back.m_VideoWalls.size(), 1u);
    EXPECT_EQ(back.m_VideoWalls[0]->m_strName, QString::fromUtf8("Wand ü"));
    ASSERT_EQ(back.m_Presets.size(), 1u);
    EXPECT_EQ(back.m_Presets[0]->m_aInput[0], 4);

    ASSERT_TRUE(model.SaveIPSwitcherJson(back, "Again" + file.right(4)));
    EXPECT_EQ(Read("Again" + file.right(4)), written);
  }
  EXPECT_TRUE(prompts.boxes.empty());
}

// A configuration of `walls` empty video walls and `presets` presets.
std::string ListsFile(int walls, int presets) {
  std::string text = R"({"switcher" : {"name" : "Bomb", "n_in" : 1, "n_out" : 1, "videowalls" : [)";
  for (int w = 0; w < walls; ++w)
    text += w ? ",{}" : "{}";
  text += R"(]}, "presets" : [)";
  for (int p = 0; p < presets; ++p)
    text += p ? R"(,{"number":1,"outputs":"1"})" : R"({"number":1,"outputs":"1"})";
  return text + "]}";
}

// A file whose video walls or presets are more than a switcher holds is refused with a box that
// says what is too many, before any wall or preset is made: what its reading costs is bounded
// by the counts, whatever the machine. As many as a switcher holds are taken in.
TEST_F(SwitcherFileRoundTrip, MoreWallsOrPresetsThanASwitcherHoldsAreRefusedBeforeAnyIsMade) {
  const struct {
    const char* file;
    int walls, presets;
    const char* box;  // null: taken in
  } cases[] = {
      {"Walls.qsw", 470000, 0, "The file 'Walls.qsw' holds 470000 video walls, more than the 1024 a switcher holds: it is not read."},
      {"Presets.qsw", 0, 150000, "The file 'Presets.qsw' holds 150000 presets, more than the 1024 a switcher holds: it is not read."},
      {"WallsOneOver.swt", ipswitch::kMaxWalls + 1, 0, "The file 'WallsOneOver.swt' holds 1025 video walls, more than the 1024 a switcher holds: it is not read."},
      {"Full.swt", ipswitch::kMaxWalls, ipswitch::kMaxPresets, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    {
      QFile f(host.folder + c.file);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      const std::string text = ListsFile(c.walls, c.presets);
      ASSERT_LE(static_cast<qint64>(text.size()), ipswitch::kMaxFileBytes);
      f.write(text.data(), static_cast<qint64>(text.size()));
    }
    const SwitcherFileParse parse = ParseSwitcherFile(host.folder + c.file);
    prompts.boxes.clear();
    CSDevice sw;
    sw.m_nKind = KIND_NV540_SWITCHER;
    const bool loaded = model.LoadIPSwitcherJson(sw, c.file);
    if (!c.box) {
      EXPECT_EQ(parse.verdict, SwitcherFileParse::Verdict::Read);
      ASSERT_TRUE(loaded);
      EXPECT_EQ(sw.m_VideoWalls.size(), static_cast<size_t>(c.walls));
      EXPECT_EQ(sw.m_Presets.size(), static_cast<size_t>(c.presets));
      EXPECT_TRUE(prompts.boxes.empty());
      continue;
    }
    EXPECT_EQ(parse.verdict, SwitcherFileParse::Verdict::Refused);
    EXPECT_EQ(parse.data.tooManyCount, std::max(c.walls, c.presets));
    EXPECT_FALSE(parse.data.walls || parse.data.presets) << "elements of a list that is refused were made";
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(sw.m_VideoWalls.empty() && sw.m_Presets.empty() && sw.m_Edit.m_strName.isEmpty());
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0].text, QLatin1String(c.box));
  }
}

// The listed files are read and judged on a worker when the list is read: a file unchanged since
// is taken in from there, at every choice of it; a file changed since is read when asked, also
// when only its time of change tells it (the same size, written in the same tick of the clock);
// a refused file's box comes when it is asked for, at every choice, as when it is read then.
// What a changed file gave is kept in place of what the worker read, for the next choice.
TEST_F(SwitcherFileRoundTrip, ListedFilesAreReadAheadAndTakenInWhileUnchanged) {
  const auto write = [&](const QString& file, const std::string& text) {
    QFile f(host.folder + file);
    return f.open(QIODevice::WriteOnly) && f.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
  };
  ASSERT_TRUE(write("A.swt", R"({"switcher" : {"name" : "A", "n_in" : 1, "n_out" : 1}})"));
  ASSERT_TRUE(write("B.swt", R"({"switcher" : {"name" : "B", "n_in" : 1, "n_out" : 1}})"));
  ASSERT_TRUE(write("Walls.qsw", ListsFile(2000, 0)));
  model.ReadSwitcherFilesAhead({"A.swt", "B.swt", "Walls.qsw", "Missing.swt"});
  qxms::FileWorkPool().waitForDone();  // the worker's end, not a time
  const int before = model.FilesReadWhenAsked();

  SwitcherFileData data;
  for (int choice = 0; choice < 2; ++choice) {
    SCOPED_TRACE(choice);
    ASSERT_TRUE(model.ReadIPSwitcherJson("A.swt", data));
    EXPECT_EQ(data.name, "A");
    EXPECT_EQ(model.FilesReadWhenAsked(), before) << "read again though the worker's result was in";
    prompts.boxes.clear();
    EXPECT_FALSE(model.ReadIPSwitcherJson("Walls.qsw", data));
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_TRUE(prompts.boxes[0].text.contains("2000 video walls")) << prompts.boxes[0].text.toStdString();
    EXPECT_EQ(model.FilesReadWhenAsked(), before);
  }

  ASSERT_TRUE(write("B.swt", R"({"switcher" : {"name" : "Bee", "n_in" : 1, "n_out" : 1}})"));
  for (int choice = 0; choice < 2; ++choice) {
    SCOPED_TRACE(choice);
    ASSERT_TRUE(model.ReadIPSwitcherJson("B.swt", data));
    EXPECT_EQ(data.name, "Bee") << "a file changed since was taken from the worker";
    EXPECT_EQ(model.FilesReadWhenAsked(), before + 1) << "what was read of the changed file was not kept";
  }
  // The same size, and a time of change the clock's tick could give again: only the time tells.
  const QString a = host.folder + "A.swt";
  const QDateTime aTime = QFileInfo(a).lastModified();
  ASSERT_TRUE(write("A.swt", R"({"switcher" : {"name" : "Z", "n_in" : 1, "n_out" : 1}})"));
  {
    QFile f(a);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.setFileTime(aTime.addSecs(1), QFileDevice::FileModificationTime));
  }
  ASSERT_TRUE(model.ReadIPSwitcherJson("A.swt", data));
  EXPECT_EQ(data.name, "Z") << "a file rewritten at its size was taken from the worker";
  EXPECT_EQ(model.FilesReadWhenAsked(), before + 2);
  EXPECT_FALSE(model.ReadIPSwitcherJson("Missing.swt", data));
  EXPECT_EQ(prompts.boxes.size(), 1u);
}

// A configuration reached through a link: the link turned, between the list's read and the choice,
// to another file of the same size and times (as an archive unpacks them) gives that file, not
// what was read ahead of the old one; turned back, the first file again.
TEST_F(SwitcherFileRoundTrip, ALinkTurnedToAnotherFileOfTheSameSizeAndTimesGivesThatFile) {
  const QString unpacked = dir.path() + "/unpacked/";
  ASSERT_TRUE(QDir().mkpath(unpacked));
  const QByteArray x = R"({"switcher" : {"name" : "X", "n_in" : 1, "n_out" : 1}})";
  const QByteArray y = R"({"switcher" : {"name" : "Y", "n_in" : 1, "n_out" : 1}})";
  const QByteArray paths[] = {QFile::encodeName(unpacked + "x.swt"), QFile::encodeName(unpacked + "y.swt")};
  // Made and given the same times back to back, as an unpacking does: a change's time comes from
  // the clock's tick, so the two share it unless a tick (or a finer time handed out meanwhile)
  // passed between them. Made anew for another try: a file whose times were looked at takes a
  // finer time at its next change.
  const auto make = [&](int i) {
    const int fd = ::open(paths[i].constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const QByteArray& text = i ? y : x;
    const bool written = fd >= 0 && ::write(fd, text.constData(), static_cast<size_t>(text.size())) == text.size();
    return fd >= 0 && ::close(fd) == 0 && written;
  };
  const auto stampOf = [&](int i) {
    struct stat st {};
    EXPECT_EQ(::stat(paths[i].constData(), &st), 0);
    return std::tuple(st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
  };
  bool alike = false;
  for (int attempt = 0; attempt < 100 && !alike; ++attempt) {
    ASSERT_TRUE(make(0) && make(1));
    const timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, paths[0].constData(), times, 0), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, paths[1].constData(), times, 0), 0);
    alike = stampOf(0) == stampOf(1);
    if (!alike)
      ASSERT_TRUE(::unlink(paths[0].constData()) == 0 && ::unlink(paths[1].constData()) == 0);
  }
  if (!alike)
    GTEST_SKIP() << "this file system gives every change a time of its own";

  const QByteArray link = QFile::encodeName(host.folder + "Linked.swt");
  const auto turn = [&](int i) {
    const QByteArray turned = link + ".new";
    ::unlink(turned.constData());
    return ::symlink(paths[i].constData(), turned.constData()) == 0 && ::rename(turned.constData(), link.constData()) == 0;
  };
  ASSERT_TRUE(turn(0));
  model.ReadSwitcherFilesAhead({"Linked.swt"});
  qxms::FileWorkPool().waitForDone();  // the worker's end, not a time
  const int before = model.FilesReadWhenAsked();
  ASSERT_TRUE(turn(1));
  SwitcherFileData data;
  ASSERT_TRUE(model.ReadIPSwitcherJson("Linked.swt", data));
  EXPECT_EQ(data.name, "Y") << "the file read ahead was taken for the one the link names now";
  EXPECT_EQ(model.FilesReadWhenAsked(), before + 1);
  ASSERT_TRUE(model.ReadIPSwitcherJson("Linked.swt", data));
  EXPECT_EQ(data.name, "Y");
  EXPECT_EQ(model.FilesReadWhenAsked(), before + 1) << "what the choice read was not kept for the next one";
  ASSERT_TRUE(turn(0));
  ASSERT_TRUE(model.ReadIPSwitcherJson("Linked.swt", data));
  EXPECT_EQ(data.name, "X");
  EXPECT_EQ(model.FilesReadWhenAsked(), before + 2);
}

// Every thread of the file pool held until it goes out of scope: work started meanwhile waits.
class FilePoolHeld {
public:
  FilePoolHeld() {
    QThreadPool& pool = qxms::FileWorkPool();
    for (int i = 0; i < m_nThreads; ++i)
      pool.start([gates = m_pGates] {
        gates->started.release();
        gates->go.acquire();
      });
    m_pGates->started.acquire(m_nThreads);
  }
  ~FilePoolHeld() { m_pGates->go.release(m_nThreads); }

private:
  struct Gates {
    QSemaphore started, go;
  };
  std::shared_ptr<Gates> m_pGates = std::make_shared<Gates>();
  int m_nThreads = qxms::FileWorkPool().maxThreadCount();
};

// A list read again (the IP System pane's first showing, a scan) keeps what the one before judged
// of each file unchanged since: a choice takes it in before the new list's worker has started,
// and the worker reads only the files changed or new since.
TEST_F(SwitcherFileRoundTrip, AListReadAgainKeepsWhatWasJudgedOfUnchangedFiles) {
  const auto write = [&](const QString& file, const std::string& text) {
    QFile f(host.folder + file);
    return f.open(QIODevice::WriteOnly) && f.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
  };
  ASSERT_TRUE(write("A.swt", R"({"switcher" : {"name" : "A", "n_in" : 1, "n_out" : 1}})"));
  ASSERT_TRUE(write("B.swt", R"({"switcher" : {"name" : "B", "n_in" : 1, "n_out" : 1}})"));
  model.ReadSwitcherFilesAhead({"A.swt", "B.swt"});
  qxms::FileWorkPool().waitForDone();
  const int before = model.FilesReadWhenAsked();
  ASSERT_TRUE(write("B.swt", R"({"switcher" : {"name" : "Bee", "n_in" : 2, "n_out" : 1}})"));
  ASSERT_TRUE(write("C.swt", R"({"switcher" : {"name" : "C", "n_in" : 1, "n_out" : 1}})"));

  SwitcherFileData data;
  {
    const FilePoolHeld held;
    model.ReadSwitcherFilesAhead({"A.swt", "B.swt", "C.swt"});
    ASSERT_TRUE(model.ReadIPSwitcherJson("A.swt", data));
    EXPECT_EQ(data.name, "A");
    EXPECT_EQ(model.FilesReadWhenAsked(), before) << "an unchanged file was read again when the list was";
  }
  qxms::FileWorkPool().waitForDone();
  for (const auto& [file, name] : {std::pair{"A.swt", "A"}, {"B.swt", "Bee"}, {"C.swt", "C"}, {"A.swt", "A"}}) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(model.ReadIPSwitcherJson(QString::fromLatin1(file), data));
    EXPECT_EQ(data.name, QString::fromLatin1(name));
  }
  EXPECT_EQ(model.FilesReadWhenAsked(), before) << "the worker left a changed or new file to the choice";
  EXPECT_TRUE(prompts.boxes.empty());
}

// The smallest elements the counts allow: every list at a switcher's most, each element a number
// (an entry, a wall, a preset with no member). Each takes two bytes of the file and, made, tens of
// times that.
std::string DenseFile() {
  const auto list = [](int n) {
    std::string text = "[";
    for (int i = 0; i < n; ++i)
      text += i ? ",0" : "0";
    return text + "]";
  };
  return R"({"switcher":{"n_in":1024,"n_out":1024,"inputs":)" + list(ipswitch::kMaxEntries) +
         R"(,"outputs":)" + list(ipswitch::kMaxEntries) + R"(,"videowalls":)" + list(ipswitch::kMaxWalls) +
         R"(},"presets":)" + list(ipswitch::kMaxPresets) + "}";
}

// What a list read keeps for the choices that take it is packed: for files of the densest elements it
// stays within twice the bytes read (the members themselves took 45 times them), and what a
// choice takes from there is what the file gives when it is read, for every member the reader
// knows; bytes that are not a whole pack give nothing.
TEST_F(SwitcherFileRoundTrip, TheReadAheadKeepsAtMostTwiceWhatItReadAndAChoiceTakesWhatTheFileGives) {
  const auto write = [&](const QString& file, const std::string& text) {
    QFile f(host.folder + file);
    return f.open(QIODevice::WriteOnly) && f.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
  };
  const std::string dense = DenseFile();
  constexpr int kFiles = 32;
  QStringList files;
  for (int i = 0; i < kFiles; ++i) {
    files << QStringLiteral("Dense%1.swt").arg(i);
    ASSERT_TRUE(write(files.back(), dense));
  }
  ASSERT_EQ(ParseSwitcherFile(host.folder + files[0]).verdict, SwitcherFileParse::Verdict::Read);
  const std::optional<HeapUse> use = AllThreadsHeapUse([&] {
    model.ReadSwitcherFilesAhead(files);
    qxms::FileWorkPool().waitForDone();
  });
  const qint64 read = kFiles * static_cast<qint64>(dense.size());
  if (use)
    EXPECT_LE(use->kept, 2 * read) << "kept " << use->kept << " bytes for " << read << " read";

  ASSERT_TRUE(write("Sample.swt", kSample));
  model.ReadSwitcherFilesAhead({"Sample.swt", files[0]});
  qxms::FileWorkPool().waitForDone();
  const int before = model.FilesReadWhenAsked();
  // Each taken twice, as choosing back and forth does: what stays is what the file gives.
  for (const QString& file : {QStringLiteral("Sample.swt"), files[0], QStringLiteral("Sample.swt"), files[0]}) {
    SCOPED_TRACE(file.toStdString());
    SwitcherFileData taken;
    ASSERT_TRUE(model.ReadIPSwitcherJson(file, taken));
    EXPECT_EQ(model.FilesReadWhenAsked(), before) << "not taken from the read-ahead";
    EXPECT_EQ(taken, ParseSwitcherFile(host.folder + file).data);
    const QByteArray packed = PackSwitcherData(taken);
    SwitcherFileData unpacked;
    EXPECT_FALSE(UnpackSwitcherData(packed.chopped(1), unpacked));
    EXPECT_EQ(unpacked, SwitcherFileData{});
    EXPECT_FALSE(UnpackSwitcherData(packed + '\0', unpacked));
  }
}

}  // namespace
