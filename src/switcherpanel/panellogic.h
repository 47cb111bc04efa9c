// The switcher panel logic: binds a panel project to its device and fits it, refreshes it from
// the device model, and turns presses and slider moves into model changes and command lines.
// Every operation works on the project through page and element names (the video-wall pad's
// displays through the elements those names reach, found once); nothing here is queued, timed
// or locked.
#pragma once

#include "device/devicetables.h"
#include "device/switcherpanellogic.h"
#include "pagemodel/element.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class CSDevice;
class CDeviceProject;
class ISwitcherPanelHost;
class ISwitcherPanelProject;
struct IODeviceInfo;

// The kinds whose outputs show an input by stream group: the controller, the relay interface
// and the IP switcher.
inline bool IsIPFamily(int kind) { return kind == KIND_HC4100 || kind == KIND_RL300 || kind == KIND_IP_SWITCHER; }

class CSwitcherPanelLogic : public ISwitcherPanelLogic {
public:
  CSwitcherPanelLogic(ISwitcherPanelHost* host, ISwitcherPanelProject* projects);
  ~CSwitcherPanelLogic() override;

  // --- binding (panelfit.cpp)
  void FitPanelToDevice(CSDevice& device, CDeviceProject* project) override;
  // (iplines.cpp) The port lines a large panel's fitting left for later: up to `lines` more of
  // those its lists want, until `stop`; FinishPanelFit every one.
  bool ContinuePanelFit(CSDevice& device, int lines, const std::function<bool()>& stop = {}) override;
  bool FinishPanelFit(CSDevice& device) override;
  void DropPanelFit(CSDevice& device) override;
  void InvalidateCanvas(CSDevice& device) override;
  void ShowInProperties(CSDevice& device) override;
  // The title of the device's panel; empty for a kind without one.
  static QString ComposeTitle(const CSDevice& device);
  void RetitlePanel(CSDevice& device) override;

  // --- refresh (panelrefresh.cpp)
  void RefreshPanel(CSDevice& device) override;

  // --- routing step and sliders (panelrouting.cpp)
  bool RouteOutput(CSDevice& device, int input, int output) override;
  void OnPanelSlider(CSDevice& device, const QString& element, const QString& value,
                     CDeviceProject* project) override;

  // --- IP switcher panels (iplines.cpp)
  void FillIPSwitcherLists(CSDevice& device) override;
  void ColorPanelLists(CSDevice& device) override;
  void ShowPortName(CSDevice& device, bool output, int index) override;
  void ShowRoutedInputs(CSDevice& device, const std::vector<int>& outputs) override;
  void RefreshAudioPage(CSDevice& device) override;
  void SetInputPreviewImage(CSDevice& device, const QString& element, const QString& image) override;
  void SetOutputPreviewImage(CSDevice& device, const QString& element, const QString& image) override;

  // --- presses (panelevents.cpp)
  void OnPanelEvent(CSDevice& device, const QString& element, CDeviceProject* project) override;

  // --- the NV540 video-wall touch pad (nv540pad.cpp)
  // Sizes the pad of the bound project for a grid of columns x rows and builds its displays.
  void LayoutVideoWallGraphic(CSDevice& device, int columns, int rows);
  // Colours every display: the selection in the chosen input's colour, the rest as the wall has them.
  void PaintVideoWallSelection(CSDevice& device);
  void OnVideoWallTouchDown(CSDevice& device, const QString& element, int x, int y,
                            CDeviceProject* project) override;
  void OnVideoWallTouchDrag(CSDevice& device, const QString& element, int x, int y,
                            CDeviceProject* project) override;
  void OnVideoWallTouchUp(CSDevice& device, const QString& element, int x, int y,
                          CDeviceProject* project) override;

private:
  // The found decoder an NV540 output is bound to: the one at its index, while it carries the
  // output's MAC; else null.
  CSDevice* BoundDecoder(const IODeviceInfo& output) const;
  // One property write on "Main_Page" of the project (flag 0, empty group); one to an element
  // of a port line not filled yet is kept for its filling.
  void Set(CDeviceProject* project, const QString& subPage, const QString& element, const QString& property,
           const QString& value);
  void SetNumbered(CDeviceProject* project, const QString& subPage, const QString& prefix, int n,
                   const QString& property, const QString& value);

  // The fitting's port lines of kinds 34, 32, 40 and 39, and the list sliders (iplines.cpp).
  // Fills the lines in view at once and leaves the rest of a large panel to ContinuePanelFit,
  // which fills them as its lists want them.
  void FitPortLines(CSDevice& device, CDeviceProject* project);
  void SizeListSliders(CSDevice& device, CDeviceProject* project);
  void FillLinesFittedEmpty(CSDevice& device);
  // Writes one property of port n's element prefix + n in the list's port lines, found in its
  // own line; without a list, by name on "Main_Page". A write to a port whose line is not
  // filled yet is kept for its filling.
  void SetPortProperty(CDeviceProject* project, CElement* list, const QString& prefix, int n,
                       const QString& property, const QString& value);
  // A port list on "Main_Page" by name (FindElement on the landscape screen, or with `toSet`
  // ElementToSet), found once per project and reached through a reference after that, while it
  // is there and keeps its name: a search by name walks every line of the lists before it (the
  // outputs list comes after every input line), which a group reply would pay each time.
  CElement* PortList(CDeviceProject* project, const QString& name, bool toSet);
  struct PendingFit;
  // The fitting under way for the device's shown panel; null when none.
  PendingFit* PendingFitOf(const CSDevice& device);
  // Keeps a write to an element of a port whose line the project's fitting has not filled
  // yet, for that filling; false when the write is for an element that is there (or none).
  bool HoldForLineToCome(const CDeviceProject* project, const QString& subPage, const QString& element,
                         const QString& property, const QString& value);

  void RefreshRoutingMatrix(CSDevice& device);
  void RefreshProcessingMatrix(CSDevice& device);
  bool RouteOnIPSwitcher(CSDevice& device, int input, int output);
  void OnNV540Slider(CSDevice& device, const QString& element, int value, CDeviceProject* project);
  // The NV540 output list's rows as its slider counts them: the outputs in lines of two, less
  // the lines that the walls' further displays would take.
  static int NV540OutputRows(const CSDevice& device);
  void OnMatrixRoutingEvent(CSDevice& device, const QString& element, CDeviceProject* project);
  // The NV540 IP switcher's presses (nv540presses.cpp): pages and routing, then the wall input,
  // rotation, power and audio steps.
  void OnNV540Event(CSDevice& device, const QString& element, CDeviceProject* project);
  bool OnNV540PageOrRoute(CSDevice& device, const QString& element, CDeviceProject* project, bool& markers);
  bool OnNV540WallOrSettings(CSDevice& device, const QString& element, CDeviceProject* project);
  // Colours the displays as PaintVideoWallSelection does; with `changedOnly`, only those whose
  // colour or frame differs from what the last paint of the same device and project gave them.
  void PaintVideoWallCells(CSDevice& device, bool changedOnly);
  // The element of display n (from 1) of the pad, from the last lookup while it is still there;
  // null when the project has none of that name.
  CElement* PadDisplay(CDeviceProject* project, int n);
  // The element a write by name to display n reaches.
  CElement* FindPadDisplay(CDeviceProject* project, int n);
  // The pad cell under a pad point (from 1); false outside the pad or without a grid.
  static bool PadCellAt(const CSDevice& device, int x, int y, int& column, int& row);
  // The closing step's routed-input markers; `byId` for kinds 34, 32 and 40.
  void MarkRoutedInput(CSDevice& device, CDeviceProject* project, bool byId);
  void MarkInput(CSDevice& device, CDeviceProject* project, int input);

  // --- the matrices with audio processing and the audio matrix (audiopanels.cpp)
  void RefreshAudioMatrix(CSDevice& device);
  void OnProcessingMatrixEvent(CSDevice& device, const QString& element, CDeviceProject* project);
  void OnAudioMatrixEvent(CSDevice& device, const QString& element, CDeviceProject* project);

  // The one status line of a routing press that left something unsent, naming why; nothing
  // when every route went out (or needed none).
  void ReportUnsentRoutes(const CSDevice& device);
  // The Presets tab of a panel that shows no presets: the press says so.
  void ReportNoPresets(const CSDevice& device);

  ISwitcherPanelHost* m_pHost;
  ISwitcherPanelProject* m_pProjects;
  // What the last paint of the pad gave each display, (input, frame mask) by display: a drag
  // step then writes only the displays whose look changes. Every other paint writes them all.
  // The display elements are looked up by name once and then written through references,
  // found again only when one has gone (a new layout deletes them all).
  struct PadPaint {
    const CSDevice* device = nullptr;
    const CDeviceProject* project = nullptr;
    std::vector<std::pair<int, int>> cells;
    std::vector<CElementRef> displays;
  };
  PadPaint m_PadPaint;
  struct ListRef {
    const CDeviceProject* project = nullptr;
    QString name;
    bool toSet = false;
    CElementRef element;
  };
  std::vector<ListRef> m_Lists;
  // The colour class ColorPanelLists last gave each row's name and number (by port, from 0;
  // -1 not given), per port list of a project: a refresh writes only the rows whose endpoint
  // state moved them to another class. A fitting of the project starts it again.
  struct RowColors {
    const CDeviceProject* project = nullptr;
    CElementRef list;
    std::vector<int8_t> classes;
  };
  std::vector<RowColors> m_RowColors;
  std::vector<int8_t>& RowColorsOf(const CDeviceProject* project, CElement* list);
  void ForgetRowColors(const CDeviceProject* project);
  // What a fitting's filler calls with the colour class it gave a port's row (port from 1).
  std::function<void(CElement*, int64_t, int)> RowColorRecord(const CDeviceProject* project);
  std::unique_ptr<PendingFit> m_pPendingFit;
  // What the press being handled could not send, by cause.
  int m_nRefusedRequests = 0;  // kind-40 requests the ring refused
  int m_nNotLinked = 0;        // kind-40 routes while the configuration is not linked
  int m_nUnbound = 0;          // kind-40 routes to an output bound to no unit
  int m_nLinkDown = 0;         // routing lines the switcher's link did not take
};
