// A kind body for the page model's tests: it keeps its "body" object as it was read, makes one
// render object through the project like a drawn body, and records the hooks the core calls.
#pragma once

#include "common/fakepanelproject.h"
#include "pagemodel/element.h"

#include <QStringList>
#include <memory>
#include <vector>

class ProbeBody : public IElementBody {
public:
  ProbeBody(CElement& owner, IPanelProject* project) : owner(owner), project(project) {}
  ~ProbeBody() override { ReleaseRenderObjects(); }

  void SaveJson(Json::Value& target, int index, bool leaveOut) override {
    Json::Value& v = index < 0 ? target : target[index];
    for (const auto& key : keys.getMemberNames())
      v[key] = keys[key];
    calls << (leaveOut ? "save-head" : "save");
  }
  bool LoadJson(const Json::Value& source, int, bool skipGeometry) override {
    keys = source;
    calls << (skipGeometry ? "load-skip" : "load");
    return true;
  }
  std::unique_ptr<IElementBody> Clone(CElement& newOwner) const override {
    auto copy = std::make_unique<ProbeBody>(newOwner, project);
    copy->keys = keys;
    return copy;
  }
  bool CopyFrom(const CElement& source) override {
    calls << "copy:" + source.GetName();
    return copyAnswer;
  }
  void SetContext(CPage*, IPanelProject* p) override {
    project = p;
    calls << "context";
  }
  void CreateRenderObjects() override {
    ReleaseRenderObjects();
    if (project) {
      render = project->CreateRenderObject(&owner);
      owner.SetRenderObject(render);
    }
  }
  void ReleaseRenderObjects() override {
    if (render && project)
      project->DestroyRenderObject(render);
    if (render)
      owner.SetRenderObject(nullptr);
    render = nullptr;
  }
  void ApplyChanges(uint16_t flags) override { calls << QString::asprintf("apply:%X", flags); }
  int SetProperty(const QString& name, const QString& value, int) override {
    calls << "set:" + name + "=" + value;
    return 1;
  }
  bool SetSubElementProperty(int, const QString& element, const QString& property, const QString& value,
                             int) override {
    if (element != subElementName)
      return false;
    calls << "subset:" + element + "." + property + "=" + value;
    return true;
  }
  void ShowParts(ActivationContext c) override { calls << QString::asprintf("show-parts:%d", int(c)); }
  void HideParts() override { calls << "hide-parts"; }
  void AddDepth(int delta) override { calls << QString::asprintf("add-depth:%d", delta); }
  int ClampDepthDelta(int delta) override { return std::max(delta, partDeltaFloor); }
  unsigned MaxPartDepth() const override { return maxPartDepth; }
  bool HasText() const override { return !text.isEmpty(); }
  QString GetDisplayText() const override { return text; }
  void RestoreRuntimeState() override { calls << "restore-runtime"; }
  void SetLocked(int lock) override { calls << QString::asprintf("lock:%d", lock); }
  void SetFixType(int fix) override { calls << QString::asprintf("fix:%d", fix); }
  // Parts held like a group's children: numbered by position with the row as sub-index.
  void NumberParts(int row) override {
    calls << "number";
    for (size_t i = 0; i < parts.size(); ++i)
      parts[i]->SetPlace(static_cast<int>(i), row);
  }
  bool InsertPart(std::unique_ptr<CElement>& part, int index, int subIndex) override {
    calls << QString::asprintf("insert-part:%d,%d", index, subIndex);
    if (index > static_cast<int>(parts.size()))
      return false;
    parts.insert(index < 0 ? parts.end() : parts.begin() + index, std::move(part));
    return true;
  }
  std::unique_ptr<CElement> RemovePart(int index, int subIndex) override {
    calls << QString::asprintf("remove-part:%d,%d", index, subIndex);
    if (index < 0 || index >= static_cast<int>(parts.size()))
      return nullptr;
    std::unique_ptr<CElement> part = std::move(parts[static_cast<size_t>(index)]);
    parts.erase(parts.begin() + index);
    part->SetPlace(-1, -1);
    return part;
  }
  CElement* GetChild(int index) override {
    if (parts.empty() || index >= static_cast<int>(parts.size()))
      return nullptr;
    return parts[index < 0 ? parts.size() - 1 : static_cast<size_t>(index)].get();
  }
  CElement* GetFirstChildOf() override { return GetChild(0); }
  void ShowPart(int index) override { calls << QString::asprintf("show-part:%d", index); }
  void ResetHighlight() override { calls << "reset-highlight"; }
  bool SetSelection(int row, bool) override {
    calls << QString::asprintf("select:%d", row);
    return acceptSelection;
  }
  void RelayoutRows() override { calls << "relayout"; }
  void LayoutParts() override { calls << "layout"; }
  void CollectNames(QStringList& list, uint16_t flags) override {
    list << QString::asprintf("%s:%X", kindName, flags);
  }
  void RenameElement(const QString& n, const QString& o, const QString&, const QString&, const QString&) override {
    calls << "rename:" + o + ">" + n;
  }
  void ListProperties(QStringList& list, int flags) override { list << QString::asprintf(" (S) probe:%X", flags); }

  // The canvas's live move and resize.
  void MoveResizeParts(int dl, int dt, int dr, int db, bool scale) override {
    calls << QString::asprintf("move-parts:%d,%d,%d,%d,%d", dl, dt, dr, db, scale);
  }
  void ResizeParts(int dl, int dt, int dr, int db, bool scale) override {
    calls << QString::asprintf("resize-parts:%d,%d,%d,%d,%d", dl, dt, dr, db, scale);
  }
  void EndPartsDrag() override { calls << "end-parts-drag"; }
  void MovePoints(int dl, int dt, int dr, int db, int mode) override {
    calls << QString::asprintf("move-points:%d,%d,%d,%d,%d", dl, dt, dr, db, mode);
  }
  void DropDragPoints() override { calls << "drop-points"; }
  bool RestoreDragPoints() override {
    calls << "restore-points";
    return true;
  }
  CElement* GetCaptionElement() const override { return caption; }
  bool CommitShownSize() override {
    calls << "commit-size";
    return sizeDiffers;
  }
  bool RevertShownSize() override {
    calls << "revert-size";
    return sizeDiffers;
  }

  CElement& owner;
  IPanelProject* project;
  IRenderObject* render = nullptr;
  Json::Value keys{Json::objectValue};
  QStringList calls;
  QString subElementName = "\x01";
  QString text;
  unsigned maxPartDepth = 0;
  int partDeltaFloor = INT32_MIN;
  bool copyAnswer = true;
  bool acceptSelection = false;
  bool sizeDiffers = false;
  const char* kindName = "probe";
  CElement* caption = nullptr;
  std::vector<std::unique_ptr<CElement>> parts;
};

inline ProbeBody* BodyOf(const CElement* e) { return e ? dynamic_cast<ProbeBody*>(e->GetAnyBody()) : nullptr; }

// Every kind loads a ProbeBody while one of these lives.
class ScopedProbeBodies {
public:
  ScopedProbeBodies() : m_old(SetElementBodyFactory(&Make)) {}
  ~ScopedProbeBodies() { SetElementBodyFactory(m_old); }

private:
  static std::unique_ptr<IElementBody> Make(int, CElement& owner, CPage*, IPanelProject* project) {
    return std::make_unique<ProbeBody>(owner, project);
  }
  ElementBodyFactory m_old;
};
