// The IP switcher's rows coloured by their records' binding on the real template with its
// render objects: a row given the colour it shows builds nothing again.
#include "common/projectservices.h"
#include "common/switcherpaneldoubles.h"
#include "common/testutil.h"
#include "core/jsonfile.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "pagemodel/element.h"
#include "project/deviceproject.h"
#include "project/esobject.h"
#include "switcherpanel/panellogic.h"

#include <QFile>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace {

// Checks that colouring the rows again leaves a row's text body alone when its colour stays the
// same. SetUp loads the panel template into a project, shows its main page, gives the device three
// named inputs and four named outputs, and fits the panel to them. TextBodies then takes the
// address of the text body behind the rows it finds, and the test compares these addresses before
// and after further ColorPanelLists calls.
class RowColours : public ::testing::Test {
protected:
  // Set in the body because logic is declared after deviceHost, so no initializer of deviceHost
  // could use it once constructed.
  RowColours() { deviceHost.panelLogic = &logic; }

  void SetUp() override {
    QFile f(FixturePath("/../res/IP_Switcher.qcp"));
    Json::Value root;
    ASSERT_TRUE(f.open(QIODevice::ReadOnly) && ParseJson(f.readAll().toStdString(), root));
    project = std::make_unique<CDeviceProject>(nullptr, nullptr);
    ASSERT_TRUE(project->LoadJson(root, 0, true));
    project->ShowPage("Main_Page", QString(), QString());
    d.m_nKind = KIND_IP_SWITCHER;
    d.m_nInputs = kInputs;
    d.m_nOutputs = kOutputs;
    for (int i = 1; i <= kInputs; ++i) {
      d.m_Inputs.push_back(std::make_unique<IODeviceInfo>());
      d.m_Inputs.back()->m_strName = QStringLiteral("In%1").arg(i);
      d.m_Inputs.back()->m_nId = 100 + i;
    }
    for (int o = 1; o <= kOutputs; ++o) {
      d.m_Outputs.push_back(std::make_unique<IODeviceInfo>());
      d.m_Outputs.back()->m_strName = QStringLiteral("Out%1").arg(o);
    }
    // Comes last, since the page must be shown and the device's lists filled before the panel can
    // be fitted to them.
    d.FitPanelToDevice(project.get());
  }

  // The text body each row text of both lists draws with, by the element's name.
  std::map<QString, const void*> TextBodies() {
    std::map<QString, const void*> bodies;
    // Numbers run to the larger count, 4, for inputs too; a name without an element or a render
    // object is left out of the map.
    for (const char* family : {"NameInput_", "NumberInput_", "NameOutput_", "NumberOutput_"})
      for (int n = 1; n <= std::max(kInputs, kOutputs); ++n) {
        const QString name = QLatin1String(family) + QString::number(n);
        if (CElement* e = project->FindElement(name, "Main_Page", QString(), QString()))
          if (auto* o = static_cast<ESObject*>(e->GetRenderObject()))
            bodies[name] = o->TextBody();
      }
    return bodies;
  }

  static constexpr int kInputs = 3, kOutputs = 4;
  // Declared first because both hosts below are built on a reference to it and must be destroyed
  // before it.
  SendStream stream;
  StreamDeviceHost deviceHost{stream};
  FakeSwitcherPanelHost host{stream};
  ProjectServices services;
  CSwitcherPanelLogic logic{&host, &services};
  CSDevice d{&deviceHost};
  std::unique_ptr<CDeviceProject> project;
};

TEST_F(RowColours, RowsGivenTheColourTheyShowBuildNothingAgain) {
  d.m_Inputs[2]->m_nIndex = 0;
  d.m_Inputs[2]->m_nState = 1;
  d.ColorPanelLists();
  const auto coloured = TextBodies();
  QStringList names;
  for (const auto& [name, body] : coloured)
    names << name;
  // Two empty maps would compare equal further down, so the rows under test must be there first.
  ASSERT_TRUE(coloured.count("NameInput_3") && coloured.count("NumberInput_3") && coloured.size() > 2u)
      << names.join(' ').toStdString();
  // Null bodies would also compare equal, which would prove nothing about a rebuild.
  for (const auto& [name, body] : coloured)
    ASSERT_NE(body, nullptr) << name.toStdString();

  d.ColorPanelLists();  // every row keeps its colour
  // This compares pointers as well as names: a body built anew at another address fails here.
  EXPECT_EQ(TextBodies(), coloured);

  // One input unbound: it takes the unbound colour, and every other row keeps its build.
  const QString bound = project->FindElement("NameInput_3", "Main_Page", QString(), QString())->GetProperty("color");
  d.m_Inputs[2]->m_nState = 0;
  d.ColorPanelLists();
  const auto after = TextBodies();
  for (const char* row : {"NameInput_3", "NumberInput_3"})
    EXPECT_NE(project->FindElement(row, "Main_Page", QString(), QString())->GetProperty("color"), bound) << row;
  for (const auto& [name, body] : after)
    if (name != "NameInput_3" && name != "NumberInput_3")
      EXPECT_EQ(body, coloured.at(name)) << name.toStdString();
}

}  // namespace
