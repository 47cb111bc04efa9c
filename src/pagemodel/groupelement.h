// The group kind body: an ordered set of child elements of any kind, shown, laid out, saved and
// searched together. Children are drawn relative to the group's top-left corner and clipped by
// the group's clip rectangle; the body owns them. A group may stand for a module ("dmod").
#pragma once

#include "pagemodel/elementbody.h"
#include "pagemodel/panelgeometry.h"

#include <QString>
#include <memory>
#include <vector>

class IRenderObject;

class CGroupElement final : public IElementBody {
public:
  CGroupElement(CElement& owner, CPage* page, IPanelProject* project);
  ~CGroupElement() override;
  CGroupElement(const CGroupElement&) = delete;
  CGroupElement& operator=(const CGroupElement&) = delete;

  void SaveJson(Json::Value& target, int index, bool leaveSubElementsOut) override;
  // Always true; a child that fails to load stays with what it read.
  bool LoadJson(const Json::Value& source, int index, bool noRenderObjects) override;
  bool BeginLoad(const Json::Value& source, bool noRenderObjects, ChildSources& children) override;
  void TakeLoadedChild(int slot, std::unique_ptr<CElement>& child) override;
  void EndLoad(const Json::Value& source, bool noRenderObjects) override;
  // The archive form: the design value only.
  void Serialize(int& value, bool storing);
  // Values 1, point 0, 0, expand 1, no children.
  void Reset();
  // The children are not cloned: the clone is an empty group.
  std::unique_ptr<IElementBody> Clone(CElement& owner) const override;
  std::unique_ptr<IElementBody> CloneLoaded(CElement& owner) const override;
  bool CopyFrom(const CElement& source) override;

  void SetContext(CPage* page, IPanelProject* project) override;
  void CreateRenderObjects() override;
  void ReleaseRenderObjects() override;
  void ApplyChanges(uint16_t flags) override;
  void RestoreRuntimeState() override;
  void RestoreBodyState() override;
  // Only "value", compared with the runtime value.
  int SetProperty(const QString& name, const QString& value, int flag) override;
  QString GetProperty(const QString& name) override;
  CElement* SubElementToSet(const QString& element, int extra) override;

  TreeItemHandle InsertIntoTree(ITreeSink& tree, TreeItemHandle item) override;
  void ShowParts(ActivationContext context) override;
  void HideParts() override;
  void LayoutParts() override { LayoutChildren(); }
  void LayoutChildren();
  void NumberParts(int row) override;
  bool InsertPart(std::unique_ptr<CElement>& part, int index, int /*subIndex*/) override {
    return InsertChild(part, index);
  }
  std::unique_ptr<CElement> RemovePart(int index, int /*subIndex*/) override { return RemoveChild(index); }
  void SetDepth(unsigned depth) override;
  void AddDepth(int delta) override;
  int ClampDepthDelta(int delta) override;
  unsigned MaxPartDepth() const override;
  void SetFixType(int fixType) override;
  void SetLocked(int lock) override;
  void ReloadImages() override;
  bool LoadTextures(QIODevice* packFile, ITextureCache* cache, int libraryMark) override;

  CElement* FindElement(const QString& name, const QString& page, const QString& parent,
                        const QString& grandparent) override;
  void RenameElement(const QString& newName, const QString& oldName, const QString& page, const QString& parent,
                     const QString& grandparent) override;
  void SetModuleName(const QString& newName, const QString& oldName) override;
  void RenamePage(const QString& newName, const QString& oldName, const QString& parent,
                  const QString& grandparent) override;
  void BroadcastEvent6(const QString& t1, const QString& t2, const QString& t3, const QString& t4,
                       const QString& t5, const QString& t6) override;
  void RenameLink(const QString& newName, const QString& oldName);
  void CollectNames(QStringList& list, uint16_t flags) override;
  CElement* FindChild(const QString& name) override;
  CElement* GetChild(int index) override { return GetChildAt(index); }
  CElement* GetFirstChildOf() override { return GetFirstChild(); }

  // Takes the child at `index` (a negative index appends); false, and the caller keeps it, for a
  // null child or an index beyond the end.
  bool InsertChild(std::unique_ptr<CElement>& child, int index);
  // Deactivates the child, releases its render objects and hands it to the caller; null for an
  // index outside the children.
  std::unique_ptr<CElement> RemoveChild(int index);
  // Deactivates, releases and deletes every child from the last down to `index`; a negative
  // index removes all.
  bool RemoveChildrenFrom(int index);
  // A negative index gives the last child.
  CElement* GetChildAt(int index) const;
  CElement* GetFirstChild() const { return m_children.empty() ? nullptr : m_children.front().get(); }
  int IndexOfChild(const CElement* element) const;
  int GetChildCount() const { return static_cast<int>(m_children.size()); }
  void SetOriginPoint(int x, int y);
  // A value change's hook; nothing in the page model acts on it.
  void RefreshValue() {}

  int GetValue() const { return m_nValue; }
  int GetRuntimeValue() const { return m_nRuntimeValue; }
  bool HasModuleReference() const { return m_bHasModule != 0; }
  const QString& GetModuleReference() const { return m_strModule; }
  int GetExpand() const { return m_nExpand; }
  IRenderObject* GetRenderObject() const { return m_pRenderObject; }

private:
  int m_nValue = 1;
  int m_nRuntimeValue = 1;
  std::vector<std::unique_ptr<CElement>> m_children;
  PanelPoint m_ptStored{};
  int m_bHasModule = 0;
  QString m_strModule;
  int m_nExpand = 1;
  ActivationContext m_Context = 0;
  IPanelProject* m_pProject;
  CPage* m_pPage;
  CElement* m_pOwner;
  IRenderObject* m_pRenderObject = nullptr;
};
