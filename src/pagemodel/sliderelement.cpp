/*
 * Keeps a slider's value, range and travel and spreads them over child elements: two track images,
 * three texts and a knob. Value, range, length and steps are held twice, as stored and as shown;
 * properties and drags work on the shown ones, and the stored ones follow while the project is not
 * attached. UpdateValue turns the shown value into texts and the knob offset m_ptKnob, and
 * LayoutParts then places and clips the parts by that offset, so they run in that order. m_nFlags
 * says which parts are wanted, m_pParts which exist.
 */
#include "pagemodel/sliderelement.h"

#include "pagemodel/element.h"
#include "pagemodel/elementload.h"
#include "pagemodel/pagejson.h"
#include "pagemodel/projectseam.h"
#include "pagemodel/propertyvalues.h"
#include "pagemodel/textelement.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

// m_nMode is a position in this list, while JSON and the "type" property carry the word, so a
// changed order changes what a given m_nMode stands for.
const char* const kSliderModes[kSliderModeCount] = {"hfield", "vfield", "hsteps",    "vsteps",
                                                    "hfix",   "vfix",   "hfixsteps", "vfixsteps"};
const char* const kSliderTextModes[kSliderTextModeCount] = {"fix", "uvfix", "move", "uvmove"};
// Rows are not in part-index order: textMin is row 1, but its element sits in
// m_pParts[kSliderMinText]. Loading counts in rows, most other code in part indexes. The six flag
// bits are distinct and together make the 0x3F that Reset sets.
const SliderPartRow kSliderParts[kSliderPartCount] = {
    {"imageMin", 0x01, kKindImage, kSliderMinImage, 1, 1, 24},
    {"textMin", 0x10, kKindText, kSliderMinText, 4, 3, 28},
    {"imageMax", 0x02, kKindImage, kSliderMaxImage, 2, 2, 25},
    {"textMax", 0x20, kKindText, kSliderMaxText, 4, 4, 29},
    {"buttonCur", 0x04, kKindButton, kSliderKnob, 3, 5, 26},
    {"textCur", 0x08, kKindText, kSliderValueText, 4, 7, 27},
};

namespace {

// CopyFrom raises both flags on the owner and RestoreRuntimeState the value one; ApplyChanges acts
// on them.
constexpr uint16_t kChangeValue = 0x10;
constexpr uint16_t kChangeParts = 0x40;
// A release at exactly this point ends a drag without applying the last travel.
constexpr PanelPoint kCancelPoint{-2048, -2048};
// The clip of a track image that misses the slider: one pixel far outside any page.
constexpr PanelRect kOffPageClip{32766, 32766, 32767, 32767};

// The row of a part index; part indexes 0..5 are all in the table.
const SliderPartRow& RowOf(int part) {
  for (const SliderPartRow& row : kSliderParts)
    if (row.part == part)
      return row;
  return kSliderParts[0];
}

// The match is exact, case included. The loader turns the -1 into entry 0, while SetProperty
// refuses the word.
int Lookup(const char* const* names, int count, const QString& name) {
  for (int i = 0; i < count; ++i)
    if (name == QLatin1String(names[i]))
      return i;
  return -1;
}

// Values from texts and files can be anything: conversions to int saturate.
int ToInt(double d) {
  // NaN passes through a clamp unchanged and its conversion to int is undefined, so it is answered
  // first. Otherwise -3.7 gives -3 and 1e12 gives 2147483647.
  if (std::isnan(d))
    return 0;
  return static_cast<int>(std::clamp(std::trunc(d), -2147483648.0, 2147483647.0));
}

// The bounds may come in either order, which std::clamp alone does not allow: with min 10 and max
// 0, a value of 12 becomes 10.
double Clamped(double v, double a, double b) { return std::clamp(v, std::min(a, b), std::max(a, b)); }

// "%f" of the number rounded to single precision, as the texts show it.
QString SingleText(double d) { return QString::asprintf("%f", static_cast<double>(static_cast<float>(d))); }

}  // namespace

CSliderElement::CSliderElement(CElement& owner, CPage* page, IPanelProject* project)
    : m_pProject(project), m_pPage(page), m_pOwner(&owner) {}

CSliderElement::~CSliderElement() {
  if (m_pProject && m_pRenderObject) {
    m_pProject->DestroyRenderObject(m_pRenderObject);
    // The owner's pointer is cleared only if it still names the object just destroyed; one set by
    // somebody else stays.
    if (m_pOwner->GetRenderObject() == m_pRenderObject)
      m_pOwner->SetRenderObject(nullptr);
  }
}

// Answers null for an index out of range as well as for an empty slot, so callers test only the
// pointer.
CElement* CSliderElement::GetPart(int part) const {
  return part >= 0 && part < kSliderPartCount ? m_pParts[part].get() : nullptr;
}

// While this is true, property changes and drags leave the stored value, minimum and length alone,
// so RestoreRuntimeState can go back to the stored value.
bool CSliderElement::IsAttached() const { return m_pProject && m_pProject->IsAttached(); }

// --- JSON

void CSliderElement::SaveJson(Json::Value& target, int index, bool /*leaveSubElementsOut*/) {
  Json::Value* out = pagejson::WriteTarget(target, index);
  if (!out)
    return;
  Json::Value& v = *out;
  v["value"] = m_dValue;
  v["type"] = kSliderModes[m_nMode];
  v["nSteps"] = m_nSteps;
  v["min"] = m_dMin;
  v["max"] = m_dMax;
  v["length"] = m_nLength;
  v["textType"] = kSliderTextModes[m_nTextMode];
  v["flags"] = m_nFlags;
  for (const SliderPartRow& row : kSliderParts) {
    CElement* part = GetPart(row.part);
    // A part is written only if it exists and its flag is set. A flag without a part still goes
    // out in "flags", so the wish for that part survives a save and a load.
    if (!part || !(m_nFlags & row.flag))
      continue;
    Json::Value object(Json::objectValue);
    part->SaveJson(object, -1, false);
    v[row.key] = std::move(object);
  }
  if (m_bHasLink) {
    v["link"] = pagejson::Escaped(m_strLink);
    v["lkey"] = pagejson::Escaped(m_strLinkKey);
  }
}

bool CSliderElement::LoadJson(const Json::Value& source, int /*index*/, bool noRenderObjects) {
  return LoadBodyWhole(*this, *m_pOwner, source, noRenderObjects);
}

bool CSliderElement::BeginLoad(const Json::Value& source, bool /*noRenderObjects*/, ChildSources& children) {
  // The value is read before Reset, so a source without a readable "value" is refused with the
  // slider unchanged.
  double value = 0.0;
  if (!pagejson::ReadReal(source, "value", value))
    return false;
  Reset();
  // Reset has set all six bits. They are cleared because the loaded parts and the "flags" number
  // must bring them in again.
  m_nFlags = 0;
  m_dValue = value;
  if (pagejson::ReadEscaped(source, "link", m_strLink))
    m_bHasLink = 1;
  pagejson::ReadEscaped(source, "lkey", m_strLinkKey);
  QString name;
  // An unknown word makes Lookup answer -1, which max turns into 0, the first mode "hfield".
  if (pagejson::ReadPlain(source, "type", name))
    m_nMode = std::max(0, Lookup(kSliderModes, kSliderModeCount, name));
  if (pagejson::ReadPlain(source, "textType", name))
    m_nTextMode = std::max(0, Lookup(kSliderTextModes, kSliderTextModeCount, name));
  pagejson::ReadInt(source, "nSteps", m_nSteps);
  pagejson::ReadInt(source, "length", m_nLength);
  pagejson::ReadReal(source, "min", m_dMin);
  pagejson::ReadReal(source, "max", m_dMax);
  // A part's slot is its row in kSliderParts.
  for (int i = 0; i < kSliderPartCount; ++i) {
    const char* key = kSliderParts[i].key;
    // A null member counts as absent. The pointer leads into source, so source must stay alive and
    // unchanged until the children have been read.
    const Json::Value* member = source.isObject() ? source.find(key, key + strlen(key)) : nullptr;
    if (member && !member->isNull())
      children.push_back(ChildSource{member, i, false});
  }
  return true;
}

// The slot is a row number from BeginLoad and is translated to the part index here. A slot out of
// range leaves the child with the caller.
void CSliderElement::TakeLoadedChild(int slot, std::unique_ptr<CElement>& child) {
  if (slot < 0 || slot >= kSliderPartCount)
    return;
  const SliderPartRow& row = kSliderParts[slot];
  m_pParts[row.part] = std::move(child);
  m_nFlags |= row.flag;
}

void CSliderElement::EndLoad(const Json::Value& source, bool noRenderObjects) {
  int flags = 0;
  // The number is added to the bits of the loaded parts: a source with only textMin and flags 0x04
  // ends at 0x14. The knob named by 0x04 is then missing until CreateMissingParts builds it.
  if (pagejson::ReadInt(source, "flags", flags))
    m_nFlags |= static_cast<uint16_t>(flags);
  if (m_pProject && !noRenderObjects)
    RecreateRenderObject();
  // UpdateValue computes from the shown numbers, so they must be filled first. With
  // noRenderObjects the texts and the knob offset wait for CreateRenderObjects, which calls
  // UpdateValue itself.
  m_dShownValue = m_dValue;
  m_nShownSteps = m_nSteps;
  m_nShownLength = m_nLength;
  m_dShownMin = m_dMin;
  m_dShownMax = m_dMax;
  if (!noRenderObjects)
    UpdateValue();
}

void CSliderElement::Serialize(double& value, bool storing) {
  if (storing)
    value = m_dValue;
  else
    m_dValue = value;
}

// Stored and shown numbers go back together and the parts are deleted. Owner, page, project and
// render object stay, so a reload keeps its place in the project.
void CSliderElement::Reset() {
  m_dValue = m_dShownValue = 0.0;
  m_nMode = 0;
  m_nSteps = m_nShownSteps = 1;
  m_nLength = m_nShownLength = 1;
  m_dMin = m_dShownMin = 0.0;
  m_dMax = m_dShownMax = 1.0;
  m_nTextMode = 0;
  m_nFlags = 0x3F;
  for (auto& part : m_pParts)
    part.reset();
  m_ptKnob = m_ptGrab = PanelPoint{};
  m_bHasLink = 0;
  m_strLink.clear();
  m_strLinkKey = QStringLiteral("value");
}

// --- clone and copy

std::unique_ptr<IElementBody> CSliderElement::Clone(CElement& owner) const {
  // The parts are not copied: the clone's slots start empty although its flags name them.
  // CreateMissingParts works from that difference.
  auto copy = std::make_unique<CSliderElement>(owner, m_pPage, m_pProject);
  copy->m_dValue = m_dValue;
  copy->m_nSteps = m_nSteps;
  copy->m_nMode = m_nMode;
  copy->m_nLength = m_nLength;
  copy->m_nFlags = m_nFlags;
  copy->m_dMin = m_dMin;
  copy->m_dMax = m_dMax;
  copy->m_nTextMode = m_nTextMode;
  copy->m_ptKnob = m_ptKnob;
  copy->m_bHasLink = m_bHasLink;
  copy->m_strLink = m_strLink;
  return copy;
}

bool CSliderElement::CopyFrom(const CElement& source) {
  if (!source.HasBodyOfKind(kKindSlider))
    return false;
  const auto* from = dynamic_cast<const CSliderElement*>(source.GetAnyBody());
  if (!from)
    return false;
  // The comparisons must come before the assignments below, or no difference would be left to
  // report.
  if (m_dValue != from->m_dValue)
    m_pOwner->AddChangeFlags(kChangeValue);
  if (m_nFlags != from->m_nFlags)
    m_pOwner->AddChangeFlags(kChangeParts);
  m_dValue = from->m_dValue;
  m_nSteps = from->m_nSteps;
  m_nMode = from->m_nMode;
  m_nLength = from->m_nLength;
  m_nFlags = from->m_nFlags;
  m_dMin = from->m_dMin;
  m_dMax = from->m_dMax;
  m_nTextMode = from->m_nTextMode;
  m_ptKnob = from->m_ptKnob;
  m_bHasLink = from->m_bHasLink;
  m_strLink = from->m_strLink;
  // The shown numbers start from the source's stored ones, so a value the source only shows at the
  // moment is not taken over.
  m_dShownValue = m_dValue;
  m_nShownSteps = m_nSteps;
  m_nShownLength = m_nLength;
  m_dShownMin = m_dMin;
  m_dShownMax = m_dMax;
  return true;
}

// --- context, render objects, change flags and restoring

void CSliderElement::SetContext(CPage* page, IPanelProject* project) {
  // The render object is left alone here. ReleaseRenderObjects destroys it through m_pProject, so
  // it has to run before the project is exchanged.
  m_pPage = page;
  m_pProject = project;
  for (const SliderPartRow& row : kSliderParts)
    if (CElement* part = GetPart(row.part))
      part->SetContext(page, project, m_pOwner, false);
}

// Needs a project; the callers test for one. Body and owner hold the same pointer, so both are set
// together.
void CSliderElement::RecreateRenderObject() {
  m_pProject->DestroyRenderObject(m_pRenderObject);
  m_pRenderObject = m_pProject->CreateRenderObject(m_pOwner);
  m_pOwner->SetRenderObject(m_pRenderObject);
}

void CSliderElement::CreateRenderObjects() {
  for (const SliderPartRow& row : kSliderParts)
    if (CElement* part = GetPart(row.part))
      part->CreateRenderObjects();
  if (m_pProject)
    RecreateRenderObject();
  // Runs without a project too, since the texts and the knob offset do not depend on a render
  // object.
  UpdateValue();
}

void CSliderElement::ReleaseRenderObjects() {
  for (const SliderPartRow& row : kSliderParts)
    if (CElement* part = GetPart(row.part))
      part->ReleaseRenderObjects();
  if (!m_pProject)
    return;
  m_pProject->DestroyRenderObject(m_pRenderObject);
  m_pRenderObject = nullptr;
  m_pOwner->SetRenderObject(nullptr);
}

void CSliderElement::ApplyChanges(uint16_t flags) {
  if (flags & kChangeValue) {
    // UpdateValue works from the shown value, not from this one, so whoever raises kChangeValue
    // also brings m_dShownValue in line, as CopyFrom and RestoreRuntimeState do.
    m_dValue = Clamped(m_dValue, m_dMin, m_dMax);
    UpdateValue();
    LayoutParts();
  }
  if (flags & kChangeParts) {
    // Missing parts are built before ShowParts, so that new ones are activated along with the
    // rest.
    CreateMissingParts();
    if (m_pOwner->UpdateActiveFromRender())
      ShowParts(m_pOwner->GetActivationContext());
  }
}

void CSliderElement::CreateMissingParts() {
  // In part-index order: min image, max image, knob, value text, min text, max text.
  for (int index = 0; index < kSliderPartCount; ++index) {
    const SliderPartRow& row = RowOf(index);
    // Existing parts are left as they are, so repeated calls add nothing.
    if (!(m_nFlags & row.flag) || m_pParts[index])
      continue;
    // A new part is described in JSON and goes through the element's own loader, so it is set up
    // the same way as one from a file.
    Json::Value v(Json::objectValue);
    v["name"] = "Empty";
    v["type"] = ElementKindName(row.kind);
    v["x"] = 0;
    v["y"] = 0;
    v["width"] = 8;
    v["height"] = 8;
    // The part lies above its owner by the row's offset, but never above kMaxDepth.
    v["depth"] = static_cast<int>(std::min<unsigned>(m_pOwner->GetDepth() + row.createDepth, kMaxDepth));
    v["body"] = Json::Value(Json::objectValue);
    if (row.kind != kKindButton)
      v["body"]["value"] = "";
    auto part = std::make_unique<CElement>(m_pPage, m_pProject, m_pOwner);
    // The load is told to make no render objects; they are created in the next step, when the part
    // is complete.
    part->LoadJson(v, 0, true);
    part->CreateRenderObjects();
    m_pParts[index] = std::move(part);
  }
}

void CSliderElement::RestoreRuntimeState() {
  // A zero grab point means that no drag is running, so a drag in progress ends here.
  m_ptGrab = PanelPoint{};
  CElement* text = GetPart(kSliderValueText);
  // OnRelease hides a text that shows only while held. An active slider gets it back here, as
  // ShowParts would show it when not attached.
  if (text && (m_nFlags & 0x08) && TextOnlyWhileHeld() && m_pOwner->IsActive())
    text->Activate(0);
  // The difference is tested before the shown value is overwritten; afterwards it could not be
  // seen.
  if (m_dShownValue != m_dValue)
    m_pOwner->AddChangeFlags(kChangeValue);
  m_dShownValue = m_dValue;
  for (const SliderPartRow& row : kSliderParts)
    if (CElement* part = GetPart(row.part))
      part->RestoreRuntimeState();
}

// --- value and layout

void CSliderElement::UpdateValue() {
  const bool attached = IsAttached();
  if (Snaps() && m_nShownSteps > 1) {
    // Steps count the stops, both ends included, so 5 steps over 0..10 make 4 gaps of 2.5. The
    // test for more than one step keeps the divisor above zero.
    const double step = (m_dShownMax - m_dShownMin) / (m_nShownSteps - 1);
    // No step, no grid: the value stays finite. The grid counts from 0, so a snapped value is
    // kept inside the range.
    if (step != 0.0 && std::isfinite(step)) {
      // Rounds to the nearest stop: with step 2.5, 6 gives trunc(2.4 + 0.5) = 2 and so 5. With a
      // range of 1..10 and step 3, the value 1 rounds to 0 and the clamp brings it back to 1.
      const double snapped = step * std::trunc(m_dShownValue / step + 0.5);
      if (std::isfinite(snapped))
        m_dShownValue = Clamped(snapped, m_dShownMin, m_dShownMax);
    }
  }
  // Outside an attached project the shown value is also the one to keep, and SaveJson writes it.
  if (!attached)
    m_dValue = m_dShownValue;
  if (CElement* text = GetPart(kSliderValueText))
    text->SetProperty(QStringLiteral("format"), SingleText(m_dShownValue), 0);
  if (CElement* text = GetPart(kSliderMinText))
    text->SetProperty(QStringLiteral("format"), SingleText(m_dShownMin), 0);
  if (CElement* text = GetPart(kSliderMaxText))
    text->SetProperty(QStringLiteral("format"), SingleText(m_dShownMax), 0);
  // A range of no width leaves the knob at the start and avoids a division by zero.
  m_ptKnob = PanelPoint{};
  if (m_dShownMax != m_dShownMin) {
    // Value 25 in 0..100 over a length of 200 gives 50. A horizontal knob moves to x 50, a
    // vertical one to y -50, since larger values lie further up.
    const int p = ToInt((m_dShownValue - m_dShownMin) * m_nShownLength / (m_dShownMax - m_dShownMin));
    m_ptKnob = IsVertical() ? PanelPoint{0, WrapSub(0, p)} : PanelPoint{p, 0};
  }
}

void CSliderElement::LayoutParts() {
  const PanelPoint p = m_pOwner->GetContentOrigin();
  const PanelRect c = m_pOwner->GetClipRect();
  // An image whose part of the track has shrunk to nothing gets the far-off clip in place of an
  // empty rectangle.
  auto trackClip = [&](PanelRect r) {
    const PanelRect clip = r.Intersect(c);
    return clip.IsEmpty() ? kOffPageClip : clip;
  };
  // The two images share the track at the knob. With length 200, knob at 50 and images spanning
  // 0..200, the min image is clipped to 50..200 and the max image to 0..50. Vertically, with the
  // knob at -50, they get 0..150 and 150..200. Only the clips change; both images keep their
  // origin.
  if (CElement* part = GetPart(kSliderMinImage)) {
    PanelRect r = part->GetRuntimeRect().Offset(p);
    if (IsVertical())
      r.bottom = WrapAdd(r.bottom, m_ptKnob.y);
    else
      r.left = WrapAdd(r.left, m_ptKnob.x);
    part->SetClipRect(trackClip(r));
    part->SetOrigin(p.x, p.y);
  }
  if (CElement* part = GetPart(kSliderMaxImage)) {
    PanelRect r = part->GetRuntimeRect().Offset(p);
    if (IsVertical())
      r.top = WrapAdd(r.top, WrapAdd(m_nLength, m_ptKnob.y));
    else
      r.right = WrapSub(r.right, WrapSub(m_nLength, m_ptKnob.x));
    part->SetClipRect(trackClip(r));
    part->SetOrigin(p.x, p.y);
  }
  for (int index : {kSliderMinText, kSliderMaxText}) {
    if (CElement* part = GetPart(index)) {
      part->SetClipRect(c);
      part->SetOrigin(p.x, p.y);
    }
  }
  const PanelPoint knob = p + m_ptKnob;
  if (CElement* part = GetPart(kSliderKnob)) {
    part->SetClipRect(c);
    part->SetOrigin(knob.x, knob.y);
  }
  if (CElement* part = GetPart(kSliderValueText)) {
    // Text modes 2 and 3, "move" and "uvmove", carry the value text along with the knob; in the
    // others it stays at the content origin.
    const PanelPoint at = m_nTextMode == 2 || m_nTextMode == 3 ? knob : p;
    part->SetClipRect(c);
    part->SetOrigin(at.x, at.y);
  }
}

// --- properties

int CSliderElement::SetProperty(const QString& name, const QString& value, int /*flag*/) {
  // The answer is 1 when something was applied and 0 for an unknown name, an unreadable value or
  // one that changes nothing.
  const bool attached = IsAttached();
  double real = 0.0;
  int number = 0;
  if (name == QLatin1String("value")) {
    if (!propvalue::ReadReal(value, real))
      return 0;
    // Clamping comes before the comparison: 150 in a range of 0..100 that already shows 100 counts
    // as no change.
    real = Clamped(real, m_dShownMin, m_dShownMax);
    if (real == m_dShownValue)
      return 0;
    m_dShownValue = real;
    UpdateValue();
    LayoutParts();
    return 1;
  }
  if (name == QLatin1String("format")) {
    CElement* text = GetPart(kSliderValueText);
    if (!text)
      return 0;
    // The names cross over: the slider's format goes into the text's "value", while UpdateValue
    // sends the number to the text's "format". UpdateValue follows so that the number is set
    // again.
    text->SetProperty(QStringLiteral("value"), value, 0);
    UpdateValue();
    return 1;
  }
  if (name == QLatin1String("min") || name == QLatin1String("max")) {
    const bool isMin = name == QLatin1String("min");
    double& shown = isMin ? m_dShownMin : m_dShownMax;
    if (!propvalue::ReadReal(value, real) || real == shown)
      return 0;
    shown = real;
    if (!attached)
      (isMin ? m_dMin : m_dMax) = real;
    // A maximum of 10 gives 11 stops, so from a minimum of 0 the step is 10 / 10 = 1.
    if (!isMin)  // as many steps as whole units up to the maximum, whether attached or not
      m_nShownSteps = m_nSteps = ToInt(real + 1.0);
    UpdateValue();
    LayoutParts();
    return 1;
  }
  if (name == QLatin1String("length") || name == QLatin1String("nSteps")) {
    const bool isLength = name == QLatin1String("length");
    int& shown = isLength ? m_nShownLength : m_nShownSteps;
    if (!propvalue::ReadInt(value, number) || number == shown)
      return 0;
    // Only the shown number changes in an attached project; otherwise the stored one follows, so
    // that it is saved.
    shown = number;
    if (!attached)
      (isLength ? m_nLength : m_nSteps) = number;
    UpdateValue();
    LayoutParts();
    return 1;
  }
  if (name == QLatin1String("type")) {
    const int mode = Lookup(kSliderModes, kSliderModeCount, value);
    if (mode < 0 || mode == m_nMode)
      return 0;
    m_nMode = mode;  // the knob keeps its place until the next value change
    LayoutParts();
    return 1;
  }
  if (name == QLatin1String("textType")) {
    const int mode = Lookup(kSliderTextModes, kSliderTextModeCount, value);
    if (mode < 0 || mode == m_nTextMode)
      return 0;
    m_nTextMode = mode;
    UpdateValue();
    LayoutParts();
    return 1;
  }
  return 0;
}

QString CSliderElement::GetProperty(const QString& name) {
  CElement* text = GetPart(kSliderValueText);
  // A value text answers for the slider with its own property. Without one the number is formatted
  // here, so 5 reads as "5.000000". The other numbers are also the shown ones, not the stored
  // ones.
  if (name == QLatin1String("value"))
    return text ? text->GetProperty(QStringLiteral("value")) : SingleText(m_dShownValue);
  if (name == QLatin1String("format"))
    return text ? text->GetProperty(QStringLiteral("format")) : QString();
  if (name == QLatin1String("min"))
    return SingleText(m_dShownMin);
  if (name == QLatin1String("max"))
    return SingleText(m_dShownMax);
  if (name == QLatin1String("length"))
    return QString::asprintf("%d", m_nShownLength);
  if (name == QLatin1String("nSteps"))
    return QString::asprintf("%d", m_nShownSteps);
  if (name == QLatin1String("type"))
    return QLatin1String(kSliderModes[m_nMode]);
  if (name == QLatin1String("textType"))
    return QLatin1String(kSliderTextModes[m_nTextMode]);
  return QString();
}

void CSliderElement::ListProperties(QStringList& list, int flags) {
  if (flags & 8)
    list << QStringLiteral(" (D) value") << QStringLiteral(" (D) min") << QStringLiteral(" (D) max");
}

CElement* CSliderElement::SubElementToSet(const QString& element, int /*extra*/) {
  // The first match in table order wins. Parts built by CreateMissingParts are all named "Empty",
  // so that name finds only the first of them.
  for (const SliderPartRow& row : kSliderParts) {
    CElement* part = GetPart(row.part);
    if (part && part->GetName() == element)
      return part;
  }
  return nullptr;
}

// --- parts

TreeItemHandle CSliderElement::InsertIntoTree(ITreeSink& tree, TreeItemHandle item) {
  for (int index = 0; index < kSliderPartCount; ++index) {
    const SliderPartRow& row = RowOf(index);
    // A wanted part that does not exist yet still gets a blank row with its image; a part whose
    // flag is off gets none, even if it exists.
    if (!(m_nFlags & row.flag))
      continue;
    if (CElement* part = GetPart(index))
      part->InsertIntoTree(tree, item, row.treeImage);
    else
      tree.InsertItem(QStringLiteral("    "), row.treeImage, row.treeImage, item);
  }
  return item;
}

void CSliderElement::ShowParts(ActivationContext context) {
  for (const SliderPartRow& row : kSliderParts) {
    CElement* part = GetPart(row.part);
    // The value text is left out of the loop because it follows its own rule below.
    if (!part || row.part == kSliderValueText)
      continue;
    if (m_nFlags & row.flag)
      part->Activate(context);
    else
      part->Deactivate();
  }
  CElement* text = GetPart(kSliderValueText);
  if (!text)
    return;
  // A text shown only while held is neither shown nor hidden here in an attached project: OnDrag
  // and OnRelease decide, and a drag in progress is not disturbed.
  if (!(m_nFlags & 0x08) || !m_pProject)
    text->Deactivate();
  else if (!(TextOnlyWhileHeld() && IsAttached()))
    text->Activate(context);
}

void CSliderElement::HideParts() {
  for (const SliderPartRow& row : kSliderParts)
    if (CElement* part = GetPart(row.part))
      part->Deactivate();
}

// A part's place is its index in m_pParts, the same number that InsertPart and RemovePart take.
void CSliderElement::NumberParts(int /*row*/) {
  for (int index = 0; index < kSliderPartCount; ++index)
    if (CElement* part = GetPart(index))
      part->SetPlace(index, -1);
}

bool CSliderElement::InsertPart(std::unique_ptr<CElement>& part, int index, int /*subIndex*/) {
  // A filled slot or a part of the wrong kind is refused, and the caller still owns the part.
  if (!part || index < 0 || index >= kSliderPartCount || m_pParts[index])
    return false;
  if (!part->HasBodyOfKind(RowOf(index).kind))
    return false;
  CElement* added = part.get();
  m_pParts[index] = std::move(part);
  // The part needs its context and its place before it is shown. It is switched off first, so that
  // it starts hidden and comes on only if the slider is active.
  added->SetContext(m_pPage, m_pProject, m_pOwner, true);
  LayoutParts();
  added->Deactivate();
  if (m_pOwner->IsActive())
    added->Activate(m_pOwner->GetActivationContext());
  return true;
}

std::unique_ptr<CElement> CSliderElement::RemovePart(int index, int /*subIndex*/) {
  if (index < 0 || index >= kSliderPartCount)
    return nullptr;
  // The caller becomes the owner and the slot is empty. The flag bit stays set, so the next
  // kChangeParts pass would build a new part there.
  return std::move(m_pParts[index]);
}

void CSliderElement::SetDepth(unsigned depth) {
  for (const SliderPartRow& row : kSliderParts)
    if (CElement* part = GetPart(row.part))
      part->SetDepth(std::min<unsigned>(std::min(depth, kMaxDepth) + row.stackDepth, kMaxDepth));
}

void CSliderElement::AddDepth(int delta) {
  for (const SliderPartRow& row : kSliderParts)
    if (CElement* part = GetPart(row.part))
      part->AddDepth(delta);
}

int CSliderElement::ClampDepthDelta(int delta) {
  // Each part narrows the delta left by the one before, so the result suits them all; AddDepth
  // itself passes its delta on without a check.
  for (const SliderPartRow& row : kSliderParts)
    if (CElement* part = GetPart(row.part))
      delta = part->ClampDepthDelta(delta);
  return delta;
}

unsigned CSliderElement::MaxPartDepth() const {
  // A slider without parts answers 1.
  unsigned depth = 1;
  for (const SliderPartRow& row : kSliderParts)
    if (CElement* part = GetPart(row.part))
      depth = std::max(depth, part->GetMaxDepth());
  return depth;
}

void CSliderElement::SetFixType(int fixType) {
  for (const SliderPartRow& row : kSliderParts)
    if (CElement* part = GetPart(row.part))
      part->SetFixType(fixType, true);
}

void CSliderElement::SetLocked(int lock) {
  for (const SliderPartRow& row : kSliderParts)
    if (CElement* part = GetPart(row.part))
      part->SetLocked(lock, true, false);
}

void CSliderElement::ReloadImages() {
  for (int index : {kSliderMinImage, kSliderMaxImage, kSliderKnob})
    if (CElement* part = GetPart(index))
      part->ReloadImages();
}

bool CSliderElement::LoadTextures(QIODevice* packFile, ITextureCache* cache, int /*libraryMark*/) {
  bool all = true;
  for (int index : {kSliderMinImage, kSliderKnob, kSliderMaxImage})
    if (CElement* part = GetPart(index))
      all = part->LoadTextures(packFile, cache) && all;
  return all;
}

void CSliderElement::RenameLink(const QString& newName, const QString& oldName) {
  m_strLink = RenamedLink(m_strLink, newName, oldName);
}

// --- the emulator's drag

bool CSliderElement::ApplyTravel(PanelPoint point) {
  // A travel of no length or a range of no width has no scale: the value stays as it is.
  if (m_nShownLength == 0 || m_dShownMax == m_dShownMin)
    return false;
  // Pixels per unit: a length of 200 over 0..100 gives 2, so a travel of 30 pixels changes the
  // value by 15. Vertically the travel is subtracted, because moving up makes y smaller and the
  // value larger.
  const double scale = m_nShownLength / (m_dShownMax - m_dShownMin);
  const PanelPoint travel = point - m_ptGrab;
  double candidate = IsVertical() ? m_dShownValue - travel.y / scale : m_dShownValue + travel.x / scale;
  candidate = Clamped(candidate, m_dShownMin, m_dShownMax);
  if (candidate == m_dShownValue || !std::isfinite(candidate))
    return false;
  // Both numbers are rounded before the shown value is replaced. The project hears only of a new
  // whole number: 24.4 to 24.6 reports 25, while 24.6 to 24.9 reports nothing.
  const int now = ToInt(candidate + 0.5), before = ToInt(m_dShownValue + 0.5);
  m_dShownValue = candidate;
  UpdateValue();
  LayoutParts();
  if (CElement* parent = m_pOwner->GetParent())
    parent->NotifyParentList(0);
  if (m_pOwner->GetProject() && now != before)
    m_pOwner->GetProject()->OnSliderChanged(m_pOwner->GetName(), QString::asprintf("%d", now));
  return true;
}

bool CSliderElement::OnDrag(PanelPoint point) {
  CElement* knob = GetPart(kSliderKnob);
  // The first call of a drag measures from the middle of the knob, so the knob comes to the
  // pointer. The sums are made in 64 bits, because two large coordinates could overflow an int.
  if (m_ptGrab == PanelPoint{}) {
    const PanelRect r = knob ? knob->GetVisibleRect() : PanelRect{};
    m_ptGrab = PanelPoint{static_cast<int>((static_cast<int64_t>(r.left) + r.right) / 2),
                          static_cast<int>((static_cast<int64_t>(r.top) + r.bottom) / 2)};
  }
  if (knob)
    knob->SetProperty(QStringLiteral("value"), QStringLiteral("down"), 0);
  CElement* text = GetPart(kSliderValueText);
  if (text && (m_nFlags & 0x08) && TextOnlyWhileHeld())
    text->Activate(0);
  const bool changed = ApplyTravel(point);
  // The next call measures from here, so each piece of travel is applied once.
  m_ptGrab = point;
  return changed;
}

bool CSliderElement::OnRelease(PanelPoint point) {
  bool changed = false;
  // The last travel counts only if a drag was running and was not cancelled. A cancelled release
  // keeps what OnDrag has already applied.
  if (!(point == kCancelPoint) && !(m_ptGrab == PanelPoint{}))
    changed = ApplyTravel(point);
  CElement* text = GetPart(kSliderValueText);
  // A text that is always on stays; one shown only while held, or whose flag is off, is hidden.
  if (text && (!(m_nFlags & 0x08) || TextOnlyWhileHeld()))
    text->Deactivate();
  if (CElement* knob = GetPart(kSliderKnob))
    knob->SetProperty(QStringLiteral("value"), QStringLiteral("up"), 0);
  // Cleared only after ApplyTravel, which needs the old point; zero then tells OnDrag to start
  // anew.
  m_ptGrab = PanelPoint{};
  return changed;
}
