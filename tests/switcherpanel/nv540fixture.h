// An NV540 IP switcher on the panel doubles: four inputs (system ids 101 to 104), eight outputs
// (201 to 208, all showing input 1), a 2 x 2 wall at output 5, linked; the bound project is the
// real template, so the touch pad's displays are built as the panel has them.
#pragma once

#include "common/testutil.h"
#include "common/projectservices.h"
#include "common/switcherpaneldoubles.h"
#include "core/jsonfile.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "pagemodel/element.h"
#include "pagemodel/groupelement.h"
#include "project/deviceproject.h"
#include "switcherpanel/panellogic.h"

#include <QFile>
#include <gtest/gtest.h>

// The recording project whose element look-ups find the template's elements.
class TemplateProjects : public RecordingPanelProject {
public:
  // Both look-ups go to the real service, so code under test gets elements of the loaded template,
  // or whatever the real service returns when nothing matches.
  CElement* FindElement(CDeviceProject* project, const QString& element, const QString& page,
                        const QString& subPage, const QString& group) override {
    return real.FindElement(project, element, page, subPage, group);
  }
  CElement* ElementToSet(CDeviceProject* project, const QString& page, const QString& subPage, const QString& group,
                         const QString& element) override {
    return real.ElementToSet(project, page, subPage, group, element);
  }
  // Writes through found elements reach them as the program's do, so a stale one shows.
  void SetFoundElementProperty(CDeviceProject* project, CElement* element, const QString& property,
                               const QString& value) override {
    // The base class call keeps the recording that Writes() reads; the second call changes the
    // element itself, so later reads of it see the new value.
    RecordingPanelProject::SetFoundElementProperty(project, element, property, value);
    real.SetFoundElementProperty(project, element, property, value);
  }

private:
  ProjectServices real;
};

// Builds the expected stream entries for a list of sent lines, passing each through Escaped so
// that control characters compare as readable text.
inline QStringList Lines(std::initializer_list<const char*> lines) {
  QStringList out;
  for (const char* l : lines)
    out << "line " + Escaped(QString::fromLatin1(l));
  return out;
}

class NV540Panel : public ::testing::Test {
protected:
  NV540Panel() {
    // Set here and not in an initializer, because deviceHost is constructed before logic.
    deviceHost.panelLogic = &logic;
    projects.Name(&bound, "bound");
    projects.Name(&other, "event");
    QFile f(FixturePath("/../res/NV540_Switcher.qcp"));
    Json::Value root;
    // The && order keeps ParseJson from running on a file that did not open. EXPECT is used
    // because the ASSERT macros return from the function, which a constructor does not allow.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly) && ParseJson(f.readAll().toStdString(), root));
    EXPECT_TRUE(bound.LoadJson(root, 0, true));
    Make(4, 8);
  }
  // Rebuilds the device from scratch, so a test may call it again with other sizes. The wall is
  // added at output 5 whatever the count, and references from Out, In or AddWall die here.
  void Make(int inputs, int outputs) {
    d.m_nKind = KIND_NV540_SWITCHER;
    d.m_nInputs = inputs;
    d.m_nOutputs = outputs;
    d.m_bLinked = 1;
    d.m_Inputs.clear();
    d.m_Outputs.clear();
    d.m_VideoWalls.clear();
    for (int i = 1; i <= inputs; ++i) {
      d.m_Inputs.push_back(std::make_unique<IODeviceInfo>());
      d.m_Inputs.back()->m_strName = QStringLiteral("Cam%1").arg(i);
      d.m_Inputs.back()->m_nId = d.m_Inputs.back()->m_nSystemId = 100 + i;
    }
    for (int o = 1; o <= outputs; ++o) {
      d.m_Outputs.push_back(std::make_unique<IODeviceInfo>());
      d.m_Outputs.back()->m_strName = QStringLiteral("Screen%1").arg(o);
      d.m_Outputs.back()->m_nSystemId = 200 + o;
      // An output's m_nId holds the system id of the input it shows, here 101 for input 1; its own
      // id is in m_nSystemId.
      d.m_Outputs.back()->m_nId = 101;
    }
    AddWall(5, 2, 2);
    d.m_pProject = &bound;
  }
  // The returned reference survives further AddWall calls, since the vector holds pointers.
  VideoWallInfo& AddWall(int first, int columns, int rows) {
    d.m_VideoWalls.push_back(std::make_unique<VideoWallInfo>());
    VideoWallInfo& w = *d.m_VideoWalls.back();
    w.m_nFirstOutput = first;
    w.m_nColumns = columns;
    w.m_nRows = rows;
    // The size is read after the push, so the first wall is Wall1.
    w.m_strName = QStringLiteral("Wall%1").arg(d.m_VideoWalls.size());
    return w;
  }
  void Press(const QString& element, CDeviceProject* project = nullptr) {
    d.OnPanelEvent(element, project ? project : &bound);
  }
  // Drops only what was recorded; the device, its walls and the project keep their state.
  void Clear() {
    projects.writes.clear();
    stream.entries.clear();
    host.calls.clear();
  }
  QStringList Writes() const { return projects.Untagged(); }
  // The pad group's display graphics, in order.
  std::vector<CElement*> Displays() {
    std::vector<CElement*> out;
    CElement* pad = bound.FindElement("VideoWall_TouchPad", "Main_Page", "VideoWall_Page", QString());
    auto* group = pad && pad->GetParent() ? dynamic_cast<CGroupElement*>(pad->GetParent()->GetBody()) : nullptr;
    // The first three children are skipped as they are not displays. A missing pad or a parent
    // that is not a group gives an empty list.
    for (int i = 3; group && i < group->GetChildCount(); ++i)
      out.push_back(group->GetChildAt(i));
    return out;
  }
  // The centre of display n of the laid-out grid, in pad points.
  std::pair<int, int> Centre(int n) const {
    // n counts from 1 along the rows. With 4 columns and cells of 100 x 50, display 6 is column 1,
    // row 1, centre (155, 80). The grid must be laid out first, or the column count may be zero
    // and the division fails.
    const int c = (n - 1) % d.m_nPadColumns, r = (n - 1) / d.m_nPadColumns;
    return {5 + c * d.m_nPadCellWidth + d.m_nPadCellWidth / 2, 5 + r * d.m_nPadCellHeight + d.m_nPadCellHeight / 2};
  }
  // Kind 0 is a touch down, 1 a drag and any other value a touch up.
  void Touch(int kind, int display, const QString& element = QStringLiteral("VideoWall_TouchPad")) {
    const auto [x, y] = Centre(display);
    if (kind == 0)
      d.OnVideoWallTouchDown(element, x, y, &bound);
    else if (kind == 1)
      d.OnVideoWallTouchDrag(element, x, y, &bound);
    else
      d.OnVideoWallTouchUp(element, x, y, &bound);
  }
  // Numbers start at 1 and must not exceed the count given to Make; there is no range check.
  IODeviceInfo& Out(int o) { return *d.m_Outputs[static_cast<size_t>(o - 1)]; }
  IODeviceInfo& In(int i) { return *d.m_Inputs[static_cast<size_t>(i - 1)]; }

  // Declaration order matters: each object is built after those it points to, and d, declared
  // last, is destroyed first while its host is still alive. Both hosts write to this one stream,
  // so their entries share one order.
  SendStream stream;
  StreamDeviceHost deviceHost{stream};
  FakeSwitcherPanelHost host{stream};
  TemplateProjects projects;
  CSwitcherPanelLogic logic{&host, &projects};
  CDeviceProject bound{nullptr, nullptr};
  CDeviceProject other{nullptr, nullptr};
  CSDevice d{&deviceHost};
};
