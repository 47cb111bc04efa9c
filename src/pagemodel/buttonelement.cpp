/*
 * Runs a button made of eight optional child elements, an image and a text for each of four
 * states, and shows the pair of the current state. Three state texts work together: the designed
 * state, the shown state, and the state remembered while the button is held down, which is empty
 * otherwise; the state index picks the pair to show. Loading goes through BeginLoad,
 * TakeLoadedChild and EndLoad in that order. Later changes raise flags on the owner element, and
 * ApplyChanges turns them into new parts or another visible pair. A bit mask tells which slots are
 * in use, apart from whether a part exists there.
 */
#include "pagemodel/buttonelement.h"

#include "pagemodel/element.h"
#include "pagemodel/elementload.h"
#include "pagemodel/imageelement.h"
#include "pagemodel/pagejson.h"
#include "pagemodel/textelement.h"
#include "platform/prompts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

const char* const kButtonStates[kButtonStateCount] = {"up", "down", "over", "disable"};
const char* const kButtonTypes[kButtonTypeCount] = {"normal", "indicator"};
const ButtonSound kButtonSounds[kButtonSoundCount] = {
    {"default", "Default"}, {"none", "No Sound"}, {"s1", "Click"}, {"s2", "Dbl Click"}, {"s3", "Beep"},
    {"s4", "Dbl Beep"},     {"s5", "Swish"},      {"s6", "Laser"}, {"s7", "Chirp"},
};
// The order is fixed by the index arithmetic in this code: slot / 2 is the state, an even slot is
// an image and an odd one a text. Slot 5 is therefore the text of state 2, "over". The same number
// is the slot's bit in the part flags.
const ButtonPartSlot kButtonPartSlots[kButtonPartCount] = {
    {"imageUp", 16, "Btn Up"},        {"textUp", 17, "Text Up"},     {"imageDown", 18, "Btn Down"},
    {"textDown", 19, "Text Down"},    {"imageOver", 20, "Btn Over"}, {"textOver", 21, "Text Over"},
    {"imageDisable", 22, "Btn Dis"}, {"textDisable", 23, "Text Dis"},
};

namespace {

constexpr uint16_t kChangeState = 0x10;
constexpr uint16_t kChangeParts = 0x40;
// The part keys in the order the page file carries them: the images, then the texts.
constexpr int kPartWriteOrder[kButtonPartCount] = {0, 2, 4, 6, 1, 3, 5, 7};

// Gives -1 for a name that is no state; callers test for it or leave it to the range check in
// ShowStateParts.
int StateIndex(const QString& name) {
  for (int i = 0; i < kButtonStateCount; ++i)
    if (name == QLatin1String(kButtonStates[i]))
      return i;
  return -1;
}

// Drops the fraction towards zero (-2.7 gives -2) and clamps first, because converting a double
// outside the range of int is undefined in C++.
int ToInt(double d) { return static_cast<int>(std::clamp(std::trunc(d), -2147483648.0, 2147483647.0)); }

}  // namespace

CButtonElement::CButtonElement(CElement& owner, CPage* page, IPanelProject* project)
    : m_pProject(project), m_pPage(page), m_pOwner(&owner) {}

CButtonElement::~CButtonElement() {
  if (m_pProject && m_pRenderObject) {
    m_pProject->DestroyRenderObject(m_pRenderObject);
    // The owner may already hold another object, for instance one made by a newer body; only a
    // pointer to this body's own object is cleared.
    if (m_pOwner->GetRenderObject() == m_pRenderObject)
      m_pOwner->SetRenderObject(nullptr);
  }
}

CElement* CButtonElement::GetPart(int index) const {
  if (index < 0 || index >= kButtonPartCount)
    return nullptr;
  return (index % 2 ? m_pTexts[index / 2] : m_pImages[index / 2]).get();
}

void CButtonElement::SaveJson(Json::Value& target, int index, bool /*leaveSubElementsOut*/) {
  Json::Value* out = pagejson::WriteTarget(target, index);
  if (!out)
    return;
  Json::Value& v = *out;
  v["value"] = pagejson::Plain(m_strState);
  v["type"] = kButtonTypes[m_nType];
  v["sound"] = pagejson::Plain(m_strSound);
  v["flags"] = m_nPartFlags;
  v["fprop"] = m_nFprop;
  // A part whose flag is off is not written even if it exists, so turning a flag off drops that
  // part from the saved page.
  for (int i : kPartWriteOrder) {
    CElement* part = GetPart(i);
    if (!part || !(m_nPartFlags & (1u << i)))
      continue;
    Json::Value object(Json::objectValue);
    part->SaveJson(object, -1, false);
    v[kButtonPartSlots[i].key] = std::move(object);
  }
}

bool CButtonElement::LoadJson(const Json::Value& source, int /*index*/, bool noRenderObjects) {
  return LoadBodyWhole(*this, *m_pOwner, source, noRenderObjects);
}

bool CButtonElement::BeginLoad(const Json::Value& source, bool /*noRenderObjects*/, ChildSources& children) {
  Reset();
  // Reset turns all eight flags on; a load starts from none instead, and each part that arrives
  // sets its own bit in TakeLoadedChild.
  m_nPartFlags = 0;
  QString state;
  // An unknown state name is passed over, which leaves the "up" and index 0 that Reset has just
  // set.
  if (pagejson::ReadPlain(source, "value", state) && StateIndex(state) >= 0) {
    m_strState = state;
    m_nStateIndex = StateIndex(state);
  }
  m_strShownState = m_strState;
  pagejson::ReadInt(source, "fprop", m_nFprop);
  QString type;
  if (pagejson::ReadPlain(source, "type", type)) {
    for (int i = 0; i < kButtonTypeCount; ++i)
      if (type == QLatin1String(kButtonTypes[i]))
        m_nType = i;
  }
  pagejson::ReadPlain(source, "sound", m_strSound);
  for (int i : kPartWriteOrder) {
    const char* key = kButtonPartSlots[i].key;
    // JsonCpp's find accepts only an object (or null), hence the test before it. The pointers put
    // into `children` lead into `source`, so `source` has to stay alive until the children are
    // loaded.
    const Json::Value* object = source.isObject() ? source.find(key, key + strlen(key)) : nullptr;
    if (object && !object->isNull())
      children.push_back(ChildSource{object, i, false});
  }
  return true;
}

void CButtonElement::TakeLoadedChild(int slot, std::unique_ptr<CElement>& child) {
  if (slot < 0 || slot >= kButtonPartCount)
    return;
  Slot(slot) = std::move(child);
  m_nPartFlags |= static_cast<uint16_t>(1u << slot);
}

void CButtonElement::EndLoad(const Json::Value& source, bool noRenderObjects) {
  int flags = 0;
  // The stored flags can only add bits. With imageUp and textUp loaded (bits 0 and 1, so 3) and a
  // stored value of 4, the result is 7: slot 2 is then in use without a part, a gap that
  // CreateMissingParts can fill.
  if (pagejson::ReadInt(source, "flags", flags))
    m_nPartFlags |= static_cast<uint16_t>(flags);
  if (m_pProject && !noRenderObjects)
    RecreateRenderObject();
  LayoutParts();
}

// Reading sets the designed state alone; the shown state and the index follow when
// RestoreRuntimeState or ResetHighlight runs.
void CButtonElement::Serialize(QString& state, bool storing) {
  if (storing)
    state = m_strState;
  else
    m_strState = state;
}

void CButtonElement::Reset() {
  for (int i = 0; i < kButtonStateCount; ++i) {
    m_pImages[i].reset();
    m_pTexts[i].reset();
  }
  m_nStateIndex = 0;
  m_strState = m_strShownState = QStringLiteral("up");
  m_nType = 0;
  m_strSound = QLatin1String(kButtonSounds[0].keyword);
  m_nPartFlags = 0xFF;
  m_nFprop = 0;
  m_hTreeItem = nullptr;
}

// The copy takes the part flags but none of the parts, so its slots stay empty until CloneLoaded
// or CreateMissingParts fills them.
std::unique_ptr<IElementBody> CButtonElement::Clone(CElement& owner) const {
  auto copy = std::make_unique<CButtonElement>(owner, m_pPage, m_pProject);
  copy->m_strState = m_strState;
  copy->m_strShownState = m_strShownState;
  copy->m_nStateIndex = m_nStateIndex;
  copy->m_nType = m_nType;
  copy->m_strSound = m_strSound;
  copy->m_nPartFlags = m_nPartFlags;
  return copy;
}

// Works only before a render object exists. It adds what Clone leaves out, the parts among it, and
// is all or nothing: if one part cannot be cloned, the half-filled copy is destroyed and null
// comes back.
std::unique_ptr<IElementBody> CButtonElement::CloneLoaded(CElement& owner) const {
  if (m_pRenderObject)
    return nullptr;
  std::unique_ptr<IElementBody> body = Clone(owner);
  auto* copy = static_cast<CButtonElement*>(body.get());
  copy->m_strRememberedState = m_strRememberedState;
  copy->m_nFprop = m_nFprop;
  auto part = [&](const std::unique_ptr<CElement>& from, std::unique_ptr<CElement>& to) {
    // An empty slot counts as success; only a part that exists and yields no clone fails.
    return !from || (to = from->CloneLoaded(&owner)) != nullptr;
  };
  for (int i = 0; i < kButtonStateCount; ++i)
    if (!part(m_pImages[i], copy->m_pImages[i]) || !part(m_pTexts[i], copy->m_pTexts[i]))
      return nullptr;
  return body;
}

bool CButtonElement::CopyFrom(const CElement& source) {
  if (!source.HasBodyOfKind(kKindButton))
    return true;
  const auto* from = dynamic_cast<const CButtonElement*>(source.GetAnyBody());
  if (!from)
    return true;
  // Both comparisons must come before the assignments below, which make the two sides equal. No
  // part is copied here: a difference in the part flags leads ApplyChanges to create the ones now
  // missing.
  if (m_strState != from->m_strState || m_nStateIndex != from->m_nStateIndex)
    m_pOwner->AddChangeFlags(kChangeState);
  if (m_nPartFlags != from->m_nPartFlags)
    m_pOwner->AddChangeFlags(kChangeParts);
  m_strState = m_strShownState = from->m_strState;
  m_nStateIndex = from->m_nStateIndex;
  m_nType = from->m_nType;
  m_strSound = from->m_strSound;
  m_nPartFlags = from->m_nPartFlags;
  return true;
}

void CButtonElement::SetContext(CPage* page, IPanelProject* project) {
  m_pPage = page;
  m_pProject = project;
  for (int i = 0; i < kButtonPartCount; ++i)
    if (CElement* part = GetPart(i))
      part->SetContext(page, project, m_pOwner, false);
}

void CButtonElement::RecreateRenderObject() {
  m_pProject->DestroyRenderObject(m_pRenderObject);
  m_pRenderObject = m_pProject->CreateRenderObject(m_pOwner);
  m_pOwner->SetRenderObject(m_pRenderObject);
}

void CButtonElement::CreateRenderObjects() {
  // The parts have render objects of their own and get them even when the button has no project;
  // the layout comes last so that it reaches all of them.
  for (int i = 0; i < kButtonPartCount; ++i)
    if (CElement* part = GetPart(i))
      part->CreateRenderObjects();
  if (m_pProject)
    RecreateRenderObject();
  LayoutParts();
}

void CButtonElement::ReleaseRenderObjects() {
  for (int i = 0; i < kButtonPartCount; ++i)
    if (CElement* part = GetPart(i))
      part->ReleaseRenderObjects();
  if (!m_pProject)
    return;
  m_pProject->DestroyRenderObject(m_pRenderObject);
  m_pRenderObject = nullptr;
  m_pOwner->SetRenderObject(nullptr);
}

// Touches only the two slots of the current state, for index 2 slots 4 and 5. Parts of the state
// shown before stay visible unless HideParts ran first.
void CButtonElement::ShowStateParts(ActivationContext context) {
  if (m_nStateIndex < 0 || m_nStateIndex >= kButtonStateCount)
    return;
  for (int i = 2 * m_nStateIndex; i <= 2 * m_nStateIndex + 1; ++i) {
    CElement* part = GetPart(i);
    if (!part)
      continue;
    if (m_nPartFlags & (1u << i))
      part->Activate(context);
    else
      part->Deactivate();
  }
}

void CButtonElement::HideParts() {
  // A deactivation takes a held button's remembered state over at once.
  if (!m_strRememberedState.isEmpty()) {
    m_strShownState = m_strRememberedState;
    m_strRememberedState.clear();
    m_nStateIndex = StateIndex(m_strShownState);
  }
  for (int i = 0; i < kButtonPartCount; ++i)
    if (CElement* part = GetPart(i))
      part->Deactivate();
}

// Hides all the parts before it shows a pair, so two states never overlap. When the owner turns
// out not to be active, everything stays hidden.
void CButtonElement::ShowNow() {
  HideParts();
  if (m_pOwner->UpdateActiveFromRender())
    ShowStateParts(m_pOwner->GetActivationContext());
}

void CButtonElement::ApplyChanges(uint16_t flags) {
  if (flags & kChangeState) {
    // `effective` refers to a member, and HideParts, called through ShowNow, may clear or
    // overwrite it; the index is therefore worked out before that call.
    const QString& effective = m_strRememberedState.isEmpty() ? m_strShownState : m_strRememberedState;
    const int index = StateIndex(effective);
    if (index >= 0) {
      m_nStateIndex = index;
      ShowNow();
    }
  }
  if (flags & kChangeParts) {
    // New parts need the clip rectangle and origin from LayoutParts before they are shown.
    CreateMissingParts();
    LayoutParts();
    if (m_pOwner->UpdateActiveFromRender())
      ShowStateParts(m_pOwner->GetActivationContext());
  }
}

// Goes back to the designed state and drops a held press. It only raises the flag; the visible
// parts change when ApplyChanges handles it.
void CButtonElement::RestoreRuntimeState() {
  m_strRememberedState.clear();
  if (m_strState != m_strShownState) {
    m_pOwner->AddChangeFlags(kChangeState);
    m_nStateIndex = StateIndex(m_strState);
  }
  m_strShownState = m_strState;
}

int CButtonElement::SetProperty(const QString& name, const QString& rawValue, int /*flag*/) {
  if (name == QLatin1String("value")) {
    static const char* const kDigits[kButtonStateCount] = {"1", "2", "3", "4"};
    QString value = rawValue;
    // The digits "1" to "4" stand for the states in table order, so "3" becomes "over".
    for (int i = 0; i < kButtonStateCount; ++i)
      if (value == QLatin1String(kDigits[i]))
        value = QLatin1String(kButtonStates[i]);
    // While the button is held, the new value goes to the remembered state, the one Release will
    // show.
    const bool held = !m_strRememberedState.isEmpty();
    QString& target = held ? m_strRememberedState : m_strShownState;
    if (value.isEmpty() || target == value)
      return 0;
    const bool invert = value == QLatin1String("inv"), toggle = value == QLatin1String("tgl");
    // From "up", "inv" leads to index 1 (down) and "tgl" to index 2 (over); from any other state
    // both lead back to index 0 (up). Other texts must be a state name, or the value is refused.
    const int index = invert || toggle ? (target == QLatin1String("up") ? (invert ? 1 : 2) : 0) : StateIndex(value);
    if (index < 0)
      return 0;
    m_nStateIndex = index;
    target = QLatin1String(kButtonStates[index]);
    // A held button keeps showing down and shows the new state on release.
    if (!held)
      ShowNow();
    return 1;
  }
  if (name == QLatin1String("text")) {
    // One text goes to the text parts of all states, so the caption stays the same whichever state
    // shows.
    for (int i = 1; i < kButtonPartCount; i += 2)
      if (CElement* part = GetPart(i))
        part->SetProperty(QStringLiteral("value"), rawValue, 0);
    return 0;
  }
  if (name == QLatin1String("edit")) {
    const QString text = qxms::Prompts().GetText(nullptr, rawValue, GetProperty(QStringLiteral("text")), false);
    // An empty answer changes nothing, so this way cannot be used to blank the text.
    if (!text.isEmpty())
      SetProperty(QStringLiteral("text"), text, 0);
    return 0;
  }
  return 0;
}

QString CButtonElement::GetProperty(const QString& name) {
  // A held button reports the state it will return to, not the "down" it is showing.
  if (name == QLatin1String("value"))
    return m_strRememberedState.isEmpty() ? m_strShownState : m_strRememberedState;
  if (name == QLatin1String("text")) {
    // The first text part that exists answers, in the order up, down, over, disable.
    for (int i = 1; i < kButtonPartCount; i += 2)
      if (CElement* part = GetPart(i))
        return part->GetProperty(QStringLiteral("value"));
    return QString();
  }
  return QString();
}

void CButtonElement::ListProperties(QStringList& list, int flags) {
  if (flags & 8)
    list << QStringLiteral(" (S) value") << QStringLiteral(" (S) text") << QStringLiteral(" (S) edit");
}

void CButtonElement::Press() {
  // Must run before the state is remembered. On a second Press without a Release, the shown state
  // is "down" and the remembered one "up"; HideParts puts "up" back first, so "up" is remembered
  // again. Without it "down" would be remembered and Release would leave the button down.
  HideParts();
  m_strRememberedState = m_strShownState.isEmpty() ? QStringLiteral("up") : m_strShownState;
  m_nStateIndex = 1;
  m_strShownState = QStringLiteral("down");
  ShowStateParts(m_pOwner->GetActivationContext());
}

// With no state remembered, as when no Press came before, the button goes to "up" whatever it
// showed.
void CButtonElement::Release() {
  m_strShownState = m_strRememberedState.isEmpty() ? QStringLiteral("up") : m_strRememberedState;
  m_strRememberedState.clear();
  m_nStateIndex = StateIndex(m_strShownState);
  HideParts();
  if (m_pOwner->IsActive())
    ShowStateParts(m_pOwner->GetActivationContext());
}

// Fills the slots whose flag is on and whose part is missing, and leaves existing parts alone.
// Each new part is described as JSON and loaded like one from a page, covering the button's whole
// rectangle.
void CButtonElement::CreateMissingParts() {
  if (!m_pProject)
    return;
  const PanelRect rect = m_pOwner->GetRect();
  for (int state = 0; state < kButtonStateCount; ++state) {
    const int imageSlot = 2 * state, textSlot = 2 * state + 1;
    if ((m_nPartFlags & (1u << imageSlot)) && !m_pImages[state]) {
      Json::Value v(Json::objectValue);
      v["name"] = kButtonPartSlots[imageSlot].defaultName;
      v["type"] = "image";
      v["x"] = 0;
      v["y"] = 0;
      v["width"] = rect.Width();
      v["height"] = rect.Height();
      v["depth"] = static_cast<int>(std::min(m_pOwner->GetDepth(), kMaxDepth));
      v["body"]["value"] = "";
      auto part = std::make_unique<CElement>(m_pPage, m_pProject, m_pOwner);
      part->LoadJson(v, 0, false);  // makes the image render object without a picture
      m_pImages[state] = std::move(part);
    }
    if ((m_nPartFlags & (1u << textSlot)) && !m_pTexts[state]) {
      const char* name = kButtonPartSlots[textSlot].defaultName;
      Json::Value v(Json::objectValue);
      v["name"] = name;
      v["type"] = "text";
      v["x"] = 0;
      v["y"] = 0;
      v["width"] = rect.Width();
      v["height"] = rect.Height();
      // The text lies one level above its image. The limit is applied before the 1 is added, so a
      // button at kMaxDepth gives its text kMaxDepth and not more.
      v["depth"] = static_cast<int>(std::min(m_pOwner->GetDepth(), kMaxDepth - 1) + 1);
      v["body"]["value"] = name;
      // The letter size follows the width: a button 120 wide starts with size 20.
      v["body"]["size"] = rect.Width() / 6;
      v["body"]["align"] = kHorizontalAligns[1];
      auto part = std::make_unique<CElement>(m_pPage, m_pProject, m_pOwner);
      // Loaded without a render object, because the rectangle and look may still change below; the
      // object is made once they are final.
      part->LoadJson(v, 0, true);
      CElement* up = m_pTexts[0].get();
      // State 0 comes first in the loop, so the "up" text is there to copy from even when it was
      // itself created in this call.
      if (state > 0 && up) {
        part->SetDesignRect(up->GetRect());
        part->SetRuntimeRect(up->GetRect());
        auto* to = dynamic_cast<CTextElement*>(part->GetBody());
        const auto* from = dynamic_cast<const CTextElement*>(up->GetBody());
        if (to && from)
          to->TakeLookOf(*from);
      }
      part->CreateRenderObjects();
      if (IRenderObject* object = part->GetRenderObject())
        object->BuildText();
      m_pTexts[state] = std::move(part);
    }
  }
}

void CButtonElement::LayoutParts() {
  const PanelRect clip = m_pOwner->GetClipRect();
  const PanelPoint origin = m_pOwner->GetContentOrigin();
  for (int i = 0; i < kButtonPartCount; ++i) {
    if (CElement* part = GetPart(i)) {
      part->SetClipRect(clip);
      part->SetOrigin(origin.x, origin.y);
    }
  }
}

// Gives each part its slot number as its place, so empty slots leave gaps in the numbering.
void CButtonElement::NumberParts(int /*row*/) {
  for (int i = 0; i < kButtonPartCount; ++i)
    if (CElement* part = GetPart(i))
      part->SetPlace(i, -1);
}

// Refuses an occupied slot and a part of the wrong kind for it. On false, `part` has not been
// moved from and still belongs to the caller.
bool CButtonElement::InsertPart(std::unique_ptr<CElement>& part, int index, int /*subIndex*/) {
  if (!part || index < 0 || index >= kButtonPartCount || Slot(index))
    return false;
  if (!part->HasBodyOfKind(index % 2 ? kKindText : kKindImage))
    return false;
  // The plain pointer is taken first, as `part` is empty after the move.
  CElement* added = part.get();
  Slot(index) = std::move(part);
  added->SetContext(m_pPage, m_pProject, m_pOwner, true);
  LayoutParts();
  added->Deactivate();
  if (m_pOwner->IsActive())
    added->Activate(m_pOwner->GetActivationContext());
  return true;
}

// Hands the part to the caller, or null for an empty slot. The flag bit stays on, so
// InsertIntoTree puts a placeholder there.
std::unique_ptr<CElement> CButtonElement::RemovePart(int index, int /*subIndex*/) {
  if (index < 0 || index >= kButtonPartCount)
    return nullptr;
  return std::move(Slot(index));
}

void CButtonElement::SetDepth(unsigned depth) {
  // Keeps the order CreateMissingParts sets up: images at `depth`, texts one above, capped at
  // kMaxDepth.
  for (int i = 0; i < kButtonPartCount; ++i)
    if (CElement* part = GetPart(i))
      part->SetDepth(i % 2 ? std::min(depth, kMaxDepth - 1) + 1 : depth);
}

void CButtonElement::AddDepth(int delta) {
  for (int i = 0; i < kButtonPartCount; ++i)
    if (CElement* part = GetPart(i))
      part->AddDepth(delta);
}

int CButtonElement::ClampDepthDelta(int delta) {
  // The result of one part is the input of the next, so every part has its say on the final delta.
  for (int i = 0; i < kButtonPartCount; ++i)
    if (CElement* part = GetPart(i))
      delta = part->ClampDepthDelta(delta);
  return delta;
}

unsigned CButtonElement::MaxPartDepth() const {
  // The result is at least 1, also for a button without parts.
  unsigned depth = 1;
  for (int i = 0; i < kButtonPartCount; ++i)
    if (CElement* part = GetPart(i))
      depth = std::max(depth, part->GetMaxDepth());
  return depth;
}

void CButtonElement::SetFixType(int fixType) {
  for (int i = 0; i < kButtonPartCount; ++i)
    if (CElement* part = GetPart(i))
      part->SetFixType(fixType, true);
}

void CButtonElement::SetLocked(int lock) {
  for (int i = 0; i < kButtonPartCount; ++i)
    if (CElement* part = GetPart(i))
      part->SetLocked(lock, false, true);
}

void CButtonElement::ShowPart(int index) {
  // The test for a negative index is needed: -1 / 2 is 0 in C++ and would pass the second test as
  // "up".
  if (index < 0 || index / 2 >= kButtonStateCount)
    return;
  const QString state = QLatin1String(kButtonStates[index / 2]);
  if (m_strShownState == state)
    return;
  // Changes the shown state and not the designed one, which is what lets ResetHighlight return to
  // it.
  m_strShownState = state;
  ApplyChanges(kChangeState);
}

void CButtonElement::ResetHighlight() {
  m_strShownState = m_strState;
  ApplyChanges(kChangeState);
}

// Turns a drag of the button's edges into offsets for each part's left, top, right and bottom.
// With `scaleParts` the parts grow in proportion; otherwise, if fprop is 0, they only shift
// according to their position code. ResizeParts and MoveResizeParts differ in `live` alone.
void CButtonElement::RescaleParts(int dl, int dt, int dr, int db, bool scaleParts, bool live) {
  const PanelRect start = m_pOwner->GetDragStartRect();
  const int width = start.Width(), height = start.Height();
  if (width <= 0 && height <= 0)
    return;
  const double dW = static_cast<double>(dr) - dl, dH = static_cast<double>(db) - dt;
  for (int i = 0; i < kButtonPartCount; ++i) {
    CElement* part = GetPart(i);
    if (!part)
      continue;
    // A part without a drag start rectangle is measured by its current one.
    const PanelRect r = part->GetDragStartRect().IsNull() ? part->GetRect() : part->GetDragStartRect();
    int o[4] = {0, 0, 0, 0};
    if (scaleParts && r.Width() > 0 && r.Height() > 0) {
      // An axis of no extent does not scale (a division by it has no answer).
      if (width > 0) {
        // Each edge moves by its share of the growth. If a button 200 wide grows by 50, a part
        // from 40 to 120 gets offsets 10 and 30 and ends up 100 wide instead of 80, the same
        // factor of 1.25.
        o[0] = ToInt(dW * r.left / width);
        o[2] = ToInt(dW * r.right / width);
      }
      if (height > 0) {
        o[1] = ToInt(dH * r.top / height);
        o[3] = ToInt(dH * r.bottom / height);
      }
      if (auto* text = dynamic_cast<CTextElement*>(part->GetBody())) {
        const double fh = (r.Height() + (static_cast<double>(o[3]) - o[1])) / r.Height();
        const double fw = (r.Width() + (static_cast<double>(o[2]) - o[0])) / r.Width();
        // The letters scale by the geometric mean of both factors: 2.25 in width and 1 in height
        // give 1.5, so design size 20 shows as 30. Starting from the design size keeps repeated
        // calls from compounding, and the 0 keeps a negative product out of the square root.
        text->SetShownSize(text->GetDesignSize() * std::sqrt(std::max(0.0, fh * fw)));
        if (IRenderObject* object = part->GetRenderObject())
          object->BuildText();
      }
    } else if (!m_nFprop) {
      // Code 1 follows the right edge, 2 the bottom edge, 3 both, and 4 the centre at half the
      // growth; other codes stay put. For a growth of 50 by 20, code 4 moves the part by 25 and
      // 10. Opposite edges get equal offsets, so the size is kept.
      const int hw = ToInt(dW / 2), hh = ToInt(dH / 2), w = ToInt(dW), h = ToInt(dH);
      switch (part->GetPos()) {
        case 1: o[0] = o[2] = w; break;
        case 2: o[1] = o[3] = h; break;
        case 3: o[0] = o[2] = w, o[1] = o[3] = h; break;
        case 4: o[0] = o[2] = hw, o[1] = o[3] = hh; break;
        default: break;
      }
    }
    if (live)
      part->MoveResize(o[0], o[1], o[2], o[3], scaleParts, 0);
    else
      part->ResizeTo(o[0], o[1], o[2], o[3], scaleParts, 0);
  }
}

void CButtonElement::ResizeParts(int dl, int dt, int dr, int db, bool scaleParts) {
  RescaleParts(dl, dt, dr, db, scaleParts, false);
}

void CButtonElement::MoveResizeParts(int dl, int dt, int dr, int db, bool scaleParts) {
  RescaleParts(dl, dt, dr, db, scaleParts, true);
}

void CButtonElement::EndPartsDrag() {
  for (int i = 0; i < kButtonPartCount; ++i)
    if (CElement* part = GetPart(i))
      part->ApplyResize(false);
}

bool CButtonElement::HasText() const {
  for (int i = 1; i < kButtonPartCount; i += 2)
    if (GetPart(i))
      return true;
  return false;
}

QString CButtonElement::GetDisplayText() const {
  for (int i = 1; i < kButtonPartCount; i += 2)
    if (CElement* part = GetPart(i))
      return part->GetDisplayText();
  return QString();
}

// Writes the design text straight into the text bodies, where the "text" property goes through
// each part's "value" property.
void CButtonElement::SetButtonText(const QString& text) {
  for (int i = 1; i < kButtonPartCount; i += 2)
    if (CElement* part = GetPart(i))
      if (auto* body = dynamic_cast<CTextElement*>(part->GetBody()))
        body->SetDesignText(text);
}

void CButtonElement::ReloadImages() {
  for (int i = 0; i < kButtonPartCount; i += 2)
    if (CElement* part = GetPart(i))
      part->ReloadImages();
}

bool CButtonElement::LoadTextures(QIODevice* packFile, ITextureCache* cache, int /*libraryMark*/) {
  bool all = true;
  // The call stands before `&& all`, so one image that fails does not stop the later ones from
  // loading. Without any images the result is true.
  for (int i = 0; i < kButtonPartCount; i += 2)
    if (CElement* part = GetPart(i))
      all = part->LoadTextures(packFile, cache) && all;
  return all;
}

TreeItemHandle CButtonElement::InsertIntoTree(ITreeSink& tree, TreeItemHandle item) {
  m_hTreeItem = item;
  // Follows the flags, not the parts: a slot that is switched off is left out even if it holds a
  // part, and one switched on without a part gets a blank item.
  for (int i = 0; i < kButtonPartCount; ++i) {
    if (!(m_nPartFlags & (1u << i)))
      continue;
    const int image = kButtonPartSlots[i].treeImage;
    if (CElement* part = GetPart(i)) {
      part->InsertIntoTree(tree, item, image);
    } else if (TreeItemHandle placeholder = tree.InsertItem(QStringLiteral("    "), image, image, item)) {
      tree.SetItemState(placeholder, 0x2000u, 0xF000u);
    }
  }
  return item;
}
