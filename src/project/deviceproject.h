// One touch-panel user interface: a portrait and a landscape screen of pages, the device whose
// panel it is, the render scene that draws its elements and a queue of timed actions. The page
// model reaches it through IPanelProject; the canvas shows it and the switcher panel logic
// drives it by element and page names.
#pragma once

#include "device/csdevice.h"
#include "pagemodel/projectseam.h"
#include "pagemodel/treesink.h"
#include "project/actionqueue.h"
#include "project/esscene.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <json/json.h>
#include <memory>
#include <vector>

class CDeviceProject;
class CSDevice;
class CSProject;
class ESTextureCache;
class ICanvasHost;
class INameListSink;

// Index into DevicePlacementNames.
inline constexpr const char* DevicePlacementNames[] = {"inside", "shared", "inmaster"};
// "ctrl_proj_type" by the low byte of the project type code.
inline constexpr int ProjectTypeTable[13] = {0, 0, 1, 2, 0, 3, 4, 7, 8, 9, 5, 10, 6};

// One controlled device of a project. Nothing creates one yet; the reader needs both owners.
class CSDeviceDefinition {
public:
  CSDeviceDefinition(CDeviceProject* project, class CSDeviceManager* manager)
      : m_pProject(project), m_pManager(manager) {}
  virtual ~CSDeviceDefinition();
  virtual void SaveJson(Json::Value& out, int index);
  virtual bool LoadJson(const Json::Value& in, int index);
  virtual TreeItemHandle InsertIntoTree(ITreeSink& tree, TreeItemHandle parent);
  void Reset();
  void Update() {}

  QString m_strName;
  int m_nPlacement = 0;
  QString m_strMaster;
  int m_nSpare = 0;
  std::unique_ptr<CSDevice> m_pDevice;

private:
  CDeviceProject* m_pProject;
  CSDeviceManager* m_pManager;
};

// The project's list of controlled devices; empty in every project the system builds.
class CSDeviceManager {
public:
  CSDeviceManager(CDeviceProject* project, CSProject* controlSystemProject)
      : m_pProject(project), m_pControlSystem(controlSystemProject) {}
  virtual ~CSDeviceManager() { Clear(); }
  virtual void SaveJson(Json::Value& /*out*/, int /*index*/) {}
  virtual bool LoadJson(const Json::Value& /*in*/, int /*index*/) { return true; }
  virtual TreeItemHandle InsertIntoTree(ITreeSink& tree, TreeItemHandle parent);
  void Clear();
  int UpdateDefinitions();

  std::vector<std::unique_ptr<CSDeviceDefinition>> m_Definitions;
  CDeviceProject* m_pProject;
  CSProject* m_pControlSystem;
  TreeItemHandle m_hItem = 0;
  int m_nExpand = 0;
  QString m_strName;
};

class CDeviceProject : public IPanelProject {
public:
  // Layer flag bits.
  static constexpr int kLayerCurrent = 0x01, kLayerLevel2 = 0x02, kLayerLevel1 = 0x04,
                       kLayerLevel0 = 0x08, kLayerOverlay = 0x10;
  static constexpr int kSavedVersion = 6;

  CDeviceProject(CSDevice* controllingDevice, ICanvasHost* owner);
  ~CDeviceProject() override;
  CDeviceProject(const CDeviceProject&) = delete;
  CDeviceProject& operator=(const CDeviceProject&) = delete;

  // --- virtual operations, in the model classes' order
  virtual void SaveJson(Json::Value& out, int index);
  virtual bool LoadJson(const Json::Value& in, int index, bool noRender);
  virtual void Serialize() {}
  virtual TreeItemHandle InsertIntoTree(ITreeSink& tree, TreeItemHandle parent);
  virtual TreeItemHandle InsertElementsIntoTree(ITreeSink& tree, TreeItemHandle parent);
  virtual void LeavePage();
  virtual void ExpandAll();
  virtual void CollapseAll();

  void Clear();
  bool AddScreen(CScreen* screen);
  bool DetachScreen(CScreen* screen) override;
  int GetDeviceKind() const;
  static int GetProjectTypeCode() { return 0x803; }
  void UpdateDeviceDefinitions();

  // --- navigation
  CPage* GetCurrentPage() const override { return m_pCurrentPage; }
  void SetCurrentPage(CPage* page, bool force) override;
  void ShowPages(int flags);
  int HidePages(int flags);
  void SetOverlayPage(CPage* page);
  void ShowFirstPage();
  void ReshowCurrentPage();
  void ShowPage(const QString& page, const QString& subPage, const QString& subSubPage);
  bool GoToPage(const QString& page, const QString& subPage, const QString& subSubPage);
  void Restart();
  void ResetRuntime();
  static bool IsPortraitPage(const CPage* page);

  // --- element routing
  bool SetElementProperty(int flag, const QString& page, const QString& subPage, const QString& group,
                          const QString& element, const QString& property, const QString& value);
  CElement* FindElement(const QString& element, const QString& page, const QString& subPage,
                        const QString& subSubPage);
  // The element SetElementProperty with these names writes, on the active screen; null when none.
  CElement* ElementToSet(const QString& page, const QString& subPage, const QString& group, const QString& element);

  // --- page tree maintenance over both screens, portrait first. Nothing calls these yet.
  void BroadcastNameChange(const QString& first, const QString& second);
  void RenameModule(const QString& newName, const QString& oldName);
  void EnumElementNames(INameListSink& list, const QString& page, const QString& subPage,
                        const QString& subSubPage, uint16_t flags);
  void EnumPageNames(INameListSink& list, const QString& page, const QString& subPage);
  // No page stays current; then the first sub-page of the name below every top-level page goes.
  void RemovePage(const QString& name);
  void SetFixed(bool fixed);
  // Every render object is made again, with the control-system project's image store.
  void AttachControlSystem(CSProject* project, ESTextureCache* cache);

  // --- text formatting
  QString FormatText(const QString& format, const QString& a1, const QString& a2, const QString& a3,
                     const QString& a4) override;

  // --- action queue
  int QueueAction(int type, int parameter, const QString& t1, const QString& t2, const QString& t3,
                  const QString& t4, const QString& t5) {
    return m_Actions.QueueAction(type, parameter, t1, t2, t3, t4, t5);
  }
  void StopActionThread() { m_Actions.StopActionThread(); }
  void StopActions() { m_Actions.StopActions(); }
  CActionQueue& Actions() { return m_Actions; }

  // --- IPanelProject
  bool IsAttached() const override;
  CSDevice* GetControllingDevice() const override { return m_pDevice; }
  // Its device goes before it does (a released project taken apart later).
  void ForgetControllingDevice() { m_pDevice = nullptr; }
  IElementTimers* ElementTimers() override { return m_pTimers; }
  void RedrawCanvas() override;
  IRenderObject* CreateRenderObject(CElement* element) override;
  IRenderObject* CreateImageRenderObject(CElement* element, const QString& picture) override;
  void DestroyRenderObject(IRenderObject* object) override;
  void RenameInPages(const QString& newName, const QString& oldName, const QString& page,
                     const QString& parent, const QString& grandparent) override;
  // The page at the path oldName, parent, grandparent takes the new name on the strict active
  // screen, and the same path under "#module" when oldName is the Remote_Page's or main page's.
  void RenamePage(const QString& newName, const QString& oldName, const QString& parent,
                  const QString& grandparent) override;
  void BroadcastEvent(const QString& t1, const QString& t2, const QString& t3, const QString& t4,
                      const QString& t5, const QString& t6) override;
  void ForgetPage(CPage* page) override;
  void OnButtonPressed(const QString& element) override;
  void OnSliderChanged(const QString& element, const QString& value) override;
  void OnTouchPadDown(const QString& element, int x, int y) override;
  void OnTouchPadDrag(const QString& element, int x, int y) override;
  void OnTouchPadUp(const QString& element, int x, int y) override;
  // Whether the owner keeps the press for the device's new panel (ICanvasHost::HoldPanelPress).
  bool HeldForNewPanel(std::function<void(CDeviceProject&)> press);
  void OnElementHit(CElement*, int) override {}

  // --- canvas hooks, called beside the canvas's own scene calls
  int HasStatusBar() const { return 0; }
  int OnTouchDown(int, int, int, int) { return 0; }
  int OnTouchUp(int, int, int) { return 0; }
  int OnTouchCancel() { return 0; }
  int OnHitTest(int, int, int) { return 0; }
  int OnMoveHitTest(int, int, int) { return 0; }
  int OnCanvasEvent() { return 0; }

  // The canvas that shows the project runs its element timers.
  void SetCanvas(IElementTimers* timers, std::function<void()> redraw) {
    m_pTimers = timers;
    m_Redraw = std::move(redraw);
  }
  ESScene& Scene() { return m_Scene; }
  // A project without an owner (the element library's) gets its image store here.
  void SetTextureCache(ESTextureCache* cache) {
    m_pTextureCache = cache;
    m_Scene.SetTextureCache(cache);
  }
  CScreen* GetPortraitScreen() const { return m_pPortrait.get(); }
  CScreen* GetLandscapeScreen() const { return m_pLandscape.get(); }
  // A project that goes piece by piece: its scene lets go of every object first, then its
  // pages' elements are taken out one at a time, sub-pages' first (null when none is left).
  void BeginTeardown() { m_Scene.BeginTeardown(); }
  std::unique_ptr<CElement> TakeTopElement();
  CSDeviceManager* GetDeviceManager() const { return m_pDeviceManager.get(); }
  ICanvasHost* GetOwner() const { return m_pOwner; }
  CPage* GetLayerPage(int level) const { return m_pLayer[level]; }
  CPage* GetOverlaySlot(int i) const { return m_pOverlay[i]; }
  int GetPortraitActive() const { return m_nPortraitActive; }
  int GetLayerFlags() const { return m_nLayerFlags; }

  int m_nFixType = 0;
  int m_nVersion = 1;
  QString m_strUiName;
  QString m_strCreatedBy;
  QString m_strComments;
  QString m_strUiType = QStringLiteral("Starting");
  int m_nZoom = 100;
  int m_nZtp = 1;
  int m_nGuiType = 0;
  int m_nExpand = 0;

private:
  friend class CProjectLoad;  // LoadJson's steps
  // The screen navigation addresses: portrait when active and present, else landscape.
  CScreen* ActiveScreen() const;
  // Renames and broadcasts: strictly the screen of the active orientation.
  CScreen* StrictActiveScreen() const;
  void ForgetLayers(bool deactivate);
  void ForgetOverlays(bool deactivate);

  std::unique_ptr<CScreen> m_pPortrait;
  std::unique_ptr<CScreen> m_pLandscape;
  std::unique_ptr<CSDeviceManager> m_pDeviceManager;
  CSDevice* m_pDevice;
  CSProject* m_pControlSystem = nullptr;
  ICanvasHost* m_pOwner;
  CPage* m_pCurrentPage = nullptr;
  CPage* m_pLayer[3] = {};    // by level 0, 1, 2
  CPage* m_pOverlay[6] = {};  // portrait overlay, its level-0, level-1 ancestors; then landscape
  int m_nPortraitActive = 0;
  TreeItemHandle m_hItem = 0;
  int m_nLayerFlags = 0;
  ESScene m_Scene;
  ESTextureCache* m_pTextureCache = nullptr;
  IElementTimers* m_pTimers = nullptr;
  std::function<void()> m_Redraw;
  CActionQueue m_Actions;
};
