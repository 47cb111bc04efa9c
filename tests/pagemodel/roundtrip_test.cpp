// Whole screens: fixture files load and save to the very same bytes; hostile input loads
// without throwing; every render object goes back to the project exactly once.
#include "common/fakepanelproject.h"
#include "common/testutil.h"
#include "core/jsonfile.h"
#include "pagemodel/element.h"
#include "pagemodel/page.h"
#include "pagemodel/screen.h"
#include "probebody.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

Json::Value Parse(const std::string& text) {
  Json::Value v;
  EXPECT_TRUE(ParseJson(text, v));
  return v;
}

std::string Saved(CScreen& screen) {
  Json::Value out(Json::objectValue);
  screen.SaveJson(out, -1);
  return WriteStyledJson(out);
}

void CollectActive(const CPage& page, QStringList& out) {
  if (page.IsActive())
    out << page.GetName();
  for (const auto& sub : page.SubPages())
    CollectActive(*sub, out);
}

void ForEachElement(const CPage& page, const std::function<void(CElement&)>& f) {
  for (const auto& e : page.Elements())
    f(*e);
  for (const auto& sub : page.SubPages())
    ForEachElement(*sub, f);
}

void ForEachElement(const CScreen& screen, const std::function<void(CElement&)>& f) {
  for (const auto& page : screen.Pages())
    ForEachElement(*page, f);
}

// Every element of the tree becomes a drawn kind.
void MakeDrawn(Json::Value& v) {
  if (v.isObject()) {
    if (v.isMember("body"))
      v["type"] = "image";
    for (const auto& key : v.getMemberNames())
      MakeDrawn(v[key]);
  } else if (v.isArray()) {
    for (auto& x : v)
      MakeDrawn(x);
  }
}

}  // namespace

TEST(RoundTrip, FixtureScreensSaveToTheirOwnBytes) {
  for (const char* name : {"screen_portrait.json", "screen_landscape.json", "screen_bodies.json"}) {
    const std::string bytes = ReadFixture(QString("pagemodel/fixtures/") + name);
    ASSERT_FALSE(bytes.empty()) << name;
    CScreen screen(nullptr, QString(name).contains("landscape") ? 1 : 0);
    ASSERT_TRUE(screen.LoadJson(Parse(bytes), 0, false)) << name;
    EXPECT_EQ(Saved(screen), bytes) << name;
    // A second pass through the same objects changes nothing either.
    ASSERT_TRUE(screen.LoadJson(Parse(Saved(screen)), 0, false));
    EXPECT_EQ(Saved(screen), bytes) << name;
  }
}

// An element of a drawn kind always saves its body: a bodiless one saves {}, which loads back as a
// body of its kind; a body whose load refuses its object is kept with its constructor values. From
// the save after that on, the file loads and saves to the same bytes; only a graphic's first load of
// its values fits the element to its points once more.
TEST(RoundTrip, BodilessAndRefusedBodiesSaveTheirKindsValues) {
  struct Kind {
    const char* type;
    const char* saved;  // the body once it has been through a load
  } kinds[] = {
      {"image", R"({"value":""})"},
      {"text", R"({"value":"","type":"string","align":"left","al_vert":"center","font":"HelveticaNeue","size":8,
                  "r":0.0,"g":0.0,"b":0.0,"a":1.0,"biu":0,"flags":0,"auto":0,"interLine":1})"},
      {"button", R"({"value":"up","type":"normal","sound":"default","flags":0,"fprop":0})"},
      {"group", R"({"value":1,"expand":1,"elements":[]})"},
      {"list", R"({"value":1,"select":0,"type":"hfield","fieldwidth":320,"offset":0,"expand":1,"circle":0,"pos":0,
                  "flags":3,"elements":[]})"},
      {"slider", R"({"value":0.0,"type":"hfield","nSteps":1,"min":0.0,"max":1.0,"length":1,"textType":"fix","flags":63})"},
      {"animation", R"({"value":"","type":"fileList"})"},
      {"special", R"({"value":"","type":"mediaPlayer"})"},
      {"graphic", R"({"value":"Caption","mask":"","g_type":"rectangle","c_type":"none","s_type":"line","gradient":"none",
                     "bg_color":"00000000","st_color":"000000FF","fl_color":"80808080","fl2_color":"60606080",
                     "offset":12,"radius":10,"n_corners":4,"flags":3,
                     "points":[{"x":0,"y":0},{"x":199,"y":0},{"x":199,"y":199},{"x":0,"y":199}]})"},
  };
  // How the element's body is given, and what its first save writes for it.
  struct Given {
    const char* body;  // appended to the element's object
    bool savesEmpty;   // the first save writes {}; else the kind's values at once
  } givens[] = {
      {"", true},                         // no body at all
      {R"(,"body":null)", true},          // as good as none
      {R"(,"body":{})", false},           // refused by the kinds that need a "value"
      {R"(,"body":7)", false},            // not an object: read as {}
      {R"(,"body":{"value":[1]})", false},  // a "value" of no kind's type
  };
  const auto bodyOf = [](CElement& e) {
    Json::Value out(Json::objectValue);
    e.SaveJson(out, -1, false);
    EXPECT_TRUE(out.isMember("body"));
    return WriteFastJson(out["body"]);
  };
  const auto styled = [](CElement& e) {
    Json::Value out(Json::objectValue);
    e.SaveJson(out, -1, false);
    return WriteStyledJson(out);
  };
  for (const Kind& k : kinds) {
    for (const Given& g : givens) {
      const std::string element = std::string(R"({"name":"A","type":")") + k.type + "\"" + g.body + "}";
      SCOPED_TRACE(element);
      RecordingProject project;
      auto e = std::make_unique<CElement>(nullptr, &project, nullptr);
      ASSERT_TRUE(e->LoadJson(Parse(element), 0, false));
      const std::string kindValues = WriteFastJson(Parse(k.saved));
      EXPECT_EQ(bodyOf(*e), g.savesEmpty ? "{}\n" : kindValues);
      std::string bytes = styled(*e);
      if (g.savesEmpty) {
        e = std::make_unique<CElement>(nullptr, &project, nullptr);
        ASSERT_TRUE(e->LoadJson(Parse(bytes), 0, false));
        EXPECT_EQ(bodyOf(*e), kindValues);
        bytes = styled(*e);
      }
      if (QLatin1String(k.type) == QLatin1String("graphic")) {
        CElement fitted(nullptr, &project, nullptr);
        ASSERT_TRUE(fitted.LoadJson(Parse(bytes), 0, false));
        EXPECT_EQ(fitted.GetRect(), (PanelRect{0, 0, 201, 201}));  // the points and the outline
        bytes = styled(fitted);
      }
      for (int pass = 0; pass < 2; ++pass) {
        CElement again(nullptr, &project, nullptr);
        ASSERT_TRUE(again.LoadJson(Parse(bytes), 0, false));
        EXPECT_EQ(styled(again), bytes) << pass;
      }
    }
  }
  // A graphic whose body was refused answers with its constructor values, not empty texts.
  RecordingProject project;
  CElement graphic(nullptr, &project, nullptr);
  ASSERT_TRUE(graphic.LoadJson(Parse(R"({"name":"G","type":"graphic","body":{"fl_color":"11223344"}})"), 0, false));
  EXPECT_EQ(graphic.GetProperty("stroke_type"), "1");
  EXPECT_EQ(graphic.GetProperty("fill_color"), "80808080");
  EXPECT_EQ(graphic.GetProperty("value"), "Caption");
}

TEST(RoundTrip, FixtureTextsAndNavigation) {
  CScreen screen(nullptr, 0);
  ASSERT_TRUE(screen.LoadJson(Parse(ReadFixture("pagemodel/fixtures/screen_portrait.json")), 0, false));
  CPage* main = screen.FindMainPage();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->GetElement(1)->GetName(), QString::fromUtf8("Caf\xC3\xA9 \xE2\x9C\x93"));
  EXPECT_EQ(main->GetElement(2)->GetName(), "Say \"hi\" \\ ok");
  CPage* remote = screen.FindRemotePage();
  ASSERT_NE(remote, nullptr);
  EXPECT_EQ(remote->GetModuleName(), QString::fromUtf8("Modul\xC3\x84 1"));
  EXPECT_EQ(screen.GetPage(2)->GetName(), QString::fromUtf8("Ger\xC3\xA4te"));
  EXPECT_EQ(screen.GetPage(2)->GetCategory(), QString::fromUtf8("Ger\xC3\xA4te \xE2\x9C\x93"));

  screen.ShowPage("Main_Page", "B", "C");
  QStringList active;
  CollectActive(*main, active);
  EXPECT_EQ(active, QStringList({"Main_Page", "B", "C", "E"}));
  screen.ShowPage("Main_Page", "A", "");
  active.clear();
  CollectActive(*main, active);
  EXPECT_EQ(active, QStringList({"Main_Page", "A"}));
  EXPECT_EQ(screen.FindElement("b", "Main_Page", "A", ""), main->GetSubPage(0)->GetElement(0));
}

// The drawn kinds' own bodies on a project: the same bytes come back, texts and parts are found
// by name, and every render object (parts and caption included) goes back once.
TEST(RoundTrip, BodyFixtureOnAProject) {
  const std::string bytes = ReadFixture("pagemodel/fixtures/screen_bodies.json");
  RecordingProject project;
  project.attached = false;
  auto screen = std::make_unique<CScreen>(&project, 0);
  ASSERT_TRUE(screen->LoadJson(Parse(bytes), 0, false));
  EXPECT_EQ(Saved(*screen), bytes);
  CElement* value = screen->FindElement("Wert", "Main_Page", "", "");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->GetParent()->GetName(), "Zeile");
  EXPECT_EQ(value->SetProperty("format", "255", 0), 1);
  EXPECT_EQ(value->GetProperty("value"), "100");
  CElement* button = screen->FindMainPage()->GetElement(2);
  EXPECT_EQ(button->GetName(), QString::fromUtf8("Knopf_\xC3\x9C"));
  EXPECT_EQ(button->GetDisplayText(), QString::fromUtf8("An \xE2\x9C\x93"));
  CElement* graphic = screen->FindMainPage()->GetElement(3);
  EXPECT_EQ(graphic->GetDisplayText(), QString::fromUtf8("Gr\xC3\xBC\xC3\x9F" "e"));
  EXPECT_GT(project.made, 10);
  screen.reset();
  EXPECT_EQ(project.made, project.destroyed);
  EXPECT_EQ(project.unknownDestroys, 0);
  EXPECT_TRUE(project.live.empty());
}

// A list's rows are copies of its model line as read once: each copy must be what reading
// the saved form again gives, parts, shown values and pictures included.
TEST(RoundTrip, LoadedCopyIsAnotherRead) {
  RecordingProject project;
  project.attached = false;
  // The program's IP switcher template holds the port lines that are copied most.
  const Json::Value ipSwitcher = Parse(ReadFixture("../res/IP_Switcher.qcp"))["landscapeView"];
  const Json::Value bodies = Parse(ReadFixture("pagemodel/fixtures/screen_bodies.json"));
  for (const Json::Value* form : {&bodies, &ipSwitcher}) {
    auto screen = std::make_unique<CScreen>(&project, 0);
    ASSERT_TRUE(screen->LoadJson(*form, 0, false));
    std::vector<CElement*> elements;
    ForEachElement(*screen, [&](CElement& e) { elements.push_back(&e); });
    int lines = 0;
    for (const char* line : {"Inputs_Line", "Outputs_Line"})  // rows of lists
      if (CElement* found = screen->FindElement(line, "Main_Page", "", "")) {
        elements.push_back(found);
        ++lines;
      }
    EXPECT_EQ(lines, form == &ipSwitcher ? 2 : 0);
    int copies = 0;
    for (CElement* element : elements) {
      CElement& e = *element;
      Json::Value saved(Json::objectValue);
      e.SaveJson(saved, -1, false);
      auto read = e.CloneFromJson(saved);
      auto copy = read->CloneLoaded(read->GetParent());
      if (!copy) {
        EXPECT_FALSE(e.GetName().endsWith("_Line")) << "a port line is copied, not read";
        continue;  // a kind without a loaded copy: its rows are read from the form
      }
      ++copies;
      Json::Value a(Json::objectValue), b(Json::objectValue);
      read->SaveJson(a, -1, false);
      copy->SaveJson(b, -1, false);
      EXPECT_EQ(WriteStyledJson(a), WriteStyledJson(b));
      EXPECT_EQ(copy->GetParent(), read->GetParent());
      EXPECT_EQ(copy->GetDisplayText(), read->GetDisplayText());
      EXPECT_EQ(copy->GetRuntimeRect(), read->GetRuntimeRect());
      QStringList names;
      read->ListProperties(names, 0);
      for (const QString& name : names)
        EXPECT_EQ(copy->GetProperty(name), read->GetProperty(name)) << name.toStdString();
      const qsizetype first = project.pictures.size();
      read->CreateRenderObjects();
      const qsizetype middle = project.pictures.size();
      copy->CreateRenderObjects();
      EXPECT_EQ(project.pictures.mid(first, middle - first), project.pictures.mid(middle));
      EXPECT_EQ(project.pictures.size() - middle, middle - first);
      if (copy->GetRenderObject())  // a shown element is not a form to copy
        EXPECT_EQ(copy->CloneLoaded(nullptr), nullptr);
    }
    EXPECT_GT(copies, 3);
  }
  EXPECT_EQ(project.unknownDestroys, 0);
}

TEST(RoundTrip, RenderObjectsGoBackExactlyOnce) {
  ScopedProbeBodies bodies;
  RecordingProject project;
  Json::Value drawn = Parse(ReadFixture("pagemodel/fixtures/screen_portrait.json"));
  MakeDrawn(drawn);
  auto screen = std::make_unique<CScreen>(&project, 0);
  ASSERT_TRUE(screen->LoadJson(drawn, 0, false));
  int elements = 0;
  ForEachElement(*screen, [&](CElement& e) {
    e.CreateRenderObjects();
    ++elements;
  });
  ASSERT_EQ(project.made, elements);
  ASSERT_GT(elements, 4);
  screen->ShowPage("Main_Page", "B", "C");

  ASSERT_TRUE(screen->LoadJson(drawn, 0, false));  // a reload deletes the old pages
  EXPECT_EQ(project.destroyed, elements);
  ForEachElement(*screen, [&](CElement& e) { e.CreateRenderObjects(); });
  screen->ShowPage("Main_Page", "", "");
  screen.reset();
  EXPECT_EQ(project.made, 2 * elements);
  EXPECT_EQ(project.destroyed, 2 * elements);
  EXPECT_EQ(project.unknownDestroys, 0);
  EXPECT_TRUE(project.live.empty());
}

TEST(RoundTrip, MalformedInputLoadsWithoutThrowing) {
  struct Case {
    const char* json;
    int pages, elementsOfFirst, subPagesOfFirst;
  } cases[] = {
      {R"({"name":"s","mainPages":{}})", 0, 0, 0},
      {R"({"name":"s","mainPages":5})", 0, 0, 0},
      {R"({"name":"s","mainPages":"x"})", 0, 0, 0},
      {R"({"name":"s","mainPages":{"name":"P"}})", 0, 0, 0},
      {R"({"name":"s","mainPages":[7,[],null,"P",{}]})", 5, 0, 0},
      {R"({"name":"s","mainPages":[{"name":"P","elements":{}}]})", 1, 0, 0},
      {R"({"name":"s","mainPages":[{"name":"P","elements":5,"pages":"x"}]})", 1, 0, 0},
      {R"({"name":"s","mainPages":[{"name":"P","elements":[7,[],{"name":{}},{"name":"e","body":[]}],"pages":[7,[]]}]})",
       1, 4, 2},
      {R"({"name":"s","mainPages":[{"name":"P","elements":[{"name":"e","type":"image","x":"1","width":1e400,
          "visible":"v","depth":{},"expand":[],"body":"b"}]}]})",
       1, 1, 0},
      {R"({"name":"s","mainPages":[{"name":"P","x":-2147483648,"width":2147483647,"dmod":7,"category":[]}]})", 1, 0, 0},
  };
  ScopedProbeBodies bodies;
  RecordingProject project;
  for (const Case& c : cases) {
    Json::Value v;
    if (!ParseJson(c.json, v))
      continue;  // the reader refused it: nothing reaches the model
    CScreen screen(&project, 0);
    EXPECT_NO_THROW(EXPECT_TRUE(screen.LoadJson(v, 0, false))) << c.json;
    ASSERT_EQ(screen.PageCount(), c.pages) << c.json;
    if (c.pages) {
      EXPECT_EQ(screen.GetPage(0)->ElementCount(), c.elementsOfFirst) << c.json;
      EXPECT_EQ(screen.GetPage(0)->SubPageCount(), c.subPagesOfFirst) << c.json;
    }
    EXPECT_NO_THROW(Saved(screen));
    screen.ShowPage("", "", "");
  }
  // Not objects at all.
  for (const char* bad : {"7", "[]", "\"s\"", "null", "[{\"name\":\"s\"}]"}) {
    CScreen screen(&project, 0);
    EXPECT_NO_THROW(EXPECT_FALSE(screen.LoadJson(Parse(bad), 0, false))) << bad;
  }
}

TEST(RoundTrip, PagesNestedToTheReadersLimit) {
  // The deepest nesting the reader accepts.
  std::string text;
  Json::Value v;
  int levels = 600;
  for (; levels > 0; levels -= 10) {
    text.clear();
    for (int i = 0; i < levels; ++i)
      text += R"({"name":"p","pages":[)";
    text += R"({"name":"leaf"})";
    for (int i = 0; i < levels; ++i)
      text += "]}";
    if (ParseJson(text, v))
      break;
  }
  ASSERT_GE(levels, 90);  // a page nests two levels: the reader's 200 hold 99 pages
  Json::Value root(Json::objectValue);
  root["name"] = "deep";
  root["mainPages"] = Json::Value(Json::arrayValue);
  root["mainPages"].append(v);
  CScreen screen(nullptr, 0);
  ASSERT_NO_THROW(ASSERT_TRUE(screen.LoadJson(root, 0, false)));
  screen.ShowPage("", "", "");
  const CPage* page = screen.GetPage(0);
  int depth = 0;
  while (page->GetShownSubPage()) {
    EXPECT_TRUE(page->IsActive());
    page = page->GetShownSubPage();
    ++depth;
  }
  EXPECT_EQ(depth, levels);
  EXPECT_EQ(page->GetName(), "leaf");
  Json::Value out(Json::objectValue);
  screen.SaveJson(out, -1);
  const Json::Value* saved = &out["mainPages"][0];
  int savedDepth = 0;
  while ((*saved)["pages"].size() == 1) {
    saved = &(*saved)["pages"][0];
    ++savedDepth;
  }
  EXPECT_EQ(savedDepth, levels);
  EXPECT_EQ((*saved)["name"].asString(), "leaf");
  EXPECT_NO_THROW(WriteStyledJson(out));
  screen.ClearNavigation();
  EXPECT_FALSE(screen.GetPage(0)->IsActive());
}
