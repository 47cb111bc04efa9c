// The kind body of an element: what an image, text, button, group, list, slider, animation,
// special or graphic element does beyond the element core. Each body is made for its owner
// element with the page and project, is owned by the element, makes and destroys its render
// objects only through the project and hands the current one to its element
// (CElement::SetRenderObject). The element core calls the hooks below by kind; a hook a kind
// does not have keeps its default, which does nothing.
#pragma once

#include "pagemodel/treesink.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <json/json.h>
#include <memory>
#include <vector>

class CElement;
class CPage;
class IPanelProject;
class ITextureCache;
class QIODevice;

using ActivationContext = std::uintptr_t;  // opaque to the element; 0 is none

// Child elements a body's load reads: one child's JSON, or an array of them (`many`), and the
// body's own number for where they go.
struct ChildSource {
  const Json::Value* source;
  int slot;
  bool many;
};
using ChildSources = std::vector<ChildSource>;

class IElementBody {
public:
  virtual ~IElementBody() = default;

  // --- JSON: the body's keys in `target` itself (index < 0) or in its array element [index];
  // `leaveSubElementsOut` makes a group or list omit its children. The source may be of any
  // JSON type and is read with type checks.
  virtual void SaveJson(Json::Value& target, int index, bool leaveSubElementsOut) = 0;
  virtual bool LoadJson(const Json::Value& source, int index, bool skipGeometry) = 0;
  // The load in pieces, for a body whose load reads child elements (a group's children, a list's
  // fixed elements and rows, the parts of a button, slider or graphic): BeginLoad reads the
  // body's own keys and appends the children's sources in load order, each child is then loaded
  // (whole or in pieces) and handed to TakeLoadedChild with its source's slot, in that order, and
  // EndLoad does what the body does after its children. A compound body's LoadJson is these in a
  // row, so a caller that spreads the children over turns (CElementLoad) gets what LoadJson
  // gives. BeginLoad answers LoadJson's refusal (then neither children nor EndLoad follow); a
  // body without children loads whole in it.
  virtual bool BeginLoad(const Json::Value& source, bool noRenderObjects, ChildSources& children);
  virtual void TakeLoadedChild(int slot, std::unique_ptr<CElement>& child);
  virtual void EndLoad(const Json::Value& /*source*/, bool /*noRenderObjects*/) {}
  // A copy of the body for `owner` (a compound body copies its parts).
  virtual std::unique_ptr<IElementBody> Clone(CElement& owner) const = 0;
  // A copy of a body as it was read and before it was shown (no render object), every field
  // kept, parts included; many rows of one form are made this way. Null for a kind without one
  // or a body already shown: the caller reads the saved form instead.
  virtual std::unique_ptr<IElementBody> CloneLoaded(CElement& /*owner*/) const { return nullptr; }
  // Copies the body of `source`, an element of the same kind; the answer is the element's.
  virtual bool CopyFrom(const CElement& /*source*/) { return true; }

  // --- every kind
  virtual void SetContext(CPage* /*page*/, IPanelProject* /*project*/) {}
  virtual void CreateRenderObjects() {}
  virtual void ReleaseRenderObjects() {}
  // The element's change flags, masked for the kind.
  virtual void ApplyChanges(uint16_t /*flags*/) {}
  // Back to the design values while a panel runs; may raise change flags on the element.
  virtual void RestoreRuntimeState() {}
  // Properties by name: 1 when taken, 0 otherwise; a getter answers "" for an unknown name.
  virtual int SetProperty(const QString& /*name*/, const QString& /*value*/, int /*flag*/) { return 0; }
  virtual QString GetProperty(const QString& /*name*/) { return QString(); }
  virtual void ListProperties(QStringList& /*list*/, int /*flags*/) {}

  // --- compound kinds: button, group, list, slider, graphic
  virtual TreeItemHandle InsertIntoTree(ITreeSink& /*tree*/, TreeItemHandle /*parent*/) { return nullptr; }
  virtual void ShowParts(ActivationContext /*context*/) {}
  virtual void HideParts() {}
  virtual void LayoutParts() {}
  // Writes index and sub-index into each part.
  virtual void NumberParts(int /*row*/) {}
  // Takes the part at `index` (a list also by row, `subIndex`); false, and the caller keeps it,
  // when the body does not take it.
  virtual bool InsertPart(std::unique_ptr<CElement>& part, int index, int subIndex);
  // Forgets the part at that place and hands it to the caller; null when there is none.
  virtual std::unique_ptr<CElement> RemovePart(int index, int subIndex);
  virtual void SetDepth(unsigned /*depth*/) {}
  virtual void AddDepth(int /*delta*/) {}
  // Narrows a depth change so that every part stays within 1..16383.
  virtual int ClampDepthDelta(int delta) { return delta; }
  // The largest depth among the parts; 0 without parts.
  virtual unsigned MaxPartDepth() const { return 0; }
  virtual void SetFixType(int /*fixType*/) {}
  virtual void SetLocked(int /*lock*/) {}
  // Makes the body show its part at `index` (a button's state, a list's current row).
  virtual void ShowPart(int /*index*/) {}
  // A button's shown state goes back to its design state (and it applies change bit 0x10).
  virtual void ResetHighlight() {}
  // A list offered a row number by one of its parts; true when it takes it.
  virtual bool SetSelection(int /*row*/, bool /*notify*/) { return false; }
  // The part or child named `element` that a sub-element write reaches; null when none.
  virtual CElement* SubElementToSet(const QString& /*element*/, int /*extra*/) { return nullptr; }
  // Writes the property on that part or child.
  virtual bool SetSubElementProperty(int flag, const QString& element, const QString& property, const QString& value,
                                     int extra);

  // --- groups and lists: their children by name
  virtual CElement* FindElement(const QString& /*name*/, const QString& /*page*/, const QString& /*parent*/,
                                const QString& /*grandparent*/) {
    return nullptr;
  }
  virtual void RenameElement(const QString& /*newName*/, const QString& /*oldName*/, const QString& /*page*/,
                             const QString& /*parent*/, const QString& /*grandparent*/) {}
  virtual void SetModuleName(const QString& /*newName*/, const QString& /*oldName*/) {}
  virtual void RenamePage(const QString& /*newName*/, const QString& /*oldName*/, const QString& /*parent*/,
                          const QString& /*grandparent*/) {}
  virtual void BroadcastEvent6(const QString& /*t1*/, const QString& /*t2*/, const QString& /*t3*/,
                               const QString& /*t4*/, const QString& /*t5*/, const QString& /*t6*/) {}
  virtual void CollectNames(QStringList& /*list*/, uint16_t /*flags*/) {}
  virtual CElement* FindChild(const QString& /*name*/) { return nullptr; }
  // A negative index gives the last child.
  virtual CElement* GetChild(int /*index*/) { return nullptr; }
  virtual CElement* GetFirstChildOf() { return nullptr; }

  // --- kind-specific steps of the change pass
  // A list lays out its rows again and applies its value.
  virtual void RelayoutRows() {}
  // A list hears that a row's rectangle was written (the row is drawn where it now is).
  virtual void PartRectChanged() {}
  // A button rescales its parts by the edge offsets.
  virtual void ResizeParts(int /*dl*/, int /*dt*/, int /*dr*/, int /*db*/, bool /*scaleParts*/) {}
  // A graphic refits its points to its caption.
  virtual void FitPoints() {}

  // --- the canvas's live move and resize
  // A button moves and resizes its parts with the element (offsets from the drag start), and
  // puts them back when the drag ends.
  virtual void MoveResizeParts(int /*dl*/, int /*dt*/, int /*dr*/, int /*db*/, bool /*scaleParts*/) {}
  virtual void EndPartsDrag() {}
  // A graphic moves a vertex (mode 1) or an edge (mode 3) by the offsets from the drag start,
  // keeping a copy of its points as they were; DropDragPoints keeps the moved points,
  // RestoreDragPoints puts the copy back (false when there is none).
  virtual void MovePoints(int /*dl*/, int /*dt*/, int /*dr*/, int /*db*/, int /*mode*/) {}
  virtual void DropDragPoints() {}
  virtual bool RestoreDragPoints() { return false; }
  // A graphic's caption element; null without one.
  virtual CElement* GetCaptionElement() const { return nullptr; }
  // A text's design font size takes the shown one, or the shown the design one; true when they
  // differed (the render object then builds the text again).
  virtual bool CommitShownSize() { return false; }
  virtual bool RevertShownSize() { return false; }

  // --- design state, texts and pictures
  // Group, list, graphic: back to their own design state.
  virtual void RestoreBodyState() {}
  virtual bool HasText() const { return false; }
  virtual QString GetDisplayText() const { return QString(); }
  // A button gives the text to every present text part as its design text.
  virtual void SetButtonText(const QString& /*text*/) {}
  virtual void ReloadImages() {}
  // Appends the body's pictures to the open pack; the answer as the texture cache gives it.
  virtual bool LoadTextures(QIODevice* /*packFile*/, ITextureCache* /*cache*/, int /*libraryMark*/) { return true; }
};

// Makes the body of `kind` (1..9) for `owner`; null while no body of that kind exists, and the
// element then stays bodiless.
std::unique_ptr<IElementBody> CreateElementBody(int kind, CElement& owner, CPage* page, IPanelProject* project);

// The maker behind CreateElementBody; SetElementBodyFactory replaces it and answers the old one
// (tests plug in bodies of their own).
using ElementBodyFactory = std::unique_ptr<IElementBody> (*)(int kind, CElement& owner, CPage* page,
                                                             IPanelProject* project);
ElementBodyFactory SetElementBodyFactory(ElementBodyFactory factory);
