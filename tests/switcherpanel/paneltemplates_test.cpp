// The switcher panel templates in res/: each loads as a panel project with one landscape screen
// and holds every page and element the switcher panel logic addresses, with the kind that logic
// expects; the port lists have the structure the fitting copies; every named button can be
// pressed where it is drawn. The templates change only through scripts/panel_templates.py and the
// table here.
#include "project/deviceproject.h"

#include "common/fakeelementtimers.h"
#include "common/fakehost.h"
#include "common/fakeswitcherpanel.h"
#include "common/testutil.h"
#include "core/jsonfile.h"
#include "device/csdevice.h"
#include "pagemodel/buttonelement.h"
#include "pagemodel/element.h"
#include "pagemodel/elementkinds.h"
#include "pagemodel/groupelement.h"
#include "pagemodel/imageelement.h"
#include "pagemodel/listelement.h"
#include "pagemodel/page.h"
#include "pagemodel/screen.h"
#include "platform/folders.h"
#include "project/childview.h"
#include "project/esstring.h"
#include "project/estexture.h"
#include "project/renderharness.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QImageReader>
#include <QProcess>
#include <QSet>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <vector>

namespace {

// The trailing slash matters, as the tests append a bare file name such as "IP_Switcher.qcp"
// straight to it.
const QString kRes = FixturePath("/../res/");
// Problems skips the kind comparison for this value but still reports the element when it is
// missing. ScreenshotsOfEveryPage also uses it to choose which elements to make visible.
constexpr int kAny = -1;  // the logic only shows or hides it: any kind will do

// One element the logic looks up by name. Problems checks that it is there and of the right kind;
// the tests of the shown templates reuse the same entries to find the buttons to press and the
// markers to show.
struct Need {
  QString sub;  // sub-page of "Main_Page"; empty for "Main_Page" itself
  QString name;
  int kind;
};

// One template with its requirements. The needs function appends to the vector it gets and doesn't
// clear it, so a caller can put entries of its own in front, as Problems does with Title_Text. The
// rows whose function adds nothing are therefore still checked for their title.
struct TemplateRow {
  const char* file;
  // Must not be empty: Show takes the first entry as the device's kind.
  std::vector<int> kinds;  // device kinds that use it
  // Direct sub-pages of "Main_Page". A page left out here gets no presence check of its own and no
  // screenshot, even if needs names elements on it.
  QStringList subPages;
  std::function<void(std::vector<Need>&)> needs;
};

void Add(std::vector<Need>& n, const QString& sub, const QStringList& names, int kind) {
  for (const QString& name : names)
    n.push_back({sub, name, kind});
}

// Numbers run from 1 to count inclusive: prefix "SwitchOutput_" with count 4 asks for
// SwitchOutput_1 to SwitchOutput_4.
void Family(std::vector<Need>& n, const QString& sub, const QString& prefix, int count, int kind) {
  for (int i = 1; i <= count; ++i)
    n.push_back({sub, prefix + QString::number(i), kind});
}

const QStringList kRouting = {"AllOutputs_Button", "PassThru_Button", "LShift_Button", "RShift_Button"};
// Each level stands for three elements in Settings: "Volume" asks for Volume_Slider,
// VolumePlus_Button and VolumeMinus_Button, so the six levels make 18 needs.
const QStringList kLevels = {"Volume", "Balance", "Bass", "Middle", "Treble", "LipSync"};

// The audio settings page of one output (or one endpoint) with its steps, mutes and power.
void Settings(std::vector<Need>& n, const QString& sub, const QStringList& extraButtons) {
  Add(n, sub, {"VideoWallSettings_Text", "Power_Title"}, kKindText);
  // The explicit QStringList is needed because a bare braced list can't be joined to extraButtons
  // with +.
  Add(n, sub, QStringList{"OutputOn_Button", "OutputOff_Button", "VolumeMute_Button"} + extraButtons, kKindButton);
  for (const QString& level : kLevels) {
    Add(n, sub, {level + "_Slider"}, kKindSlider);
    Add(n, sub, {level + "Plus_Button", level + "Minus_Button"}, kKindButton);
  }
}

// One port list of the IP switcher family: frame, list, model line with both slots, slider.
void PortList(std::vector<Need>& n, const QString& sub, bool outputs) {
  // The names are put together from these two stems. For inputs, io gives Inputs_List,
  // InputEven_Group and Input1_Name, while pre gives InPreview1_Image.
  const QString io = outputs ? "Output" : "Input", pre = outputs ? "OutPreview" : "InPreview";
  Add(n, sub, {io + "s_Group", io + "s_Line", io + "Even_Group"}, kKindGroup);
  Add(n, sub, {io + "s_List"}, kKindList);
  Add(n, sub, {io + "s_Slider"}, kKindSlider);
  // A model line draws two ports, so its elements exist once per slot: slot 2 of the outputs asks
  // for Output2_Button, OutPreview2_Button, Output2_Name and so on. That slot 2 lies in the Even
  // group is checked by Problems, not here.
  for (const char* slot : {"1", "2"}) {
    Add(n, sub, {io + slot + "_Button", pre + slot + "_Button"}, kKindButton);
    Add(n, sub, {pre + slot + "_Image"}, kKindImage);
    Add(n, sub, {io + slot + "_Name", io + slot + "_Number", io + slot + "_Address"}, kKindText);
    Add(n, sub, {io + slot + "_Select"}, kAny);
    Add(n, sub, {pre + slot + "_Group"}, kKindGroup);
    // Of the two lists, the output list alone has this text; it is the field where the
    // longest-text test puts the number of the routed input.
    if (outputs)
      Add(n, sub, {io + slot + "_Switch"}, kKindText);
  }
}

// Routing matrices: every port by number.
void Matrix(std::vector<Need>& n, const QString& sub, int size, const QString& inputButton = "ButtonInput_") {
  Family(n, sub, "SwitchOutput_", size, kKindText);
  Family(n, sub, "NameOutput_", size, kKindText);
  Family(n, sub, "NameInput_", size, kKindText);
  Family(n, sub, "SelectInput_", size, kAny);
  Family(n, sub, "SelectOutput_", size, kAny);
  Family(n, sub, "ButtonOutput_", size, kKindButton);
  // An empty prefix leaves the input buttons out, for a page that has its input buttons under
  // other names, as Switcher16x8_Page does.
  if (!inputButton.isEmpty())
    Family(n, sub, inputButton, size, kKindButton);
  Add(n, sub, kRouting, kKindButton);
}

// Built on the first call and kept for the whole run, so references to rows stay valid. The order
// counts: tests take index 0 as IP_Switcher, index 1 as 8x8NT_Switcher and the last row as
// NV540_Switcher, and the parameterised suite goes through the rows by index. A new row belongs
// before the last one and after the first two.
const std::vector<TemplateRow>& Templates() {
  static const std::vector<TemplateRow> rows = {
      {"IP_Switcher.qcp", {34, 32, 40}, {},
       [](auto& n) {
         PortList(n, "", false);
         PortList(n, "", true);
         Add(n, "", kRouting, kKindButton);
       }},
      {"8x8NT_Switcher.qcp", {2, 33}, {}, [](auto& n) { Matrix(n, "", 8); }},
      {"6x6NT_Switcher.qcp", {1}, {}, [](auto& n) { Matrix(n, "", 6); }},
      {"8x8_Switcher.qcp", {8, 13}, {},
       [](auto& n) {
         Family(n, "", "SwitchOutput_", 8, kKindText);
         Family(n, "", "SelectInput_", 8, kAny);
       }},
      {"4x4_Switcher.qcp", {7, 12}, {},
       [](auto& n) {
         Family(n, "", "SwitchOutput_", 4, kKindText);
         Family(n, "", "SelectInput_", 4, kAny);
       }},
      {"4x1_Switcher.qcp", {6}, {}, [](auto&) {}},
      {"2x1_Switcher.qcp", {5}, {}, [](auto&) {}},
      {"8x8R_Switcher.qcp", {10}, {"Switcher_Page", "Settings_Page"},
       [](auto& n) {
         Add(n, "", {"Switcher_Button", "Settings_Button", "Presets_Button"}, kKindButton);
         Matrix(n, "Switcher_Page", 8);
         Add(n, "Switcher_Page", {"Volume_Slider"}, kKindSlider);
         Add(n, "Switcher_Page", {"VolumeMute_Button"}, kKindButton);
         Settings(n, "Settings_Page", {"VMute_Button"});
       }},
      {"6x6R_Switcher.qcp", {9}, {"Switcher_Page", "Settings_Page"},
       [](auto& n) {
         Add(n, "", {"Switcher_Button", "Settings_Button", "Presets_Button"}, kKindButton);
         Matrix(n, "Switcher_Page", 6);
         Add(n, "Switcher_Page", {"Volume_Slider"}, kKindSlider);
         Add(n, "Switcher_Page", {"VolumeMute_Button"}, kKindButton);
         Settings(n, "Settings_Page", {"VMute_Button"});
       }},
      {"8x8_AudioSwitcher.qcp", {11}, {"Switcher8x8_Page", "Switcher16x8_Page", "Settings_Page"},
       [](auto& n) {
         Add(n, "", {"Switcher8x8_Button", "Switcher16x8_Button", "Settings_Button", "Presets_Button"}, kKindButton);
         for (const char* sub : {"Switcher8x8_Page", "Switcher16x8_Page"}) {
           // The 16x8 page has separate analog and PCM input buttons, so Matrix is told to skip
           // ButtonInput_ there; the families for the two kinds of input follow after the loop.
           const bool split = QString(sub) == "Switcher16x8_Page";
           Matrix(n, sub, 8, split ? "" : "ButtonInput_");
           Family(n, sub, "TypeOutput_", 8, kKindText);
           Add(n, sub, {"Volume_Slider"}, kKindSlider);
           Add(n, sub, {"VolumeMute_Button"}, kKindButton);
         }
         for (const char* family : {"ButtonIT_LR_", "ButtonIT_PCM_", "ButtonIT_BOTH_"})
           Family(n, "Switcher8x8_Page", family, 8, kKindButton);
         Family(n, "Switcher16x8_Page", "ButtonAnalogInput_", 8, kKindButton);
         Family(n, "Switcher16x8_Page", "ButtonPCMInput_", 8, kKindButton);
         Family(n, "Switcher16x8_Page", "SelectPCMInput_", 8, kAny);
         Family(n, "Switcher16x8_Page", "NamePCMInput_", 8, kKindText);
         Settings(n, "Settings_Page", {"Mono_Button"});
       }},
      {"4x4_VideoWall.qcp", {4}, {"Switcher_Page", "Settings_Page"},
       [](auto& n) {
         Add(n, "", {"Switcher_Button", "Settings_Button"}, kKindButton);
         Add(n, "Switcher_Page",
             {"VW_Switch_Button", "VW_2x2_Button", "VW_1x2Mir_Button", "VW_2x1Mir_Button", "VW_3x1_Button",
              "VW_1x3_Button", "VW_4x1_Button", "VW_1x4_Button", "VW_4x1Rot_Button", "Muti_HDMI_Button",
              "Muti_VGA_Button", "Muti_AllOutputs_Button"},
             kKindButton);
         for (int s = 1; s <= 4; ++s)
           Add(n, "Switcher_Page", {QStringLiteral("Muti_Source%1_Button").arg(s)}, kKindButton);
         Add(n, "Switcher_Page", {"VW_Display_List"}, kKindList);
         // The "VW_Display" prefix together with the button kind makes Problems ask for text parts
         // 1 and 3 in these four buttons. VW_Display_List shares the prefix but is a list, so it
         // gets the item count check instead.
         for (int d = 1; d <= 4; ++d)
           Add(n, "Switcher_Page", {QStringLiteral("VW_Display%1_Button").arg(d)}, kKindButton);
       }},
      {"4x2_MultiViewer.qcp", {3}, {},
       [](auto& n) {
         Add(n, "",
             {"Muti_Quad_4K_Button", "Muti_Quad_2K_Button", "Muti_Fullscreen_2K_Button", "Muti_1x3Down_Button",
              "Muti_1x3Up_Button", "Muti_1x3Right_Button", "Muti_1x3Left_Button", "Muti_Custom1_Button",
              "Muti_Custom2_Button", "Muti_Custom3_Button", "Muti_Custom4_Button", "Muti_Display1_Button",
              "Muti_Display1S_Button", "Muti_Display2_Button", "Muti_Display2S_Button", "Muti_Swap_Button",
              "Muti_HDMI_Button", "Muti_VGA_Button"},
             kKindButton);
         for (int s = 1; s <= 4; ++s)
           Add(n, "", {QStringLiteral("Muti_Source%1_Button").arg(s), QStringLiteral("Muti_ASource%1_Button").arg(s)},
               kKindButton);
         // Being present isn't enough for these lists: Problems also wants at least 2 items in
         // Multi_Source_List and 22 in each of the two display lists.
         Add(n, "", {"Multi_Source_List", "Muti_Display1_List", "Muti_Display2_List"}, kKindList);
         for (const char* d : {"1", "2"})
           Add(n, "",
               {QStringLiteral("SourceDisplay%1_Text").arg(d), QStringLiteral("SourceDisplay%1S_Text").arg(d),
                QStringLiteral("AudioDisplay%1_Text").arg(d)},
               kKindText);
       }},
      {"NV540_Switcher.qcp", {39}, {"Switcher_Page", "VideoWall_Page", "Settings_Page"},
       [](auto& n) {
         Add(n, "", {"Switcher_Button", "VideoWall_Button", "Settings_Button", "Presets_Button", "LiveFeeds_Button"},
             kKindButton);
         Add(n, "", {"Settings_Selection"}, kKindText);
         PortList(n, "Switcher_Page", false);
         PortList(n, "Switcher_Page", true);
         Add(n, "Switcher_Page", kRouting, kKindButton);
         const QString vw = "VideoWall_Page";
         Add(n, vw, {"VW_Inputs_Group", "VW_Inputs_Line"}, kKindGroup);
         Add(n, vw, {"VW_Inputs_List"}, kKindList);
         Add(n, vw, {"VW_Inputs_Slider"}, kKindSlider);
         // VWRotate has no "_Button" suffix, but its kind puts it among the buttons that
         // EveryNamedButtonIsPressedWhereItIsDrawn touches.
         Add(n, vw, {"VWInput1_Button", "VWRotate"}, kKindButton);
         Add(n, vw, {"VWInPreview1_Image", "VideoWall_TouchPad"}, kKindImage);
         Add(n, vw, {"VWInput1_Name", "VWInput1_Number", "VWRotationNumber", "VideoWallSettings_Text"}, kKindText);
         // Unlike the other selection markers, this one must be a graphic. ScreenshotsOfEveryPage
         // still shows it, by its "_Select" suffix and not by kAny.
         Add(n, vw, {"VWInput1_Select", "VWDisplay_Graphic"}, kKindGraphic);
         Add(n, vw, {"VideoWall_Background"}, kAny);
         Settings(n, "Settings_Page", {});
       }},
  };
  return rows;
}

// Gives a null value both for a file that can't be opened and for one that doesn't parse, so a
// caller that needs to tell failure from content tests isObject().
Json::Value LoadRoot(const QString& path) {
  QFile file(path);
  Json::Value root;
  if (!file.open(QIODevice::ReadOnly) || !ParseJson(file.readAll().toStdString(), root))
    return Json::Value();
  return root;
}

// An empty name means the page itself, which lets a Need for "Main_Page" go through the same
// lookup as one for a sub-page. Looks at direct sub-pages and returns null when none has the name;
// the page passed in must not be null when a name is given.
CPage* SubPage(CPage* page, const QString& name) {
  if (name.isEmpty())
    return page;
  for (const auto& sub : page->SubPages())
    if (sub->GetName() == name)
      return sub.get();
  return nullptr;
}

// The element of that name among the page's own elements (groups and list rows included, not
// its sub-pages).
CElement* OnPage(CPage* page, const QString& name) {
  // The first match in the order of the page's elements wins, so a second element of the same name
  // further on goes unnoticed.
  for (const auto& e : page->Elements())
    if (CElement* found = e->FindElement(name, QString(), QString(), QString()))
      return found;
  return nullptr;
}

// Climbs the parents starting with e itself, so an element counts as inside itself. With a null
// ancestor the answer is false, as the loop ends before e could equal it.
bool Inside(const CElement* e, const CElement* ancestor) {
  for (; e; e = e->GetParent())
    if (e == ancestor)
      return true;
  return false;
}

// What is wrong with a template for the logic; empty when nothing is.
QStringList Problems(const Json::Value& root, const TemplateRow& row) {
  // Problems are gathered so that one run shows them together. Two of them end the check at once,
  // a project that doesn't load and a missing "Main_Page", because what follows needs the page.
  QStringList out;
  // No device and no host are needed here: the checks read the element tree and neither draw nor
  // touch anything.
  CDeviceProject project(nullptr, nullptr);
  if (!project.LoadJson(root, 0, true))
    return {"does not load"};
  if (project.GetPortraitScreen())
    out << "has a portrait screen";
  CScreen* screen = project.GetLandscapeScreen();
  CPage* main = nullptr;
  // The screen test in the loop condition covers a template without a landscape screen: no page is
  // looked at, and the result is "no Main_Page".
  for (int i = 0; screen && i < screen->PageCount(); ++i)
    if (screen->GetPage(i)->GetName() == "Main_Page")
      main = screen->GetPage(i);
  if (!main)
    return out << "no Main_Page";
  for (const QString& sub : row.subPages)
    if (!SubPage(main, sub))
      out << "no sub-page " + sub;

  std::vector<Need> needs{{"", "Title_Text", kKindText}};
  row.needs(needs);
  for (const Need& need : needs) {
    // If the sub-page is missing, page is null and its elements are reported as missing too, in
    // addition to the "no sub-page" message.
    CPage* page = SubPage(main, need.sub);
    CElement* e = page ? OnPage(page, need.name) : nullptr;
    if (!e)
      out << QStringLiteral("%1 missing on %2").arg(need.name, need.sub.isEmpty() ? "Main_Page" : need.sub);
    else if (need.kind != kAny && e->GetKind() != need.kind)
      out << QStringLiteral("%1 is of kind %2, not %3").arg(need.name).arg(e->GetKind()).arg(need.kind);
  }

  // The model lines: rows of a list, slot 2 inside its own group, slot 1 outside it.
  for (const QString& sub : QStringList{"", "Switcher_Page"}) {
    // The lines are on "Main_Page" in IP_Switcher and on "Switcher_Page" in NV540_Switcher. Where
    // a page or line is absent it is passed over here, since the needs above have already reported
    // it for the templates that must have it.
    CPage* page = SubPage(main, sub);
    for (const QString io : {"Input", "Output"}) {
      CElement* line = page ? OnPage(page, io + "s_Line") : nullptr;
      if (!line)
        continue;
      // The parent is the element that carries the list; its body is the CListElement that knows
      // the rows. The line must be a row by index and the list must have the expected name, since
      // a line placed in some other list is also wrong.
      CElement* list = line->GetParent();
      auto* body = list ? dynamic_cast<CListElement*>(list->GetBody()) : nullptr;
      if (!body || body->IndexOfRow(line) < 0 || list->GetName() != io + "s_List")
        out << io + "s_Line is not a row of " + io + "s_List";
      // Looked up within the line, so an Even group elsewhere on the page doesn't count. If it is
      // missing, Inside is false for both slots: slot 1 passes and the slot 2 names are reported.
      CElement* even = line->FindElement(io + "Even_Group", {}, {}, {});
      for (const QString slot : {"1", "2"}) {
        for (const QString& name : {io + slot + "_Button", io + slot + "_Name", io + slot + "_Number"}) {
          CElement* e = line->FindElement(name, {}, {}, {});
          // The two sides must agree: Input2_Name has to be inside the Even group and Input1_Name
          // outside it. An element that isn't found within the line at all gets the same message.
          if (!e || Inside(e, even) != (slot == "2"))
            out << name + " is not in its slot of " + io + "s_Line";
        }
      }
    }
  }
  if (CPage* wall = SubPage(main, "VideoWall_Page")) {
    if (CElement* line = OnPage(wall, "VW_Inputs_Line")) {
      CElement* list = line->GetParent();
      auto* body = list ? dynamic_cast<CListElement*>(list->GetBody()) : nullptr;
      if (!body || body->IndexOfRow(line) < 0)
        out << "VW_Inputs_Line is not a row of a list";
    }
    if (CElement* display = OnPage(wall, "VWDisplay_Graphic")) {
      CElement* parent = display->GetParent();
      auto* group = parent ? dynamic_cast<CGroupElement*>(parent->GetBody()) : nullptr;
      // Index 0, 1 or 2 passes; a negative index means it isn't a direct child of the group.
      if (!group || group->IndexOfChild(display) < 0 || group->IndexOfChild(display) > 2)
        out << "VWDisplay_Graphic is not among the first three children of a group";
    }
    if (CElement* pad = OnPage(wall, "VideoWall_TouchPad")) {
      auto* image = dynamic_cast<CImageElement*>(pad->GetBody());
      if (!image || image->GetTouch() == 0)
        out << "VideoWall_TouchPad takes no touch";
    }
  }
  // Buttons that the logic gives a "text" have text parts; lists hold the items the logic picks.
  for (const Need& need : needs) {
    // Elements already reported as missing are skipped in this second pass, so they don't produce
    // a further message.
    CPage* page = SubPage(main, need.sub);
    CElement* e = page ? OnPage(page, need.name) : nullptr;
    if (!e)
      continue;
    // The kind is tested as well because VW_Display_List starts with the same prefix and has no
    // button body.
    if (need.name.startsWith("VW_Display") && need.kind == kKindButton) {
      auto* button = dynamic_cast<CButtonElement*>(e->GetBody());
      if (!button || !button->GetPart(1) || !button->GetPart(3))
        out << need.name + " has no text parts";
    }
    // The smallest number of rows for the named lists; 0 means the element has no such rule. Both
    // ends of the name are tested for the 22 so that Muti_Display1_Button isn't taken for a list.
    const int items = need.name == "VW_Display_List"     ? 9
                      : need.name == "Multi_Source_List" ? 2
                      : need.name.startsWith("Muti_Display") && need.name.endsWith("_List") ? 22
                                                           : 0;
    auto* list = items ? dynamic_cast<CListElement*>(e->GetBody()) : nullptr;
    if (items && (!list || list->GetRowCount() < items))
      out << QStringLiteral("%1 holds fewer than %2 items").arg(need.name).arg(items);
  }
  return out;
}

// Every object of the JSON tree, depth first.
void Walk(Json::Value& v, const std::function<void(Json::Value&)>& visit) {
  // The visitor runs before the member names are read, so what it changes in the object is walked
  // as well. A visitor that reads a missing member through the non-const operator adds a null to
  // the tree; a null is neither object nor array, so the walk ends there.
  if (v.isObject()) {
    visit(v);
    for (const auto& key : v.getMemberNames())
      Walk(v[key], visit);
  } else if (v.isArray()) {
    for (auto& item : v)
      Walk(item, visit);
  }
}

// Gives the first match in walk order, or null. Asking for a "body" member skips objects that
// merely share the name. The pointer leads into root, so root has to stay alive and in place while
// it is used.
Json::Value* Named(Json::Value& root, const char* name) {
  Json::Value* found = nullptr;
  Walk(root, [&](Json::Value& v) {
    // isMember comes before the access because operator[] on a non-const value would insert the
    // missing "name" into the object.
    if (!found && v.isMember("name") && v["name"].asString() == name && v.isMember("body"))
      found = &v;
  });
  return found;
}

TEST(PanelTemplates, ACopyMissingANameOrWithALineOutsideItsListFails) {
  // IP_Switcher has both model lines directly on "Main_Page", so one copy serves all three
  // changes.
  const TemplateRow& ip = Templates()[0];
  const Json::Value good = LoadRoot(kRes + ip.file);
  // The unchanged file must be free of problems first; otherwise the exact messages expected below
  // could be mixed with others.
  ASSERT_TRUE(Problems(good, ip).isEmpty());

  Json::Value missing = good;
  Json::Value* pass = Named(missing, "PassThru_Button");
  ASSERT_NE(pass, nullptr);
  (*pass)["name"] = "PassThrough_Button";
  // The whole text is compared, which shows that renaming one button yields this one message and
  // no follow-up ones.
  EXPECT_EQ(Problems(missing, ip).join("; ").toStdString(), "PassThru_Button missing on Main_Page");

  // The inputs' model line moved from its list into the frame group.
  Json::Value moved = good;
  Json::Value* list = Named(moved, "Inputs_List");
  Json::Value* group = Named(moved, "Inputs_Group");
  // The line is copied into the frame group before the list is emptied; the other way round there
  // would be no line left to copy. Both pointers lead into the same tree, and neither step
  // replaces the element that the other points to.
  ASSERT_TRUE(list && group);
  (*group)["body"]["elements"].append((*list)["body"]["groups"][0]);
  (*list)["body"]["groups"] = Json::Value(Json::arrayValue);
  // One message is expected although the line moved: its slots are looked up from the line
  // downwards, and they moved with it.
  EXPECT_EQ(Problems(moved, ip).join("; ").toStdString(), "Inputs_Line is not a row of Inputs_List");

  // Expects a problem without saying which, as a text body under another type may already fail
  // when the template is loaded.
  Json::Value wrongKind = good;
  (*Named(wrongKind, "Output1_Name"))["type"] = "graphic";
  EXPECT_FALSE(Problems(wrongKind, ip).isEmpty());
}

// The longest texts the logic writes into a template's text elements fit them as the canvas
// lays them out.
TEST(PanelTemplates, TheLongestTextsFitTheirElements) {
  const struct {
    const char* file;
    const char* element;
    const char* text;
  } cases[] = {
      {"8x8_AudioSwitcher.qcp", "TypeOutput_1", "Separate Analog and PCM"},
      {"8x8_AudioSwitcher.qcp", "TypeOutput_8", "Analog & PCM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element);
    // Kept in a local for as long as e is used, since Named returns a pointer into it.
    Json::Value root = LoadRoot(kRes + c.file);
    const Json::Value* e = Named(root, c.element);
    ASSERT_NE(e, nullptr);
    const Json::Value& body = (*e)["body"];
    const int w = (*e)["width"].asInt(), h = (*e)["height"].asInt();
    // Font, size, spacing and flags come from the template itself, so a change of any of them
    // there is measured here without touching the test.
    ESString text(QString::fromLatin1(c.text), QString::fromStdString(body["font"].asString()), body["size"].asInt(),
                  255, 255, 255, 255, 0, body["biu"].asInt() >= 100 ? 1 : 0, body["interLine"].asInt(),
                  body["flags"].asInt());
    text.Resize(w, h);
    const QSize needed = text.Measure(w, h);
    EXPECT_LE(needed.width(), w);
    EXPECT_LE(needed.height(), h);
  }
}

// In a port line of the IP switcher family the longest texts the logic writes stay inside their
// elements and apart from each other as drawn, at every zoom of the canvas (the font's size is
// rounded to whole pixels there, so a text is relatively wider at some zooms than at others): an
// address does not run into the routed input's "In" label, nor a name into the number or the
// routed input beside it. (A few seconds under the sanitizers: a port line is laid out and its
// texts measured at every zoom step, since the widest zoom cannot be told in advance.)
TEST(PanelTemplates, APortLinesLongestTextsStayApart) {
  // Both arrays are of one unnamed struct type, so the vectors made from them below have the same
  // type and can be looped over together. "%1" stands for the slot.
  const struct {
    const char* element;
    const char* text;
  } inputs[] = {{"Input%1_Number", "64"}, {"Input%1_Name", "Input 64"}, {"Input%1_Address", "255.255.255.255"}},
    outputs[] = {{"Output%1_Number", "64"},
                 {"Output%1_Name", "Output 64"},
                 {"Output%1_Address", "255.255.255.255"},
                 {"OutIn%1_Label", "In"},
                 {"Output%1_Switch", "64"}};
  for (const char* file : {"IP_Switcher.qcp", "NV540_Switcher.qcp"}) {
    Json::Value root = LoadRoot(kRes + file);
    for (const auto& pieces : {std::vector(std::begin(inputs), std::end(inputs)),
                               std::vector(std::begin(outputs), std::end(outputs))}) {
      for (int slot : {1, 2}) {
        // With 3 input and 5 output texts, 2 slots, 101 zoom steps and 2 files this makes 3232
        // measurements.
        for (int percent = 50; percent <= 150; ++percent) {
          const double z = percent / 100.0;
          // Started afresh for each slot and zoom, so texts are compared within one slot of one
          // list and not across slots.
          std::vector<std::pair<QString, QRectF>> drawn;
          for (const auto& piece : pieces) {
            const QString name = QString::fromLatin1(piece.element).arg(slot);
            SCOPED_TRACE(QStringLiteral("%1 %2 at %3 %").arg(file, name).arg(percent).toStdString());
            const Json::Value* e = Named(root, name.toLatin1().constData());
            ASSERT_NE(e, nullptr);
            const Json::Value& body = (*e)["body"];
            // Scaled without rounding, while the font below is rounded to whole pixels; that
            // difference is what lets a text fit at one zoom and not at another.
            const QRectF box((*e)["x"].asInt() * z, (*e)["y"].asInt() * z, (*e)["width"].asInt() * z,
                             (*e)["height"].asInt() * z);
            ESString text(QString::fromLatin1(piece.text), QString::fromStdString(body["font"].asString()),
                          body["size"].asInt(), 255, 255, 255, 255, 0, body["biu"].asInt() >= 100 ? 1 : 0,
                          body["interLine"].asInt(), body["flags"].asInt());
            // The text is laid out in its unscaled size; the zoom comes in through TextFontAt
            // alone.
            const int w = (*e)["width"].asInt(), h = (*e)["height"].asInt();
            text.Resize(w, h);
            // The font the canvas draws the text in at this zoom, measured as the text measures.
            QFont font;
            ASSERT_TRUE(text.TextFontAt(PanelRect{0, 0, w, h}, static_cast<float>(z), font));
            // Two pixels are added to width and height before comparing, so a text that just fills
            // its box by the font metrics fails.
            const QSize need = QFontMetrics(font).boundingRect(QRect(), 0, text.GetText()).size() + QSize(2, 2);
            EXPECT_LE(need.width(), box.width());
            // Width is checked at each zoom step, height at 100 % alone.
            if (percent == 100)
              EXPECT_LE(need.height(), box.height());
            const std::string align = body["align"].asString();
            // Any alignment other than "left" or "right" is taken as centred: a text needing 30 in
            // a box 40 wide starts 5 from the box's left edge.
            const double x = align == "left"    ? box.left()
                             : align == "right" ? box.right() - need.width()
                                                : box.left() + (box.width() - need.width()) / 2;
            drawn.emplace_back(name, QRectF(QPointF(x, box.top() + (box.height() - need.height()) / 2), need));
          }
          // Takes each pair once. Rectangles that merely share an edge don't intersect for QRectF,
          // so texts may touch but not overlap.
          for (size_t i = 0; i < drawn.size(); ++i)
            for (size_t j = i + 1; j < drawn.size(); ++j)
              EXPECT_FALSE(drawn[i].second.intersects(drawn[j].second))
                  << file << " at " << percent << " %: " << drawn[i].first.toStdString() << " meets "
                  << drawn[j].first.toStdString();
        }
      }
    }
  }
}

TEST(PanelTemplates, EveryPictureTheTemplatesNameIsInRes) {
  // A set, because templates may share pictures and each file needs to be read just once.
  QSet<QString> pictures;
  for (const TemplateRow& row : Templates()) {
    Json::Value root = LoadRoot(kRes + row.file);
    // Reading "type" and "body" may add null members to root; that is harmless here, as root is a
    // copy in memory that is dropped after the walk.
    Walk(root, [&](Json::Value& v) {
      if (v["type"] == "image" && v["body"].isObject())
        pictures.insert(QString::fromStdString(v["body"]["value"].asString()));
    });
  }
  // Without this, templates that failed to load would leave the set empty and the loop below would
  // pass without checking anything.
  EXPECT_FALSE(pictures.isEmpty());
  // QImageReader gives an invalid size, with width -1, for a file that is missing or not an image,
  // so the width test covers both cases.
  for (const QString& picture : pictures)
    EXPECT_TRUE(IsBareImageName(picture) && QImageReader(kRes + picture).size().width() > 0) << picture.toStdString();
}

// The output of scripts/panel_templates.py with these arguments, and its exit code.
int RunGenerator(const QStringList& arguments, std::string& output) {
  // The system's interpreter: a version manager's shim found first in PATH can take seconds.
  const QString python = QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  QProcess generator;
  generator.start(python, QStringList{FixturePath("/../scripts/panel_templates.py")} + arguments);
  // Also false when the interpreter could not be started. The result is then -1 and output keeps
  // what it held, so a failure without text points to a start problem or to the 60 second limit.
  if (!generator.waitForFinished(60000))
    return -1;
  // Standard output comes first and the error output after it, not in the order the script wrote
  // them.
  output = (generator.readAllStandardOutput() + generator.readAllStandardError()).toStdString();
  // A crashed script gives -1, because exitCode() means nothing without a normal exit.
  return generator.exitStatus() == QProcess::NormalExit ? generator.exitCode() : -1;
}

TEST(PanelTemplates, ResHoldsEveryGeneratedFileAndNoOther) {
  std::string output;
  EXPECT_EQ(RunGenerator({"--check-names", kRes}, output), 0) << output;
}

// The checkout as the program folder, so that the pictures come from its res/.
class SourceHome {
public:
  // Whether the variable was set is kept apart from its value, since qgetenv returns an empty
  // array both for an unset variable and for an empty one.
  SourceHome() : m_old(qgetenv("QXMS_HOME")), m_hadOld(qEnvironmentVariableIsSet("QXMS_HOME")) {
    qputenv("QXMS_HOME", FixturePath("/..").toUtf8());
    qxms::ResetFolders();
  }
  // Puts the environment back as it was, unsetting the variable if it had not been set, so later
  // tests in the same process aren't affected. The folders are reset after the variable has
  // changed, as in the constructor.
  ~SourceHome() {
    if (m_hadOld)
      qputenv("QXMS_HOME", m_old);
    else
      qunsetenv("QXMS_HOME");
    qxms::ResetFolders();
  }

private:
  QByteArray m_old;
  bool m_hadOld;
};

// The main window as the canvas sees it, with an image store.
class ImageCanvasHost : public UndoCanvasHost {
public:
  // The host keeps ownership of the cache, so the host has to outlive the project that draws from
  // it.
  ESTextureCache* ImageStore() override { return &cache; }
  ESTextureCache cache;
};

// A template shown as the canvas shows it, driven by touches through its scene.
class ShownTemplate : public ::testing::Test {
protected:
  // Makes a fresh device and project, so one test can show several templates in turn. It uses the
  // host, canvas host and timers of the fixture, whose recorded events carry over from one call to
  // the next unless the test clears them.
  void Show(const TemplateRow& row) {
    device = std::make_unique<CSDevice>();
    device->SetOwner(&host);
    // The first listed kind stands for all that use the template: IP_Switcher is shown as kind 34,
    // not as 32 or 40.
    device->m_nKind = row.kinds.front();
    project = std::make_unique<CDeviceProject>(device.get(), &canvasHost);
    project->SetCanvas(&timers, {});
    ASSERT_TRUE(project->LoadJson(LoadRoot(kRes + row.file), 0, false)) << row.file;
    project->ResetRuntime();
  }
  // The project goes before any member is destroyed. Members go in reverse order, so without this
  // the home folder would be restored while the project still existed. After a test has moved the
  // project away this does nothing.
  void TearDown() override { project.reset(); }

  // Shows the element's page and the list row it lies in; false when it is not on screen.
  bool Reveal(const QString& sub, CElement* e) {
    // The page is shown first, as the visible rectangle read at the end depends on what is on
    // screen.
    project->ShowPage("Main_Page", sub, QString());
    // Climbs to the top so that nested lists are each set to the row holding the element. A list's
    // "value" counts from 1, so row index 0 is set as "1".
    for (CElement* child = e; child && child->GetParent(); child = child->GetParent()) {
      CElement* parent = child->GetParent();
      if (auto* list = dynamic_cast<CListElement*>(parent->GetBody()); list && list->IndexOfRow(child) >= 0)
        parent->SetProperty("value", QString::number(list->IndexOfRow(child) + 1), 0);
    }
    return !e->GetVisibleRect().IsEmpty();
  }

  // Presses and releases at the centre: left 10 and right 30 give x 20. The timers are ticked
  // after the release so that work left to them is done before the caller looks at the result.
  void Touch(const PanelRect& r) {
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    project->Scene().TouchDown(x, y, &timers, 0);
    project->Scene().TouchUp(x, y, 0);
    timers.TickAll();
  }

  FakeDeviceHost host;
  FakeSwitcherPanelLogic logic;
  ImageCanvasHost canvasHost;
  FakeElementTimers timers;
  // Declared before the project, so that the project, which holds a plain pointer to it, is
  // destroyed first.
  std::unique_ptr<CSDevice> device;
  std::unique_ptr<CDeviceProject> project;
  // Constructed with the fixture, so the folders point to the checkout before SetUp and before any
  // Show.
  SourceHome home;
  void SetUp() override { host.panelLogic = &logic; }
};

// The parameter is an index into Templates(), and Row() refers to the static table, so nothing is
// copied per test.
class EachTemplate : public ShownTemplate, public ::testing::WithParamInterface<size_t> {
protected:
  const TemplateRow& Row() const { return Templates()[GetParam()]; }
};

TEST_P(EachTemplate, HoldsWhatTheLogicAddresses) {
  const Json::Value root = LoadRoot(kRes + Row().file);
  // Tells a file that is missing or doesn't parse apart from one that loads but lacks elements.
  ASSERT_TRUE(root.isObject()) << Row().file;
  const QStringList problems = Problems(root, Row());
  EXPECT_TRUE(problems.isEmpty()) << Row().file << ": " << problems.join("; ").toStdString();
}

TEST_P(EachTemplate, GeneratorReproducesItAndItsPictures) {
  std::string output;
  EXPECT_EQ(RunGenerator({"--check", kRes, Row().file}, output), 0) << output;
}

TEST_P(EachTemplate, EveryNamedButtonIsPressedWhereItIsDrawn) {
  Show(Row());
  // Filled by the row alone, without the Title_Text that Problems adds; as a text it would be
  // skipped below anyway.
  std::vector<Need> needs;
  Row().needs(needs);
  for (const Need& need : needs) {
    if (need.kind != kKindButton)
      continue;
    CElement* e = project->FindElement(need.name, "Main_Page", need.sub, QString());
    ASSERT_NE(e, nullptr) << need.name.toStdString();
    ASSERT_TRUE(Reveal(need.sub, e)) << Row().file << " " << need.name.toStdString() << " is not on screen";
    // Presses from the previous button must not count for this one.
    canvasHost.pressed.clear();
    Touch(e->GetVisibleRect());
    // Comparing the joined list demands exactly one press with the right name: a button lying on
    // top would show its own name, and a double press would show the name twice.
    EXPECT_EQ(canvasHost.pressed.join(" ").toStdString(), need.name.toStdString()) << Row().file;
  }
}

// Every page as the canvas draws it, as loaded and then with three more copies of each model
// line and every marker shown; with QXMS_SCREENSHOT_DIR set the pictures are saved there to be
// looked at (scripts/template_screenshots.sh).
TEST_P(EachTemplate, ScreenshotsOfEveryPage) {
  const QString folder = qEnvironmentVariable("QXMS_SCREENSHOT_DIR");
  if (folder.isEmpty())
    GTEST_SKIP() << "pictures only to be looked at";
  Show(Row());
  CChildView view;
  // Taken before the move, which leaves the fixture's own pointer null; everything below goes
  // through this one.
  CDeviceProject* shown = project.get();
  view.SetProject(std::move(project));  // the canvas owns what it shows
  auto shoot = [&](const QString& suffix) {
    // The empty name comes first and stands for "Main_Page" itself. The Settings_Page of
    // 8x8R_Switcher is saved as "8x8R_Switcher_Settings_Page.png", with "_filled" before the
    // extension in the second round.
    for (const QString& sub : QStringList{""} + Row().subPages) {
      shown->ShowPage("Main_Page", sub, QString());
      const QImage picture = view.RenderPage(1.0f);
      EXPECT_FALSE(picture.isNull());
      picture.save(folder + "/" + QString(Row().file).section('.', 0, 0) + (sub.isEmpty() ? "" : "_" + sub) +
                     suffix + ".png");
    }
  };
  // Has to come before the changes below, as they alter the shown project itself and are not
  // undone.
  shoot("");
  std::vector<Need> needs;
  Row().needs(needs);
  for (const Need& need : needs) {
    CElement* e = shown->FindElement(need.name, "Main_Page", need.sub, QString());
    // The suffix picks the model lines of the port lists and of the video wall's input list.
    if (need.name.endsWith("_Line") && e && e->GetParent()) {
      auto* list = dynamic_cast<CListElement*>(e->GetParent()->GetBody());
      for (int i = 0; list && i < 3; ++i) {
        // InsertRow gets the copy through the pointer; a clone that failed or a row that was
        // refused ends the test here, as the picture would no longer show what it is meant to.
        std::unique_ptr<CElement> copy = e->CloneViaJson();
        ASSERT_TRUE(copy && list->InsertRow(copy, -1));
      }
    }
    // The suffix is tested besides kAny because VWInput1_Select is required as a graphic and would
    // otherwise stay as loaded.
    if (need.kind == kAny || need.name.endsWith("_Select"))
      shown->SetElementProperty(0, "Main_Page", need.sub, QString(), need.name, "visible", "1");
  }
  shoot("_filled");
  // Lets the canvas release the project while the fixture's device, host and timers still exist.
  view.SetProject(nullptr);
}

// The end of the range is exclusive, so indexes 0 to 12 cover the 13 rows of the table; the number
// has to grow with it. Test names are the file names up to the dot, which gtest doesn't accept in
// a parameter name, and they must differ from row to row.
INSTANTIATE_TEST_SUITE_P(Res, EachTemplate, ::testing::Range<size_t>(0, 13), [](const auto& info) {
  return QString(Templates()[info.param].file).section('.', 0, 0).toStdString();
});

TEST_F(ShownTemplate, RoutingButtonAndTouchPadReachThePanelLogic) {
  Show(Templates()[1]);  // 8x8NT_Switcher.qcp
  project->ShowPage("Main_Page", QString(), QString());
  Touch(project->FindElement("ButtonInput_5", "Main_Page", QString(), QString())->GetVisibleRect());
  // Compares the whole list: one touch on the button must reach the logic as a single press and
  // nothing else.
  EXPECT_EQ(logic.panelEvents, std::vector<QString>{"press ButtonInput_5"});

  Show(Templates().back());  // NV540_Switcher.qcp
  // The fake logic belongs to the fixture and still holds the press from the first template.
  logic.panelEvents.clear();
  project->ShowPage("Main_Page", "VideoWall_Page", QString());
  CElement* pad = project->FindElement("VideoWall_TouchPad", "Main_Page", "VideoWall_Page", QString());
  ASSERT_NE(pad, nullptr);
  const PanelRect r = pad->GetVisibleRect();
  // The touch is given in canvas coordinates, 400 right of and 10 below the pad's corner, and the
  // logic must receive it relative to the pad, as 400 10.
  project->Scene().TouchDown(r.left + 400, r.top + 10, &timers, 0);
  // Guards front() below, which must not be called on an empty vector.
  ASSERT_FALSE(logic.panelEvents.empty());
  EXPECT_EQ(logic.panelEvents.front(), "down VideoWall_TouchPad 400 10");
}

}  // namespace
