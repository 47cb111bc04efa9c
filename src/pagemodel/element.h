// One element of a panel page: a button, a text, a picture, a list... What every element
// shares lives here: name, kind, design and runtime copies of rectangle, depth and visibility,
// lock and fix state, its context (page, project, compound parent), its render object, the
// change flags with the change pass, activation, depth rules, cloning and copying. What a kind
// does is its body's (elementbody.h); the element owns that body.
#pragma once

#include "pagemodel/elementbody.h"
#include "pagemodel/elementkinds.h"
#include "pagemodel/panelgeometry.h"
#include "pagemodel/projectseam.h"
#include "pagemodel/touchtimer.h"
#include "pagemodel/treesink.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <json/json.h>
#include <memory>

class CElement : public ITouchTimerElement {
public:
  CElement(CPage* page, IPanelProject* project, CElement* parent);
  // Deletes the body (which destroys its render objects and parts) and stops the element's
  // touch timer. The owner takes the element out of its page or parent first.
  ~CElement() override;
  CElement(const CElement&) = delete;
  CElement& operator=(const CElement&) = delete;

  // --- virtual operations, in the model classes' order
  // The common keys, then "body", into `target` (index < 0) or its array element [index].
  virtual void SaveJson(Json::Value& target, int index, bool leaveSubElementsOut);
  // False, and nothing changed, when "name" is not a string.
  virtual bool LoadJson(const Json::Value& source, int index, bool skipGeometry);
  // The archive form: the name only.
  virtual void Serialize(QString& name, bool storing);
  // The element's node and its parts' nodes; image < 0 takes the kind's pictures.
  virtual TreeItemHandle InsertIntoTree(ITreeSink& tree, TreeItemHandle parent, int image);
  virtual void OnReserved4() {}
  virtual void OnReserved5(int) {}
  virtual void OnReserved6() {}
  virtual void OnReserved7() {}
  virtual void Expand() { m_nExpand = 1; }
  virtual void Collapse() { m_nExpand = 0; }

  // --- context and render objects
  void SetContext(CPage* page, IPanelProject* project, CElement* parent, bool recreate);
  void ClearContext() { SetContext(nullptr, nullptr, nullptr, false); }
  void CreateRenderObjects();
  void ReleaseRenderObjects();
  // The body hands over its current render object (null when it dropped it).
  void SetRenderObject(IRenderObject* object) { m_pRenderObject = object; }
  IRenderObject* GetRenderObject() const { return m_pRenderObject; }
  void ResetDisplay();
  // The load defaults, before a load.
  void Reset();

  // --- the change pass
  void ApplyChanges(uint16_t flags, bool scaleParts);
  void AddChangeFlags(uint16_t flags) { m_nChangeFlags |= flags; }
  uint16_t GetChangeFlags() const { return m_nChangeFlags; }
  int TakeRepaintFlag();

  // --- activation
  void Activate(ActivationContext context);
  void Deactivate();
  int UpdateActiveFromRender();
  bool IsActive() const { return m_nActive != 0; }
  ActivationContext GetActivationContext() const { return m_ActivationContext; }

  // --- depth
  unsigned SetDepth(unsigned depth);
  void AddDepth(int delta);
  void MoveToDepth(unsigned depth);
  int ClampDepthDelta(int delta);
  unsigned GetMaxDepth() const;
  unsigned GetDepth() const { return m_nDepth; }
  unsigned GetRuntimeDepth() const { return m_nRuntimeDepth; }

  // --- clone and copy
  std::unique_ptr<CElement> CloneBase();
  std::unique_ptr<CElement> Clone();
  std::unique_ptr<CElement> CloneViaJson();
  std::unique_ptr<CElement> CloneHeadViaJson();
  void CopyCommonTo(CElement* target);
  bool CopyFrom(CElement* source);
  bool CopyAllFrom(CElement* source);

  // --- state
  void SetFixType(int fixType, bool passOn);
  void SetLocked(int lock, bool notify, bool passOn);
  void RestoreBodyState();
  void RestoreRuntimeState();

  // --- texts and pictures
  bool HasText() const;
  QString GetDisplayText() const;
  void SetButtonText(const QString& text);
  bool LoadTextures(QIODevice* packFile, ITextureCache* cache);
  void ReloadImages();
  CSDevice* GetControllingDevice() const;

  // --- geometry the core needs: the display rectangle reaches the render object
  PanelRect GetRect() const { return m_rcDesign; }
  PanelRect GetRuntimeRect() const { return m_rcRuntime; }
  PanelRect GetDisplayRect() const { return m_rcRuntime.Offset(m_ptOriginOffset); }
  PanelRect GetClipRect() const { return m_rcClip; }
  PanelPoint GetOrigin() const { return m_ptOrigin; }
  PanelPoint GetOriginOffset() const { return m_ptOriginOffset; }
  void UpdateGeometry();
  void SetOrigin(int x, int y);

  // --- place, names and properties
  void NumberParts(int row);
  bool GetPlace(int& index, int& subIndex);
  void SetPlace(int index, int subIndex) {
    m_nIndex = index;
    m_nSubIndex = subIndex;
  }
  CElement* FindElement(const QString& name, const QString& page, const QString& parent, const QString& grandparent);
  void RenameElement(const QString& newName, const QString& oldName, const QString& page, const QString& parent,
                     const QString& grandparent);
  int SetProperty(const QString& name, const QString& value, int flag);
  QString GetProperty(const QString& name);
  void ListProperties(QStringList& list, int flags);
  bool SetSubElementProperty(int flag, const QString& element, const QString& property, const QString& value,
                             int extra);
  void NotifyChanged();
  void ShowChildPart(bool hover);
  void SetHover();

  // --- the thirteen "New Element" creation hooks: each answers true and sets nothing
  bool CreateGraphicLine() { return true; }
  bool CreateGraphicGroupBox() { return true; }
  bool CreateGraphicGroupBoxAdv() { return true; }
  bool CreateGraphicHexagon() { return true; }
  bool CreateTextBlack() { return true; }
  bool CreateTextWhite() { return true; }
  bool CreateImage() { return true; }
  bool CreateButtonEmpty() { return true; }
  bool CreateButtonWithText() { return true; }
  bool CreateList() { return true; }
  bool CreateSliderVertical() { return true; }
  bool CreateSliderHorizontal() { return true; }
  bool CreateGroup() { return true; }

  // The element's touch timer ran out.
  void OnTouchTimer() override;

  // --- fields and their accessors
  const QString& GetName() const { return m_strName; }
  void SetName(const QString& name) { m_strName = name; }
  const QString& GetPreviousName() const { return m_strPreviousName; }
  int GetKind() const { return m_nKind; }
  int GetFixType() const { return m_nFixType; }
  int GetLock() const { return m_nLock; }
  int GetExpand() const { return m_nExpand; }
  int GetPos() const { return m_nPos; }
  double GetVisible() const { return m_dVisible; }
  double GetRuntimeVisible() const { return m_dRuntimeVisible; }
  int GetIndex() const { return m_nIndex; }
  int GetSubIndex() const { return m_nSubIndex; }
  int GetLibraryMark() const { return m_nLibraryMark; }
  void SetLibraryMark(int mark) { m_nLibraryMark = mark; }
  TreeItemHandle GetTreeItem() const { return m_hTreeItem; }
  CPage* GetPage() const { return m_pPage; }
  CElement* GetParent() const { return m_pParent; }
  IPanelProject* GetProject() const { return m_pProject; }
  IElementTimers* GetView() const { return m_pView; }
  void SetView(IElementTimers* view) { m_pView = view; }
  // The body of the element's kind, null when that slot is empty.
  IElementBody* GetBody() const { return m_nBodyKind == m_nKind ? m_pBody.get() : nullptr; }
  // Whichever body slot is filled, and its kind (-1 without a body).
  IElementBody* GetAnyBody() const { return m_pBody.get(); }
  int GetBodyKind() const { return m_pBody ? m_nBodyKind : -1; }
  bool HasBodyOfKind(int kind) const { return m_pBody && m_nBodyKind == kind; }
  // Fills the body slot of `kind` (for bodies made outside a load, and tests).
  void SetBody(int kind, std::unique_ptr<IElementBody> body);
  // Design values set directly (the designer's placement and tests).
  void SetDesignRect(const PanelRect& rect) { m_rcDesign = rect; }
  void SetRuntimeRect(const PanelRect& rect) { m_rcRuntime = rect; }
  void SetVisible(double visible) { m_dVisible = visible; }
  void SetRuntimeVisible(double visible) { m_dRuntimeVisible = visible; }
  PanelRect GetCommittedRect() const { return m_rcCommitted; }
  PanelRect GetDragStartRect() const { return m_rcDragStart; }

private:
  IElementBody* BodyIn(unsigned kinds) const;      // the kind's body when the kind is in the set
  IElementBody* SlotBodyIn(unsigned kinds) const;  // the filled slot when its kind is in the set

  int m_nFixType = 0;
  QString m_strName;
  QString m_strPreviousName;
  int m_nKind = kKindNone;
  PanelRect m_rcDesign{0, 0, 8, 8};
  PanelRect m_rcCommitted{0, 0, 8, 8};
  PanelRect m_rcDragStart{};
  unsigned m_nDepth = 1;
  double m_dVisible = 1.0;
  int m_nPos = 0;
  int m_nLock = 0;
  PanelRect m_rcClip = kFullClipRect;
  PanelPoint m_ptOrigin{};
  PanelPoint m_ptOriginOffset{};
  bool m_bGeometryDirty = true;
  PanelPoint m_ptTouchDown{}, m_ptTouchMove{}, m_ptTouchUp{};
  bool m_bHeld = false, m_bPressActive = false, m_bReleasedInside = false, m_bScrolling = false,
       m_bTouchSeen = false;
  PanelRect m_rcRuntime{0, 0, 8, 8};
  unsigned m_nRuntimeDepth = 1;
  double m_dRuntimeVisible = 1.0;
  // The body slots: only the slot of one kind is ever filled; m_nBodyKind names it. A copy can
  // change the kind without touching the slot.
  std::unique_ptr<IElementBody> m_pBody;
  int m_nBodyKind = kKindNone;
  TreeItemHandle m_hTreeItem = nullptr;
  int m_nExpand = 0;
  ActivationContext m_ActivationContext = 0;
  int m_nActive = 0;
  uint16_t m_nChangeFlags = 0;
  int m_nRepaintPending = 0;
  int m_nLibraryMark = 0;
  CPage* m_pPage;
  CElement* m_pParent;
  IPanelProject* m_pProject;
  IElementTimers* m_pView = nullptr;
  IRenderObject* m_pRenderObject = nullptr;
  int m_nSubIndex = -1;
  int m_nIndex = -1;
};

// The "New Element" menu: command id, menu text, creation hook.
struct NewElementCommand {
  int id;
  const char* text;
  bool (CElement::*hook)();
};
extern const NewElementCommand kNewElementCommands[13];
