// The panels that show output modes rather than a routing grid: the video-wall processor
// (kind 4: four inputs, four displays, matrix-switch mode or one of eight wall layouts) and the
// multiviewer (kind 3: four sources, two displays with own modes or one of eight multiview
// layouts). Each has its view, drawn from the device model, and its press handler, which
// changes the model, redraws the same elements and sends at most one command line.
#pragma once

#include <QString>

class CDeviceProject;
class CSDevice;
class ISwitcherPanelProject;

class CWallPanels {
public:
  explicit CWallPanels(ISwitcherPanelProject* projects) : m_pProjects(projects) {}

  // Views on the device's bound project; both write the shown source into m_nSelectedInput.
  void RefreshProcessor(CSDevice& d);
  void RefreshMultiviewer(CSDevice& d);

  // Presses, with the project that reported them; no refresh follows.
  void OnProcessorEvent(CSDevice& d, const QString& element, CDeviceProject* project);
  void OnMultiviewerEvent(CSDevice& d, const QString& element, CDeviceProject* project);

private:
  void Set(CDeviceProject* project, const QString& subPage, const QString& element, const QString& property,
           const QString& value);
  // Processor ("Switcher_Page").
  void SetSwitcher(CDeviceProject* project, const QString& element, const QString& value);
  void ShowProcessorMode(CSDevice& d, CDeviceProject* project);
  void ShowDisplayChoice(CSDevice& d, CDeviceProject* project);
  void ShowConnector(CSDevice& d, CDeviceProject* project, int input);
  void ShowSource(CDeviceProject* project, int source);
  // Multiviewer ("Main_Page" itself).
  void SetMain(CDeviceProject* project, const QString& element, const QString& value);
  void RedrawMultiviewer(CSDevice& d, CDeviceProject* project);
  void ShowMultiviewConnector(CSDevice& d, CDeviceProject* project);

  ISwitcherPanelProject* m_pProjects;
};
