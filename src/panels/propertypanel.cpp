#include "panels/propertypanel.h"

#include "core/texthelpers.h"
#include "panels/dialogproperties.h"
#include "panels/propertiesframe.h"
#include "panels/taskpanel.h"
#include "platform/text8.h"

#include <QStringList>

namespace {

// A value quoted in a line is cut here: a pasted page must not become a page of log.
constexpr qsizetype kQuotedChars = 40;

QString Quoted(const QString& text) {
  QString shown = text;
  if (shown.size() > kQuotedChars) {
    shown.truncate(kQuotedChars);
    if (shown.back().isHighSurrogate())
      shown.chop(1);  // never half a character
    shown += QStringLiteral("...");
  }
  for (QChar& c : shown)
    if (c.unicode() < 0x20)
      c = QLatin1Char(' ');
  return u'\'' + shown + u'\'';
}

// Each character by itself and by its number, so that the line says which even where the log is
// kept as 8-bit text.
QString BeyondEightBit(const QString& text) {
  QStringList named;
  for (const char32_t c : qxms::CharactersBeyondEightBit(text))
    named << QString::fromUcs4(&c, 1) + QStringLiteral(" U+") +
                 QString::number(static_cast<uint>(c), 16).toUpper().rightJustified(4, QLatin1Char('0'));
  return named.join(QStringLiteral(", "));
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

bool CPropertyPanel::HoldsAsEightBit(const QString& text) { return qxms::CharactersBeyondEightBit(text).empty(); }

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
  case PutBack::AddressLength:
    refusal = QStringLiteral("is not an address (1 to 15 characters)");
    break;
  case PutBack::ZeroAddress:
    refusal = QStringLiteral("is not an address (all zero while the unit's is not)");
    break;
  case PutBack::MacLength:
    refusal = QStringLiteral("is not a MAC address (17 characters, as 00:1A:2B:3C:4D:5E)");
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
