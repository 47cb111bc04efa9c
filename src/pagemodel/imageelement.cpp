/*
 * Keeps a picture name in two copies: the design copy is saved, and the shown copy is what the
 * render object is built from. Property writes replace the shown copy and rebuild at once, and the
 * design copy follows unless the project is attached. CopyFrom and RestoreRuntimeState only raise
 * a change flag on the owner, and the rebuild happens when ApplyChanges receives it. The body also
 * hands touch pad events to the project and keeps its link and variable names in step with
 * renames.
 */
#include "pagemodel/imageelement.h"

#include "pagemodel/element.h"
#include "pagemodel/pagejson.h"
#include "pagemodel/textelement.h"

namespace {
constexpr uint16_t kChangePicture = 0x10;
}

CImageElement::CImageElement(CElement& owner, CPage* page, IPanelProject* project)
    : m_pProject(project), m_pPage(page), m_pOwner(&owner) {}

CImageElement::~CImageElement() {
  if (m_pProject && m_pRenderObject) {
    m_pProject->DestroyRenderObject(m_pRenderObject);
    // The owner may hold a different object by now, which must not be cleared.
    if (m_pOwner->GetRenderObject() == m_pRenderObject)
      m_pOwner->SetRenderObject(nullptr);
  }
}

void CImageElement::SaveJson(Json::Value& target, int index, bool /*leaveSubElementsOut*/) {
  Json::Value* out = pagejson::WriteTarget(target, index);
  if (!out)
    return;
  Json::Value& v = *out;
  // The design copy is written, so a picture shown only while attached does not reach the file.
  v["value"] = pagejson::Escaped(m_strPicture);
  if (m_nTouch > 0) {
    v["touch"] = m_nTouch;
    v["xvar"] = pagejson::Escaped(m_strXVar);
    v["yvar"] = pagejson::Escaped(m_strYVar);
    v["xvarType"] = m_nXVarType;
    v["yvarType"] = m_nYVarType;
    v["rtype"] = m_nRType;
    v["time"] = m_dTime;
  }
  // The presence of "link" is itself the flag: LoadJson sets m_nHasLink when it finds the key.
  if (m_nHasLink) {
    v["link"] = pagejson::Escaped(m_strLink);
    v["lkey"] = pagejson::Escaped(m_strLinkKey);
  }
}

bool CImageElement::LoadJson(const Json::Value& source, int /*index*/, bool noRenderObjects) {
  // Read into a local before Reset, so a source without a "value" text leaves the body unchanged.
  QString picture;
  if (!pagejson::ReadEscaped(source, "value", picture))
    return false;
  Reset();
  m_strPicture = m_strShownPicture = picture;
  if (pagejson::ReadEscaped(source, "link", m_strLink))
    m_nHasLink = 1;
  // Has to be read before the test below, which decides whether the pad settings are read at all.
  pagejson::ReadInt(source, "touch", m_nTouch);
  if (m_nTouch > 0) {
    pagejson::ReadEscaped(source, "xvar", m_strXVar);
    pagejson::ReadEscaped(source, "yvar", m_strYVar);
    pagejson::ReadInt(source, "xvarType", m_nXVarType);
    pagejson::ReadInt(source, "yvarType", m_nYVarType);
    pagejson::ReadInt(source, "rtype", m_nRType);
    pagejson::ReadReal(source, "time", m_dTime);
  }
  pagejson::ReadEscaped(source, "lkey", m_strLinkKey);
  // Comes last because the object is built from the shown picture set above.
  if (m_pProject && !noRenderObjects) {
    m_pProject->DestroyRenderObject(m_pRenderObject);
    m_pRenderObject = m_pProject->CreateImageRenderObject(m_pOwner, m_strShownPicture);
    m_pOwner->SetRenderObject(m_pRenderObject);
  }
  return true;
}

// Loading changes the design copy only; RestoreRuntimeState later brings the shown copy into line.
void CImageElement::Serialize(QString& picture, bool storing) {
  if (storing)
    picture = m_strPicture;
  else
    m_strPicture = picture;
}

// Sets the defaults a load starts from. The render object is not touched and goes on showing the
// old picture until it is rebuilt.
void CImageElement::Reset() {
  m_strPicture.clear();
  m_strShownPicture.clear();
  m_nHasLink = 0;
  m_strLink.clear();
  m_strLinkKey = QStringLiteral("value");
  m_nTouch = 0;
  m_strXVar.clear();
  m_strYVar.clear();
  m_nXVarType = m_nYVarType = 1;
  m_nRType = 0;
  m_dTime = kDefaultPadTime;
}

std::unique_ptr<IElementBody> CImageElement::CloneLoaded(CElement& owner) const {
  // The copy below takes over every member, including the render object pointer. Refusing here
  // when one exists keeps two bodies from destroying the same object.
  if (m_pRenderObject)
    return nullptr;
  std::unique_ptr<CImageElement> copy(new CImageElement(*this));
  // The member copy still points at the old owner, so it must be redirected.
  copy->m_pOwner = &owner;
  return copy;
}

std::unique_ptr<IElementBody> CImageElement::Clone(CElement& owner) const {
  auto copy = std::make_unique<CImageElement>(owner, m_pPage, m_pProject);
  copy->m_strPicture = m_strPicture;
  copy->m_nHasLink = m_nHasLink;
  copy->m_strLink = m_strLink;
  copy->m_nTouch = m_nTouch;
  copy->m_strXVar = m_strXVar;
  copy->m_strYVar = m_strYVar;
  copy->m_nXVarType = m_nXVarType;
  copy->m_nYVarType = m_nYVarType;
  copy->m_nRType = m_nRType;
  copy->m_dTime = m_dTime;
  // The link key and the shown picture keep their defaults; the new element makes its own object.
  return copy;
}

bool CImageElement::CopyFrom(const CElement& source) {
  // A source of another kind changes nothing but still counts as success, unlike in the group
  // body.
  if (!source.HasBodyOfKind(kKindImage))
    return true;
  const auto* from = dynamic_cast<const CImageElement*>(source.GetAnyBody());
  if (!from)
    return true;
  // Tested before the assignment below, which would make both equal. The link key is not among the
  // copied fields.
  if (from->m_strPicture != m_strPicture)
    m_pOwner->AddChangeFlags(kChangePicture);
  m_strPicture = m_strShownPicture = from->m_strPicture;
  m_nHasLink = from->m_nHasLink;
  m_strLink = from->m_strLink;
  m_nTouch = from->m_nTouch;
  m_strXVar = from->m_strXVar;
  m_strYVar = from->m_strYVar;
  m_nXVarType = from->m_nXVarType;
  m_nYVarType = from->m_nYVarType;
  m_nRType = from->m_nRType;
  m_dTime = from->m_dTime;
  return true;
}

void CImageElement::SetContext(CPage* page, IPanelProject* project) {
  m_pPage = page;
  m_pProject = project;
}

// Replaces the render object, then repeats the owner's activation state and geometry, because the
// new object has received neither. Does nothing without a project.
void CImageElement::RecreatePicture() {
  if (!m_pProject)
    return;
  m_pProject->DestroyRenderObject(m_pRenderObject);
  m_pRenderObject = m_pProject->CreateImageRenderObject(m_pOwner, m_strShownPicture);
  m_pOwner->SetRenderObject(m_pRenderObject);
  if (m_pOwner->IsActive())
    m_pOwner->Activate(m_pOwner->GetActivationContext());
  else
    m_pOwner->Deactivate();
  m_pOwner->UpdateGeometry();
}

void CImageElement::CreateRenderObjects() { RecreatePicture(); }

void CImageElement::ReleaseRenderObjects() {
  if (!m_pProject)
    return;
  m_pProject->DestroyRenderObject(m_pRenderObject);
  // Cleared here and in the owner, so neither keeps a pointer to the destroyed object.
  m_pRenderObject = nullptr;
  m_pOwner->SetRenderObject(nullptr);
}

void CImageElement::ApplyChanges(uint16_t flags) {
  if (flags & kChangePicture)
    RecreatePicture();
}

void CImageElement::RestoreRuntimeState() {
  // Compared before the shown copy is overwritten. The flag only requests the rebuild, so an
  // unchanged picture causes none.
  if (m_strShownPicture != m_strPicture)
    m_pOwner->AddChangeFlags(kChangePicture);
  m_strShownPicture = m_strPicture;
}

void CImageElement::SetShownPicture(const QString& picture, bool always) {
  if (!always && picture == m_strShownPicture)
    return;
  m_strShownPicture = picture;
  // With design and shown copy both "a", setting "b" while attached changes only the shown copy,
  // and RestoreRuntimeState can return to "a". When not attached, or without a project, both
  // become "b".
  if (!(m_pProject && m_pProject->IsAttached()))
    m_strPicture = picture;
  RecreatePicture();
}

// Returns 1 for a known name even if the picture was the same and nothing was rebuilt.
int CImageElement::SetProperty(const QString& name, const QString& value, int /*flag*/) {
  if (name == QLatin1String("value")) {
    SetShownPicture(value, false);
    return 1;
  }
  if (name == QLatin1String("new_value")) {  // makes a panel reload a picture file of the same name
    SetShownPicture(value, true);
    return 1;
  }
  return 0;
}

QString CImageElement::GetProperty(const QString& name) {
  if (name == QLatin1String("value") || name == QLatin1String("new_value"))
    return m_strShownPicture;
  return QString();
}

void CImageElement::ListProperties(QStringList& list, int flags) {
  if (flags & 8)
    list << QStringLiteral(" (S) value") << QStringLiteral(" (S) new_value");
}

// Exports the design picture, not the shown one; without a cache the result is false.
bool CImageElement::LoadTextures(QIODevice* packFile, ITextureCache* cache, int /*libraryMark*/) {
  return cache ? cache->ExportImage(packFile, m_strPicture) : false;
}

// Refreshes the existing object in place, so activation and geometry need not be set again as in
// RecreatePicture.
void CImageElement::ReloadImage() {
  if (m_pRenderObject)
    m_pRenderObject->RefreshImage();
}

// The project receives the event under the owner's name; with touch at 0 the event is dropped.
// Drag and up follow the same rule.
void CImageElement::OnTouchPadDown(PanelPoint point) {
  if (m_nTouch && m_pOwner->GetProject())
    m_pOwner->GetProject()->OnTouchPadDown(m_pOwner->GetName(), point.x, point.y);
}

void CImageElement::OnTouchPadDrag(PanelPoint point) {
  if (m_nTouch && m_pOwner->GetProject())
    m_pOwner->GetProject()->OnTouchPadDrag(m_pOwner->GetName(), point.x, point.y);
}

void CImageElement::OnTouchPadUp(PanelPoint point) {
  if (m_nTouch && m_pOwner->GetProject())
    m_pOwner->GetProject()->OnTouchPadUp(m_pOwner->GetName(), point.x, point.y);
}

void CImageElement::RenameLink(const QString& newName, const QString& oldName) {
  m_strLink = RenamedLink(m_strLink, newName, oldName);
  // Variable names must match the old name completely: renaming "speed" leaves "speed2" alone.
  // They are considered only with touch on, whereas the link is handled in every case.
  if (m_nTouch > 0) {
    if (m_strXVar == oldName)
      m_strXVar = newName;
    if (m_strYVar == oldName)
      m_strYVar = newName;
  }
}
