// The canvas's side of the switcher panel logic: the panel project operations on the canvas's
// projects, and the request ring's receiver table; the selections, previews and log are the
// window's, asked through the canvas's host.
#pragma once

#include "switcherpanel/switcherpanelhost.h"

class CFrameCanvas;
class CIPCommandEngine;
class IFrameCanvasHost;

// One object implements both interfaces, so panel logic can be given it as its host and as its way
// into projects. The project is passed in with each call, while the canvas, host and engine are
// fixed at construction.
class CFramePanelServices : public ISwitcherPanelHost, public ISwitcherPanelProject {
public:
  // Keeps references only and owns none of the three, so they must outlive this object.
  CFramePanelServices(CFrameCanvas& canvas, IFrameCanvasHost& host, CIPCommandEngine& engine)
      : m_canvas(canvas), m_host(host), m_engine(engine) {}

  // --- ISwitcherPanelProject
  void SetElementProperty(CDeviceProject* project, int flag, const QString& page, const QString& subPage,
                          const QString& group, const QString& element, const QString& property,
                          const QString& value) override;
  void ShowPage(CDeviceProject* project, const QString& page, const QString& subPage, const QString& popup) override;
  CElement* FindElement(CDeviceProject* project, const QString& element, const QString& page, const QString& subPage,
                        const QString& group) override;
  CElement* ElementToSet(CDeviceProject* project, const QString& page, const QString& subPage, const QString& group,
                         const QString& element) override;
  // For an element already at hand, which saves looking it up again by its names; does nothing
  // when either pointer is null.
  void SetFoundElementProperty(CDeviceProject* project, CElement* element, const QString& property,
                               const QString& value) override;

  // --- ISwitcherPanelHost
  void InvalidateCanvas() override;
  void ShowObjectProperties(CSDevice* device) override;
  void AddStatusLineTimed(const QString& text) override;
  int IPReceiverCount() const override;
  // Succeeds only if the index is in range and the row there has the given MAC address; the
  // outputs are written only then.
  bool GetIPReceiver(int index, const QString& mac, QString& address, int& groupId) const override;
  // Records the wanted group as pending; the group stored for the unit itself is not changed here.
  void SetIPReceiverGroup(int index, int groupId) override;
  int SelectedIPReceiver() const override;
  void SelectIPReceiver(int index) override;
  IODeviceInfo* SelectedSwitcherOutput() const override;
  void SelectSwitcherOutput(IODeviceInfo* output, bool force) override;
  bool QueueIPCommand(const QString& address, int command, const QString& value1, const QString& value2,
                      const QString& target) override;
  CSDevice* NV540DecoderAt(int index) const override;
  bool IsPreviewRunning() const override;
  void StartPreview() override;
  void StopPreview() override;
  void ShowWaitCursor(bool wait) override;

private:
  CFrameCanvas& m_canvas;
  IFrameCanvasHost& m_host;
  // Its receiver table is read, and pending groups are written into it, through this reference, so
  // changes are seen by the engine at once.
  CIPCommandEngine& m_engine;
};
