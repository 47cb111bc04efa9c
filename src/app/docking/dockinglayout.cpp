/*
 * Turns a pane layout into XML bytes and back. Load reads the file under a size limit and hands
 * the bytes to LoadFromBytes, which parses into local variables and assigns the object's two
 * fields in its last lines, so a refused document changes nothing. Save checks the section name
 * and writes what ToBytes makes. Reader and writer share the name tables and the attribute rules
 * of each mode, so a change to one side needs the same change on the other.
 */
#include "app/docking/dockinglayout.h"

#include "platform/filewriter.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <array>

namespace {

struct ModeName {
  PaneMode mode;
  const char* name;
};
// These names are the file format itself: renaming one makes ReadPane refuse panes saved under the
// former name.
constexpr std::array<ModeName, 4> kModes = {{{PaneMode::Docked, "Docked"},
                                             {PaneMode::AutoHidden, "AutoHide"},
                                             {PaneMode::Floating, "Floating"},
                                             {PaneMode::Hidden, "Hidden"}}};
struct SideName {
  PaneSide side;
  const char* name;
};
constexpr std::array<SideName, 4> kSides = {
    {{PaneSide::Left, "Left"}, {PaneSide::Right, "Right"}, {PaneSide::Top, "Top"}, {PaneSide::Bottom, "Bottom"}}};
// The sum is 23, which serves both as the upper bound of the number and as the mask of permitted
// bits.
constexpr int kKnownOptions = 1 | 2 | 4 | 16;

// A letter or '_', then letters, digits and "_.-": checked by hand, as a pattern would cost the
// start its regular-expression engine for one name.
bool ValidSectionName(const QString& section) {
  const auto letter = [](QChar c) {
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           c == QLatin1Char('_');
  };
  const auto digit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
  // The empty test comes first because front() and the begin() + 1 below need at least one
  // character.
  if (section.isEmpty() || !letter(section.front()))
    return false;
  return std::all_of(section.begin() + 1, section.end(), [&](QChar c) {
    return letter(c) || digit(c) || c == QLatin1Char('.') || c == QLatin1Char('-');
  });
}

// A whole decimal number within [lo, hi].
bool ReadNumber(const QXmlStreamAttributes& attributes, const char* key, int lo, int hi, int& out) {
  bool ok = false;
  const int value = attributes.value(QLatin1String(key)).toInt(&ok);
  // A missing attribute reads as empty text, for which toInt reports failure, so a number asked
  // for here is required. On failure `out` keeps its value.
  if (!ok || value < lo || value > hi)
    return false;
  out = value;
  return true;
}

// Fills `pane` step by step and may leave it half filled on false, so the caller must throw it
// away then.
bool ReadPane(const QXmlStreamAttributes& a, PaneRecord& pane) {
  if (!ReadNumber(a, "Id", 1, 65535, pane.id) || !ReadNumber(a, "Options", 0, kKnownOptions, pane.options))
    return false;
  // The range alone would let 8 through. The mask stops it: 8 & ~23 is 8, while 20 (16 + 4) gives
  // 0 and passes.
  if ((pane.options & ~kKnownOptions) != 0)
    return false;
  pane.caption = a.value(QLatin1String("Caption")).toString();
  if (pane.caption.size() > CDockingPaneLayout::kMaxCaption)
    return false;
  const auto mode = a.value(QLatin1String("Mode"));
  const auto* m = std::find_if(kModes.begin(), kModes.end(), [&](const ModeName& n) { return mode == QLatin1String(n.name); });
  if (m == kModes.end())
    return false;
  pane.mode = m->mode;
  // The side is required for an auto-hidden pane and not looked at for the other modes, which keep
  // the record's default.
  if (pane.mode == PaneMode::AutoHidden) {
    const auto side = a.value(QLatin1String("Side"));
    const auto* s = std::find_if(kSides.begin(), kSides.end(), [&](const SideName& n) { return side == QLatin1String(n.name); });
    if (s == kSides.end())
      return false;
    pane.side = s->side;
  }
  if (pane.mode == PaneMode::Floating) {
    constexpr int kMax = CDockingPaneLayout::kMaxExtent;
    int x = 0, y = 0, w = 0, h = 0;
    if (!ReadNumber(a, "X", -kMax, kMax, x) || !ReadNumber(a, "Y", -kMax, kMax, y) ||
        !ReadNumber(a, "Width", 1, kMax, w) || !ReadNumber(a, "Height", 1, kMax, h))
      return false;
    pane.floating = QRect(x, y, w, h);
  }
  return true;
}

}  // namespace

bool CDockingPaneLayout::Load(const QString& path, const QString& section, QString* problem) {
  QByteArray bytes;
  const qxms::WholeFileRead read = qxms::ReadWholeFile(path, kMaxFileSize, bytes);
  // A document that was read but fails to parse returns false without a text of its own in
  // *problem.
  if (const QString refused = qxms::FileRefusedText(read, path, kMaxFileSize); problem && !refused.isEmpty())
    *problem = refused;
  return read == qxms::WholeFileRead::Read && LoadFromBytes(bytes, section);
}

bool CDockingPaneLayout::LoadFromBytes(const QByteArray& xml, const QString& section) {
  if (!ValidSectionName(section))
    return false;
  QXmlStreamReader reader(xml);
  QByteArray state;
  std::vector<PaneRecord> panes;
  bool found = false, haveState = false;
  // The root is at depth 1, sections at 2, State and Pane at 3. Anything deeper is passed over, as
  // are unknown names at depth 3.
  int depth = 0;
  bool inSection = false;
  while (!reader.atEnd()) {
    switch (reader.readNext()) {
    case QXmlStreamReader::DTD:
    case QXmlStreamReader::EntityReference:
      return false;  // no document type, no entities of its own
    case QXmlStreamReader::StartElement:
      ++depth;
      if (depth == 1 && reader.name() != QLatin1String(kRoot))
        return false;
      // The first section of that name counts; `found` stays set, so a second one is skipped.
      if (depth == 2 && reader.name() == section && !found) {
        inSection = true;
        found = true;
      } else if (depth == 3 && inSection) {
        if (reader.name() == QLatin1String("State")) {
          // The abort option makes a stray character fail the decoding instead of being dropped. A
          // child element inside State puts the reader in error, which the check after the loop
          // catches.
          const auto decoded = QByteArray::fromBase64Encoding(reader.readElementText().toLatin1(),
                                                              QByteArray::AbortOnBase64DecodingErrors);
          --depth;  // readElementText consumed the end element
          if (!decoded || haveState)
            return false;
          state = *decoded;
          haveState = true;
        } else if (reader.name() == QLatin1String("Pane")) {
          PaneRecord pane;
          if (!ReadPane(reader.attributes(), pane))
            return false;
          for (const PaneRecord& other : panes)
            if (other.id == pane.id)
              return false;
          panes.push_back(pane);
        }
      }
      break;
    case QXmlStreamReader::EndElement:
      // Depth is tested before it is lowered: a Pane's end arrives at 3 and leaves the section
      // open, the section's own end arrives at 2 and closes it.
      if (depth == 2)
        inSection = false;
      --depth;
      break;
    default:
      break;
    }
  }
  // A truncated document ends the loop with a reader error. State is required, but a section
  // without any Pane is accepted.
  if (reader.hasError() || !found || !haveState)
    return false;
  m_State = state;
  m_Panes = std::move(panes);
  return true;
}

// Writes `section` as an element name without checking it; Save does that check first.
QByteArray CDockingPaneLayout::ToBytes(const QString& section) const {
  QByteArray out;
  QXmlStreamWriter writer(&out);
  writer.setAutoFormatting(true);
  writer.writeStartDocument();
  writer.writeStartElement(QLatin1String(kRoot));
  writer.writeStartElement(section);
  writer.writeTextElement(QStringLiteral("State"), QString::fromLatin1(m_State.toBase64()));
  for (const PaneRecord& pane : m_Panes) {
    writer.writeStartElement(QStringLiteral("Pane"));
    writer.writeAttribute(QStringLiteral("Id"), QString::number(pane.id));
    writer.writeAttribute(QStringLiteral("Caption"), pane.caption);
    writer.writeAttribute(QStringLiteral("Options"), QString::number(pane.options));
    for (const ModeName& m : kModes)
      if (m.mode == pane.mode)
        writer.writeAttribute(QStringLiteral("Mode"), QLatin1String(m.name));
    // Side, and below it the geometry, are written in just the modes for which ReadPane demands
    // them.
    if (pane.mode == PaneMode::AutoHidden)
      for (const SideName& s : kSides)
        if (s.side == pane.side)
          writer.writeAttribute(QStringLiteral("Side"), QLatin1String(s.name));
    if (pane.mode == PaneMode::Floating) {
      writer.writeAttribute(QStringLiteral("X"), QString::number(pane.floating.x()));
      writer.writeAttribute(QStringLiteral("Y"), QString::number(pane.floating.y()));
      writer.writeAttribute(QStringLiteral("Width"), QString::number(pane.floating.width()));
      writer.writeAttribute(QStringLiteral("Height"), QString::number(pane.floating.height()));
    }
    writer.writeEndElement();
  }
  writer.writeEndElement();
  writer.writeEndElement();
  writer.writeEndDocument();
  return out;
}

bool CDockingPaneLayout::Save(const QString& path, const QString& section) const {
  if (!ValidSectionName(section))
    return false;
  return qxms::WriteFileWhole(path, ToBytes(section));
}
