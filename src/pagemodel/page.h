// One page of a touch-panel screen: a named surface with an ordered list of elements and an
// ordered list of sub-pages. A page owns both, so the pages of a screen form a tree. A page is
// shown by activating it and remembers which sub-page it shows, so a path of names opens a
// chain of nested pages.
#pragma once

#include "pagemodel/elementbody.h"
#include "pagemodel/panelgeometry.h"
#include "pagemodel/treesink.h"

#include <QString>
#include <cstdint>
#include <json/json.h>
#include <memory>
#include <vector>

class CElement;
class CScreen;
class CSDevice;
class INameListSink;
class IPanelProject;
class ITextureCache;
class QIODevice;

// In a path of page names, the page name that stands for every page at its level.
inline constexpr char kAnyPageName[] = "_#Variable";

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
  // LoadJson's own keys, and then each element and sub-page as it is loaded, for a load that goes
  // in pieces (CProjectLoad): the same steps in the same order.
  bool LoadOwnJson(const Json::Value& source);
  void AddLoadedElement(std::unique_ptr<CElement> element);
  void AddLoadedSubPage(std::unique_ptr<CPage> page);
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
  // Takes the element out of the list (not deleted: `taken` owns it) and answers its index, -1
  // when it is not one of this page's. An active element hands the selection to the one before.
  int TakeElement(CElement* element, std::unique_ptr<CElement>& taken);
  unsigned GetMaxDepth() const;
  bool SetElementProperty(int flag, const QString& first, const QString& second, const QString& element,
                          const QString& property, const QString& value, int extra);
  // The element SetElementProperty with these names writes; null when it writes none.
  CElement* ElementToSet(const QString& first, const QString& second, const QString& element, int extra);
  CElement* FindElement(const QString& element, const QString& page, const QString& second,
                        const QString& third);
  void RenameElement(const QString& newName, const QString& oldName, const QString& page,
                     const QString& second, const QString& third);
  void RestoreBodyStates();
  CSDevice* GetControllingDevice() const;

  // --- binding and render objects
  // Binds the page and its tree; a parent gives the page its rectangle. Elements are rebound
  // without new render objects (a null project releases them first).
  void SetContext(CScreen* screen, IPanelProject* project, CPage* parent);
  void Detach();
  // Top-level pages pass no parent: only module pages below them are rebound, each with its
  // subtree, and get new render objects.
  void RebindModulePages(IPanelProject* project, CScreen* screen, CPage* parent);
  void ReleaseRenderObjects();
  // Sub-pages first, then the elements; then a queued move is announced to the project.
  void CreateRenderObjects();
  // Records the ancestors' names, so that the next CreateRenderObjects announces the move.
  void QueuePathEvent();

  // --- navigation inside the tree
  CPage* GetLastSubPage() const { return m_SubPages.empty() ? nullptr : m_SubPages.back().get(); }
  CElement* GetFirstElement() const { return GetElement(0); }
  CPage* GetNextSibling() const;
  // 0 top-level, 1 with a parent, 2 deeper.
  int GetLevel() const;
  int IndexOfSubPage(const CPage* page) const;
  // Also kept as the former index.
  int GetIndexInParent();
  int GetFormerIndex() const { return m_nFormerIndex; }
  // The second name, when given, is looked for in the first sub-page with the name only.
  CPage* FindSubPage(const QString& name, const QString& second) const;
  CElement* FindElementByName(const QString& name) const;
  // The page a write with the sub-page names `first`, `second` goes to: this one when `first`
  // is empty, else the first sub-page so named, and so on; null when there is none.
  CPage* PageToSet(const QString& first, const QString& second);
  // The page or any page below it bears the name.
  bool ContainsPageName(const QString& name) const;
  // `page` is this page or lies below it.
  bool Holds(const CPage* page) const;

  // --- editing. An insertion takes the page over (`page` is empty afterwards) when it answers
  // true; on false the caller keeps it. A take hands the page to `taken`.
  bool InsertSubPage(std::unique_ptr<CPage>& page, int index);
  // Placement 1 before this page, 2 after it, 4 under it at `index`.
  bool PlacePage(std::unique_ptr<CPage>& page, int placement, int index);
  int TakeSubPage(CPage* page, std::unique_ptr<CPage>& taken);
  // Out of the parent's sub-pages or the screen's pages; null when it was in neither.
  [[nodiscard]] std::unique_ptr<CPage> RemoveFromParent();
  // Takes out and deletes the first direct sub-page with the name.
  void RemoveDirectSubPage(const QString& name);
  // Takes out and deletes the first sub-page with the name, after searching the subtrees of
  // the sub-pages before it; at most one page per level.
  void RemoveSubPage(const QString& name);
  // The copies share the page's screen, project and parent and are in no list.
  std::unique_ptr<CPage> ShallowCopy();
  std::unique_ptr<CPage> CloneHead();
  std::unique_ptr<CPage> Clone();
  // Takes the other page's own fields and activation; a new name is announced first.
  bool RestoreFrom(const CPage* other);

  // --- walks along the tree
  void RestoreRuntimeStates();
  bool LoadTextures(QIODevice* packFile, ITextureCache* cache);
  void RenamePage(int level, const QString& newName, const QString& first, const QString& second,
                  const QString& third);
  void SetModuleName(const QString& newName, const QString& oldName);
  void AssignModuleName(const QString& newName, const QString& oldName);
  void BroadcastEvent6(const QString& t1, const QString& t2, const QString& t3, const QString& t4,
                       const QString& t5, const QString& t6);
  void BroadcastEvent2(const QString& t1, const QString& t2);
  // Flags bit 2 (and 0xFF) adds the elements' own names; the list and group bodies add theirs.
  // "_#Variable" as a path name stands for every page at its level.
  bool EnumElementNames(INameListSink& list, const QString& path, const QString& rest, uint16_t flags);
  void EnumSubPageNames(INameListSink& list, const QString& name);
  // Fitting the tree to a fixed resolution: the page becomes 0,0,width,height and every
  // element moves by the fitting's edge offsets.
  void RetargetTo375x667();
  void RetargetTo414x736();
  void RetargetTo540x960();
  void RetargetTo1280x800();
  void RetargetTo480x854();
  void RetargetTo1366x1024();
  struct PageFitting {
    int width, height, dl, dt, dr, db;
  };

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
  // The designer's newly inserted element, kept here (not in the element list) until the
  // next one replaces it or the page goes.
  void AdoptInsertedElement(std::unique_ptr<CElement> element);
  CElement* GetInsertedElement() const { return m_pInserted.get(); }
  const std::vector<std::unique_ptr<CElement>>& Elements() const { return m_Elements; }
  const std::vector<std::unique_ptr<CPage>>& SubPages() const { return m_SubPages; }
  int ElementCount() const { return static_cast<int>(m_Elements.size()); }
  CElement* GetElement(int i) const;
  // The last element of the list, taken out whole: a page that goes piece by piece (from the
  // end: taking the first moved every other, a page of 100,000 elements 5e9 moves).
  std::unique_ptr<CElement> TakeLastElement();
  int SubPageCount() const { return static_cast<int>(m_SubPages.size()); }
  CPage* GetSubPage(int i) const;

private:
  // The page's path of up to three names, top-level first.
  void GetPath(QString path[3]) const;
  // `page` is leaving a list of the tree that `project` shows: when the current page is it or
  // lies below it, `replacement` becomes current; then the project forgets its slots there.
  static void LeaveProject(IPanelProject* project, CPage* page, CPage* replacement);
  void Retarget(const PageFitting& fitting);

  friend class CScreen;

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
  std::unique_ptr<CElement> m_pInserted;  // the designer's last inserted element
  CPage* m_pParent;
  IPanelProject* m_pProject;
  CScreen* m_pScreen;
  CPage* m_pShownSubPage = nullptr;  // one of m_SubPages
  QString m_strPathEventNames[2];
  bool m_bPathEventPending = false;
  int m_nFormerIndex = -1;
};
