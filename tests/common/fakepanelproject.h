// A panel project and render objects as the page model sees them, for tests: the project
// records what the page model asks of it and counts the render objects it makes and destroys;
// a render object clips like the real one and answers hits only while shown and visible.
#pragma once

#include "pagemodel/element.h"
#include "pagemodel/projectseam.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <memory>
#include <vector>

// Lets page model code create, show, hit-test and destroy render objects without drawing anything.
// The project makes each object, owns it and hands out a raw pointer; the object then keeps its
// own rectangles, flags and call counters for a test to read. Requests that concern pages, events
// and pictures are written to lists on the project instead of being carried out.
class FakeRenderObject : public IRenderObject {
public:
  explicit FakeRenderObject(CElement* element) : element(element) {}

  void Show(int m) override {
    // Sampled only here: a later change of the element's runtime visibility has no effect on hits
    // until the next Show. Without an element the object counts as visible.
    visible = !element || element->GetRuntimeVisible() != 0.0;
    mode = m;
    shown = true;
    ++shows;
  }
  void Hide() override {
    shown = false;
    mode = 0;
    ++hides;
  }
  bool IsShown() const override { return shown; }
  void UpdateDepth(int d) override { depth = d; }
  void SetRect(const PanelRect& d, const PanelRect& c, PanelPoint o) override {
    display = d;
    clip = c;
    origin = o;
    ++rects;
  }
  // (display + origin) ∩ clip ∩ 0,0,2048,2048.
  PanelRect GetVisibleRect() const override { return display.Offset(origin).Intersect(clip).Intersect(kFullClipRect); }
  // The clip limits hits as well as display: a span of 0 to 100 shifted by an origin of 50 and
  // clipped to 0 to 120 can be hit only from 50 to 120.
  bool PtInRect(int x, int y) const override { return shown && visible && GetVisibleRect().Contains(x, y); }
  // On a hidden object this clears the flag rather than leaving it alone; Hover works the same
  // way, while Focus ignores shown.
  void Select() override { selected = shown; }
  void Deselect() override { selected = false; }
  void Hover() override { hovered = shown; }
  void Unhover() override { hovered = false; }
  void Focus() override { focused = true; }
  void Unfocus() override { focused = false; }
  void SetMark(int m) override { mark = m; }
  // The comma operator counts the call and then yields false.
  bool BuildText() override { return ++textBuilds, false; }
  bool BuildGraphic() override { return ++graphicBuilds, false; }
  void RefreshImage() override { ++imageRefreshes; }
  void CopyImageToDefaultFolder() override { ++imageCopies; }

  CElement* element;
  bool shown = false, visible = true, selected = false, hovered = false, focused = false;
  int mode = 0, depth = 0, mark = 0, shows = 0, hides = 0, rects = 0;
  int textBuilds = 0, graphicBuilds = 0, imageRefreshes = 0, imageCopies = 0;
  PanelRect display, clip = kFullClipRect;
  PanelPoint origin;
};

// Owns the render objects through live. As long as a test leaves that list alone, made minus
// destroyed equals its size, so a leaked object shows up as a remaining entry.
class RecordingProject : public IPanelProject {
public:
  struct Rename {
    QString newName, oldName, page, parent, grandparent;
  };

  ~RecordingProject() override = default;

  bool IsAttached() const override { return attached; }
  CSDevice* GetControllingDevice() const override { return nullptr; }
  IElementTimers* ElementTimers() override { return timers; }
  void RedrawCanvas() override { ++redraws; }

  IRenderObject* CreateRenderObject(CElement* element) override { return Make(element); }
  IRenderObject* CreateImageRenderObject(CElement* element, const QString& picture) override {
    // The picture name is kept only in this list; the object made is the same kind as for any
    // other element.
    pictures << picture;
    return Make(element);
  }
  void DestroyRenderObject(IRenderObject* object) override {
    if (!object)
      return;
    // Compares addresses without dereferencing the argument, so a pointer whose object is already
    // gone can be counted instead of read.
    auto it = std::find_if(live.begin(), live.end(), [&](const auto& o) { return o.get() == object; });
    if (it == live.end()) {
      ++unknownDestroys;  // twice, or never ours
      return;
    }
    // Erasing the entry deletes the object, so the caller's pointer is dead from here on.
    live.erase(it);
    ++destroyed;
  }

  QString FormatText(const QString& pattern, const QString&, const QString&, const QString&,
                     const QString&) override {
    // The pattern comes back with nothing substituted; the other arguments are ignored.
    return pattern;
  }

  CPage* GetCurrentPage() const override { return currentPage; }
  void SetCurrentPage(CPage* page, bool) override { currentPage = page; }
  bool DetachScreen(CScreen*) override { return false; }

  void ForgetPage(CPage* page) override { forgotten.push_back(page); }

  void RenameInPages(const QString& n, const QString& o, const QString& p, const QString& pp,
                     const QString& gp) override {
    // Filled by position, so the order must match the fields of Rename.
    renames.push_back({n, o, p, pp, gp});
  }
  void RenamePage(const QString& n, const QString& first, const QString& second, const QString& third) override {
    events << "rename-page:" + n + "|" + first + "|" + second + "|" + third;
  }
  void BroadcastEvent(const QString& t1, const QString& t2, const QString& t3, const QString& t4,
                      const QString& t5, const QString& t6) override {
    // Empty fields keep their separators: "a" followed by five empty texts gives
    // "broadcast:a|||||".
    events << "broadcast:" + QStringList{t1, t2, t3, t4, t5, t6}.join('|');
  }

  void OnButtonPressed(const QString& e) override { events << "press:" + e; }
  void OnSliderChanged(const QString& e, const QString& v) override { events << "slider:" + e + "=" + v; }
  void OnTouchPadDown(const QString& e, int x, int y) override { Pad("paddown:", e, x, y); }
  void OnTouchPadDrag(const QString& e, int x, int y) override { Pad("paddrag:", e, x, y); }
  void OnTouchPadUp(const QString& e, int x, int y) override { Pad("padup:", e, x, y); }
  void OnElementHit(CElement*, int) override { ++hits; }

  // Gives the oldest live object when an element has several, and null when it has none.
  FakeRenderObject* Find(const CElement* element) const {
    for (const auto& o : live)
      if (o->element == element)
        return o.get();
    return nullptr;
  }

  bool attached = true;
  IElementTimers* timers = nullptr;
  CPage* currentPage = nullptr;
  std::vector<CPage*> forgotten;
  std::vector<std::unique_ptr<FakeRenderObject>> live;
  int made = 0, destroyed = 0, unknownDestroys = 0, redraws = 0, hits = 0;
  std::vector<Rename> renames;
  QStringList events, pictures;
  std::vector<PanelPoint> padPoints;  // the point of every pad event, in order

private:
  void Pad(const char* what, const QString& e, int x, int y) {
    // The text carries no coordinates. They go to padPoints, whose index counts pad events only
    // and so differs from the index in events once other events are mixed in.
    events << QLatin1String(what) + e;
    padPoints.push_back({x, y});
  }
  FakeRenderObject* Make(CElement* element) {
    live.push_back(std::make_unique<FakeRenderObject>(element));
    ++made;
    // The object lives on the heap, so this pointer survives growth of the vector and stays valid
    // until DestroyRenderObject.
    return live.back().get();
  }
};
