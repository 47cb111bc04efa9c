// Element properties by name, with text values: the names every element answers itself, and
// the hand-over of every other name to the kind body. A set changes the runtime copy, and the
// design copy too unless the project is attached to a main window; a running panel then goes
// back to the design values when it is restored.
#include "pagemodel/element.h"
#include "pagemodel/propertyvalues.h"

#include <QStringList>

namespace {

// The rectangle a geometric name gives, computed from the design rectangle; false for a name
// that is not geometric or a value that does not read.
enum class GeoResult { NotGeometric, Refused, Rect };

// Edges the name does not mention are taken from d, and out is written only when the result is
// Rect.
GeoResult GeometricRect(const QString& name, const QString& value, const PanelRect& d, PanelRect& out) {
  const int w = d.Width(), h = d.Height();
  if (name == QLatin1String("ltrb")) {
    const QStringList pieces = value.split(QLatin1Char(','));
    // Pieces beyond the fourth are ignored; fewer than four refuse the value.
    if (pieces.size() < 4)
      return GeoResult::Refused;
    const int l = propvalue::ReadLong(pieces[0]), t = propvalue::ReadLong(pieces[1]);
    int r = propvalue::ReadLong(pieces[2]), b = propvalue::ReadLong(pieces[3]);
    // A right or bottom edge before its opposite is pulled up to it, giving an empty rectangle and
    // not a negative size: "50,10,20,40" becomes 50, 10, 50, 40.
    if (r < l)
      r = l;
    if (b < t)
      b = t;
    out = PanelRect{l, t, r, b};
    return GeoResult::Rect;
  }
  if (name == QLatin1String("position")) {
    const QStringList pieces = value.split(QLatin1Char(','));
    if (pieces.size() < 2)
      return GeoResult::Refused;
    const int x = propvalue::ReadLong(pieces[0]), y = propvalue::ReadLong(pieces[1]);
    out = d.MovedTo(x, y);
    return GeoResult::Rect;
  }

  // The position in this array is the case number in the switch below, so both must change
  // together. The last name, "bottom", is handled by the default case.
  static const char* const kNames[] = {"x",    "y",   "cx",    "cy",     "width",
                                       "height", "left", "top", "right", "bottom"};
  int which = -1;
  for (int i = 0; i < static_cast<int>(std::size(kNames)); ++i)
    if (name == QLatin1String(kNames[i]))
      which = i;
  if (which < 0)
    return GeoResult::NotGeometric;
  int n = 0;
  if (!propvalue::ReadInt(value, n))
    return GeoResult::Refused;
  switch (which) {
    // "x" moves the element and keeps its width, while "left" in case 6 moves one edge only. With
    // edges 10 and 110, x = 30 gives 30 to 130 and left = 30 gives 30 to 110. Unlike "ltrb", the
    // single edges are not held in order.
    case 0: out = {n, d.top, WrapAdd(n, w), d.bottom}; break;
    case 1: out = {d.left, n, d.right, WrapAdd(n, h)}; break;
    // The value is the centre: cx = 100 with width 33 gives 84 to 116, which is 32 wide.
    case 2: out = {WrapSub(n, w / 2), d.top, WrapAdd(n, w / 2), d.bottom}; break;  // an odd width loses a pixel
    case 3: out = {d.left, WrapSub(n, h / 2), d.right, WrapAdd(n, h / 2)}; break;
    case 4: out = {d.left, d.top, WrapAdd(d.left, n), d.bottom}; break;
    case 5: out = {d.left, d.top, d.right, WrapAdd(d.top, n)}; break;
    case 6: out = {n, d.top, d.right, d.bottom}; break;
    case 7: out = {d.left, n, d.right, d.bottom}; break;
    case 8: out = {d.left, d.top, n, d.bottom}; break;
    default: out = {d.left, d.top, d.right, n}; break;
  }
  return GeoResult::Rect;
}

}  // namespace

// For the names handled here, 1 means the value was taken and 0 means it did not read or equals
// the runtime value already. Any other name returns the body's answer, or 0 without a body.
int CElement::SetProperty(const QString& name, const QString& value, int flag) {
  const bool attached = m_pProject && m_pProject->IsAttached();

  if (name == QLatin1String("name")) {
    // The name has no separate runtime copy, so this changes it even while the project is
    // attached, and setting the same name again still returns 1.
    m_strName = value;
    return 1;
  }

  if (name == QLatin1String("depth")) {
    int read = 0;
    if (!propvalue::ReadInt(value, read))
      return 0;
    // A negative depth is the bottom, as a file's is.
    const unsigned depth = read < 0 ? 1u : static_cast<unsigned>(read);
    // Compared after the negative case is mapped, so -3 on an element at depth 1 counts as no
    // change.
    if (depth == m_nRuntimeDepth)
      return 0;
    m_nRuntimeDepth = depth;
    if (!attached)
      m_nDepth = depth;
    if (m_pRenderObject)
      m_pRenderObject->UpdateDepth(RenderDepth(depth));
    return 1;
  }

  if (name == QLatin1String("visible")) {
    double visible = 0.0;
    if (!propvalue::ReadReal(value, visible))
      return 0;
    if (visible == m_dRuntimeVisible)
      return 0;
    m_dRuntimeVisible = visible;
    if (!attached)
      m_dVisible = visible;
    // A list parent lays out its rows again before this element's active state is worked out and,
    // if need be, activated with the stored context.
    if (m_pParent && m_pParent->HasBodyOfKind(kKindList))
      m_pParent->m_pBody->RelayoutRows();
    if (UpdateActiveFromRender())
      Activate(m_ActivationContext);
    return 1;
  }

  PanelRect rect;
  // The starting point is the design rectangle, not the runtime one. While attached the design
  // stays put, so a later set replaces an earlier one: from 0, 0, 32, 48, x = 50 gives 50, 0, 82,
  // 48, and y = 20 after that gives 0, 20, 32, 68.
  switch (GeometricRect(name, value, m_rcDesign, rect)) {
    case GeoResult::Refused:
      return 0;
    case GeoResult::Rect:
      if (rect == m_rcRuntime)
        return 0;
      m_rcRuntime = rect;
      if (!attached)
        m_rcDesign = m_rcRuntime;
      // Runs after both rectangles are stored, and before the list parent hears that one of its
      // parts changed.
      UpdateGeometry();
      if (m_pParent && m_pParent->HasBodyOfKind(kKindList))
        m_pParent->m_pBody->PartRectChanged();
      return 1;
    case GeoResult::NotGeometric:
      break;
  }

  IElementBody* body = GetBody();
  return body ? body->SetProperty(name, value, flag) : 0;
}

// Answers come from the runtime copy, so they show changes made while attached. Names such as
// "left" or "cx", which SetProperty takes itself, are passed to the body here.
QString CElement::GetProperty(const QString& name) {
  if (name == QLatin1String("name"))
    return m_strName;
  // The depth goes through RenderDepth, as it does on its way to the render object, so the text
  // need not equal the number that was set.
  if (name == QLatin1String("depth"))
    return QString::asprintf("%d", RenderDepth(m_nRuntimeDepth));
  // Written with six decimals: 1 reads back as "1.000000".
  if (name == QLatin1String("visible"))
    return QString::asprintf("%f", m_dRuntimeVisible);
  if (name == QLatin1String("x"))
    return QString::asprintf("%d", m_rcRuntime.left);
  if (name == QLatin1String("y"))
    return QString::asprintf("%d", m_rcRuntime.top);
  if (name == QLatin1String("width"))
    return QString::asprintf("%d", m_rcRuntime.Width());
  if (name == QLatin1String("height"))
    return QString::asprintf("%d", m_rcRuntime.Height());
  IElementBody* body = GetBody();
  return body ? body->GetProperty(name) : QString();
}

void CElement::ListProperties(QStringList& list, int flags) {
  list << QStringLiteral(" (S) adjust");
  // Bit 2 asks for the geometric names and bit 4 for depth and visible, so flags 6 lists both
  // groups. The body gets the low 16 bits and adds its own names after these.
  if (flags & 2) {
    for (const char* label : {" (I) x", " (I) y", " (I) width", " (I) height", " (I) left", " (I) top",
                              " (I) right", " (I) bottom", " (I) position", " (I) ltrb"})
      list << QLatin1String(label);
  }
  if (flags & 4)
    list << QStringLiteral(" (I) depth") << QStringLiteral(" (I) visible");
  if (IElementBody* body = GetBody())
    body->ListProperties(list, flags & 0xFFFF);
}

bool CElement::SetSubElementProperty(int flag, const QString& element, const QString& property,
                                     const QString& value, int extra) {
  // kSubPropertyKinds leaves out the button, although a button has parts too.
  IElementBody* body = BodyIn(kSubPropertyKinds);
  return body && body->SetSubElementProperty(flag, element, property, value, extra);
}

CElement* CElement::SubElementToSet(const QString& element, int extra) {
  IElementBody* body = BodyIn(kSubPropertyKinds);
  return body ? body->SubElementToSet(element, extra) : nullptr;
}

bool IElementBody::SetSubElementProperty(int flag, const QString& element, const QString& property,
                                         const QString& value, int extra) {
  CElement* target = SubElementToSet(element, extra);
  if (!target)
    return false;
  // The result is dropped: true from this method means the target was found, not that its value
  // changed.
  target->SetProperty(property, value, flag);
  return true;
}
