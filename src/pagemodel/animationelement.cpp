/*
 * Keeps a value text and a type for two element kinds and gives the owner element a render object.
 * The project makes and destroys that object, while the body and the owner each hold a pointer to
 * it, so the two pointers have to change together. A load takes in value and type before it
 * remakes the object. Clones and copies carry value and type alone, and a clone has no object
 * until CreateRenderObjects or a load makes one.
 */
#include "pagemodel/animationelement.h"

#include "core/texthelpers.h"
#include "pagemodel/element.h"
#include "pagemodel/pagejson.h"

const char* const kAnimationTypes[kFrameBodyTypeCount] = {"fileList", "anmFile"};
const char* const kSpecialTypes[kFrameBodyTypeCount] = {"mediaPlayer", "webBrowser"};

namespace {
constexpr uint16_t kChangeValue = 0x10;  // raised by a copy; nothing in these bodies acts on it
}

// The type table is kept by pointer and not copied: it must outlive the body and hold
// kFrameBodyTypeCount entries, because LoadJson walks that many.
CFrameBody::CFrameBody(int kind, const char* const* types, CElement& owner, CPage* page, IPanelProject* project)
    : m_pProject(project), m_pPage(page), m_pOwner(&owner), m_nKind(kind), m_pTypes(types) {}

CFrameBody::~CFrameBody() {
  if (m_pProject && m_pRenderObject) {
    m_pProject->DestroyRenderObject(m_pRenderObject);
    // A reload deletes the body and may make no new object: the element must not keep this one.
    if (m_pOwner->GetRenderObject() == m_pRenderObject)
      m_pOwner->SetRenderObject(nullptr);
  }
}

void CFrameBody::SaveJson(Json::Value& target, int index, bool /*leaveSubElementsOut*/) {
  Json::Value* out = pagejson::WriteTarget(target, index);
  if (!out)
    return;
  (*out)["value"] = pagejson::Plain(m_strValue);
  (*out)["type"] = m_pTypes[m_nType];
}

bool CFrameBody::LoadJson(const Json::Value& source, int /*index*/, bool noRenderObjects) {
  QString value;
  if (!pagejson::ReadPlain(source, "value", value))
    return false;
  // Cleared only after the value was read into a local, which is why a failed read leaves the body
  // untouched.
  Reset();
  m_strValue = value;
  QString type;
  if (pagejson::ReadPlain(source, "type", type)) {
    // Names are looked up in this body's own table: "anmFile" gives index 1 in an animation body
    // and matches nothing in a special one.
    for (int i = 0; i < kFrameBodyTypeCount; ++i)
      if (IsSameString(type, QLatin1String(m_pTypes[i])))
        m_nType = i;
  }
  if (m_pProject && !noRenderObjects)
    RecreateRenderObject();
  return true;
}

void CFrameBody::Serialize(QString& value, bool storing) {
  if (storing)
    value = m_strValue;
  else
    m_strValue = value;
}

void CFrameBody::SetContext(CPage* page, IPanelProject* project) {
  m_pPage = page;
  m_pProject = project;
}

void CFrameBody::RecreateRenderObject() {
  m_pProject->DestroyRenderObject(m_pRenderObject);
  m_pRenderObject = m_pProject->CreateRenderObject(m_pOwner);
  m_pOwner->SetRenderObject(m_pRenderObject);
}

void CFrameBody::CreateRenderObjects() {
  if (m_pProject)
    RecreateRenderObject();
}

void CFrameBody::ReleaseRenderObjects() {
  if (!m_pProject)
    return;
  m_pProject->DestroyRenderObject(m_pRenderObject);
  m_pRenderObject = nullptr;
  m_pOwner->SetRenderObject(nullptr);
}

bool CFrameBody::CopyFrom(const CElement& source) {
  if (!source.HasBodyOfKind(m_nKind))
    return true;
  // The cast alone would accept either kind, as both derive from CFrameBody; the kind test above
  // keeps a type index from moving to a body where it names something else.
  const auto* from = dynamic_cast<const CFrameBody*>(source.GetAnyBody());
  if (!from)
    return true;
  // Compared before CopyInto, after which the two values no longer differ.
  if (!IsSameString(m_strValue, from->m_strValue))
    m_pOwner->AddChangeFlags(kChangeValue);
  from->CopyInto(*this);
  return true;
}

int CFrameBody::SetProperty(const QString& /*name*/, const QString& /*value*/, int /*flag*/) { return 1; }

QString CFrameBody::GetProperty(const QString& name) {
  return name == QLatin1String("value") ? m_strValue : QString();
}

void CFrameBody::ListProperties(QStringList& list, int flags) {
  if (flags & 8)
    list << QStringLiteral(" (S) value");
}

CAnimationElement::CAnimationElement(CElement& owner, CPage* page, IPanelProject* project)
    : CFrameBody(kKindAnimation, kAnimationTypes, owner, page, project) {}

std::unique_ptr<IElementBody> CAnimationElement::Clone(CElement& owner) const {
  auto copy = std::make_unique<CAnimationElement>(owner, GetPage(), GetProject());
  CopyInto(*copy);
  return copy;
}

CSpecialElement::CSpecialElement(CElement& owner, CPage* page, IPanelProject* project)
    : CFrameBody(kKindSpecial, kSpecialTypes, owner, page, project) {}

std::unique_ptr<IElementBody> CSpecialElement::Clone(CElement& owner) const {
  auto copy = std::make_unique<CSpecialElement>(owner, GetPage(), GetProject());
  CopyInto(*copy);
  return copy;
}
