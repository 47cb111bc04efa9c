// One orientation of a panel project: the portrait or the landscape screen. It owns the
// top-level pages ("mainPages"), shows one of them at a time with a chain of sub-pages chosen
// by name, and is where the project reaches a page, an element or a property by a path of names.
#pragma once

#include "pagemodel/panelgeometry.h"
#include "pagemodel/treesink.h"

#include <QString>
#include <cstdint>
#include <json/json.h>
#include <memory>
#include <vector>

class CElement;
class CPage;
class INameListSink;
class IPanelProject;

struct ScreenOrientation {
  const char* name;
  PanelRect rect;
};
// Orientation 0 portrait, 1 landscape; any other value reads as the "unknown" row.
const ScreenOrientation& ScreenOrientationOf(int orientation);

class CScreen {
public:
  CScreen(IPanelProject* project, int orientation);
  virtual ~CScreen();
  CScreen(const CScreen&) = delete;
  CScreen& operator=(const CScreen&) = delete;

  // --- virtual operations, in the model classes' order
  virtual void SaveJson(Json::Value& target, int index);
  // False, and nothing changed, when "name" is not a string.
  virtual bool LoadJson(const Json::Value& source, int index, bool loadFlag);
  // LoadJson's own keys, and then each page as it is loaded, for a load in pieces (CProjectLoad).
  bool LoadOwnJson(const Json::Value& source);
  void AddLoadedPage(std::unique_ptr<CPage> page);
  virtual void Serialize(QString& name, bool storing);
  virtual TreeItemHandle InsertIntoTree(ITreeSink& tree, TreeItemHandle parent);
  virtual void ExpandAll();
  virtual void CollapseAll();

  void Reset();

  // --- navigation
  void ShowPage(const QString& page, const QString& subPage, const QString& third);
  void ClearNavigation();
  CPage* GetShownPage() const { return m_pShownPage; }

  // --- lookups by a path of page names
  bool SetElementProperty(int flag, const QString& page, const QString& subPage, const QString& third,
                          const QString& element, const QString& property, const QString& value);
  CElement* FindElement(const QString& element, const QString& page, const QString& subPage,
                        const QString& third);
  // The element SetElementProperty with these names writes (in the first page of that name
  // that has it); null when none.
  CElement* ElementToSet(const QString& page, const QString& subPage, const QString& third, const QString& element);
  void RenameElement(const QString& newName, const QString& oldName, const QString& page,
                     const QString& subPage, const QString& third);
  CPage* FindMainPage() const;
  CPage* FindRemotePage() const;
  void RestoreBodyStates();

  // --- binding and render objects
  void RebindModulePages(IPanelProject* project);
  void SetProject(IPanelProject* project) { m_pProject = project; }
  void DetachAll();
  // Asks the project to forget this screen; false without a project.
  bool DetachFromProject();
  void ReleaseRenderObjects();
  void CreateRenderObjects();

  // --- the tree
  int IndexOfPage(const CPage* page) const;
  CPage* FindPage(const QString& page, const QString& subPage, const QString& third) const;
  // The name itself when no page of the screen bears it, else the first free "_copyNN" form.
  QString MakeUniqueCopyName(const QString& name) const;
  // Takes the page over (`page` is empty afterwards) when it answers true.
  bool InsertPage(std::unique_ptr<CPage>& page, int index);
  int TakePage(CPage* page, std::unique_ptr<CPage>& taken);
  // Takes out and deletes, below every top-level page, the first sub-page of the name.
  void RemovePage(const QString& name);
  // Copies with the same project and orientation, in no project.
  std::unique_ptr<CScreen> ShallowCopy() const;
  std::unique_ptr<CScreen> Clone();
  bool CopyFrom(const CScreen* other);
  void SetFixType(int fixType, bool deep);

  // --- walks over every page
  void RestoreRuntimeStates();
  void RenamePage(const QString& newName, const QString& first, const QString& second, const QString& third);
  void SetModuleName(const QString& newName, const QString& oldName);
  void BroadcastEvent6(const QString& t1, const QString& t2, const QString& t3, const QString& t4,
                       const QString& t5, const QString& t6);
  void BroadcastEvent2(const QString& t1, const QString& t2);
  void EnumElementNames(INameListSink& list, const QString& page, const QString& subPage, const QString& third,
                        uint16_t flags);
  void EnumPageNames(INameListSink& list, const QString& page, const QString& subPage);

  // --- fields
  const QString& GetName() const { return m_strName; }
  int GetFixType() const { return m_nFixType; }
  int GetOrientation() const { return m_nOrientation; }
  const PanelRect& GetRect() const { return m_rcScreen; }
  int GetExpand() const { return m_nExpand; }
  TreeItemHandle GetTreeItem() const { return m_hItem; }
  IPanelProject* GetProject() const { return m_pProject; }
  const std::vector<std::unique_ptr<CPage>>& Pages() const { return m_Pages; }
  int PageCount() const { return static_cast<int>(m_Pages.size()); }
  CPage* GetPage(int i) const;

private:
  CPage* FindTopPage(const char* name) const;

  int m_nFixType = 0;
  QString m_strName;
  int m_nOrientation;
  PanelRect m_rcScreen;
  std::vector<std::unique_ptr<CPage>> m_Pages;
  TreeItemHandle m_hItem = nullptr;
  int m_nExpand = 1;
  IPanelProject* m_pProject;
  CPage* m_pShownPage = nullptr;  // one of m_Pages
};
