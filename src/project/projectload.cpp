#include "project/projectload.h"

#include "pagemodel/element.h"
#include "pagemodel/page.h"
#include "pagemodel/pagejson.h"
#include "pagemodel/screen.h"
#include "platform/turnbudget.h"
#include "project/deviceproject.h"
#include "project/estexture.h"

#include <QString>
#include <utility>

namespace {

QString JsonText(const Json::Value& v) { return QString::fromUtf8(v.asCString()); }

}  // namespace

CProjectLoad::CProjectLoad(CDeviceProject& project, std::shared_ptr<const Json::Value> root, bool noRender)
    : m_Project(project), m_pKept(std::move(root)), m_Root(m_pKept ? *m_pKept : Json::Value::nullSingleton()),
      m_bNoRender(noRender) {}

CProjectLoad::CProjectLoad(CDeviceProject& project, const Json::Value& root, bool noRender)
    : m_Project(project), m_Root(root), m_bNoRender(noRender) {}

// A load left before its end leaves the project with what it loaded: the pages and elements under
// way are let go of here, with what they hold, the innermost first (an element before the element
// or page it was to join, a page before its parent). None of them is in the project's pages yet,
// so what stays (the scene, the picture store) is left with nothing of theirs.
CProjectLoad::~CProjectLoad() {
  while (!m_Frames.empty())
    m_Frames.pop_back();
}

bool CProjectLoad::Begin() {
  const Json::Value& in = m_Root;
  if (!in.isObject() || !in["deviceName"].isString())
    return false;
  CDeviceProject& p = m_Project;
  p.Clear();
  if (in["uiName"].isString()) p.m_strUiName = JsonText(in["uiName"]);
  if (p.m_strUiName.isEmpty()) p.m_strUiName = JsonText(in["deviceName"]);
  if (p.m_pDevice) p.m_strUiName = p.m_pDevice->m_Edit.m_strName;
  if (in["createdBy"].isString()) p.m_strCreatedBy = JsonText(in["createdBy"]);
  if (in["comments"].isString()) p.m_strComments = JsonText(in["comments"]);
  if (in["uiType"].isString()) p.m_strUiType = JsonText(in["uiType"]);

  const Json::Value& expand = in["expand"];
  if (expand.isBool()) p.m_nExpand = expand.asBool() ? 1 : 0;
  else if (expand.isInt()) p.m_nExpand = expand.asInt() == 1 ? 1 : 0;
  if (in["version"].isInt()) p.m_nVersion = in["version"].asInt();
  if (in["fixtype"].isInt()) p.m_nFixType = in["fixtype"].asInt();
  if (p.m_nFixType != 3) p.m_nFixType = 0;

  if (p.m_pDevice) p.m_nZoom = 100;
  if (in["zoom"].isInt()) p.m_nZoom = in["zoom"].asInt();
  if (in["gui_type"].isInt()) p.m_nGuiType = in["gui_type"].asInt();
  p.m_nZtp = 0;
  if (in["ztp"].isInt()) p.m_nZtp = in["ztp"].asInt();
  m_bBegun = true;
  m_nScreen = 0;
  BeginScreen();
  return true;
}

// The next screen with pages to load; past the last, the device list.
void CProjectLoad::BeginScreen() {
  CDeviceProject& p = m_Project;
  // A screen that fails to load stays with what it read; the project still loads.
  for (; m_nScreen < kScreens; ++m_nScreen) {
    const bool portrait = m_nScreen == 0;
    const Json::Value& view = m_Root[portrait ? "portraitView" : "landscapeView"];
    if (view.isNull()) {
      if (portrait) p.m_nPortraitActive = 0;
      continue;
    }
    std::unique_ptr<CScreen>& screen = portrait ? p.m_pPortrait : p.m_pLandscape;
    screen = std::make_unique<CScreen>(&p, portrait ? 0 : 1);
    if (screen->LoadOwnJson(view)) {
      Frame frame;
      frame.screen = screen.get();
      frame.pages = pagejson::ArrayMember(view, "mainPages");
      m_Frames.push_back(std::move(frame));
      return;
    }
    if (portrait) p.m_nPortraitActive = 1;
  }
  if (!p.m_pDeviceManager) p.m_pDeviceManager = std::make_unique<CSDeviceManager>(&p, p.m_pControlSystem);
  if (!m_Root["deviceManager"].isNull()) p.m_pDeviceManager->LoadJson(m_Root["deviceManager"], 0);
}

bool CProjectLoad::Continue(const std::function<bool()>& stop) {
  if (!m_bBegun)
    return false;
  while (!Done()) {
    Step();
    if (stop())
      break;
  }
  return !Done();
}

bool CProjectLoad::ContinueInTurn(int ms) {
  const qxms::TurnStop turn = qxms::TurnDeadlineWithin(ms);
  int steps = 0;
  return Continue([&] { return ++steps >= kStepsAtLeast && steps % kStepsALook == 0 && turn.hasExpired(); });
}

void CProjectLoad::Finish() {
  Continue([] { return false; });
}

void CProjectLoad::Step() {
  Frame& f = m_Frames.back();
  if (f.element) {
    const Json::Value* source = nullptr;
    if (std::unique_ptr<CElement> child = f.load->NextChild(source))
      BeginElement(std::move(child), *source);  // `f` is not used after this
    else
      EndFrame();
    return;
  }
  const Json::Value* entry = nullptr;
  std::unique_ptr<CPage> page;
  if (f.page && f.elements && f.nextElement < f.elements->size()) {
    auto element = std::make_unique<CElement>(f.page.get(), f.page->GetProject(), nullptr);
    BeginElement(std::move(element), (*f.elements)[f.nextElement++]);
    return;
  }
  if (f.pages && f.nextPage < f.pages->size()) {
    entry = &(*f.pages)[f.nextPage++];
    page = f.page ? std::make_unique<CPage>(f.page->GetScreen(), f.page->GetProject(), f.page.get())
                  : std::make_unique<CPage>(f.screen, f.screen->GetProject(), nullptr);
  }
  if (!page) {
    EndFrame();
    return;
  }
  // An entry that cannot be read still adds a default page.
  Frame next;
  if (page->LoadOwnJson(*entry)) {
    next.elements = pagejson::ArrayMember(*entry, "elements");
    next.pages = pagejson::ArrayMember(*entry, "pages");
    if (next.elements && !m_bNoRender && m_Project.m_Scene.GetTextureCache())
      m_Project.m_Scene.GetTextureCache()->ExpectNames(next.elements->size());
  }
  next.page = std::move(page);
  m_Frames.push_back(std::move(next));  // `f` is not used after this
}

void CProjectLoad::BeginElement(std::unique_ptr<CElement> element, const Json::Value& source) {
  ++m_nElements;
  CElementLoad load(*element, source, m_bNoRender);
  // An entry that cannot be read still adds a default element.
  if (load.Begin()) {
    if (load.HasChildren()) {
      Frame next;
      next.load = std::make_unique<CElementLoad>(std::move(load));
      next.element = std::move(element);
      m_Frames.push_back(std::move(next));
      return;
    }
    load.End();
  }
  PlaceElement(std::move(element));
}

void CProjectLoad::PlaceElement(std::unique_ptr<CElement> element) {
  Frame& parent = m_Frames.back();
  if (parent.element)
    parent.load->TakeChild(std::move(element));
  else
    parent.page->AddLoadedElement(std::move(element));
}

void CProjectLoad::EndFrame() {
  Frame done = std::move(m_Frames.back());
  m_Frames.pop_back();
  if (done.element) {
    // An element joins its parent once whole, as LoadJson hands it over.
    done.load->End();
    done.load.reset();
    PlaceElement(std::move(done.element));
    return;
  }
  if (done.page) {
    // A page joins its parent once whole, as LoadJson adds it.
    Frame& parent = m_Frames.back();
    if (parent.page)
      parent.page->AddLoadedSubPage(std::move(done.page));
    else
      parent.screen->AddLoadedPage(std::move(done.page));
    return;
  }
  if (m_nScreen == 0) m_Project.m_nPortraitActive = 1;
  ++m_nScreen;
  BeginScreen();
}
