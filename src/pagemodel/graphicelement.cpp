/*
 * Holds the drawing inside a page element: a list of points, colours and an optional text caption,
 * loaded from and saved to JSON and changed at run time by property name. The text and colours
 * exist twice, as a design value that is saved and a shown value that properties read and change;
 * the two part only while the project is attached. After points or caption change, FitPoints moves
 * them to start at 0,0 and moves the owning element to match, and the render object is then
 * rebuilt from the result. The saved points serve both run-time restore and vertex dragging.
 */
#include "pagemodel/graphicelement.h"

#include "pagemodel/element.h"
#include "pagemodel/elementload.h"
#include "pagemodel/pagejson.h"
#include "pagemodel/propertyvalues.h"
#include "pagemodel/textelement.h"

#include <algorithm>
#include <cmath>
#include <utility>

// The members store an index into these tables while the page file stores the name, so reordering
// entries changes the meaning of the defaults in Reset, where shape 3 is "rectangle".
const char* const kGraphicShapes[kGraphicShapeCount] = {"custom",    "line",     "triangle",
                                                          "rectangle", "advanced", "hexagon"};
const char* const kCaptionCorners[kCaptionCornerCount] = {"none", "left_top", "right_top", "left_bottom",
                                                            "right_bottom"};
const char* const kLineModes[kLineModeCount] = {"line", "two", "group"};
const char* const kLineModeNames[kLineModeCount] = {"One Line", "Two Lines", "MS Group"};
const char* const kGradients[kGradientCount] = {"none", "hor", "ver", "fdiag", "bdiag"};
const char* const kGradientNames[kGradientCount] = {"None", "Horizontal", "Vertical", "Forw.Diag.", "Back.Diag."};

const char* const kGraphicPalette[kGraphicPaletteSize] = {
    "268BB7FF", "3C9534FF", "CE7816FF", "A83AA1FF", "379F9FFF", "AA4C39FF", "AA7439FF", "27586BFF",
    "297B48FF", "802815FF", "804D15FF", "103E50FF", "0F5D2CFF", "90305AFF", "709C34FF", "6A1037FF",
    "4A7211FF", "236267FF", "2F4172FF", "AA8639FF", "AA6E39FF", "0C474CFF", "152654FF", "7D5B13FF",
    "7D4513FF", "94A537FF", "659933FF", "963254FF", "6A266FFF", "6A7912FF", "3F7011FF", "6E1130FF",
    "4D0D52FF", "363377FF", "2A4E6EFF", "7D5113FF", "113351FF", "265B6AFF", "0E404EFF", "9F3548FF",
    "AA6339FF", "256F5CFF", "4E9231FF", "751223FF", "7D3A13FF", "0C5140FF", "2B6B10FF", "7F2A68FF",
    "A13646FF", "4B9130FF", "86A136FF", "5D0E47FF", "5D7712FF", "AA6E39FF", "236267FF", "7D4513FF",
    "0C474CFF", "AA4C39FF", "AA7439FF", "27586BFF", "297B48FF", "79200DFF", "0B3A4CFF", "0A5727FF",
};

// Numbers start at 1, so 1 gives "268BB7FF"; 0, negative numbers and numbers past the table give
// an empty string.
QString GraphicPaletteColor(int number) {
  return number >= 1 && number <= kGraphicPaletteSize ? QLatin1String(kGraphicPalette[number - 1]) : QString();
}

namespace {

// Bits raised on the owner with AddChangeFlags and tested in ApplyChanges, which does the actual
// refit and redraw.
constexpr uint16_t kChangeCaption = 0x10;
constexpr uint16_t kChangeParts = 0x40;
constexpr uint16_t kChangeDrawing = 0x80;
const QString kFillDefaultLoaded = QStringLiteral("808080C0");

// Turns a stored name back into its table index. A missing or unknown name leaves `out` as it was,
// so the default set by Reset survives.
void ReadTableName(const Json::Value& source, const char* key, const char* const* table, int count, int& out) {
  QString name;
  if (!pagejson::ReadPlain(source, key, name))
    return;
  for (int i = 0; i < count; ++i) {
    if (name == QLatin1String(table[i])) {
      out = i;
      return;
    }
  }
}

// The colour with component `component` (0 red .. 3 alpha) replaced by `hex`; characters the
// text does not have stay out.
QString WithComponent(const QString& color, int component, const QString& hex) {
  // Two hex digits per component: green (1) of "000000FF" set to "80" keeps "00", puts in "80" and
  // appends "00FF", giving "008000FF". For alpha, anything after the new digits is dropped.
  const int at = 2 * component;
  return color.left(at) + hex + (component < 3 ? color.mid(at + 2) : QString());
}

// The low 8 bits of the number truncated toward zero, as two upper-case digits.
QString ComponentByte(double d) {
  const double t = std::trunc(d);
  // Casting a double outside the 64-bit range is undefined, so huge values and NaN, which fails
  // the comparison, become 0. In range the number wraps rather than saturates: 255.9 gives "FF",
  // 256 gives "00" and -1 gives "FF".
  const int64_t whole = std::fabs(t) < 9.0e18 ? static_cast<int64_t>(t) : 0;
  return QString::asprintf("%02X", static_cast<unsigned>(whole & 0xFF));
}

// Pairs a property prefix with pointers to the two members behind it, so one loop in SetProperty
// can serve several colours.
struct ColorProperty {
  const char* prefix;  // "<prefix>color" and "<prefix>r" .. "<prefix>a"
  QString CGraphicElement::*shown;
  QString CGraphicElement::*design;
};

}  // namespace

// Keeps a plain pointer to the owner, which must outlive this body. The project may be null; the
// methods then work without a render object.
CGraphicElement::CGraphicElement(CElement& owner, CPage* page, IPanelProject* project)
    : m_pProject(project), m_pPage(page), m_pOwner(&owner) {}

CGraphicElement::~CGraphicElement() {
  if (m_pProject && m_pRenderObject) {
    m_pProject->DestroyRenderObject(m_pRenderObject);
    // The owner may already hold another render object, so its pointer is cleared only if it is
    // the one just destroyed.
    if (m_pOwner->GetRenderObject() == m_pRenderObject)
      m_pOwner->SetRenderObject(nullptr);
    m_pRenderObject = nullptr;
  }
  m_pCaption.reset();
}

// Writes the design values, so colours and text changed while attached do not reach the page file.
void CGraphicElement::SaveJson(Json::Value& target, int index, bool /*leaveSubElementsOut*/) {
  Json::Value* out = pagejson::WriteTarget(target, index);
  if (!out)
    return;
  // The count is cut to the points that exist because the loop below indexes by it. This changes
  // the member too, not just the output.
  if (m_nCorners > static_cast<int>(m_points.size()))
    m_nCorners = static_cast<int>(m_points.size());
  Json::Value& v = *out;
  v["value"] = pagejson::Escaped(m_strCaption);
  v["mask"] = pagejson::Escaped(m_strMask);
  v["g_type"] = kGraphicShapes[m_nShape];
  v["c_type"] = kCaptionCorners[m_nCaptionCorner];
  v["s_type"] = kLineModes[m_nLineMode];
  v["gradient"] = kGradients[m_nGradient];
  v["bg_color"] = pagejson::Plain(m_strBackground);
  v["st_color"] = pagejson::Plain(m_strStroke);
  v["fl_color"] = pagejson::Plain(m_strFill);
  v["fl2_color"] = pagejson::Plain(m_strFill2);
  v["offset"] = m_nOffset;
  v["radius"] = m_nRadius;
  v["n_corners"] = m_nCorners;
  v["flags"] = m_nFlags;
  // A caption element can outlive a change of the corner to "none"; it is then kept in memory but
  // not written.
  if (m_pCaption && m_nCaptionCorner != 0) {
    Json::Value caption(Json::objectValue);
    m_pCaption->SaveJson(caption, -1, false);
    v["caption"] = std::move(caption);
  }
  // Points beyond m_nCorners are not saved. With a count of zero or less there is no "points"
  // member at all, and loading then keeps the four points from Reset.
  if (m_nCorners > 0) {
    Json::Value points(Json::arrayValue);
    for (int i = 0; i < m_nCorners; ++i) {
      Json::Value p(Json::objectValue);
      p["x"] = m_points[static_cast<size_t>(i)].x;
      p["y"] = m_points[static_cast<size_t>(i)].y;
      points.append(std::move(p));
    }
    v["points"] = std::move(points);
  }
}

bool CGraphicElement::LoadJson(const Json::Value& source, int /*index*/, bool noRenderObjects) {
  return LoadBodyWhole(*this, *m_pOwner, source, noRenderObjects);
}

// First step of loading: reads the plain values and queues the caption for loading.
// TakeLoadedChild receives the finished caption, and EndLoad needs it in place to fit the box.
bool CGraphicElement::BeginLoad(const Json::Value& source, bool /*noRenderObjects*/, ChildSources& children) {
  QString caption;
  // "value" is the one required member. It is read into a local before Reset, so a source without
  // it leaves the current state untouched.
  if (!pagejson::ReadEscaped(source, "value", caption))
    return false;
  Reset();
  // Reset does not touch the flags, so they are cleared here in case the source has none.
  m_nFlags = 0;
  m_strCaption = caption;
  int flags = 0;
  if (pagejson::ReadInt(source, "flags", flags))
    m_nFlags = static_cast<uint16_t>(flags);
  pagejson::ReadInt(source, "offset", m_nOffset);
  pagejson::ReadInt(source, "radius", m_nRadius);
  pagejson::ReadInt(source, "n_corners", m_nCorners);
  pagejson::ReadEscaped(source, "mask", m_strMask);
  pagejson::ReadPlain(source, "bg_color", m_strBackground);
  pagejson::ReadPlain(source, "st_color", m_strStroke);
  pagejson::ReadPlain(source, "fl_color", m_strFill);
  pagejson::ReadPlain(source, "fl2_color", m_strFill2);
  ReadTableName(source, "g_type", kGraphicShapes, kGraphicShapeCount, m_nShape);
  ReadTableName(source, "c_type", kCaptionCorners, kCaptionCornerCount, m_nCaptionCorner);
  ReadTableName(source, "s_type", kLineModes, kLineModeCount, m_nLineMode);
  ReadTableName(source, "gradient", kGradients, kGradientCount, m_nGradient);
  const Json::Value* points = pagejson::Member(source, "points");
  // A missing or null "points" keeps the default rectangle. Any other value replaces it, and one
  // that is not an array leaves the list empty.
  if (points && !points->isNull()) {
    m_points.clear();
    if (points->isArray()) {
      for (const Json::Value& p : *points) {
        PanelPoint point;
        pagejson::ReadInt(p, "x", point.x);
        pagejson::ReadInt(p, "y", point.y);
        m_points.push_back(point);
      }
    }
  }
  const Json::Value* captionObject = pagejson::Member(source, "caption");
  // The queued entry points into `source`, which must therefore stay alive until the child has
  // been loaded.
  if (captionObject && !captionObject->isNull())
    children.push_back(ChildSource{captionObject, 0, false});
  return true;
}

// The slot can be ignored because BeginLoad queues at most one child, the caption.
void CGraphicElement::TakeLoadedChild(int /*slot*/, std::unique_ptr<CElement>& child) { m_pCaption = std::move(child); }

// Last step of loading. With noRenderObjects the points and the owner's rectangle stay as they
// were read, since fitting and drawing are skipped.
void CGraphicElement::EndLoad(const Json::Value& /*source*/, bool noRenderObjects) {
  m_strShownCaption = m_strCaption;
  m_strShownBackground = m_strBackground;
  m_strShownStroke = m_strStroke;
  m_strShownFill = m_strFill;
  m_strShownFill2 = m_strFill2;
  // The file gives the count and the points separately, so a count larger than the list is cut to
  // fit.
  if (m_nCorners > static_cast<int>(m_points.size()))
    m_nCorners = static_cast<int>(m_points.size());
  if (m_pProject && !noRenderObjects)
    RecreateRenderObject();
  if (!noRenderObjects) {
    CommitCaptionText();
    FitPoints();
    // The drawing was made before the fit moved the points.
    Rebuild();
  }
}

// Returns to a plain rectangle without a caption. Flags, stroke mask and render object are not
// touched, so callers handle those themselves.
void CGraphicElement::Reset() {
  m_strCaption = m_strShownCaption = QStringLiteral("Caption");
  m_nShape = 3;
  m_nCaptionCorner = 0;
  m_nOffset = 12;
  m_nRadius = 10;
  m_nCorners = 4;
  m_nLineMode = 0;
  m_nGradient = 0;
  m_strBackground = m_strShownBackground = QStringLiteral("00000000");
  m_strStroke = m_strShownStroke = QStringLiteral("000000FF");
  m_strFill = m_strShownFill = m_strFill2 = m_strShownFill2 = kFillDefaultLoaded;
  m_strMask.clear();
  m_nSelectedVertex = 0;
  // Corners are inclusive pixels: 0 to 199 becomes a width of 200 in FitPoints.
  m_points = {{0, 0}, {199, 0}, {199, 199}, {0, 199}};
  m_savedPoints.clear();
  m_pCaption.reset();
  m_hTreeItem = nullptr;
}

// Copies design values only. The caption element, the shown values, the saved state and the
// selected vertex are left out; CloneLoaded adds them.
std::unique_ptr<IElementBody> CGraphicElement::Clone(CElement& owner) const {
  auto copy = std::make_unique<CGraphicElement>(owner, m_pPage, m_pProject);
  copy->m_strCaption = m_strCaption;
  copy->m_nShape = m_nShape;
  copy->m_nCaptionCorner = m_nCaptionCorner;
  copy->m_nOffset = m_nOffset;
  copy->m_nRadius = m_nRadius;
  copy->m_nCorners = m_nCorners;
  copy->m_nLineMode = m_nLineMode;
  copy->m_nStrokeMask = m_nStrokeMask;
  copy->m_nGradient = m_nGradient;
  copy->m_strBackground = m_strBackground;
  copy->m_strStroke = m_strStroke;
  copy->m_strFill = m_strFill;
  copy->m_strFill2 = m_strFill2;
  copy->m_points = m_points;
  copy->m_strMask = m_strMask;
  copy->m_nFlags = m_nFlags;
  return copy;
}

// Full copy of a body that has no render object yet. Null means that no such copy could be made.
std::unique_ptr<IElementBody> CGraphicElement::CloneLoaded(CElement& owner) const {
  if (m_pRenderObject)
    return nullptr;
  std::unique_ptr<IElementBody> body = Clone(owner);
  auto* copy = static_cast<CGraphicElement*>(body.get());
  copy->m_strShownCaption = m_strShownCaption;
  copy->m_nSavedStrokeMask = m_nSavedStrokeMask;
  copy->m_nSavedFlags = m_nSavedFlags;
  copy->m_nSavedLineMode = m_nSavedLineMode;
  copy->m_strShownBackground = m_strShownBackground;
  copy->m_strShownStroke = m_strShownStroke;
  copy->m_strShownFill = m_strShownFill;
  copy->m_strShownFill2 = m_strShownFill2;
  copy->m_savedPoints = m_savedPoints;
  copy->m_nSelectedVertex = m_nSelectedVertex;
  // The assignment inside the condition makes a caption that cannot be cloned fail the whole copy,
  // so no half-copied body gets out.
  if (m_pCaption && !(copy->m_pCaption = m_pCaption->CloneLoaded(&owner)))
    return nullptr;
  return body;
}

// Takes over the drawing from another graphic element, but not its caption element. It returns
// false before changing anything if the source is of another kind.
bool CGraphicElement::CopyFrom(const CElement& source) {
  if (!source.HasBodyOfKind(kKindGraphic))
    return false;
  const auto* from = dynamic_cast<const CGraphicElement*>(source.GetAnyBody());
  if (!from)
    return false;
  // Must come before the assignment below, after which the two texts would be equal and the change
  // would go unnoticed.
  if (m_strCaption != from->m_strCaption)
    m_pOwner->AddChangeFlags(kChangeCaption);
  m_strCaption = from->m_strCaption;
  m_nFlags = from->m_nFlags;
  m_nShape = from->m_nShape;
  m_nCaptionCorner = from->m_nCaptionCorner;
  m_nOffset = from->m_nOffset;
  m_nRadius = from->m_nRadius;
  m_nCorners = from->m_nCorners;
  m_nStrokeMask = from->m_nStrokeMask;
  m_nLineMode = from->m_nLineMode;
  m_nGradient = from->m_nGradient;
  m_strBackground = from->m_strBackground;
  m_strStroke = from->m_strStroke;
  m_strFill = from->m_strFill;
  m_strFill2 = from->m_strFill2;
  m_strMask = from->m_strMask;
  m_points = from->m_points;
  // Only marks the drawing as changed; fitting and rebuilding wait for ApplyChanges.
  m_pOwner->AddChangeFlags(kChangeDrawing);
  m_strShownCaption = m_strCaption;
  m_strShownBackground = m_strBackground;
  m_strShownStroke = m_strStroke;
  m_strShownFill = m_strFill;
  m_strShownFill2 = m_strFill2;
  return true;
}

void CGraphicElement::SetContext(CPage* page, IPanelProject* project) {
  m_pPage = page;
  m_pProject = project;
  if (m_pCaption)
    m_pCaption->SetContext(page, project, m_pOwner, false);
}

// Callers check m_pProject first. This body and the owner hold the same pointer, so both are
// replaced together.
void CGraphicElement::RecreateRenderObject() {
  m_pProject->DestroyRenderObject(m_pRenderObject);
  m_pRenderObject = m_pProject->CreateRenderObject(m_pOwner);
  m_pOwner->SetRenderObject(m_pRenderObject);
}

void CGraphicElement::CreateRenderObjects() {
  if (m_pCaption)
    m_pCaption->CreateRenderObjects();
  if (m_pProject)
    RecreateRenderObject();
  CommitCaptionText();
}

void CGraphicElement::ReleaseRenderObjects() {
  if (m_pProject) {
    m_pProject->DestroyRenderObject(m_pRenderObject);
    m_pRenderObject = nullptr;
    // The owner must not keep a pointer to the destroyed object.
    m_pOwner->SetRenderObject(nullptr);
  }
  if (m_pCaption)
    m_pCaption->ReleaseRenderObjects();
}

// Makes the shown text the design text unless the project is attached. While attached the design
// text stays as it was, which is what RestoreRuntimeState goes back to.
void CGraphicElement::CommitCaptionText() {
  if (!(m_pProject && m_pProject->IsAttached()))
    m_strCaption = m_strShownCaption;
}

void CGraphicElement::Rebuild() {
  if (m_pRenderObject)
    m_pRenderObject->BuildGraphic();
}

// The order matters: the caption has to exist before FitPoints, which may include its rectangle in
// the box, and Rebuild has to follow because FitPoints moves the points.
void CGraphicElement::ApplyChanges(uint16_t flags) {
  if (flags & kChangeCaption)
    CommitCaptionText();
  if (!(flags & (kChangeCaption | kChangeParts | kChangeDrawing)))
    return;
  EnsureCaption();
  if (m_pCaption)
    m_pCaption->ApplyChanges(kChangeCaption, false);
  FitPoints();
  Rebuild();
  m_pOwner->UpdateGeometry();
  // A change in the owner's active state is passed on to the caption, which is activated or
  // deactivated according to its corner setting.
  if (m_pOwner->UpdateActiveFromRender())
    ShowParts(m_pOwner->GetActivationContext());
}

// Snapshot for RestoreRuntimeState. It shares m_savedPoints with MovePoints, which takes its own
// copy only if none is held.
void CGraphicElement::SaveState() {
  m_savedPoints = m_points;
  m_nSavedFlags = m_nFlags;
  m_nSavedLineMode = m_nLineMode;
  m_nSavedStrokeMask = m_nStrokeMask;
}

void CGraphicElement::RestoreRuntimeState() {
  // Compared before the shown text is overwritten, for the same reason as in CopyFrom.
  if (m_strShownCaption != m_strCaption)
    m_pOwner->AddChangeFlags(kChangeCaption);
  m_strShownCaption = m_strCaption;
  m_strShownBackground = m_strBackground;
  m_strShownStroke = m_strStroke;
  m_strShownFill = m_strFill;
  m_strShownFill2 = m_strFill2;
  m_pOwner->AddChangeFlags(kChangeDrawing);
  m_nFlags = m_nSavedFlags;
  m_nLineMode = m_nSavedLineMode;
  m_nStrokeMask = m_nSavedStrokeMask;
  if (m_pCaption)
    m_pCaption->RestoreRuntimeState();
  // An empty list means there is no snapshot, so the points and render objects are left alone.
  if (!m_savedPoints.empty()) {
    m_points = std::move(m_savedPoints);
    // A moved-from vector has unspecified contents, and later code tests this one for emptiness.
    m_savedPoints.clear();
    FitPoints();
    ReleaseRenderObjects();
    CreateRenderObjects();
    m_pOwner->UpdateGeometry();
  }
}

// While attached only the shown colour changes, so the design colour can be brought back later.
void CGraphicElement::SetShownColor(QString& shown, QString& design, const QString& value, bool attached) {
  shown = value;
  if (!attached)
    design = shown;
}

// Parses "x,y;x,y;" and returns 1 if at least one point was read. Each pair needs its semicolon:
// "0,0;50,20" gives one point, because the second has no end mark. Parsing stops at the first
// malformed pair or at kMaxPathPoints, keeping what came before.
int CGraphicElement::SetPath(const QString& value) {
  std::vector<PanelPoint> points;
  QString rest = value;
  while (static_cast<int>(points.size()) < kMaxPathPoints && rest.size() >= 4) {
    const qsizetype comma = rest.indexOf(QLatin1Char(','));
    if (comma <= 0)
      break;
    const int x = propvalue::ReadLong(rest.left(comma));
    rest = rest.mid(comma + 1);
    const qsizetype semicolon = rest.indexOf(QLatin1Char(';'));
    if (semicolon <= 0)
      break;
    const int y = propvalue::ReadLong(rest.left(semicolon));
    rest = rest.mid(semicolon + 1);
    points.push_back({x, y});
  }
  // Without a single point the old path stays in place.
  if (points.empty())
    return 0;
  m_points = std::move(points);
  CommitCaptionText();
  LayoutCaption();
  // The points are fitted before the render objects are made anew, so these start from the final
  // coordinates.
  FitPoints();
  ReleaseRenderObjects();
  CreateRenderObjects();
  m_pOwner->UpdateGeometry();
  return 1;
}

// Returns 1 only when the shown caption text changes or a path is accepted; every other outcome
// returns 0.
int CGraphicElement::SetProperty(const QString& name, const QString& value, int /*flag*/) {
  const bool attached = m_pProject && m_pProject->IsAttached();
  if (name == QLatin1String("value")) {
    // The caption element holds its own text and gets the value even when it equals the shown text
    // here.
    if (m_pCaption)
      m_pCaption->SetProperty(QStringLiteral("value"), value, 0);
    if (value != m_strShownCaption) {
      m_strShownCaption = value;
      CommitCaptionText();
      LayoutCaption();
      return 1;
    }
    Rebuild();
    return 0;
  }
  if (name == QLatin1String("path")) {
    // Four characters is the shortest complete pair, as in "0,0;".
    if (value.size() >= 4)
      return SetPath(value);
    Rebuild();
    return 0;
  }
  if (name == QLatin1String("stroke_mask")) {
    int mask = 0;
    if (propvalue::ReadInt(value, mask))
      m_nStrokeMask = mask & 0xFFFF;
    Rebuild();
    return 0;
  }
  static const char* const kComponents = "rgba";
  // "caption_bg_" also begins with "caption_" but names a colour of this body, so it is kept out
  // of this branch and reaches the colour table below. Without a caption element the value is
  // dropped.
  if (name.startsWith(QLatin1String("caption_")) && !name.startsWith(QLatin1String("caption_bg_"))) {
    const QString rest = name.mid(8);
    if (m_pCaption && (rest == QLatin1String("color") ||
                       (rest.size() == 1 && QByteArray(kComponents).contains(rest.at(0).toLatin1()))))
      m_pCaption->SetProperty(rest, value, 0);
    Rebuild();
    return 0;
  }
  // "fill2_color" does not match the prefix "fill_" and is handled on its own further down,
  // without access to single components.
  static const ColorProperty kColors[] = {
      {"caption_bg_", &CGraphicElement::m_strShownBackground, &CGraphicElement::m_strBackground},
      {"stroke_", &CGraphicElement::m_strShownStroke, &CGraphicElement::m_strStroke},
      {"fill_", &CGraphicElement::m_strShownFill, &CGraphicElement::m_strFill},
  };
  for (const ColorProperty& c : kColors) {
    if (!name.startsWith(QLatin1String(c.prefix)))
      continue;
    const QString rest = name.mid(static_cast<qsizetype>(strlen(c.prefix)));
    if (rest == QLatin1String("color")) {
      SetShownColor(this->*c.shown, this->*c.design, value, attached);
      Rebuild();
      return 0;
    }
    // The position of the letter in "rgba" is the component number, so "stroke_b" gives 2. Other
    // endings give -1 and fall through.
    const int component = rest.size() == 1 ? static_cast<int>(QByteArray(kComponents).indexOf(rest.at(0).toLatin1())) : -1;
    if (component >= 0) {
      double d = 0;
      // Text that is not a number leaves the colour as it is and skips the redraw.
      if (!propvalue::ReadReal(value, d))
        return 0;
      // Setting stroke_r to 255 on "000000FF" gives "FF0000FF".
      SetShownColor(this->*c.shown, this->*c.design,
                    WithComponent(this->*c.shown, component, ComponentByte(d)), attached);
      Rebuild();
      return 0;
    }
  }
  if (name == QLatin1String("stroke_type")) {
    int v = 0;
    if (propvalue::ReadInt(value, v)) {
      // 0 switches the outline off but keeps the line mode; 1 and 2 switch it on and select mode 0
      // or 1. Other numbers change nothing.
      if (v == 0) {
        m_nFlags &= static_cast<uint16_t>(~kGraphicOutline);
      } else if (v == 1 || v == 2) {
        m_nFlags |= kGraphicOutline;
        m_nLineMode = v - 1;
      }
    }
    Rebuild();
    return 0;
  }
  if (name == QLatin1String("fill2_color")) {
    SetShownColor(m_strShownFill2, m_strFill2, value, attached);
    Rebuild();
    return 0;
  }
  Rebuild();
  return 0;
}

// Answers from the shown values, so changes made while attached are visible here. Unknown names
// give an empty string.
QString CGraphicElement::GetProperty(const QString& name) {
  if (name == QLatin1String("value"))
    return m_pCaption ? m_pCaption->GetProperty(QStringLiteral("value")) : m_strShownCaption;
  // Written in the form SetPath reads, with a semicolon after each point including the last.
  if (name == QLatin1String("path")) {
    QString out;
    for (const PanelPoint& p : m_points)
      out += QString::asprintf("%d,%d;", p.x, p.y);
    return out;
  }
  static const char* const kComponents = "rgba";
  if (name.startsWith(QLatin1String("caption_")) && !name.startsWith(QLatin1String("caption_bg_"))) {
    const QString rest = name.mid(8);
    if (m_pCaption && (rest == QLatin1String("color") ||
                       (rest.size() == 1 && QByteArray(kComponents).contains(rest.at(0).toLatin1()))))
      return m_pCaption->GetProperty(rest);
    return QString();
  }
  const struct {
    const char* prefix;
    const QString* shown;
  } colors[] = {{"caption_bg_", &m_strShownBackground}, {"stroke_", &m_strShownStroke}, {"fill_", &m_strShownFill}};
  for (const auto& c : colors) {
    if (!name.startsWith(QLatin1String(c.prefix)))
      continue;
    const QString rest = name.mid(static_cast<qsizetype>(strlen(c.prefix)));
    if (rest == QLatin1String("color"))
      return *c.shown;
    const int component = rest.size() == 1 ? static_cast<int>(QByteArray(kComponents).indexOf(rest.at(0).toLatin1())) : -1;
    // A component is read back as a fraction of 255, so "FF" gives 1.000000, whereas SetProperty
    // takes the number 255 for it.
    if (component >= 0)
      return QString::asprintf("%f", HexSlice(*c.shown, 2 * component) / 255.0);
  }
  if (name == QLatin1String("fill2_color"))
    return m_strShownFill2;
  // Reverses the mapping in SetProperty: the line mode counts from 1, and 0 means no outline
  // whatever the stored mode.
  if (name == QLatin1String("stroke_type"))
    return (m_nFlags & kGraphicOutline) ? QString::asprintf("%d", m_nLineMode + 1) : QStringLiteral("0");
  return QString();
}

// Lists names only when bit 8 is set in `flags`. SetProperty accepts more names than are listed,
// such as "path" and "stroke_type".
void CGraphicElement::ListProperties(QStringList& list, int flags) {
  if (!(flags & 8))
    return;
  list << QStringLiteral(" (S) value") << QStringLiteral(" (S) caption_color")
       << QStringLiteral(" (S) caption_bg_color") << QStringLiteral(" (S) stroke_color")
       << QStringLiteral(" (S) fill_color") << QStringLiteral(" (S) fill2_color");
}

CElement* CGraphicElement::SubElementToSet(const QString& element, int /*extra*/) {
  return m_pCaption && m_pCaption->GetName() == element ? m_pCaption.get() : nullptr;
}

TreeItemHandle CGraphicElement::InsertIntoTree(ITreeSink& tree, TreeItemHandle item) {
  constexpr int kCaptionTreeImage = 27;
  m_hTreeItem = item;
  if (m_nCaptionCorner == 0)
    return item;
  // A corner may be chosen before EnsureCaption has made the element; a blank row then stands in
  // for it.
  if (m_pCaption)
    m_pCaption->InsertIntoTree(tree, item, kCaptionTreeImage);
  else
    tree.InsertItem(QStringLiteral("    "), kCaptionTreeImage, kCaptionTreeImage, item);
  return item;
}

// With the corner set to "none" an existing caption is kept but deactivated, so choosing a corner
// again brings it back.
void CGraphicElement::ShowParts(ActivationContext context) {
  if (!m_pCaption)
    return;
  if (m_nCaptionCorner != 0)
    m_pCaption->Activate(context);
  else
    m_pCaption->Deactivate();
}

void CGraphicElement::HideParts() {
  if (m_pCaption)
    m_pCaption->Deactivate();
}

void CGraphicElement::NumberParts(int /*row*/) {
  if (m_pCaption)
    m_pCaption->SetPlace(0, -1);
}

// Accepts one text element at index 0 and only while there is no caption. On false, ownership
// stays with the caller.
bool CGraphicElement::InsertPart(std::unique_ptr<CElement>& part, int index, int /*subIndex*/) {
  if (!part || index != 0 || m_pCaption || !part->HasBodyOfKind(kKindText))
    return false;
  m_pCaption = std::move(part);
  m_pCaption->SetContext(m_pPage, m_pProject, m_pOwner, true);
  LayoutCaption();
  // Deactivated first, then activated only if the owner is, so the part's earlier state does not
  // carry over.
  m_pCaption->Deactivate();
  if (m_pOwner->IsActive())
    m_pCaption->Activate(m_pOwner->GetActivationContext());
  return true;
}

std::unique_ptr<CElement> CGraphicElement::RemovePart(int index, int /*subIndex*/) {
  if (index != 0)
    return nullptr;
  // Moving out leaves m_pCaption null, so a new part can be inserted. The result is null if there
  // was no caption.
  return std::move(m_pCaption);
}

void CGraphicElement::SetDepth(unsigned depth) {
  // The caption sits one level deeper than its owner. Limiting before adding keeps the sum at
  // kMaxDepth or below and stops the unsigned value from wrapping.
  if (m_pCaption)
    m_pCaption->SetDepth(std::min(depth, kMaxDepth - 1) + 1);
}

void CGraphicElement::AddDepth(int delta) {
  if (m_pCaption)
    m_pCaption->AddDepth(delta);
}

// Without a caption nothing here limits the change, so it is returned unchanged.
int CGraphicElement::ClampDepthDelta(int delta) { return m_pCaption ? m_pCaption->ClampDepthDelta(delta) : delta; }

unsigned CGraphicElement::MaxPartDepth() const {
  return m_pCaption ? std::max(1u, m_pCaption->GetMaxDepth()) : 1u;
}

void CGraphicElement::SetFixType(int fixType) {
  if (m_pCaption)
    m_pCaption->SetFixType(fixType, true);
}

void CGraphicElement::SetLocked(int lock) {
  if (m_pCaption)
    m_pCaption->SetLocked(lock, false, true);
}

QString CGraphicElement::GetDisplayText() const { return m_pCaption ? m_pCaption->GetDisplayText() : QString(); }

bool CGraphicElement::LoadTextures(QIODevice* packFile, ITextureCache* cache, int /*libraryMark*/) {
  return cache ? cache->ExportImage(packFile, m_strMask) : false;
}

// Makes the caption on demand once a corner is chosen. It goes through LoadJson with a built-up
// source, so a new caption is set up the same way as a stored one.
void CGraphicElement::EnsureCaption() {
  if (m_nCaptionCorner == 0 || m_pCaption)
    return;
  Json::Value v(Json::objectValue);
  v["name"] = "Caption";
  v["type"] = "text";
  v["x"] = 20;
  // With a height of 20 the caption lies half above and half below y = 0, the top edge of fitted
  // points. FitPoints then extends the box to cover it.
  v["y"] = -10;
  v["width"] = 30;
  v["height"] = 20;
  v["depth"] = static_cast<int>(std::min(m_pOwner->GetDepth(), kMaxDepth - 1) + 1);
  Json::Value& body = v["body"];
  body["value"] = pagejson::Escaped(m_strShownCaption);
  body["size"] = 16;
  body["auto"] = 1;
  const char* components[] = {"r", "g", "b", "a"};
  // The text starts in the shown stroke colour, with components given as fractions from 0 to 1.
  for (int i = 0; i < 4; ++i)
    body[components[i]] = HexSlice(m_strShownStroke, 2 * i) / 255.0;
  m_pCaption = std::make_unique<CElement>(m_pPage, m_pProject, m_pOwner);
  m_pCaption->LoadJson(v, 0, false);  // makes its render object through the project
}

void CGraphicElement::LayoutCaption() {
  if (!m_pCaption)
    return;
  const PanelPoint origin = m_pOwner->GetContentOrigin();
  m_pCaption->SetClipRect(m_pOwner->GetClipRect());
  m_pCaption->SetOrigin(origin.x, origin.y);
}

// Moves the points so that their bounding box starts at 0,0, and moves the owner by the same
// amount so the drawing stays put on the page. Points 10,20 and 60,50 with two corners, no radius
// and no outline give a box of 51 by 31; they become 0,0 and 50,30, and an owner at 100,100 goes
// to 110,120.
void CGraphicElement::FitPoints() {
  if (m_points.empty())
    return;
  const PanelPoint first = m_points.front();
  // Right and bottom lie one past the last pixel. The sums are 64-bit so that adding to a large
  // coordinate cannot overflow.
  int64_t left = first.x, top = first.y, right = int64_t{first.x} + 1, bottom = int64_t{first.y} + 1;
  // A two-point path with a radius is padded by it on all sides: 0,0 to 100,0 with radius 10 spans
  // -10,-10 to 111,11, a box of 121 by 21.
  if (m_points.size() == 2 && m_nRadius > 0) {
    const PanelPoint second = m_points[1];
    if (second.x < first.x)
      left = second.x;
    else
      right = int64_t{second.x} + 1;
    if (second.y < first.y)
      top = second.y;
    else
      bottom = int64_t{second.y} + 1;
    left -= m_nRadius;
    top -= m_nRadius;
    right += m_nRadius;
    bottom += m_nRadius;
  } else {
    // The box covers the first m_nCorners points. A negative count is treated as 0, and the first
    // point is included in any case.
    const size_t used = std::min(m_points.size(), static_cast<size_t>(std::max(m_nCorners, 0)));
    for (size_t i = 1; i < used; ++i) {
      left = std::min<int64_t>(left, m_points[i].x);
      top = std::min<int64_t>(top, m_points[i].y);
      right = std::max<int64_t>(right, int64_t{m_points[i].x} + 1);
      bottom = std::max<int64_t>(bottom, int64_t{m_points[i].y} + 1);
    }
  }
  if (m_nFlags & kGraphicOutline) {
    // Only right and bottom grow, so the outline alone does not shift the points or the owner's
    // corner.
    const int grow = m_nLineMode > 0 ? 2 : 1;
    right += grow;
    bottom += grow;
  }
  // A caption reaching above the points moves the box: a top of -10 pushes the points down by 10
  // and the owner up by 10.
  if (m_nCaptionCorner != 0 && m_pCaption) {
    const PanelRect c = m_pCaption->GetRect();
    left = std::min<int64_t>(left, c.left);
    top = std::min<int64_t>(top, c.top);
    right = std::max<int64_t>(right, c.right);
    bottom = std::max<int64_t>(bottom, c.bottom);
  }
  // Coordinates stay 32-bit as the page file holds them: wrap as the original arithmetic does.
  const int l = static_cast<int>(static_cast<uint32_t>(left)), t = static_cast<int>(static_cast<uint32_t>(top));
  const int w = static_cast<int>(static_cast<uint32_t>(right - left));
  const int h = static_cast<int>(static_cast<uint32_t>(bottom - top));
  // Points beyond m_nCorners are shifted too, so they keep their place relative to the others.
  for (PanelPoint& p : m_points)
    p = PanelPoint{WrapSub(p.x, l), WrapSub(p.y, t)};
  // The caption shares the points' coordinates and must move with them, even when the corner
  // setting left it out of the box.
  if (m_pCaption) {
    const PanelRect c = m_pCaption->GetRect().Offset(PanelPoint{WrapSub(0, l), WrapSub(0, t)});
    m_pCaption->SetDesignRect(c);
    m_pCaption->SetRuntimeRect(c);
  }
  // During a drag the offset is measured from the points at its start, so it is added to the
  // rectangle from that moment. Adding it to the current one would pile up the shift on each move.
  const PanelRect base = m_pOwner->GetDragStartRect().IsNull() ? m_pOwner->GetRect() : m_pOwner->GetDragStartRect();
  const int newLeft = WrapAdd(base.left, l), newTop = WrapAdd(base.top, t);
  const PanelRect rect{newLeft, newTop, WrapAdd(newLeft, w), WrapAdd(newTop, h)};
  m_pOwner->SetDesignRect(rect);
  m_pOwner->SetRuntimeRect(rect);
}

// Drags the selected vertex (mode 1) or the side from it to the next vertex (mode 3). The deltas
// count from the start of the drag: a call with 5 and then one with 8 leaves the vertex 8 away,
// not 13.
void CGraphicElement::MovePoints(int dl, int dt, int /*dr*/, int /*db*/, int mode) {
  if (m_savedPoints.empty())
    m_savedPoints = m_points;
  const int count = static_cast<int>(m_points.size());
  // Also stops an empty path before the modulo below, and a snapshot whose length no longer
  // matches the points.
  if (m_nSelectedVertex < 0 || m_nSelectedVertex >= count || m_savedPoints.size() != m_points.size())
    return;
  m_points = m_savedPoints;
  const PanelPoint delta{dl, dt};
  if (mode == 1 || mode == 3)
    m_points[static_cast<size_t>(m_nSelectedVertex)] = m_savedPoints[static_cast<size_t>(m_nSelectedVertex)] + delta;
  if (mode == 3) {
    // The path is closed, so with four points the side after vertex 3 ends at vertex 0.
    const size_t next = static_cast<size_t>((m_nSelectedVertex + 1) % count);
    m_points[next] = m_savedPoints[next] + delta;
  }
  if (m_pCaption) {
    m_pCaption->MoveResize(0, 0, 0, 0, false, 0);  // keeps its drag start, once
    const PanelRect start = m_pCaption->GetDragStartRect();
    // Puts the caption back where the drag began, because FitPoints shifts it again on each call.
    m_pCaption->SetDesignRect(start);
    m_pCaption->SetRuntimeRect(start);
  }
  FitPoints();
}

// Puts back the points from before the drag and drops the snapshot, so the next drag takes a new
// one. The owner's rectangle is not touched; false means there was nothing to restore.
bool CGraphicElement::RestoreDragPoints() {
  if (m_savedPoints.empty())
    return false;
  m_points = std::move(m_savedPoints);
  m_savedPoints.clear();
  return true;
}
