// Every JSON document the program writes, it reads back: libraries and projects of real size
// load and save to the same bytes; a document whose values would cost too much is refused by
// each loader with the reason, before it is built; a save whose text its load would refuse
// writes nothing and says why.
#include "app/filetestfixture.h"
#include "core/jsonfile.h"
#include "device/csdevice.h"
#include "device/switcherpreset.h"
#include "ipswitch/ipswitchfakes.h"
#include "pagemodel/element.h"
#include "pagemodel/page.h"
#include "pagemodel/screen.h"
#include "project/library.h"

#include <gtest/gtest.h>

namespace {

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const Json::Value& Template() {
  static const Json::Value panel = [] {
    Json::Value v;
    EXPECT_TRUE(LoadJsonFile(FixturePath("/../res/4x2_MultiViewer.qcp"), v));
    return v;
  }();
  return panel;
}

// The shipped 4x2 multiviewer template's main page, `copies` times under new names.
Json::Value Pages(int copies) {
  Json::Value pages(Json::arrayValue);
  for (int i = 0; i < copies; ++i) {
    Json::Value page = Template()["landscapeView"]["mainPages"][0];
    page["name"] = "Page " + std::to_string(i);
    pages.append(page);
  }
  return pages;
}

QByteArray LibraryText(const char* type, Json::Value objects) {
  Json::Value root(Json::objectValue);
  root["name"] = "Big";
  root["type"] = type;
  Json::Value tab(Json::objectValue);
  tab["name"] = "All";
  tab["objects"] = std::move(objects);
  root["tabs"].append(tab);
  return QByteArray::fromStdString(WriteStyledJson(root));
}

// A group holding a group ... `levels` deep, as the designer's grouping makes it.
Json::Value NestedGroups(int levels) {
  Json::Value e(Json::objectValue);
  e["name"] = "Deepest";
  e["type"] = "text";
  e["body"]["value"] = "x";
  for (int i = 0; i < levels; ++i) {
    Json::Value group(Json::objectValue);
    group["name"] = "G" + std::to_string(i);
    group["type"] = "group";
    group["body"]["value"] = 1;
    group["body"]["elements"].append(e);
    e = group;
  }
  return e;
}

class JsonDocuments : public FileTestFixture {};

// An element library of 700 text elements with long names (1.6 MB) saves, loads and saves the
// same bytes (a page library of that size draws a preview of every page on load, seconds each
// under the sanitizers: its pages are round-tripped below).
TEST_F(JsonDocuments, AnElementLibraryOfRealSizeLoadsAndSavesTheSameBytes) {
  Json::Value elements(Json::arrayValue);
  for (int i = 0; i < 700; ++i) {
    Json::Value e(Json::objectValue);
    e["name"] = "Source " + std::to_string(i) + " " + std::string(2000, 'n');
    e["type"] = "text";
    e["body"]["value"] = "Label";
    elements.append(e);
  }
  const QString path = Path("lib.json");
  PutFile(path, LibraryText("element", elements));
  CLibrary library;
  ASSERT_TRUE(library.Load(path));
  ASSERT_EQ(library.GetObjectCount(0), 700);
  ASSERT_TRUE(library.Save(path));
  const QByteArray saved = ReadAll(path);
  EXPECT_GT(saved.size(), 1536 * 1024);
  CLibrary again;
  ASSERT_TRUE(again.Load(path));
  ASSERT_TRUE(again.Save(Path("again.json")));
  EXPECT_EQ(ReadAll(Path("again.json")), saved);
  EXPECT_EQ(Boxes(), "");
}

// Page libraries of 8 and 32 pages of the shipped template (1.6 and 6.4 MB): the saved text is
// within the limits and reads back to the same bytes; a page of it loads and saves the same bytes
// through the page model. (The library itself draws a preview of every page on load, a second
// each under the sanitizers, so its own load is measured in bench/jsondoc.sh and not here.)
// Each size is a case of its own, so each has the hang guard to itself: 8 MB of page text is
// written, parsed and compared under the sanitizers, about 6 s alone and ten times that on a
// busy machine; smaller libraries would not reach the sizes that the old limit refused.
void RoundTripPageLibrary(int pages) {
  const std::string text = LibraryText("page", Pages(pages)).toStdString();
  EXPECT_GT(text.size(), size_t(pages) * 190000);
  EXPECT_EQ(JsonRefusal(text, qxms::kMaxDocumentFileBytes), "");
  Json::Value read;
  ASSERT_EQ(ReadJsonText(text, read), JsonRead::Read);
  EXPECT_EQ(WriteStyledJson(read), text);
}

TEST(JsonPageRoundTrips, APageLibraryOfEightPagesReadsBack) { RoundTripPageLibrary(8); }

TEST(JsonPageRoundTrips, APageLibraryOfThirtyTwoPagesReadsBack) { RoundTripPageLibrary(32); }

TEST(JsonPageRoundTrips, APageLoadsAndSavesTheSameBytesThroughThePageModel) {
  const auto throughPage = [](const std::string& text) {
    Json::Value read;
    EXPECT_EQ(ReadJsonText(text, read), JsonRead::Read);
    CPage page(nullptr, nullptr, nullptr);
    EXPECT_TRUE(page.LoadJson(read, 0, false));
    Json::Value saved(Json::objectValue);
    page.SaveJson(saved, -1, false);
    return WriteStyledJson(saved);
  };
  const std::string first = throughPage(WriteStyledJson(Pages(1)[0]));
  EXPECT_EQ(throughPage(first), first);
}

// A panel project of 16 MB as the shipped templates are made is read whole (the pages' text is
// repeated under new names; its build into the model is measured in bench/jsondoc.sh). A suite of
// its own: the parse of 16 MB takes a few seconds under the sanitizers.
TEST(JsonSixteenMegabytes, AProjectAsTheTemplatesAreMadeIsRead) {
  TempHome home;
  Json::Value head = Template();
  head["landscapeView"]["mainPages"] = Json::Value(Json::arrayValue);
  std::string text = WriteStyledJson(head);
  const std::string page = WriteStyledJson(Template()["landscapeView"]["mainPages"][0]);
  const std::string name = "\"name\" : \"" + Template()["landscapeView"]["mainPages"][0]["name"].asString() + "\"";
  std::string pages;
  for (int i = 0; pages.size() < (size_t{16} << 20); ++i) {
    std::string copy = page;
    copy.replace(copy.find(name), name.size(), "\"name\" : \"Page " + std::to_string(i) + "\"");
    pages += (i ? ",\n" : "") + copy;
  }
  const std::string slot = "\"mainPages\" : []";
  text.replace(text.find(slot), slot.size(), "\"mainPages\" : [\n" + pages + "]");
  const QString path = home.Path() + "site_prj.qcp";
  PutFile(path, QByteArray::fromStdString(text));
  Json::Value root;
  QString error;
  ASSERT_TRUE(LoadJsonFile(path, root, &error)) << error.toStdString();
  EXPECT_GT(root["landscapeView"]["mainPages"].size(), 80u);
}

// Tiny values in great number, or nesting beyond any panel: every loader refuses the file with
// the reason and keeps what it had.
TEST_F(JsonDocuments, HostileDocumentsAreRefusedWithTheReason) {
  std::string many = "{\"tabs\":[{\"name\":\"T\",\"objects\":[";
  for (int i = 0; i < 500000; ++i)
    many += i ? ",{}" : "{}";
  many += "]}]}";
  const std::string deep = std::string(300, '[') + std::string(300, ']');
  for (const std::string& text : {many, deep}) {
    const QString why = JsonRefusal(text);
    ASSERT_FALSE(why.isEmpty());
    SCOPED_TRACE(why.toStdString());
    prompts.boxes.clear();
    const QString path = Path("hostile.json");
    PutFile(path, QByteArray::fromStdString(text));

    CLibrary library;
    library.AddTab("Kept");
    QFile::remove(Path("kept.json"));  // the last round's: a new library makes a new file
    ASSERT_TRUE(library.Save(Path("kept.json")));
    EXPECT_FALSE(library.Load(path));
    EXPECT_EQ(Boxes(), JsonFileRefusedText(path, why) + "\n");
    EXPECT_EQ(library.GetPath(), Path("kept.json"));
    EXPECT_EQ(library.GetTabCount(), 1);

    Json::Value root(5);
    QString error;
    EXPECT_FALSE(LoadJsonFile(path, root, &error));
    EXPECT_EQ(error, JsonFileRefusedText("hostile.json", why));
    EXPECT_EQ(root, Json::Value(5));

    FakeIPSwitcherHost host;
    host.folder = Path("Switchers/");
    PutFile(host.folder + "Hostile.swt", QByteArray::fromStdString(text));
    CIPSwitcher switchers(&host);
    CSDevice sw;
    sw.m_nKind = KIND_IP_SWITCHER;
    prompts.boxes.clear();
    EXPECT_FALSE(switchers.LoadIPSwitcherJson(sw, "Hostile.swt"));
    EXPECT_EQ(Boxes(), JsonFileRefusedText("Hostile.swt", why) + "\n");
  }
}

// What the program holds but its load would refuse is not written: a library whose element the
// designer grouped 70 levels deep, a switcher whose presets pass its file limit.
TEST_F(JsonDocuments, ASaveItsLoadWouldRefuseKeepsTheOldFile) {
  CLibrary library;
  library.SetType(CLibrary::kTypeElement);
  library.AddTab("Deep");
  ASSERT_TRUE(library.Save(Path("lib.json")));
  const QByteArray old = ReadAll(Path("lib.json"));
  CElement deep(nullptr, &library.Project(), nullptr);
  ASSERT_TRUE(deep.LoadJson(NestedGroups(70), 0, true));
  prompts.texts = {"Nested"};
  library.AddObject(&deep, 0, 0);
  ASSERT_EQ(library.GetObjectCount(0), 1);
  EXPECT_FALSE(library.Save(Path("lib.json")));
  EXPECT_EQ(Boxes(), "Library (" + Path("lib.json") +
                         ") save failed!\nThe file 'lib.json' is not saved: its text nests deeper than 200 levels, so "
                         "it could not be read back. The old file is kept.\n");
  EXPECT_EQ(ReadAll(Path("lib.json")), old);
  EXPECT_TRUE(library.IsModified());
  // 60 levels read back.
  (void)library.RemoveObjectAt(0, 0);
  CElement shallower(nullptr, &library.Project(), nullptr);
  ASSERT_TRUE(shallower.LoadJson(NestedGroups(60), 0, true));
  prompts.texts = {"Nested"};
  library.AddObject(&shallower, 0, 0);
  ASSERT_TRUE(library.Save(Path("lib.json")));
  CLibrary back;
  ASSERT_TRUE(back.Load(Path("lib.json")));
  EXPECT_NE(back.FindElement("Deep", "Nested"), nullptr);

  FakeIPSwitcherHost host;
  host.folder = Path("Switchers/");
  CIPSwitcher switchers(&host);
  CSDevice sw;
  sw.m_nKind = KIND_IP_SWITCHER;
  ASSERT_TRUE(switchers.CreateIPSwitcher(sw, "Hall", 16, 16, 1));
  ASSERT_TRUE(switchers.SaveIPSwitcherJson(sw, "Hall.swt"));
  const QByteArray before = ReadAll(host.folder + sw.m_strSwitcherFile);
  ASSERT_FALSE(before.isEmpty());
  for (int i = 0; i < 1024; ++i) {
    auto preset = std::make_unique<Switcher_Preset>();
    preset->m_strName = QStringLiteral("P%1").arg(i);
    preset->m_nNumber = 1024;
    preset->m_strOutputs = QString("1000,").repeated(1024);
    sw.m_Presets.push_back(std::move(preset));
  }
  prompts.boxes.clear();
  EXPECT_FALSE(switchers.SaveIPSwitcherJson(sw, sw.m_strSwitcherFile));
  EXPECT_TRUE(Boxes().contains("' is not saved: its text is larger than 4 MB, so it could not be read back. The old "
                               "file is kept."))
      << Boxes().toStdString();
  EXPECT_EQ(ReadAll(host.folder + sw.m_strSwitcherFile), before);
}

}  // namespace
