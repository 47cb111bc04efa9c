// The IP switcher configuration file: golden files written byte for byte and read back, the
// reader's defaults and bindings, and files it refuses.
#include "common/fakeprompts.h"
#include "ipswitch/ipswitcher.h"
#include "ipswitchfakes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A kind-39 switcher with a wall, a preset and names beyond ASCII.
constexpr char kGoldenQsw[] = R"({
"presets" : [
{
"name" : "Morning",
"number" : 3,
"outputs" : "2,1,2"
}
],
"switcher" : {
"inputs" : [
{
"host" : "127.0.0.2",
"id" : 101,
"mac" : "00:1A:2B:00:10:02",
"name" : "Cam\\u00E9ra \\u03A9",
"sysid" : 101
},
{
"host" : "0.0.0.0",
"id" : 102,
"mac" : "00:00:00:00:00:00",
"name" : "Input 2",
"sysid" : 102
}
],
"n_in" : 2,
"n_out" : 3,
"name" : "Lobby",
"outputs" : [
{
"host" : "0.0.0.0",
"id" : 101,
"mac" : "00:00:00:00:00:00",
"name" : "Output 1",
"sysid" : 101
},
{
"host" : "0.0.0.0",
"id" : 102,
"mac" : "00:00:00:00:00:00",
"name" : "Output 2",
"sysid" : 102
},
{
"host" : "0.0.0.0",
"id" : 101,
"mac" : "00:00:00:00:00:00",
"name" : "Output 3",
"sysid" : 103
}
],
"start" : 101,
"videowalls" : [
{
"first" : 2,
"name" : "Front",
"nh" : 2,
"nv" : 1
}
]
}
}
)";

// The text expected for a KIND_IP_SWITCHER device, compared as one whole string, so spacing, key
// order and the final newline count too. Entries have no sysid member, and a switcher given no
// presets or walls gets no presets or videowalls array at all, not an empty one.
constexpr char kGoldenSwt[] = R"({
"switcher" : {
"inputs" : [
{
"host" : "0.0.0.0",
"id" : 1,
"mac" : "00:00:00:00:00:00",
"name" : "Input 1"
}
],
"n_in" : 1,
"n_out" : 1,
"name" : "Hall",
"outputs" : [
{
"host" : "0.0.0.0",
"id" : 1,
"mac" : "00:00:00:00:00:00",
"name" : "Output 1"
}
],
"start" : 1
}
}
)";

// Each test works in its own temporary Switchers folder, which the model finds through
// host.folder. Read and Write go round the model to look at raw bytes or plant them; Load plants a
// text and has the model read it into a new device.
class SwitcherFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    // path() is empty when the directory could not be made, and the folder would then be
    // /Switchers/ at the root of the file system.
    ASSERT_TRUE(dir.isValid());
    host.folder = dir.path() + "/Switchers/";
    QDir().mkpath(host.folder);
  }
  QByteArray Read(const QString& name) {
    QFile f(host.folder + name);
    // A file that cannot be opened reads as empty, so a missing file and an empty one look alike
    // to the caller.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  void Write(const QString& name, const QByteArray& bytes) {
    QFile f(host.folder + name);
    // WriteOnly truncates, so a short text leaves no tail of a longer one written before under the
    // same name. The file is flushed and closed when f goes out of scope, before the model opens
    // it.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // A fresh switcher device of `kind` loaded from `text`.
  std::unique_ptr<CSDevice> Load(int kind, const QByteArray& text, bool* loaded = nullptr) {
    Write("t.swt", text);
    auto d = std::make_unique<CSDevice>();
    // Set before the load, since the kind decides what is read: sysid 7 in the same t.swt gives 7
    // for KIND_NV540_SWITCHER and 0 for KIND_IP_SWITCHER.
    d->m_nKind = kind;
    const bool ok = model.LoadIPSwitcherJson(*d, "t.swt");
    if (loaded)
      *loaded = ok;
    return d;
  }

  QTemporaryDir dir;
  FakeIPSwitcherHost host;
  // Declared after host, whose address it is given: members are destroyed in reverse order, so
  // host outlives the model.
  CIPSwitcher model{&host};
  FakePrompts prompts;
};

TEST_F(SwitcherFileTest, GoldenFilesAreWrittenByteForByteAndReadBack) {
  CSDevice sw;
  sw.m_nKind = KIND_NV540_SWITCHER;
  model.CreateIPSwitcher(sw, "Lobby", 2, 3, 101);
  // Letters beyond ASCII are stored as a u code whose backslash is escaped once more, hence the
  // two backslashes in the golden text. The reader has to undo both steps to give the name back.
  sw.m_Inputs[0]->m_strName = QString::fromUtf8("Caméra Ω");
  sw.m_Inputs[0]->m_strMAC = "00:1A:2B:00:10:02";
  sw.m_Inputs[0]->m_strHost = "127.0.0.2";
  sw.m_Inputs[0]->m_nState = 1;
  // Output 2 moves to 102, the id of the second input, while outputs 1 and 3 stay on the start id
  // 101.
  sw.m_Outputs[1]->m_nId = 102;
  auto wall = std::make_unique<VideoWallInfo>();
  wall->m_strName = "Front";
  wall->m_nColumns = 2;
  wall->m_nRows = 1;
  wall->m_nFirstOutput = 2;
  sw.m_VideoWalls.push_back(std::move(wall));
  auto preset = std::make_unique<Switcher_Preset>();
  preset->m_strName = "Morning";
  preset->m_strOutputs = "2,1,2";
  preset->m_nNumber = 3;
  sw.m_Presets.push_back(std::move(preset));

  // With no file name given, the file is called after the switcher, with the extension of its
  // kind: Lobby.qsw here, Hall.swt further down.
  ASSERT_TRUE(model.SaveIPSwitcherJson(sw, QString()));
  EXPECT_EQ(Read("Lobby.qsw").toStdString(), kGoldenQsw);
  EXPECT_EQ(sw.m_bModified, 0);
  EXPECT_EQ(sw.m_Inputs[0]->m_nState, 3);  // a bound entry is marked as written

  CSDevice back;
  back.m_nKind = KIND_NV540_SWITCHER;
  ASSERT_TRUE(model.LoadIPSwitcherJson(back, "Lobby.qsw"));
  EXPECT_EQ(back.m_strSwitcherFile, "Lobby.qsw");
  EXPECT_EQ(back.m_Edit.m_strName, "Lobby");
  EXPECT_EQ(back.m_nStart, 101);
  ASSERT_EQ(back.m_Inputs.size(), 2u);
  EXPECT_EQ(back.m_Inputs[0]->m_strName, QString::fromUtf8("Caméra Ω"));
  EXPECT_EQ(back.m_Inputs[0]->m_strHost, "127.0.0.2");
  EXPECT_EQ(back.m_Inputs[0]->m_nState, 0);  // no record carries its MAC
  ASSERT_EQ(back.m_Outputs.size(), 3u);
  EXPECT_EQ(back.m_Outputs[2]->m_nSystemId, 103);
  EXPECT_EQ(back.m_Outputs[1]->m_nId, 102);
  ASSERT_EQ(back.m_VideoWalls.size(), 1u);
  EXPECT_EQ(back.m_VideoWalls[0]->m_strName, "Front");
  EXPECT_EQ(back.m_VideoWalls[0]->m_nFirstOutput, 2);
  // The file holds no wall number; the reader counts the walls from 1 in file order.
  EXPECT_EQ(back.m_VideoWalls[0]->m_nNumber, 1);
  ASSERT_EQ(back.m_Presets.size(), 1u);
  EXPECT_EQ(back.m_Presets[0]->m_aInput[2], 2);
  back.m_nKind = KIND_NV540_SWITCHER;
  ASSERT_TRUE(model.SaveIPSwitcherJson(back, "Again.qsw"));
  // Equal bytes after a load and a second save show that the reader loses nothing the writer puts
  // out. Lobby.qsw has already matched the golden text, so these cannot be two failed reads
  // agreeing.
  EXPECT_EQ(Read("Again.qsw"), Read("Lobby.qsw"));

  CSDevice hall;
  hall.m_nKind = KIND_IP_SWITCHER;
  model.CreateIPSwitcher(hall, "Hall", 1, 1, 1);
  ASSERT_TRUE(model.SaveIPSwitcherJson(hall, QString()));
  EXPECT_EQ(Read("Hall.swt").toStdString(), kGoldenSwt);
  EXPECT_TRUE(prompts.boxes.empty());
}

// Each case loads one small text into a fresh device. The checks are lambdas, so a failed ASSERT
// inside one leaves only that lambda and the next case still runs.
TEST_F(SwitcherFileTest, ReaderDefaults) {
  struct Case {
    const char* what;
    int kind;
    const char* json;
    std::function<void(const CSDevice&)> check;
  };
  const Case cases[] = {
      {"more elements than n_in", KIND_IP_SWITCHER,
       R"({"switcher":{"n_in":2,"inputs":[{},{},{},{},{}]}})",
       [](const CSDevice& d) {
         // The longer of count and array wins: n_in 2 with five elements gives 5.
         EXPECT_EQ(d.m_nInputs, 5);
         EXPECT_EQ(d.m_Inputs.size(), 5u);
       }},
      {"fewer elements than n_in", KIND_IP_SWITCHER,
       R"({"switcher":{"n_in":6,"start":10,"inputs":[{"name":"A"},{},{},{},{}]}})",
       [](const CSDevice& d) {
         ASSERT_EQ(d.m_Inputs.size(), 6u);
         // The list is filled up to n_in 6, and the added entry gets id 10 + 5 = 15 and an empty
         // name.
         EXPECT_EQ(d.m_Inputs[5]->m_nId, 15);
         EXPECT_EQ(d.m_Inputs[5]->m_strName, "");
         EXPECT_EQ(d.m_Inputs[0]->m_strName, "A");
       }},
      {"ids by default", KIND_IP_SWITCHER,
       R"({"switcher":{"start":4,"inputs":[{"id":0},{"id":9}],"outputs":[{}]}})",
       [](const CSDevice& d) {
         // An input id of 0 counts as not given and becomes start plus index, 4 + 0, while 9 is
         // kept. An output gets no such default and stays at 0.
         EXPECT_EQ(d.m_Inputs[0]->m_nId, 4);
         EXPECT_EQ(d.m_Inputs[1]->m_nId, 9);
         EXPECT_EQ(d.m_Outputs[0]->m_nId, 0);
       }},
      {"sysid for kind 39 only", KIND_IP_SWITCHER, R"({"switcher":{"inputs":[{"sysid":7}]}})",
       [](const CSDevice& d) { EXPECT_EQ(d.m_Inputs[0]->m_nSystemId, 0); }},
      {"sysid kind 39", KIND_NV540_SWITCHER, R"({"switcher":{"inputs":[{"sysid":7}]}})",
       [](const CSDevice& d) { EXPECT_EQ(d.m_Inputs[0]->m_nSystemId, 7); }},
      {"counts without entries", KIND_IP_SWITCHER, R"({"switcher":{"n_in":3}})",
       [](const CSDevice& d) {
         // Without an inputs array nothing is filled up, so m_nInputs can be larger than the list.
         EXPECT_EQ(d.m_nInputs, 3);
         EXPECT_TRUE(d.m_Inputs.empty());
       }},
      {"presets", KIND_IP_SWITCHER,
       R"({"switcher":{}, "presets":[{"number":4,"outputs":"3,,7"},{"number":2000,"outputs":" -2x,5"},
                                     {"number":0,"outputs":"1"},{"number":3,"outputs":""}]})",
       [](const CSDevice& d) {
         // Two of the four presets are dropped: the one with number 0 and the one with an empty
         // outputs text.
         ASSERT_EQ(d.m_Presets.size(), 2u);
         const auto& a = d.m_Presets[0]->m_aInput;
         // An empty field between commas reads as 0 and keeps its place, so 7 stays third.
         EXPECT_EQ(std::vector<int>(a.begin(), a.begin() + 4), std::vector<int>({3, 0, 7, 0}));
         // A preset number of 2000 is brought down to 1024, not refused. In its outputs text the
         // blank before -2 and the x after it do no harm.
         EXPECT_EQ(d.m_Presets[1]->m_nNumber, 1024);
         EXPECT_EQ(d.m_Presets[1]->m_aInput[0], -2);
         EXPECT_EQ(d.m_Presets[1]->m_aInput[1], 5);
         EXPECT_EQ(d.m_Presets[1]->m_aInput[1023], 0);
       }},
      {"wall defaults", KIND_NV540_SWITCHER, R"({"switcher":{"videowalls":[{"nh":3},{}]}})",
       [](const CSDevice& d) {
         ASSERT_EQ(d.m_VideoWalls.size(), 2u);
         EXPECT_EQ(d.m_VideoWalls[0]->m_nColumns, 3);
         EXPECT_EQ(d.m_VideoWalls[0]->m_nRows, 2);
         EXPECT_EQ(d.m_VideoWalls[1]->m_strName, "Video Wall");
         EXPECT_EQ(d.m_VideoWalls[1]->m_nNumber, 2);
       }},
      {"members of another type count as absent", KIND_IP_SWITCHER,
       R"({"switcher":{"name":5,"n_in":"4","start":1.5,"inputs":{"a":1},"outputs":[7,{"id":"3"}],
                       "videowalls":3}, "presets":{}})",
       [](const CSDevice& d) {
         EXPECT_EQ(d.m_Edit.m_strName, "");
         EXPECT_EQ(d.m_nInputs, 0);
         EXPECT_EQ(d.m_nStart, 1);
         EXPECT_TRUE(d.m_Inputs.empty());
         // An element that is not an object still takes its place in the list, so the 7 counts as
         // output 1.
         ASSERT_EQ(d.m_Outputs.size(), 2u);
         EXPECT_EQ(d.m_Outputs[1]->m_nId, 0);
       }},
      {"comments allowed", KIND_IP_SWITCHER, "// saved by hand\n{\"switcher\":{\"name\":\"X\"}}",
       [](const CSDevice& d) { EXPECT_EQ(d.m_Edit.m_strName, "X"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool loaded = false;
    auto d = Load(c.kind, c.json, &loaded);
    // Ends the whole test, so no check runs on a device that did not load.
    ASSERT_TRUE(loaded);
    EXPECT_EQ(d->m_bModified, 0);
    c.check(*d);
  }
  EXPECT_TRUE(prompts.boxes.empty());
}

// Entries of the file are paired with the engine's records by MAC text. The three inputs cover a
// MAC in another letter case, a match, and a second entry with the matched MAC.
TEST_F(SwitcherFileTest, LoadingBindsRecordsWhoseMacTextIsExactlyTheEntrys) {
  CIPCommandEngine& e = host.engine;
  e.TransmitterCount = 2;
  e.Transmitters[0].MACAddress = "00:1A:2B:00:10:05";
  e.Transmitters[0].BindingState = 1;  // from an earlier switcher
  e.Transmitters[1].MACAddress = "00:1A:2B:00:10:06";
  e.Transmitters[1].IPAddress = "127.0.0.21";
  e.Transmitters[1].Name = "Stage";
  e.ReceiverCount = 1;
  e.Receivers[0].MACAddress = "00:1A:2B:00:20:01";
  auto d = Load(KIND_IP_SWITCHER, R"({"switcher":{"start":5,"inputs":[
      {"mac":"00:1a:2b:00:10:05","id":40},{"mac":"00:1A:2B:00:10:06","id":40,"host":"1.2.3.4","name":"old"},
      {"mac":"00:1A:2B:00:10:06","id":40}],
      "outputs":[{"mac":"00:1A:2B:00:20:01","id":40}]}})");
  const IODeviceInfo& other = *d->m_Inputs[0];
  EXPECT_EQ(other.m_nIndex, -1);  // letter case differs
  // The load clears bindings left from before, or this record would stay bound though no entry
  // matches it.
  EXPECT_EQ(e.Transmitters[0].BindingState, 0);
  const IODeviceInfo& in = *d->m_Inputs[1];
  EXPECT_EQ(in.m_nIndex, 1);
  EXPECT_EQ(in.m_nState, 2);
  // A bound input takes start plus index, 5 + 1, over the file's 40; the bound output below keeps
  // its 40.
  EXPECT_EQ(in.m_nId, 6);
  EXPECT_EQ(in.m_strHost, "127.0.0.21");
  EXPECT_EQ(in.m_strName, "Stage");
  EXPECT_EQ(e.Transmitters[1].BoundSlot, 1);
  EXPECT_EQ(e.Transmitters[1].BindingState, 1);
  EXPECT_EQ(d->m_Inputs[2]->m_nIndex, -1) << "the record takes the first entry of its MAC";
  EXPECT_EQ(d->m_Outputs[0]->m_nIndex, 0);
  EXPECT_EQ(d->m_Outputs[0]->m_nId, 40);
  EXPECT_EQ(e.Receivers[0].BindingState, 1);
}

// The device must keep its file name and inputs whichever part of a file is at fault, so the
// reader may not fill it in before the checks are done.
TEST_F(SwitcherFileTest, FilesOutsideTheLimitsAreRefusedAndLeaveTheSwitcherAlone) {
  const char* refused[] = {
      R"({"switcher":{"n_in":1025}})",
      R"({"switcher":{"n_out":2000000000}})",
      R"({"switcher":{"start":1024}})",
      R"({"switcher":{"start":-1}})",
      R"({"switcher":{"videowalls":[{"nh":0}]}})",
      R"({"switcher":{"videowalls":[{"nv":257}]}})",
      R"({"switcher":{"videowalls":[{"first":0}]}})",
      R"({"switcher":{"videowalls":[{"first":1025}]}})",
      "{\"switcher\":",
      // JSON that holds no configuration.
      R"({"switcher":null})",
      R"({"switcher":[1]})",
      R"({"presets":[]})",
      "[1,2]",
  };
  // Builds 1025 elements and gives no n_out: the length of the array is held to the limit too, not
  // just the stated count.
  std::string many = R"({"switcher":{"outputs":[)";
  for (int i = 0; i < 1025; ++i)
    many += i ? ",{}" : "{}";
  many += "]}}";
  std::vector<std::string> texts(std::begin(refused), std::end(refused));
  texts.push_back(many);
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 60));
    Write("bad.qsw", QByteArray::fromStdString(text));
    CSDevice sw;
    sw.m_nKind = KIND_NV540_SWITCHER;
    // Gives the device a known state, one input and the file name Keep.qsw, which has to survive
    // the refusal.
    model.CreateIPSwitcher(sw, "Keep", 1, 1, 1);
    prompts.boxes.clear();
    EXPECT_FALSE(model.LoadIPSwitcherJson(sw, "bad.qsw"));
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0].text, "Unknown format of 'bad.qsw'");
    EXPECT_EQ(prompts.boxes[0].caption, "Error");
    EXPECT_EQ(sw.m_strSwitcherFile, "Keep.qsw");
    EXPECT_EQ(sw.m_Inputs.size(), 1u);
  }

  // A file too large to be read whole: refused before it is read, and it says why.
  {
    // The text is well-formed JSON that only the filler takes past the limit, so its size is the
    // one reason to refuse it.
    QByteArray huge = R"({"switcher":{"name":")";
    huge += QByteArray(static_cast<qsizetype>(ipswitch::kMaxFileBytes), 'x');
    huge += R"("}})";
    Write("huge.qsw", huge);
    CSDevice sw;
    sw.m_nKind = KIND_NV540_SWITCHER;
    model.CreateIPSwitcher(sw, "Keep", 1, 1, 1);
    prompts.boxes.clear();
    EXPECT_FALSE(model.LoadIPSwitcherJson(sw, "huge.qsw"));
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0].text, "The file 'huge.qsw' is larger than 4 MB: it is not read.");
    EXPECT_EQ(prompts.boxes[0].caption, "Error");
    EXPECT_EQ(sw.m_strSwitcherFile, "Keep.qsw");
  }

  // Silent refusals: no file, a name that is not a plain file name.
  prompts.boxes.clear();
  CSDevice sw;
  EXPECT_FALSE(model.LoadIPSwitcherJson(sw, "missing.swt"));
  // This file exists and holds a valid configuration, and the path below leads to it, so the
  // refusal is due to the folder in the name.
  Write("x.swt", R"({"switcher":{}})");
  EXPECT_FALSE(model.LoadIPSwitcherJson(sw, "../Switchers/x.swt"));
  EXPECT_TRUE(prompts.boxes.empty());
}

TEST_F(SwitcherFileTest, OnlyPlainNamesBecomeFiles) {
  CSDevice sw;
  sw.m_nKind = KIND_IP_SWITCHER;
  model.CreateIPSwitcher(sw, "../outside", 1, 1, 1);  // a name a unit reported
  EXPECT_FALSE(model.SaveIPSwitcherJson(sw, QString()));
  for (const char* name : {"..", ".", "a/b.swt", "a\\b.swt", "tab\t.swt"})
    EXPECT_FALSE(model.SaveIPSwitcherJson(sw, name)) << name;
  // This is where ../outside.swt would land, one level above the Switchers folder.
  EXPECT_FALSE(QFile::exists(dir.path() + "/outside.swt"));
  EXPECT_EQ(QDir(host.folder).entryList(QDir::Files), QStringList());

  // Blanks and accented letters are accepted. The switcher still bears its refused name, so it is
  // the given file name that is judged.
  EXPECT_TRUE(model.SaveIPSwitcherJson(sw, "Fine name é.swt"));
  EXPECT_EQ(sw.m_strSwitcherFile, "Fine name é.swt");
  // With no inputs the save returns false, although the name is a plain one and an output is left.
  sw.m_Inputs.clear();
  sw.m_nInputs = 0;  // nothing to save
  EXPECT_FALSE(model.SaveIPSwitcherJson(sw, "Empty.swt"));
}

}  // namespace
