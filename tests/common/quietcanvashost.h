// The main window as the canvas sees it, doing nothing with what the canvas tells it: the
// program's answers (network mode, the canvas's owner) and an image store of its own. A test or
// bench overrides what it records.
#pragma once

#include "core/undorecord.h"
#include "project/childview.h"
#include "project/estexture.h"

#include <memory>

class QuietCanvasHost : public ICanvasHost {
public:
  void OnCommandTimer() override {}
  void OnReplyTimeout() override {}
  void OnWaitTimer() override {}
  void OnScanTimer() override {}
  void OnPreviewTimer() override {}
  void OnSwitcherLoadTimer() override {}
  void OnProjectClockTick() override {}
  void OnCanvasZoomChanged(int) override {}
  bool IsNetworkMode() const override { return true; }
  void AddStatusLineTimed(const QString&) override {}
  void ShowCanvasMessage(const QString&) override {}
  void PushUndoCommand(std::unique_ptr<CUndoRecord>) override {}
  bool IsCanvasOwner() const override { return true; }
  void LogButtonPressed(const QString&) override {}
  ESTextureCache* ImageStore() override { return &cache; }
  ESTextureCache cache;
};
