// The panel project operations on the real project, as the main window does them: for tests
// and benches that fit real templates without a main window.
#pragma once

#include "pagemodel/element.h"
#include "project/deviceproject.h"
#include "switcherpanel/switcherpanelhost.h"

// Forwards each operation to the project it is given and keeps no state of its own. A null project
// turns the setters into no-ops and makes the lookups return null. An element from either lookup
// can be passed on to SetFoundElementProperty unchecked, since a null one is ignored there.
class ProjectServices : public ISwitcherPanelProject {
public:
  void SetElementProperty(CDeviceProject* project, int flag, const QString& page, const QString& subPage,
                          const QString& group, const QString& element, const QString& property,
                          const QString& value) override {
    if (project)
      project->SetElementProperty(flag, page, subPage, group, element, property, value);
  }
  void ShowPage(CDeviceProject* project, const QString& page, const QString& subPage, const QString& popup) override {
    if (project)
      project->ShowPage(page, subPage, popup);
  }
  CElement* FindElement(CDeviceProject* project, const QString& element, const QString& page, const QString& subPage,
                        const QString& group) override {
    // The element name comes first here but last in ElementToSet; all are strings, so the compiler
    // would not notice a swap.
    return project ? project->FindElement(element, page, subPage, group) : nullptr;
  }
  CElement* ElementToSet(CDeviceProject* project, const QString& page, const QString& subPage, const QString& group,
                         const QString& element) override {
    return project ? project->ElementToSet(page, subPage, group, element) : nullptr;
  }
  void SetFoundElementProperty(CDeviceProject* project, CElement* element, const QString& property,
                               const QString& value) override {
    // The project is only tested for null; the property is set on the element directly, without
    // another lookup.
    if (project && element)
      element->SetProperty(property, value, 0);
  }
};
