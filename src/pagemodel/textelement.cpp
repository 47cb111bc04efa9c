/*
 * Implements a text body that keeps its attributes in a design copy, which is saved, and a shown
 * copy, which the render object draws. Loading, resetting and copying fill the design copy and
 * then push it into the shown copy through ShowDesign, while SetProperty changes the shown copy
 * first and the design copy only when the project is not attached. A third text, the saved text,
 * is what goes to JSON as "value" and also serves as the template for "format". Setters that build
 * nothing leave it to the caller to have the render object drawn again.
 */
#include "pagemodel/textelement.h"

#include "core/texthelpers.h"
#include "pagemodel/element.h"
#include "pagemodel/pagejson.h"
#include "pagemodel/propertyvalues.h"
#include "platform/prompts.h"

#include <algorithm>
#include <cmath>

// A field holds the position in its table and JSON holds the name, so reordering the entries
// changes what an index means. Index 0 is the default: "string", "left" and, for the vertical
// table, "center".
const char* const kTextTypes[kTextTypeCount] = {"string", "html"};
const char* const kHorizontalAligns[kHorizontalAlignCount] = {"left", "center", "right"};
const char* const kVerticalAligns[kVerticalAlignCount] = {"center", "top", "bottom"};

namespace {

// The design text differs from before; ApplyChanges then also refreshes the saved text.
constexpr uint16_t kChangeText = 0x10;
// Some other drawn attribute differs; ApplyChanges rebuilds but leaves the saved text alone.
constexpr uint16_t kChangeAttributes = 0x80;

// Exact, case-sensitive look-up; -1 when absent.
int IndexIn(const char* const* table, int count, const QString& name) {
  for (int i = 0; i < count; ++i)
    if (name == QLatin1String(table[i]))
      return i;
  return -1;
}

// An absent key or a name that is not in the table leaves `out` as it was, so the caller's default
// survives and the index stays within the table.
void ReadTableName(const Json::Value& source, const char* key, const char* const* table, int count, int& out) {
  QString name;
  if (!pagejson::ReadPlain(source, key, name))
    return;
  const int i = IndexIn(table, count, name);
  if (i >= 0)
    out = i;
}

// Reads the decimal digits of v as switches: 110 gives bold and italic without underline. A digit
// above 1 still counts as set, so 20 is italic; a negative number sets none.
void SplitStyles(int v, int& bold, int& italic, int& underline) {
  bold = v >= 100;
  italic = v % 100 >= 10;
  underline = v % 10 >= 1;
}

int HexDigit(char16_t c) { return HexDigitValue(c); }

}  // namespace

// "7F" reads as 7 * 16 + 15 = 127. When only the first character is a digit, its value alone is
// returned, so "1G" gives 1 and not 16.
int HexSlice(const QString& text, int from) {
  int value = 0;
  for (int i = from; i < from + 2 && i < text.size(); ++i) {
    const int d = HexDigit(text.at(i).unicode());
    if (d < 0)
      break;
    value = value * 16 + d;
  }
  return value;
}

QString RenamedLink(const QString& link, const QString& newName, const QString& oldName) {
  // The search starts at index 1, so a leading dot belongs to the module part: ".a.b" has the
  // module ".a".
  const qsizetype dot = link.indexOf(QLatin1Char('.'), 1);
  const QString module = dot < 0 ? link : link.left(dot);
  if (module != oldName)
    return link;
  const QString rest = dot < 0 ? QString() : link.mid(dot + 1);
  // Renaming "lamp" to "light" turns "lamp.value" into "light.value"; "lamp." becomes plain
  // "light", because an empty rest drops the dot.
  return rest.isEmpty() ? newName : newName + QLatin1Char('.') + rest;
}

// The render object starts out null; LoadJson or CreateRenderObjects makes it once a project is
// known.
CTextElement::CTextElement(CElement& owner, CPage* page, IPanelProject* project)
    : m_pProject(project), m_pPage(page), m_pOwner(&owner) {}

// The body owns its render object and gives it back through the project. The owner's pointer is
// cleared only if it still names this object, so another one set there since is kept.
CTextElement::~CTextElement() {
  if (m_pProject && m_pRenderObject) {
    m_pProject->DestroyRenderObject(m_pRenderObject);
    if (m_pOwner->GetRenderObject() == m_pRenderObject)
      m_pOwner->SetRenderObject(nullptr);
  }
}

// Writes design fields only, so changes made by an attached panel do not reach the file. The text
// comes from the saved text, not from the design text.
void CTextElement::SaveJson(Json::Value& target, int index, bool /*leaveSubElementsOut*/) {
  Json::Value* out = pagejson::WriteTarget(target, index);
  if (!out)
    return;
  Json::Value& v = *out;
  v["value"] = pagejson::Escaped(m_strSavedText);
  if (m_nFlags & kTextFlagSaveCaption)
    v["caption"] = pagejson::Escaped(m_strCaption);
  v["type"] = kTextTypes[m_nTextType];
  v["align"] = kHorizontalAligns[m_nAlign];
  v["al_vert"] = kVerticalAligns[m_nVerticalAlign];
  v["font"] = pagejson::Plain(m_strFont);
  // The fraction is cut off, so 8.5 is saved as 8. The clamp keeps the conversion to int within
  // range.
  v["size"] = static_cast<int>(std::clamp(m_dSize, -2147483648.0, 2147483647.0));
  v["r"] = m_dRed;
  v["g"] = m_dGreen;
  v["b"] = m_dBlue;
  v["a"] = m_dAlpha;
  // Packs the three 0 or 1 flags into decimal digits, the form SplitStyles takes apart: bold and
  // underline give 101.
  v["biu"] = 100 * m_bBold + 10 * m_bItalic + m_bUnderline;
  v["flags"] = m_nFlags;
  v["auto"] = m_nAutoSize ? 1 : 0;
  v["interLine"] = m_nLineSpacing;
  if (m_bHasLink) {
    v["link"] = pagejson::Escaped(m_strLink);
    v["lkey"] = pagejson::Escaped(m_strLinkKey);
  }
}

bool CTextElement::LoadJson(const Json::Value& source, int /*index*/, bool noRenderObjects) {
  QString text;
  if (!pagejson::ReadEscaped(source, "value", text))
    return false;
  // Must come after "value" was read, since a failed load may change nothing, and before the other
  // keys, which then overwrite defaults instead of remnants of an earlier load.
  Reset();
  m_strText = m_strSavedText = text;
  // The presence of the key makes the link, even when its text is empty.
  if (pagejson::ReadEscaped(source, "link", m_strLink))
    m_bHasLink = 1;
  pagejson::ReadEscaped(source, "lkey", m_strLinkKey);
  pagejson::ReadEscaped(source, "caption", m_strCaption);
  int flags = 0;
  // Reset left the flags at 0, so the OR yields just the bits from the source.
  if (pagejson::ReadInt(source, "flags", flags))
    m_nFlags |= static_cast<uint16_t>(flags);
  ReadTableName(source, "type", kTextTypes, kTextTypeCount, m_nTextType);
  ReadTableName(source, "align", kHorizontalAligns, kHorizontalAlignCount, m_nAlign);
  ReadTableName(source, "al_vert", kVerticalAligns, kVerticalAlignCount, m_nVerticalAlign);
  pagejson::ReadPlain(source, "font", m_strFont);
  int size = 0;
  if (pagejson::ReadInt(source, "size", size))  // a real number there is ignored
    m_dSize = size;
  pagejson::ReadReal(source, "r", m_dRed);
  pagejson::ReadReal(source, "g", m_dGreen);
  pagejson::ReadReal(source, "b", m_dBlue);
  pagejson::ReadReal(source, "a", m_dAlpha);
  pagejson::ReadInt(source, "interLine", m_nLineSpacing);
  int biu = 0;
  if (pagejson::ReadInt(source, "biu", biu))
    SplitStyles(biu, m_bBold, m_bItalic, m_bUnderline);
  int autoSize = 0;
  if (pagejson::ReadInt(source, "auto", autoSize))
    m_nAutoSize = autoSize == 1 ? 1 : 0;
  // Has to precede the new render object, which draws the shown copies.
  ShowDesign();
  if (m_pProject && !noRenderObjects)
    RecreateRenderObject();
  return true;
}

// Loading sets the design text alone; the shown and saved texts keep their contents until another
// call brings them in line.
void CTextElement::Serialize(QString& text, bool storing) {
  if (storing)
    text = m_strText;
  else
    m_strText = text;
}

void CTextElement::Reset() {
  m_strText.clear();
  m_strCaption = QStringLiteral("Edit text");
  m_strSavedText.clear();
  m_nTextType = m_nAlign = m_nVerticalAlign = 0;
  m_strFont = QStringLiteral("HelveticaNeue");
  m_dSize = 8.0;
  m_dRed = m_dGreen = m_dBlue = 0.0;
  m_dAlpha = 1.0;
  m_bBold = m_bItalic = m_bUnderline = 0;
  m_nAutoSize = 0;
  m_nFlags = 0;
  m_bHasLink = 0;
  m_strLink.clear();
  m_strLinkKey = QStringLiteral("value");
  m_nLineSpacing = 1;
  ShowDesign();
}

void CTextElement::ShowDesign() {
  m_strShownText = m_strText;
  m_nShownAlign = m_nAlign;
  m_strShownFont = m_strFont;
  m_dShownSize = m_dSize;
  m_dShownRed = m_dRed;
  m_dShownGreen = m_dGreen;
  m_dShownBlue = m_dBlue;
  m_dShownAlpha = m_dAlpha;
  m_bShownBold = m_bBold;
  m_bShownItalic = m_bItalic;
  m_bShownUnderline = m_bUnderline;
}

// The member-wise copy duplicates the render object pointer, and two bodies would then destroy the
// same object. A body that has one therefore gives no copy, and the caller receives null.
std::unique_ptr<IElementBody> CTextElement::CloneLoaded(CElement& owner) const {
  if (m_pRenderObject)
    return nullptr;
  std::unique_ptr<CTextElement> copy(new CTextElement(*this));
  copy->m_pOwner = &owner;
  return copy;
}

// Unlike CloneLoaded, this works for a body that is being drawn: the copy is built by the
// constructor and starts without a render object.
std::unique_ptr<IElementBody> CTextElement::Clone(CElement& owner) const {
  auto copy = std::make_unique<CTextElement>(owner, m_pPage, m_pProject);
  copy->m_strText = m_strText;
  copy->m_strCaption = m_strCaption;
  copy->m_strSavedText = m_strSavedText;
  copy->m_nTextType = m_nTextType;
  copy->m_nAlign = m_nAlign;
  copy->m_nVerticalAlign = m_nVerticalAlign;
  copy->m_strFont = m_strFont;
  copy->m_dSize = m_dSize;
  copy->m_dRed = m_dRed;
  copy->m_dGreen = m_dGreen;
  copy->m_dBlue = m_dBlue;
  copy->m_dAlpha = m_dAlpha;
  copy->m_bBold = m_bBold;
  copy->m_bItalic = m_bItalic;
  copy->m_bUnderline = m_bUnderline;
  copy->m_nFlags = m_nFlags;
  copy->m_nAutoSize = m_nAutoSize;
  copy->m_bHasLink = m_bHasLink;
  copy->m_strLink = m_strLink;
  copy->m_nLineSpacing = m_nLineSpacing;
  // The link key and the shown copies keep their defaults until a copy, restore or load.
  return copy;
}

bool CTextElement::CopyFrom(const CElement& source) {
  if (!source.HasBodyOfKind(kKindText))
    return true;
  const auto* from = dynamic_cast<const CTextElement*>(source.GetAnyBody());
  if (!from)
    return true;
  // The comparisons must run before the assignments below, which would make both sides equal and
  // raise nothing. A new design text raises both bits, any other listed difference only the
  // attribute bit.
  uint16_t raised = 0;
  if (m_strText != from->m_strText)
    raised |= kChangeText | kChangeAttributes;
  if (m_strSavedText != from->m_strSavedText || m_nAlign != from->m_nAlign ||
      m_nVerticalAlign != from->m_nVerticalAlign || m_strFont != from->m_strFont || m_dSize != from->m_dSize ||
      m_dRed != from->m_dRed || m_dGreen != from->m_dGreen || m_dBlue != from->m_dBlue ||
      m_dAlpha != from->m_dAlpha || m_bBold != from->m_bBold || m_bItalic != from->m_bItalic ||
      m_bUnderline != from->m_bUnderline || m_nAutoSize != from->m_nAutoSize || m_nFlags != from->m_nFlags ||
      m_nLineSpacing != from->m_nLineSpacing)
    raised |= kChangeAttributes;
  m_pOwner->AddChangeFlags(raised);
  m_strText = from->m_strText;
  m_strCaption = from->m_strCaption;
  m_strSavedText = from->m_strSavedText;
  m_nTextType = from->m_nTextType;
  m_nAlign = from->m_nAlign;
  m_nVerticalAlign = from->m_nVerticalAlign;
  m_strFont = from->m_strFont;
  m_dSize = from->m_dSize;
  m_dRed = from->m_dRed;
  m_dGreen = from->m_dGreen;
  m_dBlue = from->m_dBlue;
  m_dAlpha = from->m_dAlpha;
  m_bBold = from->m_bBold;
  m_bItalic = from->m_bItalic;
  m_bUnderline = from->m_bUnderline;
  m_nFlags = from->m_nFlags;
  m_nAutoSize = from->m_nAutoSize;
  m_bHasLink = from->m_bHasLink;
  m_strLink = from->m_strLink;
  m_nLineSpacing = from->m_nLineSpacing;
  // Shown values left by the running panel are dropped here in favour of the copied design.
  ShowDesign();
  return true;
}

// Swaps the pointers only; an existing render object is neither released nor made anew.
void CTextElement::SetContext(CPage* page, IPanelProject* project) {
  m_pPage = page;
  m_pProject = project;
}

// Needs a project, which both callers check first. The old object goes before the new one is made,
// and the owner is given the new pointer so that it does not keep the old one.
void CTextElement::RecreateRenderObject() {
  m_pProject->DestroyRenderObject(m_pRenderObject);
  m_pRenderObject = m_pProject->CreateRenderObject(m_pOwner);
  m_pOwner->SetRenderObject(m_pRenderObject);
}

void CTextElement::CreateRenderObjects() {
  if (m_pProject)
    RecreateRenderObject();
}

// Also clears both pointers, so the destructor does not destroy the object a second time.
void CTextElement::ReleaseRenderObjects() {
  if (!m_pProject)
    return;
  m_pProject->DestroyRenderObject(m_pRenderObject);
  m_pRenderObject = nullptr;
  m_pOwner->SetRenderObject(nullptr);
}

// Does nothing without a render object, so property changes also work on a text that is not drawn.
void CTextElement::Rebuild() {
  if (m_pRenderObject)
    m_pRenderObject->BuildText();
}

// Either bit causes one rebuild, followed by the owner's geometry; other bits are ignored here.
// The shown copies are drawn as they stand, so whoever raised the bits must have updated them
// already.
void CTextElement::ApplyChanges(uint16_t flags) {
  if (flags & kChangeText)
    m_strSavedText = m_strText;
  if (flags & (kChangeText | kChangeAttributes)) {
    Rebuild();
    m_pOwner->UpdateGeometry();
    // A caption change reshapes the graphic around it.
    CElement* parent = m_pOwner->GetParent();
    if (parent && parent->HasBodyOfKind(kKindGraphic) && parent->GetRenderObject())
      parent->GetRenderObject()->BuildGraphic();
  }
}

// Puts the design back after a run. The differences are turned into change flags before
// ShowDesign, which erases them; a text that already shows its design raises nothing.
void CTextElement::RestoreRuntimeState() {
  if (m_strShownText != m_strText)
    m_pOwner->AddChangeFlags(kChangeText | kChangeAttributes);
  if (m_nShownAlign != m_nAlign || m_strShownFont != m_strFont || m_dShownSize != m_dSize ||
      m_dShownRed != m_dRed || m_dShownGreen != m_dGreen || m_dShownBlue != m_dBlue || m_dShownAlpha != m_dAlpha ||
      m_bShownBold != m_bBold || m_bShownItalic != m_bItalic || m_bShownUnderline != m_bUnderline)
    m_pOwner->AddChangeFlags(kChangeAttributes);
  ShowDesign();
}

// The saved text is the template. "%pb" is handled here and turns a value on a 0 to 255 scale into
// a whole percentage; other templates go to the project and give an empty text without one.
QString CTextElement::Formatted(const QString& argument) {
  if (m_strSavedText == QLatin1String("%pb")) {
    double d = 0;
    // An argument of 128 gives 50.19 and is cut to "50". The clamp keeps the result within what a
    // long long can hold.
    if (propvalue::ReadReal(argument, d))
      return QString::number(static_cast<long long>(std::trunc(std::clamp(d * 100.0 / 255.0, -9e18, 9e18))));
    int i = 0;
    // Widened before the multiplication, since a large int times 100 would overflow.
    if (propvalue::ReadInt(argument, i))
      return QString::number(static_cast<long long>(i) * 100 / 255);
    return QStringLiteral("0");
  }
  if (!m_pProject)
    return QString();
  return m_pProject->FormatText(m_strSavedText, argument, QString(), QString(), QString());
}

// Returns 1 for a change and 0 for an unknown name, an unreadable value or, except for "color", a
// value already shown. While the project is attached only the shown copy moves, so
// RestoreRuntimeState can bring the design back.
int CTextElement::SetProperty(const QString& name, const QString& value, int /*flag*/) {
  const bool design = !(m_pProject && m_pProject->IsAttached());
  auto changed = [this] {
    Rebuild();
    return 1;
  };
  if (name == QLatin1String("value")) {
    if (value == m_strShownText)
      return 0;
    m_strShownText = value;
    if (design)
      m_strSavedText = m_strText = value;
    return changed();
  }
  if (name == QLatin1String("format")) {
    // Only the shown text is set, even in design mode: writing the result to the saved text would
    // destroy the template the next "format" needs.
    const QString text = Formatted(value);
    if (text == m_strShownText)
      return 0;
    m_strShownText = text;
    return changed();
  }
  if (name == QLatin1String("edit")) {
    const QString text =
        qxms::Prompts().GetText(nullptr, value, m_strShownText, (m_nFlags & kTextFlagPassword) != 0);
    // An empty answer counts as no change, so this way cannot clear the text, while "value" can.
    if (text.isEmpty() || text == m_strShownText)
      return 0;
    m_strShownText = text;
    if (design)
      m_strSavedText = m_strText = text;
    return changed();
  }
  struct Component {
    const char* name;
    double CTextElement::*shown;
    double CTextElement::*stored;
  };
  // The order matters: "color" below walks this table by index and takes two digits for each
  // entry, red first and alpha last.
  static const Component kComponents[] = {
      {"r", &CTextElement::m_dShownRed, &CTextElement::m_dRed},
      {"g", &CTextElement::m_dShownGreen, &CTextElement::m_dGreen},
      {"b", &CTextElement::m_dShownBlue, &CTextElement::m_dBlue},
      {"a", &CTextElement::m_dShownAlpha, &CTextElement::m_dAlpha},
  };
  for (const Component& c : kComponents) {
    if (name != QLatin1String(c.name))
      continue;
    double d = 0;
    if (!propvalue::ReadReal(value, d) || d == this->*c.shown)
      return 0;
    this->*c.shown = d;
    if (design)
      this->*c.stored = d;
    return changed();
  }
  if (name == QLatin1String("color")) {
    // Always a change; but a colour the text shows already builds nothing again (the panels'
    // rows are recoloured after every binding, most of them to the colour they have), unless
    // the text fits itself to its text, which every build does again.
    bool same = true;
    for (int i = 0; i < 4; ++i) {
      // "FF8000FF" gives 1, 128 / 255, 0 and 1. With six digits the alpha slice is missing and
      // reads as 0, so the text becomes fully transparent.
      const double d = HexSlice(value, 2 * i) / 255.0;
      // Compared before the shown value is overwritten; afterwards it would match every time.
      same = same && d == this->*kComponents[i].shown;
      this->*kComponents[i].shown = d;
      if (design)
        this->*kComponents[i].stored = d;
    }
    if (same && !m_nAutoSize)
      return 1;
    return changed();
  }
  if (name == QLatin1String("align")) {
    const int i = IndexIn(kHorizontalAligns, kHorizontalAlignCount, value);
    if (i < 0 || i == m_nShownAlign)
      return 0;
    m_nShownAlign = i;
    if (design)
      m_nAlign = i;
    return changed();
  }
  if (name == QLatin1String("size")) {
    int size = 0;
    if (!propvalue::ReadInt(value, size) || size == m_dShownSize)
      return 0;
    m_dShownSize = size;
    if (design)
      m_dSize = size;
    return changed();
  }
  if (name == QLatin1String("font")) {
    if (value == m_strShownFont)
      return 0;
    m_strShownFont = value;
    if (design)
      m_strFont = value;
    return changed();
  }
  if (name == QLatin1String("biu")) {
    int v = 0;
    if (!propvalue::ReadInt(value, v))
      return 0;
    int bold = 0, italic = 0, underline = 0;
    SplitStyles(v, bold, italic, underline);
    // Compared after splitting, so different numbers with the same styles, such as 100 and 200,
    // are no change.
    if (bold == m_bShownBold && italic == m_bShownItalic && underline == m_bShownUnderline)
      return 0;
    m_bShownBold = bold;
    m_bShownItalic = italic;
    m_bShownUnderline = underline;
    if (design) {
      m_bBold = bold;
      m_bItalic = italic;
      m_bUnderline = underline;
    }
    return changed();
  }
  return 0;
}

// Answers from the shown copies, except "format", which returns the template and not the text made
// from it. An unknown name gives an empty string.
QString CTextElement::GetProperty(const QString& name) {
  if (name == QLatin1String("value"))
    return m_strShownText;
  if (name == QLatin1String("format"))
    return m_strSavedText;
  if (name == QLatin1String("r"))
    return QString::asprintf("%f", m_dShownRed);
  if (name == QLatin1String("g"))
    return QString::asprintf("%f", m_dShownGreen);
  if (name == QLatin1String("b"))
    return QString::asprintf("%f", m_dShownBlue);
  if (name == QLatin1String("a"))
    return QString::asprintf("%f", m_dShownAlpha);
  if (name == QLatin1String("color")) {
    // Cuts instead of rounding: 0.5 becomes 127.5 and prints as 7F.
    auto byte = [](double d) { return static_cast<unsigned>(static_cast<int>(std::clamp(d * 255, -1e9, 1e9))); };
    return QString::asprintf("%02X%02X%02X%02X", byte(m_dShownRed), byte(m_dShownGreen), byte(m_dShownBlue),
                             byte(m_dShownAlpha));
  }
  if (name == QLatin1String("align"))
    return QLatin1String(kHorizontalAligns[m_nShownAlign]);
  if (name == QLatin1String("size"))
    return QString::asprintf("%d", static_cast<int>(std::clamp(m_dShownSize, -2147483648.0, 2147483647.0)));
  if (name == QLatin1String("font"))
    return m_strShownFont;
  if (name == QLatin1String("biu"))
    return QString::asprintf("%d", 100 * m_bShownBold + 10 * m_bShownItalic + m_bShownUnderline);
  return QString();
}

// Adds its names only when bit 8 is set in `flags`; otherwise the list is left as it came.
void CTextElement::ListProperties(QStringList& list, int flags) {
  if (!(flags & 8))
    return;
  list << QStringLiteral(" (S) value") << QStringLiteral(" (S) format") << QStringLiteral(" (S) edit")
       << QStringLiteral(" (D) r") << QStringLiteral(" (D) g") << QStringLiteral(" (D) b")
       << QStringLiteral(" (D) a");
}

// Makes the size on screen the design size and tells whether they differed; RevertShownSize goes
// the other way. Neither rebuilds the text.
bool CTextElement::CommitShownSize() {
  if (m_dSize == m_dShownSize)
    return false;
  m_dSize = m_dShownSize;
  return true;
}

bool CTextElement::RevertShownSize() {
  if (m_dShownSize == m_dSize)
    return false;
  m_dShownSize = m_dSize;
  return true;
}

void CTextElement::RenameLink(const QString& newName, const QString& oldName) {
  m_strLink = RenamedLink(m_strLink, newName, oldName);
}

// The saved text is not touched, so SaveJson and "format" go on using the old one until
// ApplyChanges runs with the text bit.
void CTextElement::SetDesignText(const QString& text) { m_strText = m_strShownText = text; }

void CTextElement::SetColor(double r, double g, double b, double a) {
  m_dRed = m_dShownRed = r;
  m_dGreen = m_dShownGreen = g;
  m_dBlue = m_dShownBlue = b;
  m_dAlpha = m_dShownAlpha = a;
}

void CTextElement::SetSize(double size) { m_dSize = m_dShownSize = size; }

void CTextElement::SetAlign(int align) {
  // An index outside the table is ignored, because SaveJson and GetProperty look the name up
  // without a check of their own.
  if (align >= 0 && align < kHorizontalAlignCount)
    m_nAlign = m_nShownAlign = align;
}

// Vertical alignment, automatic size and line spacing also stay the receiver's own. Copying the
// saved text hands over the "format" template too, and nothing is rebuilt.
void CTextElement::TakeLookOf(const CTextElement& from) {
  m_strSavedText = from.m_strSavedText;
  m_strText = from.m_strText;
  m_strShownText = from.m_strShownText;
  m_strFont = from.m_strFont;
  m_strShownFont = from.m_strShownFont;
  m_dSize = from.m_dSize;
  m_dShownSize = from.m_dShownSize;
  m_nAlign = from.m_nAlign;
  m_nShownAlign = from.m_nShownAlign;
  m_dRed = from.m_dRed;
  m_dGreen = from.m_dGreen;
  m_dBlue = from.m_dBlue;
  m_dAlpha = from.m_dAlpha;
  m_dShownRed = from.m_dShownRed;
  m_dShownGreen = from.m_dShownGreen;
  m_dShownBlue = from.m_dShownBlue;
  m_dShownAlpha = from.m_dShownAlpha;
  m_bBold = from.m_bBold;
  m_bItalic = from.m_bItalic;
  m_bUnderline = from.m_bUnderline;
  m_bShownBold = from.m_bShownBold;
  m_bShownItalic = from.m_bShownItalic;
  m_bShownUnderline = from.m_bShownUnderline;
}
