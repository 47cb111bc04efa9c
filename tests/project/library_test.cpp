#include "project/library.h"

#include "common/fakeprompts.h"
#include "common/testutil.h"
#include "core/jsonfile.h"
#include "pagemodel/element.h"
#include "pagemodel/elementkinds.h"
#include "pagemodel/textelement.h"
#include "platform/folders.h"
#include "project/estexture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

QString Fixture(const char* name) { return FixturePath("/project/fixtures/") + name; }

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// A library of one tab holding the elements named, each `w` x `h`, loaded from a written file.
QByteArray ElementLibraryText(const std::vector<std::vector<QString>>& tabs, int w = 40, int h = 20) {
  Json::Value root(Json::objectValue);
  root["type"] = "element";
  root["subtype"] = "text";
  for (size_t t = 0; t < tabs.size(); ++t) {
    Json::Value tab(Json::objectValue);
    tab["name"] = "T" + std::to_string(t);
    Json::Value objects(Json::arrayValue);
    for (const QString& name : tabs[t]) {
      Json::Value e(Json::objectValue);
      e["name"] = name.toStdString();
      e["type"] = "text";
      e["x"] = 0;
      e["y"] = 0;
      e["width"] = w;
      e["height"] = h;
      objects.append(e);
    }
    tab["objects"] = objects;
    root["tabs"].append(tab);
  }
  return QByteArray::fromStdString(WriteStyledJson(root));
}

struct LibraryFixture {
  LibraryFixture() { lib.Project().SetTextureCache(&cache); }
  QString Path(const char* name) const { return dir.path() + "/" + name; }
  // Loads `text` written to a file of the temporary folder.
  bool LoadText(const QByteArray& text, const char* name = "lib.json") {
    WriteAll(Path(name), text);
    return lib.Load(Path(name));
  }
  QTemporaryDir dir;
  ESTextureCache cache;
  CLibrary lib;
  QWidget window;
};

TEST(Library, NewLibrarySavesItsDefaultsInKeyOrder) {
  LibraryFixture f;
  EXPECT_FALSE(f.lib.Save(QString()));  // no path: nothing written
  ASSERT_EQ(f.lib.AddTab("A"), 0);
  EXPECT_TRUE(f.lib.IsModified());
  EXPECT_FALSE(f.lib.Save(QString()));
  EXPECT_TRUE(f.lib.IsModified());

  CLibrary fresh;
  ASSERT_TRUE(fresh.Save(f.Path("new.json")));
  EXPECT_EQ(ReadAll(f.Path("new.json")).toStdString(),
            "{\n\"name\" : \"\",\n\"protect\" : 0,\n\"size\" : \"64x64\",\n\"subtype\" : \"none\",\n"
            "\"tabs\" : [],\n\"type\" : \"none\"\n}\n");
  EXPECT_FALSE(fresh.IsModified());
}

TEST(Library, LoadRules) {
  struct Case {
    const char* text;
    bool ok;
    int type, subtype, size;
  } cases[] = {
      // The library starts as type 15, subtype 2, size mode 3 before each load.
      {R"({"type":"none"})", true, 15, 2, 5},
      {R"({"type":"Page"})", true, 15, 2, 5},
      {R"({})", true, 15, 2, 5},
      {R"({"type":""})", true, 30, 2, 5},
      {R"({"type":"page","subtype":"items"})", true, 14, 2, 5},
      {R"({"subtype":"graphic"})", true, 15, 9, 5},
      {R"({"size":"original"})", true, 15, 2, 0},
      {R"({"size":"64X64"})", true, 15, 2, 5},  // Load clears the size mode to 5 first
      {R"({"size":"16x16","tabs":{"a":1}})", true, 15, 2, 2},
      {R"({"tabs":[1,"x",{"name":3,"objects":{"x":1}},{"objects":[1,null,{"name":"E"}]}]})", true, 15, 2, 5},
      // Not a library: refused with a message, before anything changes.
      {R"([1,2])", false, 15, 2, 3},
      {"{not json", false, 15, 2, 3},
  };
  for (const Case& c : cases) {
    FakePrompts prompts;
    LibraryFixture f;
    f.lib.SetType(15);
    f.lib.SetSubtype(2);
    f.lib.SetSizeMode(3);
    EXPECT_EQ(f.LoadText(c.text), c.ok) << c.text;
    EXPECT_EQ(f.lib.GetType(), c.type) << c.text;
    EXPECT_EQ(f.lib.GetSubtype(), c.subtype) << c.text;
    EXPECT_EQ(f.lib.GetSizeMode(), c.size) << c.text;
    EXPECT_FALSE(f.lib.IsModified()) << c.text;
    EXPECT_EQ(prompts.boxes.size(), c.ok ? 0u : 1u) << c.text;
  }
  // Malformed entries are skipped; the named one is read and takes the library's subtype.
  LibraryFixture f;
  f.lib.SetSubtype(2);
  ASSERT_TRUE(f.LoadText(R"({"type":"element","tabs":[1,{"name":3,"objects":{"x":1}},{"objects":[1,null,{"name":"E"}]}]})"));
  ASSERT_EQ(f.lib.GetTabCount(), 2);
  EXPECT_EQ(f.lib.GetTabName(0), "");
  EXPECT_EQ(f.lib.GetObjectCount(0), 0);
  ASSERT_EQ(f.lib.GetObjectCount(1), 1);
  EXPECT_EQ(f.lib.GetElement(1, 0)->GetKind(), kKindText);

  // 31 tabs load, 32 are refused; AddTab stops at 31 too, so a saved library always loads.
  std::vector<std::vector<QString>> tabs(31);
  EXPECT_TRUE(f.LoadText(ElementLibraryText(tabs)));
  EXPECT_EQ(f.lib.GetTabCount(), 31);
  EXPECT_EQ(f.lib.AddTab("one more"), -1);
  EXPECT_EQ(f.lib.AddTab("T3"), 3);
  tabs.emplace_back();
  EXPECT_FALSE(f.LoadText(ElementLibraryText(tabs)));
  EXPECT_EQ(f.lib.GetTabCount(), 0);
  EXPECT_EQ(f.lib.GetType(), CLibrary::kTypeElement);
  EXPECT_FALSE(f.lib.Load(QString()));
  EXPECT_FALSE(f.lib.Load(f.Path("missing.json")));
}

TEST(Library, ACutFileIsRefusedByNameAndTheOpenLibraryStays) {
  FakePrompts prompts;
  LibraryFixture f;
  ASSERT_TRUE(f.LoadText(ElementLibraryText({{"A", "B"}}), "open.json"));
  const QByteArray whole = ElementLibraryText({{"C"}});
  EXPECT_FALSE(f.LoadText(whole.left(whole.size() / 2), "cut.json"));
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].text, "Unknown format of '" + f.Path("cut.json") + "'");
  EXPECT_EQ(f.lib.GetPath(), f.Path("open.json"));
  ASSERT_EQ(f.lib.GetTabCount(), 1);
  EXPECT_EQ(f.lib.GetObjectCount(0), 2);
  // A later save goes where the library came from; the cut file stays as it is.
  ASSERT_TRUE(f.lib.Save(f.lib.GetPath()));
  EXPECT_EQ(ReadAll(f.Path("cut.json")), whole.left(whole.size() / 2));
}

TEST(Library, FixturesRoundTripToTheirGoldenFiles) {
  for (const char* name : {"element_library", "page_library"}) {
    LibraryFixture f;
    const QString source = f.Path("in.json");
    ASSERT_TRUE(QFile::copy(Fixture((std::string(name) + ".json").c_str()), source));
    ASSERT_TRUE(f.lib.Load(source)) << name;
    // Without a preview window nothing is drawn and the file is not rewritten.
    EXPECT_EQ(ReadAll(source), ReadAll(Fixture((std::string(name) + ".json").c_str()))) << name;
    EXPECT_EQ(f.lib.GetPreviewName(0, 0), "") << name;
    ASSERT_TRUE(f.lib.Save(f.Path("out.json")));
    const QString golden = Fixture((std::string(name) + "_saved.json").c_str());
    if (qEnvironmentVariableIntValue("QXMS_UPDATE_GOLDEN"))
      QFile::copy(f.Path("out.json"), golden);
    EXPECT_EQ(ReadAll(f.Path("out.json")).toStdString(), ReadAll(golden).toStdString()) << name;
    // JsonCpp's own reader, not ours, takes what our writer wrote.
    Json::Value written;
    EXPECT_TRUE(ParseJson(ReadAll(f.Path("out.json")).toStdString(), written)) << name;
    EXPECT_TRUE(written["tabs"].isArray()) << name;
  }
  // A library without a subtype keeps its elements' content through load and save.
  LibraryFixture f;
  ASSERT_TRUE(f.LoadText(R"({"type":"element","subtype":"none","tabs":[{"name":"A","objects":[
      {"name":"Hello","type":"text","width":10,"height":10,"body":{"value":"Hi"}}]}]})"));
  ASSERT_TRUE(f.lib.Save(QString()));
  ASSERT_TRUE(f.lib.Load(f.Path("lib.json")));
  ASSERT_EQ(f.lib.GetObjectCount(0), 1);
  EXPECT_EQ(f.lib.GetElement(0, 0)->GetKind(), kKindText);
  EXPECT_EQ(f.lib.GetElement(0, 0)->GetDisplayText(), "Hi");
}

// Another copy of the program (or another tool) wrote the library's file after this one read or
// wrote it: the save keeps that file byte for byte, says so, and the library stays modified.
TEST(Library, ASaveKeepsAFileAnotherWriterChangedSinceItWasRead) {
  struct Case {
    const char* name;
    bool read;          // the file was there when the library was loaded
    bool savedFirst;    // the library wrote it once before the other writer came
    bool otherWriter;   // another writer wrote the file after that
    const char* said;   // what the box says, empty when the save is written
  };
  const Case cases[] = {
      {"unchanged", true, false, false, ""},
      {"unchanged after its own save", true, true, false, ""},
      {"changed since it was read", true, false, true, "has changed since it was read"},
      {"changed since it was saved here", true, true, true, "has changed since it was read"},
      {"come where none was read", false, false, true, "is already there"},
  };
  const QByteArray others = ElementLibraryText({{"Theirs"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePrompts prompts;
    LibraryFixture f;
    const QString path = f.Path("lib.json");
    if (c.read)
      ASSERT_TRUE(f.LoadText(ElementLibraryText({{"Mine"}})));
    else
      f.lib.Load(path);  // no file there: an empty library of that name
    ASSERT_EQ(f.lib.GetPath(), path);
    if (c.savedFirst) {
      f.lib.AddTab("First");
      ASSERT_TRUE(f.lib.Save(path));
    }
    if (c.otherWriter)
      WriteAll(path, others);
    f.lib.AddTab("Added");
    const bool written = f.lib.Save(path);
    EXPECT_EQ(written, std::string(c.said).empty());
    if (written) {
      EXPECT_TRUE(prompts.boxes.empty());
      EXPECT_FALSE(f.lib.IsModified());
      EXPECT_TRUE(ReadAll(path).contains("\"Added\""));
    } else {
      EXPECT_EQ(ReadAll(path), others);
      EXPECT_TRUE(f.lib.IsModified());
      ASSERT_EQ(prompts.boxes.size(), 1u);
      EXPECT_TRUE(prompts.boxes[0].text.startsWith("Library (" + path + ") save failed!\n"));
      EXPECT_TRUE(prompts.boxes[0].text.contains(c.said)) << prompts.boxes[0].text.toStdString();
    }
  }
}

TEST(Library, PreviewGeometryAndBackground) {
  const CLibrary::PreviewGeometry page = CLibrary::ComputePreviewGeometry({0, 0, 320, 480}, 5);
  EXPECT_EQ(page.view.left, 53);
  EXPECT_EQ(page.view.top, 0);
  EXPECT_EQ(page.view.right, 373);
  EXPECT_EQ(page.view.bottom, 480);
  EXPECT_FLOAT_EQ(page.scale, 64.0f / 480.0f);
  EXPECT_EQ(page.picture, QSize(64, 64));
  const CLibrary::PreviewGeometry square = CLibrary::ComputePreviewGeometry({0, 0, 128, 128}, 3);
  EXPECT_FLOAT_EQ(square.scale, 0.25f);
  EXPECT_EQ(CLibrary::ComputePreviewGeometry({0, 0, 30, 10}, 0).picture, QSize(30, 10));

  // Text colour grey above 0.5 draws on dark grey, at 0.5 on light grey.
  struct Case {
    double grey;
    QRgb background;
  } cases[] = {{1.0, qRgb(0x40, 0x40, 0x40)}, {0.5, qRgb(0xC0, 0xC0, 0xC0)}};
  for (const Case& c : cases) {
    LibraryFixture f;
    f.lib.SetPreviewWindow(&f.window);
    const std::string g = std::to_string(c.grey);
    const std::string text = R"({"type":"element","subtype":"text","tabs":[{"name":"A","objects":[{"name":"T","type":"text",
        "width":40,"height":20,"body":{"value":"","r":)" + g + R"(,"g":)" + g + R"(,"b":)" + g + "}}]}]}";
    ASSERT_TRUE(f.LoadText(QByteArray::fromStdString(text)));
    QImage picture;
    ASSERT_TRUE(f.lib.RenderPreview(f.lib.GetObject(0, 0), &picture, 5));
    EXPECT_EQ(picture.size(), QSize(64, 64));
    EXPECT_EQ(picture.pixel(0, 0), c.background) << c.grey;
    EXPECT_EQ(f.lib.GetPreviewName(0, 0), "_T.bmp");
    EXPECT_FALSE(f.lib.IsModified());  // the load saved at once
  }

  // A zero-width element gets no picture and an empty name, and stays in its tab.
  LibraryFixture f;
  f.lib.SetPreviewWindow(&f.window);
  ASSERT_TRUE(f.LoadText(ElementLibraryText({{"Z"}}, 0, 20)));
  QImage none;
  EXPECT_FALSE(f.lib.RenderPreview(f.lib.GetObject(0, 0), &none, 5));
  EXPECT_EQ(f.lib.GetObjectCount(0), 1);
  EXPECT_EQ(f.lib.GetPreviewName(0, 0), "");
  EXPECT_EQ(f.lib.GetImageList(0)->Count(), 1);  // a blank keeps the pictures in step
}

TEST(Library, AddingObjects) {
  LibraryFixture f;
  FakePrompts prompts;
  f.lib.SetPreviewWindow(&f.window);
  ASSERT_TRUE(f.LoadText(ElementLibraryText({{"A", "B"}})));
  CElement source(nullptr, nullptr, nullptr);
  source.SetName("Src");
  source.SetKind(kKindText);
  source.SetRectAll(100, 50, 140, 70);

  // Position equal to the count inserts at the end; a larger one appends.
  prompts.texts = {"C", "D"};
  f.lib.AddObject(&source, 0, 2);
  f.lib.AddObject(&source, 0, 9);
  ASSERT_EQ(f.lib.GetObjectCount(0), 4);
  EXPECT_EQ(f.lib.GetObjectName(0, 2), "C");
  EXPECT_EQ(f.lib.GetObjectName(0, 3), "D");
  ASSERT_EQ(prompts.textPrompts.size(), 2u);
  EXPECT_EQ(prompts.textPrompts[0].caption, "Text Element Name");
  EXPECT_EQ(prompts.textPrompts[0].initial, "Src");
  CElement* copy = f.lib.GetElement(0, 2);
  EXPECT_EQ(copy->GetLibraryMark(), 1);
  EXPECT_EQ(copy->GetRect().left, 0);
  EXPECT_EQ(copy->GetRect().Width(), 40);
  EXPECT_EQ(f.lib.GetPreviewName(0, 3), "_D.bmp");
  EXPECT_TRUE(f.lib.IsModified());

  // An insertion before the end keeps each object's own picture at its place.
  prompts.texts = {"E"};
  f.lib.AddObject(&source, 0, 0);
  EXPECT_EQ(f.lib.GetObjectName(0, 0), "E");
  EXPECT_EQ(f.lib.GetImageList(0)->Count(), 5);
  QListWidget list;
  list.setViewMode(QListView::IconMode);
  f.lib.FillList(&list, 0);
  ASSERT_EQ(list.count(), 5);
  EXPECT_EQ(list.item(0)->text(), "E");
  EXPECT_EQ(list.item(0)->data(Qt::UserRole).value<quintptr>(), reinterpret_cast<quintptr>(f.lib.GetObject(0, 0)));
  EXPECT_EQ(list.item(0)->icon().pixmap(64, 64).toImage().convertToFormat(QImage::Format_ARGB32),
            f.lib.GetImageList(0)->At(0));

  // A name already in the tab is refused with a message; a cancelled prompt changes nothing.
  prompts.texts = {"A", ""};
  f.lib.AddObject(&source, 0, 0);
  f.lib.AddObject(&source, 0, 0);
  EXPECT_EQ(f.lib.GetObjectCount(0), 5);
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].text, "Element already exist in Library!");

  // A device library adds nothing but is marked changed.
  LibraryFixture devices;
  ASSERT_TRUE(devices.LoadText(R"({"type":"device","tabs":[{"name":"D","objects":[{}]}]})"));
  CSDevice device;
  devices.lib.AddObject(&device, 0, 0);
  EXPECT_EQ(devices.lib.GetObjectCount(0), 1);
  EXPECT_TRUE(devices.lib.IsModified());
}

TEST(Library, AddImageFileMakesASizedImageElementAndSaves) {
  LibraryFixture f;
  FakePrompts prompts;
  ASSERT_TRUE(f.LoadText(ElementLibraryText({{"A"}})));
  QImage logo(30, 12, QImage::Format_ARGB32);
  logo.fill(Qt::red);
  ASSERT_TRUE(logo.save(f.Path("logo.png")));
  const QString old = QDir::currentPath();
  QDir::setCurrent(f.dir.path());
  f.lib.AddImageFile("logo.png", 0, 0);
  f.lib.AddImageFile("logo.png", 0, 0);  // already there
  f.lib.AddImageFile("nothing.png", 0, 0);
  QDir::setCurrent(old);
  ASSERT_EQ(f.lib.GetObjectCount(0), 2);
  CElement* e = f.lib.GetElement(0, 0);
  EXPECT_EQ(e->GetName(), "logo");
  EXPECT_EQ(e->GetKind(), kKindImage);
  EXPECT_EQ(e->GetRect().Width(), 30);
  EXPECT_EQ(e->GetRect().Height(), 12);
  EXPECT_EQ(prompts.boxes.size(), 1u);
  EXPECT_FALSE(f.lib.IsModified());
  EXPECT_TRUE(ReadAll(f.Path("lib.json")).contains("\"logo.png\""));
}

// A preview is drawn in the call that shows the element: its picture is in it.
TEST(Library, AnImageElementsPreviewShowsItsPicture) {
  TempHome home;
  qxms::ResetFolders();
  QDir().mkpath(home.Path() + "res");
  QImage logo(30, 12, QImage::Format_ARGB32);
  logo.fill(Qt::red);
  ASSERT_TRUE(logo.save(home.Path() + "res/logo.png"));
  {
    LibraryFixture f;
    f.lib.SetPreviewWindow(&f.window);
    Json::Value root(Json::objectValue);
    root["type"] = "element";
    root["subtype"] = "image";
    Json::Value e(Json::objectValue);
    e["name"] = "Logo";
    e["type"] = "image";
    e["body"]["value"] = "logo.png";
    e["x"] = 0;
    e["y"] = 0;
    e["width"] = 30;
    e["height"] = 12;
    root["tabs"][0]["name"] = "T";
    root["tabs"][0]["objects"].append(e);
    ASSERT_TRUE(f.LoadText(QByteArray::fromStdString(WriteStyledJson(root))));
    QImage picture;
    ASSERT_TRUE(f.lib.RenderPreview(f.lib.GetObject(0, 0), &picture, 1));
    EXPECT_EQ(picture.pixelColor(picture.width() / 2, picture.height() / 2), QColor(Qt::red));
  }
  qxms::ResetFolders();
}

TEST(Library, TabsAndMoves) {
  LibraryFixture f;
  ASSERT_TRUE(f.LoadText(ElementLibraryText({{"A", "B"}, {"C"}, {"D", "E", "F"}})));
  // Moves at the ends change nothing.
  f.lib.MoveObjectUp(0, 0);
  f.lib.MoveObjectDown(1, 0);
  EXPECT_FALSE(f.lib.IsModified());
  f.lib.MoveObjectDown(0, 0);
  EXPECT_EQ(f.lib.GetObjectName(0, 0), "B");
  EXPECT_TRUE(f.lib.IsModified());

  // Removing the first of three tabs keeps the others whole.
  f.lib.RemoveTab(0);
  ASSERT_EQ(f.lib.GetTabCount(), 2);
  EXPECT_EQ(f.lib.GetTabName(0), "T1");
  EXPECT_EQ(f.lib.GetObjectName(0, 0), "C");
  EXPECT_EQ(f.lib.GetObjectCount(1), 3);
  EXPECT_EQ(f.lib.GetObjectName(1, 2), "F");
  EXPECT_EQ(f.lib.GetImageList(1)->Count(), 3);

  // A tab moves with its slot.
  f.lib.MoveTabUp(1);
  EXPECT_EQ(f.lib.GetTabName(0), "T2");
  EXPECT_EQ(f.lib.GetObjectName(0, 0), "D");

  // FindElement searches the first of two same-named tabs only.
  ASSERT_TRUE(f.LoadText(R"({"type":"element","tabs":[{"name":"X","objects":[{"name":"A"}]},
                            {"name":"X","objects":[{"name":"B"}]}]})"));
  EXPECT_EQ(f.lib.FindElement("X", "A"), f.lib.GetElement(0, 0));
  EXPECT_EQ(f.lib.FindElement("X", "B"), nullptr);

  // Removal by pointer and by place.
  f.lib.RemoveObject(f.lib.GetObject(1, 0), 1);
  EXPECT_EQ(f.lib.GetObjectCount(1), 0);
  EXPECT_TRUE(f.lib.RemoveObjectAt(0, 0).page == nullptr);
  EXPECT_EQ(f.lib.GetObjectCount(0), 0);
}

TEST(Library, ImportAndExport) {
  LibraryFixture f;
  ASSERT_TRUE(f.LoadText(ElementLibraryText({{"A"}})));
  const QByteArray other = ElementLibraryText({{"A", "B"}, {"C"}});
  EXPECT_TRUE(f.lib.Import(other.constData(), 0));
  EXPECT_FALSE(f.lib.Import("{oops", 5));
  ASSERT_TRUE(f.lib.Import(other.constData(), other.size()));
  ASSERT_EQ(f.lib.GetTabCount(), 2);
  EXPECT_EQ(f.lib.GetObjectCount(0), 2);  // "A" was there already
  EXPECT_EQ(f.lib.GetObjectName(0, 1), "B");
  EXPECT_EQ(f.lib.GetObjectCount(1), 1);
  EXPECT_FALSE(f.lib.IsModified());
  CLibrary pathless;
  EXPECT_FALSE(pathless.Import(other.constData(), other.size()));

  // The pack entry unmasks to the library file as just saved.
  QFile pack(f.Path("all.ldx"));
  ASSERT_TRUE(pack.open(QIODevice::WriteOnly));
  ASSERT_TRUE(f.lib.ExportToPack(pack, "lib.json"));
  pack.close();
  QByteArray entry = ReadAll(f.Path("all.ldx"));
  const QByteArray file = ReadAll(f.Path("lib.json"));
  for (int p = 0; p < kPackMaskedBytes && p < entry.size(); ++p)
    entry[p] = static_cast<char>(static_cast<quint8>(entry[p]) ^ PackMask(p));
  const int header = 8 + 8;  // length, name length, name length + 60, "lib.json"
  EXPECT_EQ(entry.mid(header), file);
  EXPECT_FALSE(pathless.ExportToPack(pack, "x"));
}

}  // namespace
