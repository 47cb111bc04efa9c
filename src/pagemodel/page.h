// One page of a touch-panel screen: a named surface with an ordered list of elements and an
// ordered list of sub-pages. A page owns both, so the pages of a screen form a tree. A page is
// shown by activating it and remembers which sub-page it shows, so a path of names opens a
// chain of nested pages.
#pragma once

#include "pagemodel/elementbody.h"
#include "pagemodel/panelgeometry.h"
#include "pagemodel/treesink.h"

#include <QString>
#include <json/json.h>
#include <memory>
#include <vector>

class CElement;
class CScreen;
class CSDevice;
class IPanelProject;

class CPage {
public:
  CPage(CScreen* screen, IPanelProject* project, CPage* parent);
  virtual ~CPage();
  CPage(const CPage&) = delete;
  CPage& operator=(const CPage&) = delete;

  // --- virtual operations, in the model classes' order
  // Into `target` (index < 0) or its array element [index]; own keys only leaves out
  // "elements" and "pages".
  virtual void SaveJson(Json::Value& target, int index, bool ownKeysOnly);
  // False, and nothing changed, when "name" is not a string.
  virtual bool LoadJson(const Json::Value& source, int index, bool loadFlag);
  virtual void Serialize(QString& name, bool storing);
  virtual TreeItemHandle InsertIntoTree(ITreeSink& tree, TreeItemHandle parent);
  virtual TreeItemHandle InsertElementsIntoTree(ITreeSink& tree, TreeItemHandle parent);
  virtual void OnReserved5() {}
  virtual void OnReserved6(int) {}
  virtual void OnReserved7() {}
  virtual void OnReserved8() {}
  virtual void ExpandElements();
  virtual void CollapseElements();
  // The project calls it on its current page when it leaves that page.
  virtual void OnReserved11() {}
  virtual void OnReserved12(int) {}
  virtual void OnReserved13() {}
  virtual void OnReserved14() {}
  virtual void OnReserved15() {}
  virtual void OnReserved16() {}
  virtual void ExpandAll();
  virtual void CollapseAll();

  void Reset();
  void SetFixType(int fixType, bool deep);

  // --- activation and navigation
  void Activate(ActivationContext value);
  void Deactivate();
  bool IsActive() const { return m_nActive != 0; }
  ActivationContext GetActivationValue() const { return m_nActivationValue; }
  CPage* GetFirstSubPage() const { return m_SubPages.empty() ? nullptr : m_SubPages.front().get(); }
  CPage* GetShownSubPage() const { return m_pShownSubPage; }
  // Activates the page, then opens `name` among its sub-pages (the first when empty), `rest`
  // in that one and the first sub-page at every level below.
  void ShowSubPagePath(const QString& name, const QString& rest);
  void HideWithSubPages();
  void HideTree();

  // --- elements
  // Inserts at `index` (< 0: the end) and binds the element to this page; false when the
  // index is past the end, and the caller keeps the element.
  bool InsertElement(std::unique_ptr<CElement>& element, int index);
  void NumberElements();
  unsigned GetMaxDepth() const;
  bool SetElementProperty(int flag, const QString& first, const QString& second, const QString& element,
                          const QString& property, const QString& value, int extra);
  CElement* FindElement(const QString& element, const QString& page, const QString& second,
                        const QString& third);
  void RenameElement(const QString& newName, const QString& oldName, const QString& page,
                     const QString& second, const QString& third);
  void RestoreBodyStates();
  CSDevice* GetControllingDevice() const;

  // --- fields
  const QString& GetName() const { return m_strName; }
  void SetName(const QString& name) { m_strName = name; }
  int GetFixType() const { return m_nFixType; }
  int GetType() const { return m_nType; }
  int GetIcon() const { return m_nIcon; }
  void SetIcon(int icon) { m_nIcon = icon; }
  int GetAnimationType() const { return m_nAnimationType; }
  void SetAnimationType(int type) { m_nAnimationType = type; }
  const PanelRect& GetRect() const { return m_rcPage; }
  int GetModuleFlag() const { return m_nModule; }
  const QString& GetModuleName() const { return m_strModuleName; }
  const QString& GetCategory() const { return m_strCategory; }
  int GetRemote() const { return m_nRemote; }
  int GetExpand() const { return m_nExpand; }
  int GetHbExpand() const { return m_nHbExpand; }
  TreeItemHandle GetTreeItem() const { return m_hPageItem; }
  TreeItemHandle GetElementsTreeItem() const { return m_hElementsItem; }
  CPage* GetParent() const { return m_pParent; }
  CScreen* GetScreen() const { return m_pScreen; }
  IPanelProject* GetProject() const { return m_pProject; }
  CElement* GetLastAddedElement() const { return m_pLastAdded; }
  void SetLastAddedElement(CElement* element) { m_pLastAdded = element; }
  const std::vector<std::unique_ptr<CElement>>& Elements() const { return m_Elements; }
  const std::vector<std::unique_ptr<CPage>>& SubPages() const { return m_SubPages; }
  int ElementCount() const { return static_cast<int>(m_Elements.size()); }
  CElement* GetElement(int i) const;
  int SubPageCount() const { return static_cast<int>(m_SubPages.size()); }
  CPage* GetSubPage(int i) const;

private:
  int m_nFixType = 0;
  QString m_strName = QStringLiteral("New Page");
  int m_nType = 0;
  int m_nIcon;
  int m_nAnimationType = 0;
  PanelRect m_rcPage;
  std::vector<std::unique_ptr<CElement>> m_Elements;
  std::vector<std::unique_ptr<CPage>> m_SubPages;
  int m_nModule = 0;
  QString m_strModuleName;
  QString m_strCategory;
  int m_nRemote = 0;
  TreeItemHandle m_hPageItem = nullptr;
  TreeItemHandle m_hElementsItem = nullptr;
  int m_nExpand = 1;
  int m_nHbExpand = 0;
  int m_nActive = 0;
  ActivationContext m_nActivationValue = 0;
  CElement* m_pLastAdded = nullptr;  // not owned
  CPage* m_pParent;
  IPanelProject* m_pProject;
  CScreen* m_pScreen;
  CPage* m_pShownSubPage = nullptr;  // one of m_SubPages
  QString m_strPathEventNames[2];
  bool m_bPathEventPending = false;
  int m_nFormerIndex = -1;
};
