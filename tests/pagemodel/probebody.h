// A kind body for the page model's tests: it keeps its "body" object as it was read, makes one
// render object through the project like a drawn body, and records the hooks the core calls.
#pragma once

#include "common/fakepanelproject.h"
#include "pagemodel/element.h"

#include <QStringList>

// Stands in for a drawn kind's body, so tests can watch what an element asks of it. While a
// ScopedProbeBodies lives, the element body factory hands out these objects, and BodyOf gets from
// an element back to its probe. Most hooks only append a short text to calls, so a test can
// compare both the calls and their order. The plain public fields at the end set what the query
// hooks answer. The owner is held by reference and is used even in the destructor, so it must
// outlive the body.
class ProbeBody : public IElementBody {
public:
  ProbeBody(CElement& owner, IPanelProject* project) : owner(owner), project(project) {}
  ~ProbeBody() override { ReleaseRenderObjects(); }

  void SaveJson(Json::Value& target, int index, bool leaveOut) override {
    // A negative index writes into target itself, otherwise into that array slot.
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
    // Only the keys are carried over: the copy starts with no render object and an empty call
    // list, so two bodies never release the same object.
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
    // Releasing first keeps a repeated call from losing the earlier object.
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
    // Makes a second release do nothing, such as the destructor's after an explicit one.
    render = nullptr;
  }
  void ApplyChanges(uint16_t flags) override { calls << QString::asprintf("apply:%X", flags); }
  int SetProperty(const QString& name, const QString& value, int) override {
    calls << "set:" + name + "=" + value;
    return 1;
  }
  bool SetSubElementProperty(int, const QString& element, const QString& property, const QString& value,
                             int) override {
    // A name that doesn't match is refused without being recorded.
    if (element != subElementName)
      return false;
    calls << "subset:" + element + "." + property + "=" + value;
    return true;
  }
  void ShowParts(ActivationContext c) override { calls << QString::asprintf("show-parts:%d", int(c)); }
  void HideParts() override { calls << "hide-parts"; }
  void AddDepth(int delta) override { calls << QString::asprintf("add-depth:%d", delta); }
  // With a floor of -2, a delta of -5 becomes -2 and 3 stays 3; the default floor lets every delta
  // through.
  int ClampDepthDelta(int delta) override { return std::max(delta, partDeltaFloor); }
  unsigned MaxPartDepth() const override { return maxPartDepth; }
  bool HasText() const override { return !text.isEmpty(); }
  QString GetDisplayText() const override { return text; }
  void RestoreRuntimeState() override { calls << "restore-runtime"; }
  void SetLocked(int lock) override { calls << QString::asprintf("lock:%d", lock); }
  void SetFixType(int fix) override { calls << QString::asprintf("fix:%d", fix); }
  void NumberParts(int) override { calls << "number"; }
  void ShowPart(int index) override { calls << QString::asprintf("show-part:%d", index); }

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
};

// Gives null for a null element, and also when its body is missing or of another type.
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
