// A project's load from its JSON in pieces: the project's and its screens' own keys first, then
// one element or page a step, so that a page of any number of elements loads over turns of the
// window's loop. An element's children (a group's, a list's rows, any compound part, to any
// depth) load a step each too, and the element's own work after them (its body's finish, its
// geometry) a step after its last child. The steps are LoadJson's, in its order: once done, the
// project is what CDeviceProject::LoadJson makes of the same JSON (which runs one of these to
// its end).
#pragma once

#include "pagemodel/elementload.h"

#include <json/value.h>

#include <functional>
#include <memory>
#include <vector>

class CDeviceProject;
class CElement;
class CPage;
class CScreen;

class CProjectLoad {
public:
  // `root` is kept for the load; the other form reads one its caller keeps until the load ends.
  CProjectLoad(CDeviceProject& project, std::shared_ptr<const Json::Value> root, bool noRender);
  CProjectLoad(CDeviceProject& project, const Json::Value& root, bool noRender);
  ~CProjectLoad();
  CProjectLoad(const CProjectLoad&) = delete;
  CProjectLoad& operator=(const CProjectLoad&) = delete;

  // The project's own keys: false, and the project unchanged, where LoadJson refuses the root.
  bool Begin();
  // Steps until `stop` answers true, asked after each step (one step at least): an element with
  // its render objects (one with children: its own keys, each child, then its end), or a page's
  // own keys. True while steps are left.
  bool Continue(const std::function<bool()>& stop);
  // A turn's piece: kStepsAtLeast steps, then on while the turn has room for split work
  // (qxms::TurnDeadlineWithin(ms)). True while steps are left.
  bool ContinueInTurn(int ms);
  // Every step left, now: for a caller that needs the whole project at once.
  void Finish();
  // The steps a turn's piece takes whatever the turn holds besides, so that the load ends in a
  // bounded number of turns beside split work that spends every turn's share: about 3 ms of 8 x 8
  // image elements in the release build, and more than any shipped panel has, which load in one.
  static constexpr int kStepsAtLeast = 1024;
  // The turn's clock is looked at every few steps past them: a look can cost a microsecond (a
  // virtual machine's clock), a step of an image element about three.
  static constexpr int kStepsALook = 8;
  bool Done() const { return m_bBegun && m_Frames.empty() && m_nScreen >= kScreens; }
  // Elements begun so far, children and parts among them: at most one a step.
  int ElementsLoaded() const { return m_nElements; }

private:
  static constexpr int kScreens = 2;  // portrait, then landscape
  // An element whose children are being loaded, a page being loaded (its elements, then its
  // sub-pages), or a screen's list of pages. Each goes to the frame below it once whole.
  struct Frame {
    std::unique_ptr<CElement> element;  // an element's frame
    std::unique_ptr<CElementLoad> load;  // let go of first: it points at the element
    std::unique_ptr<CPage> page;  // a page's frame; neither: the screen's own frame
    CScreen* screen = nullptr;
    const Json::Value* elements = nullptr;
    const Json::Value* pages = nullptr;
    unsigned nextElement = 0, nextPage = 0;
  };
  void Step();
  // An element's load begins: whole when it has no children, else in a frame of its own.
  void BeginElement(std::unique_ptr<CElement> element, const Json::Value& source);
  // A whole element goes to the frame on top: the element whose child it is, or the page.
  void PlaceElement(std::unique_ptr<CElement> element);
  void BeginScreen();
  void EndFrame();

  CDeviceProject& m_Project;
  std::shared_ptr<const Json::Value> m_pKept;
  const Json::Value& m_Root;
  bool m_bNoRender;
  bool m_bBegun = false;
  int m_nScreen = 0;  // the screen begun next
  std::vector<Frame> m_Frames;
  int m_nElements = 0;
};
