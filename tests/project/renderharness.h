// A small panel project whose render objects are the real ones: the page model's requests go
// to an ESScene with an image store, as the panel project will forward them. Declare elements
// and screens after the harness so that they go first.
#pragma once

#include "common/fakepanelproject.h"
#include "common/quietcanvashost.h"
#include "common/waitpictures.h"
#include "core/jsonfile.h"
#include "core/undorecord.h"
#include "pagemodel/element.h"
#include "project/childview.h"
#include "project/esobject.h"
#include "project/esscene.h"
#include "project/estexture.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

class RenderHarness : public RecordingProject {
public:
  RenderHarness() { scene.SetTextureCache(&cache); }
  IRenderObject* CreateRenderObject(CElement* element) override {
    ++made;
    return scene.Add(element);
  }
  IRenderObject* CreateImageRenderObject(CElement* element, const QString& picture) override {
    pictures << picture;
    ++made;
    return scene.AddImage(element, picture);
  }
  void DestroyRenderObject(IRenderObject* object) override {
    if (!object)
      return;
    ++destroyed;
    scene.Remove(static_cast<ESObject*>(object));
  }

  // An element of `type` at (x, y, w, h) with `body`, its render object shown with a context.
  std::unique_ptr<CElement> Make(const char* type, const std::string& body, int x, int y, int w, int h,
                                 int depth = 1, const char* name = "E") {
    auto e = Build(type, body, x, y, w, h, depth, name);
    Settle();
    return e;
  }
  // As Make, its picture still to come.
  std::unique_ptr<CElement> Build(const char* type, const std::string& body, int x, int y, int w, int h,
                                  int depth = 1, const char* name = "E") {
    auto e = std::make_unique<CElement>(nullptr, this, nullptr);
    Json::Value v;
    EXPECT_TRUE(ParseJson(body, v["body"])) << body;
    v["name"] = name;
    v["type"] = type;
    v["x"] = x;
    v["y"] = y;
    v["width"] = w;
    v["height"] = h;
    v["depth"] = depth;
    EXPECT_TRUE(e->LoadJson(v, 0, false));
    if (!e->GetRenderObject())
      e->CreateRenderObjects();
    e->UpdateGeometry();
    e->Activate(1);
    return e;
  }
  // Every picture asked for so far has come.
  void Settle() { WaitForPictures(cache); }
  static ESObject* Object(const CElement* e) { return static_cast<ESObject*>(e->GetRenderObject()); }

  ESTextureCache cache;
  ESScene scene;
};

// The main window as the canvas sees it: keeps pushed undo records.
class UndoCanvasHost : public QuietCanvasHost {
public:
  void PushUndoCommand(std::unique_ptr<CUndoRecord> record) override { history.Push(std::move(record)); }
  void LogButtonPressed(const QString& element) override { pressed << element; }
  ESTextureCache* ImageStore() override { return nullptr; }
  QStringList pressed;
  CUndoHistory history{64};
};
