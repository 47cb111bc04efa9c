// The configuration file's two readers: our parse of plain JSON gives what JsonCpp's tree
// gives, on the program's own files and on hostile ones, and leaves the rest to JsonCpp.
#include "common/fakeprompts.h"
#include "core/jsonfile.h"
#include "ipswitch/ipswitcher.h"
#include "ipswitch/switcherfiledata.h"
#include "ipswitchfakes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>
#include <random>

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

TEST(SwitcherFileData, OurParseGivesWhatJsonCppGivesOrLeavesTheTextToIt) {
  // Plain JSON as the program writes it, whitespace aside: ours reads it, and so does JsonCpp.
  std::string plain = kSample;
  for (const char* from : {"\\u00e9", "\\u00c3\\u00a9"})
    for (size_t at; (at = plain.find(from)) != std::string::npos;)
      plain.replace(at, std::strlen(from), "\xC3\xA9");  // the same text as raw UTF-8 bytes
  SwitcherFileData ours;
  SwitcherFileData theirs;
  ASSERT_TRUE(ReadPlainSwitcherText(plain, ours));
  ASSERT_TRUE(ReadByJsonCpp(plain, theirs));
  EXPECT_EQ(ours, theirs);
  ASSERT_TRUE(ours.inputs && ours.inputs->size() == 4);
  EXPECT_EQ((*ours.inputs)[0].name, QString::fromUtf8("Caméra \"A\" / \\ \n"));
  EXPECT_EQ((*ours.inputs)[2].id, std::nullopt) << "an integer past 32 bits is no int";
  EXPECT_EQ((*ours.inputs)[2].name, std::nullopt);
  EXPECT_EQ((*ours.inputs)[3].id, INT32_MIN);
  EXPECT_EQ((*ours.inputs)[3].host, QString::fromUtf8("café"));
  ASSERT_TRUE(ours.presets && ours.presets->size() == 3);

  // Texts ours leaves to JsonCpp: what JsonCpp reads otherwise or more loosely than plain JSON.
  const char* left[] = {
      kSample,                                                  // "\u" escapes
      "// by hand\n{\"switcher\":{}}",                          // a comment
      "{\"switcher\":{\"n_in\":5.0}}",                          // an integral fraction is an int
      "{\"switcher\":{\"n_in\":1e2}}",
      "{\"switcher\":{\"n_in\":01}}",
      "{\"switcher\":{\"n_in\":-0}}",
      "{\"switcher\":{\"n_in\":1234567890123456789}}",
      "{\"switcher\":{\"name\":\"a\",\"name\":\"b\"}}",         // the last one wins in JsonCpp
      "{\"switcher\":{},\"switcher\":{\"name\":\"b\"}}",
      "{\"switcher\":{\"name\":\"tab\there\"}}",                // a raw control byte
      "{\"switcher\":{\"inputs\":[{},]}}",                      // a trailing comma
      "\xEF\xBB\xBF{\"switcher\":{}}",                          // a byte order mark
      "{\"switcher\":{}} trailing",
      "{\"switcher\":null}",
      "{\"presets\":[]}",
      "[{\"switcher\":{}}]",
      "{\"switcher\":{\"x\":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]}}",
  };
  for (const char* text : left) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ReadPlainSwitcherText(text, ours));
  }

  // Hostile texts: random edits of the sample. Whatever ours reads, JsonCpp reads the same.
  const std::string alphabet = std::string("{}[],:\"\\/u0129-.eE tn\nfalsenull\x01\x7F\xC3\xA9\xFF") + '\0';
  std::mt19937 random(102);
  int read = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text = plain;
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int k = 0; k < edits; ++k) {
      const size_t at = random() % (text.size() + 1);
      switch (random() % 3) {
      case 0: text.insert(at, 1, alphabet[random() % alphabet.size()]); break;
      case 1:
        if (at < text.size())
          text.erase(at, 1 + random() % 3);
        break;
      default:
        if (at < text.size())
          text[at] = alphabet[random() % alphabet.size()];
        break;
      }
    }
    if (!ReadPlainSwitcherText(text, ours))
      continue;
    ++read;
    SCOPED_TRACE(text);
    ASSERT_TRUE(ReadByJsonCpp(text, theirs));
    ASSERT_EQ(ours, theirs);
  }
  EXPECT_GT(read, 1000) << "the edits should leave many texts plain";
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
// the same bytes, the same switcher, and the program's own file read by our parse.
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

    SwitcherFileData ours;
    SwitcherFileData theirs;
    ASSERT_TRUE(ReadPlainSwitcherText(written, ours));
    ASSERT_TRUE(ReadByJsonCpp(written, theirs));
    EXPECT_EQ(ours, theirs);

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

}  // namespace
