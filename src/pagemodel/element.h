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

class CImageElement;
class CElementRef;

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
  // False, and nothing changed, when "name" is not a string. The steps of CElementLoad in a row.
  virtual bool LoadJson(const Json::Value& source, int index, bool skipGeometry);
  // LoadJson's first step (CElementLoad): the element's own keys and a new body for its kind,
  // not yet loaded. False, and nothing changed, when "name" is not a string.
  bool LoadOwnJson(const Json::Value& source);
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
  // CloneViaJson's second half: a new element with this one's page, project and parent, read
  // from `saved` (a form SaveJson wrote), for many copies of one form written once.
  std::unique_ptr<CElement> CloneFromJson(const Json::Value& saved);
  // What CloneFromJson of this element's saved form gives, when this element was itself read
  // that way and not shown since, without reading JSON again; `parent` becomes the copy's
  // parent. Null when a body of the tree has no such copy.
  std::unique_ptr<CElement> CloneLoaded(CElement* parent) const;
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

  // --- geometry: coordinates are relative to the origin, the absolute point the compound
  // parent gives during its layout (0, 0 on a page); the display rectangle is the runtime
  // rectangle moved by the origin offset.
  PanelRect GetRect() const { return m_rcDesign; }
  PanelSize GetDesignSize() const { return {m_rcDesign.Width(), m_rcDesign.Height()}; }
  PanelRect GetRuntimeRect() const { return m_rcRuntime; }
  PanelRect GetDisplayRect() const { return m_rcRuntime.Offset(m_ptOriginOffset); }
  // Hands the render object its rectangles and lays out the parts.
  void UpdateGeometry();
  PanelPoint GetOrigin() const { return m_ptOrigin; }
  // Updates only when the point changed or the geometry is dirty.
  void SetOrigin(int x, int y);
  PanelPoint GetOriginOffset() const { return m_ptOriginOffset; }
  // Takes effect at the next SetOrigin.
  void SetOriginOffset(int x, int y);
  PanelRect GetClipRect() const { return m_rcClip; }
  bool SetClipRect(const PanelRect& clip);
  // Where the parts' coordinates start: origin + origin offset + runtime top-left.
  PanelPoint GetContentOrigin() const;
  // The render object's clipped on-screen rectangle; empty without one.
  PanelRect GetVisibleRect() const;
  bool IsOnScreen() const;
  PanelPoint GetDesignOrigin() const;
  PanelPoint GetParentDesignOrigin() const;
  PanelPoint GetAbsoluteOrigin() const;
  PanelPoint GetParentOrigin() const;
  PanelPoint GetAbsoluteCenter() const;
  void MoveTo(int x, int y);
  void MoveToAbsolute(int x, int y);
  void MoveByParentOrigin(int x, int y);
  // Design, runtime and committed rectangles at once; no geometry update (an undo copy).
  void SetRectAll(int left, int top, int right, int bottom);
  // The canvas's live move and resize: edge offsets from the drag start; mode 1 or 3 drags a
  // graphic's vertex or edge.
  bool MoveResize(int dl, int dt, int dr, int db, bool scaleParts, int mode);
  bool ResizeTo(int dl, int dt, int dr, int db, bool scaleParts, int mode);
  // Ends a drag by putting the element back as it was when the drag began.
  bool ApplyResize(bool rectOnly);
  // Width over height for proportional resizing; 0 for a graphic or a rectangle without height.
  float GetScaleFactor() const;

  // --- place among the parent's parts or the page's elements
  void NumberParts(int row);
  bool GetPlace(int& index, int& subIndex);
  void SetPlace(int index, int subIndex) {
    m_nIndex = index;
    m_nSubIndex = subIndex;
  }
  // Sub-index -2 puts the part in this element's page, any other gives it to the compound
  // body. False, and the caller keeps the part, when nobody takes it.
  bool InsertPart(std::unique_ptr<CElement>& part, int index, int subIndex);
  // The compound body forgets that part and hands it over; null when there is none.
  std::unique_ptr<CElement> RemovePart(int index, int subIndex);
  // Mode 1 before this element, 2 after it, 4 into it at (index, subIndex).
  bool InsertRelative(std::unique_ptr<CElement>& element, int mode, int index, int subIndex);
  // Takes the element out of its parent or page; the answer owns it (null when it was in
  // neither). The clip goes back to the full panel in every case.
  [[nodiscard]] std::unique_ptr<CElement> RemoveFromParent();
  // A group's child or a list's row; a negative index gives the last.
  CElement* GetChild(int index);
  CElement* GetFirstChild() { return GetChild(0); }
  CElement* GetLastChild() { return GetChild(-1); }
  CElement* GetFirstChildOf();
  CElement* GetNextSibling();
  CElement* GetParentFirstChild();
  CElement* FindChild(const QString& name);
  bool IsCompoundPart() const;
  bool IsFreePart() const;
  void CollectNames(QStringList& list, int flags);
  // Offers a row number to the enclosing lists.
  void NotifyParentList(int row);

  // --- names and name-based events
  CElement* FindElement(const QString& name, const QString& page, const QString& parent, const QString& grandparent);
  void RenameElement(const QString& newName, const QString& oldName, const QString& page, const QString& parent,
                     const QString& grandparent);
  void SetModuleName(const QString& newName, const QString& oldName);
  void RenamePage(const QString& newName, const QString& oldName, const QString& parent, const QString& grandparent);
  void BroadcastEvent6(const QString& t1, const QString& t2, const QString& t3, const QString& t4,
                       const QString& t5, const QString& t6);
  void BroadcastEvent2(const QString&, const QString&) {}

  // --- properties by name, values as texts
  int SetProperty(const QString& name, const QString& value, int flag);
  QString GetProperty(const QString& name);
  // Appends the settable property labels.
  void ListProperties(QStringList& list, int flags);
  bool SetSubElementProperty(int flag, const QString& element, const QString& property, const QString& value,
                             int extra);
  // The part or child that SetSubElementProperty writes; null when none.
  CElement* SubElementToSet(const QString& element, int extra);

  // --- the designer's marks
  void NotifyChanged();
  // Non-null unless the render object exists but is not shown.
  CElement* Select();
  void Deselect();
  void ShowChildPart(bool hover);
  void SetHover();
  void ResetHighlight();
  void SetFocus();
  void KillFocus();
  void SetRenderMark(int mark);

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

  // --- the emulator's touch, in canvas points. The scene hit-tests every element, picks one
  // for the down, sends moves to the holder and the release and cancel to all. The flags are
  // the canvas's and pass through unused.
  // Whether the element takes a touch that begins at the point.
  bool TouchHitTest(int x, int y, int flags);
  bool OnTouchDown(int x, int y, IElementTimers* view, int flags);
  bool OnTouchUp(int x, int y, int flags);
  // Whether the element holds the current touch.
  bool IsTouchActive(int x, int y, int flags);
  bool OnTouchMove(bool exclusive, int x, int y, IElementTimers* view, int flags);
  // The touch is abandoned (right button, pointer leaving the canvas).
  bool OnTouchCancel();
  // The element's touch timer ran out: finishes a press after its delay, steps a glide.
  void OnTouchTimer() override;
  bool IsHeld() const { return m_bHeld; }
  bool IsPressActive() const { return m_bPressActive; }
  bool IsScrolling() const { return m_bScrolling; }
  PanelPoint GetTouchDownPoint() const { return m_ptTouchDown; }

  // --- fields and their accessors
  const QString& GetName() const { return m_strName; }
  void SetName(const QString& name) { m_strName = name; }
  const QString& GetPreviousName() const { return m_strPreviousName; }
  int GetKind() const { return m_nKind; }
  void SetKind(int kind) { m_nKind = kind; }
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
  bool IsGeometryDirty() const { return m_bGeometryDirty; }

private:
  bool TouchHits(int x, int y) const { return m_pRenderObject && m_pRenderObject->PtInRect(x, y); }
  // The image body while it is a touch pad; null otherwise.
  CImageElement* TouchPad() const;
  // The touch pad ends at `point` (a canvas point).
  void EndTouchPad(PanelPoint point);
  void ClearTouchState() { m_bHeld = m_bReleasedInside = m_bPressActive = m_bScrolling = false; }
  void StopTouchTimer() {
    if (m_pView)
      m_pView->KillTouchTimer(this);
  }
  // The rectangle a drag step gives: the drag start with each edge moved.
  PanelRect DraggedRect(int dl, int dt, int dr, int db) const;
  // Design and runtime rectangles back to the drag start; false when no drag moved them.
  bool RestoreDragStart();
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
  // The cell every CElementRef to this element shares; the destructor empties it.
  std::shared_ptr<CElement*> m_pRefCell;
  friend class CElementRef;
};

// An element found once and used again later: reads null once the element is deleted, so a
// holder never writes through the pointer to an element that a new layout or an edit replaced.
class CElementRef {
public:
  CElementRef() = default;
  explicit CElementRef(CElement* element);
  CElement* Get() const { return m_pCell ? *m_pCell : nullptr; }
  // An element was given, whether or not it is still there.
  bool WasSet() const { return m_pCell != nullptr; }

private:
  std::shared_ptr<CElement*> m_pCell;
};

// The "New Element" menu: command id, menu text, creation hook.
struct NewElementCommand {
  int id;
  const char* text;
  bool (CElement::*hook)();
};
extern const NewElementCommand kNewElementCommands[13];
