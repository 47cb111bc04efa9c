#include "panels/propertypanel.h"

#include "core/texthelpers.h"
#include "panels/dialogproperties.h"
#include "panels/propertiesframe.h"
#include "panels/taskpanel.h"
#include "platform/text8.h"

#include <QStringList>

#include <algorithm>
#include <vector>

namespace {

// A value quoted in a line is cut here: a pasted page must not become a page of log.
constexpr qsizetype kQuotedChars = 40;
constexpr qsizetype kIpMaxLength = 15;  // "255.255.255.255"

// The character at `i`, a surrogate pair as the one character it makes and a lone half as
// itself; `i` moves past it.
char32_t NextCharacter(const QString& text, qsizetype& i) {
  const QChar c = text.at(i++);
  if (c.isHighSurrogate() && i < text.size() && text.at(i).isLowSurrogate())
    return QChar::surrogateToUcs4(c, text.at(i++));
  return c.unicode();
}

// Whether a character stands in the one-line status text as itself. A control, a line or
// paragraph separator (U+0085, U+2028, U+2029 break the line where it is shown), a format
// character (invisible, or turning the text around it) and half a surrogate pair (no character
// at all) are named by their numbers instead.
bool ShowsAsItself(char32_t c) {
  switch (QChar::category(c)) {
  case QChar::Other_Control:
  case QChar::Other_Format:
  case QChar::Other_Surrogate:
  case QChar::Separator_Line:
  case QChar::Separator_Paragraph:
    return false;
  default:
    return true;
  }
}

QString Number(char32_t c) {
  return QStringLiteral("U+") + QString::number(static_cast<uint>(c), 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

QString Quoted(const QString& text) {
  QString cut = text;
  bool longer = false;
  if (cut.size() > kQuotedChars) {
    cut.truncate(kQuotedChars);
    if (cut.back().isHighSurrogate() && text.at(kQuotedChars).isLowSurrogate())
      cut.chop(1);  // never half a character
    longer = true;
  }
  QString shown;
  for (qsizetype i = 0; i < cut.size();) {
    const char32_t c = NextCharacter(cut, i);
    if (ShowsAsItself(c))
      shown += QString::fromUcs4(&c, 1);
    else
      shown += u'<' + Number(c) + u'>';
  }
  if (longer)
    shown += QStringLiteral("...");
  return u'\'' + shown + u'\'';
}

// A put-back line names this many of a name's characters beyond 8 bits and counts the rest: a
// pasted page of them must not become a page of log.
constexpr size_t kNamedCharacters = 8;

// Each character by itself and by its number, so that the line says which even where the log is
// kept as 8-bit text; one that cannot stand in the line by its number only.
QString BeyondEightBit(const QString& text) {
  const std::vector<char32_t> beyond = qxms::CharactersBeyondEightBit(text);
  QStringList named;
  for (size_t i = 0; i < beyond.size() && i < kNamedCharacters; ++i) {
    const char32_t c = beyond[i];
    named << (ShowsAsItself(c) ? QString::fromUcs4(&c, 1) + u' ' + Number(c) : Number(c));
  }
  if (beyond.size() > kNamedCharacters)
    named << QStringLiteral("and %1 more").arg(beyond.size() - kNamedCharacters);
  return named.join(QStringLiteral(", "));
}

bool IsAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

bool IsHexDigit(QChar c) {
  return IsAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

}  // namespace

CPropertyPanel::CPropertyPanel() : QWidget(nullptr) { hide(); }

CPropertyPanel::~CPropertyPanel() = default;

bool CPropertyPanel::Create(QWidget* parent) {
  if (m_pTaskPanel)
    return true;
  hide();
  setParent(parent);
  const DialogUnits units(DialogFont(8));
  resize(units.X(kTemplateCx), units.Y(kTemplateCy));
  return OnInitDialog();
}

IPropertiesFrame* CPropertyPanel::MainFrame() const { return m_pHost ? m_pHost->m_pMainFrame : nullptr; }

CTaskPanel* CPropertyPanel::CreateTaskPanel(CTaskPanel* panel) {
  QRect rect(QPoint(0, 0), size());
  rect.setRight(kCreateWidth - 1);
  panel->Create(rect, this);
  m_pTaskPanel = panel;
  IPropertiesFrame* frame = MainFrame();
  panel->SetTheme(frame ? frame->GetTaskPanelTheme() : kDefaultTheme);
  return panel;
}

QFont CPropertyPanel::RegularFont() { return DialogFont(9); }

void CPropertyPanel::RepositionTaskPanel() {
  if (!m_pHost || !m_pTaskPanel)
    return;
  // The host's rectangle in the panel's co-ordinates: the panel sits inside the host.
  const QPoint origin = parentWidget() == m_pHost ? -pos() : QPoint(0, 0);
  m_pTaskPanel->setGeometry(QRect(origin, m_pHost->size()));
  m_pTaskPanel->update();
}

void CPropertyPanel::SetTaskPanelTheme(int theme) {
  if (m_pTaskPanel)
    m_pTaskPanel->SetTheme(theme);
}

bool CPropertyPanel::HoldsAsEightBit(const QString& text) {
  return std::none_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 0xFF; });
}

CPropertyPanel::FieldValue CPropertyPanel::JudgeMacText(const QString& text, bool zeroTaken) {
  static const QString zero = QStringLiteral("00:00:00:00:00:00");
  const QString mac = text.trimmed();
  bool ok = mac.size() == zero.size();
  for (qsizetype i = 0; ok && i < mac.size(); ++i)
    ok = i % 3 == 2 ? mac.at(i) == u':' : IsHexDigit(mac.at(i));
  if (!ok)
    return {false, {}, 0, PutBack::MacText};
  if (!zeroTaken && IsSameMACAddress(mac, zero))
    return {false, {}, 0, PutBack::ZeroMac};
  return {true, mac.toUpper(), 0, PutBack::MacText};
}

CPropertyPanel::FieldValue CPropertyPanel::JudgeAddressText(const QString& text, const QString& readValue) {
  static const QString zero = QStringLiteral("0.0.0.0");
  const QString address = text.trimmed();
  if (address.isEmpty() || address.size() > kIpMaxLength)
    return {false, {}, 0, PutBack::AddressLength};
  switch (JudgeIPAddressText(address)) {
  case IPAddressText::NumberOutOfRange:
    return {false, {}, 0, PutBack::Address};
  case IPAddressText::TextBeyond:
    return {false, {}, 0, PutBack::AddressText};
  case IPAddressText::Address:
    break;
  }
  const QString padded = NormalizeIPAddress(address);
  if (IsSameIPAddress(padded, zero) && !IsSameIPAddress(readValue, zero))
    return {false, {}, 0, PutBack::ZeroAddress};
  return {true, padded, 0, PutBack::Address};
}

CPropertyPanel::FieldValue CPropertyPanel::JudgeNumberText(const QString& text, int low, int high) {
  const PutBack why = high == kMaxPortNumber && low == 1 ? PutBack::Port : PutBack::Number;
  const QString digits = text.trimmed();
  if (digits.isEmpty())
    return {false, {}, 0, why};
  qint64 value = 0;
  for (const QChar c : digits) {
    if (!IsAsciiDigit(c))
      return {false, {}, 0, why};
    value = value * 10 + (c.unicode() - u'0');
    if (value > high)
      return {false, {}, 0, why};  // checked as the digits come: no long number wraps
  }
  if (value < low)
    return {false, {}, 0, why};
  return {true, {}, static_cast<int>(value), why};
}

CPropertyPanel::IPFieldRule CPropertyPanel::JudgeIPField(const QString& text, const QString& readValue, bool whole) {
  const FieldValue judged = JudgeAddressText(text, readValue);
  if (judged.ok)
    return {IPFieldRule::Take, judged.text, judged.why};
  return {whole ? IPFieldRule::Restore : IPFieldRule::Wait, {}, judged.why};
}

QString CPropertyPanel::PutBackLine(const QString& label, const QString& typed, PutBack why, const QString& shown,
                                    int low, int high) {
  QString field = label.trimmed();
  if (field.endsWith(u':'))
    field.chop(1);
  QString refusal;
  switch (why) {
  case PutBack::EmptyName:
    refusal = QStringLiteral("is not a name (at least 1 character while the unit has one)");
    break;
  case PutBack::NameBeyond8Bit:
    refusal = QStringLiteral("is not a name the unit can hold (%1: its text is 8-bit, U+0000 to U+00FF)")
                  .arg(BeyondEightBit(typed));
    break;
  case PutBack::Address:
    refusal = QStringLiteral("is not an address (0 to 255 each)");
    break;
  case PutBack::AddressText:
    refusal = QStringLiteral("is not an address (at most four numbers with dots between, nothing else)");
    break;
  case PutBack::AddressLength:
    refusal = QStringLiteral("is not an address (1 to 15 characters)");
    break;
  case PutBack::ZeroAddress:
    refusal = QStringLiteral("is not an address (all zero while the unit's is not)");
    break;
  case PutBack::MacText:
    refusal = QStringLiteral("is not a MAC address (six two-digit hexadecimal numbers with ':' between, as "
                             "00:1A:2B:3C:4D:5E)");
    break;
  case PutBack::ZeroMac:
    refusal = QStringLiteral("is not a MAC address (all zero)");
    break;
  case PutBack::MacInUse:
    refusal = QStringLiteral("is not a MAC address for this unit (another unit has it)");
    break;
  case PutBack::Port:
    refusal = QStringLiteral("is not a port (1 to %1)").arg(kMaxPortNumber);
    break;
  case PutBack::Number:
    refusal = QStringLiteral("is not a number it takes (%1 to %2)").arg(low).arg(high);
    break;
  case PutBack::Bound:
    refusal = QStringLiteral("is not taken while the unit is bound to an input of the IP switcher (it keeps the "
                             "input's id)");
    break;
  }
  return QStringLiteral("%1: %2 %3; put back %4.").arg(field, Quoted(typed), refusal, Quoted(shown));
}

void CPropertyPanel::ReportPutBack(const QString& label, const QString& typed, PutBack why, const QString& shown,
                                   int low, int high) const {
  // A field left as it showed (an empty address the unit has too) had nothing put back.
  if (typed == shown)
    return;
  if (IPropertiesFrame* frame = MainFrame())
    frame->AddStatusLineTimed(PutBackLine(label, typed, why, shown, low, high) + QStringLiteral("\r\n"));
}
