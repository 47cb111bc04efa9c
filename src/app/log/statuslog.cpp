#include "app/log/statuslog.h"

#include "platform/clock.h"
#include "platform/filewriter.h"

#include <QStringConverter>
#include <QTextStream>
#include <algorithm>
#include <cstddef>
#include <vector>

QString CStatusLog::FormatTimeStamp() {
  // Made once a second: every line of a burst of replies asks for it, and the local time looks
  // at the time zone file each time it is read.
  thread_local const qxms::IClock* madeBy = nullptr;
  thread_local int64_t madeAt = -1;
  thread_local QString stamp;
  const qxms::IClock& clock = qxms::Clock();
  const int64_t now = clock.NowSeconds();
  if (&clock == madeBy && now == madeAt)
    return stamp;
  const QString time = clock.LocalNow().toString(QStringLiteral("HH:mm:ss"));
  // The blanks come from a run of 10: short times get at most 10, long ones none.
  const qsizetype blanks = std::clamp<qsizetype>(12 - time.size(), 0, 10);
  stamp = time + QString(blanks, QLatin1Char(' '));
  madeBy = &clock;
  madeAt = now;
  return stamp;
}

QStringView CStatusLog::NewestEntry(QStringView text) {
  // "HH:MM:SS" and a blank, as FormatTimeStamp makes it.
  const auto stamped = [](QStringView line) {
    if (line.size() < 9 || line[2] != u':' || line[5] != u':' || line[8] != u' ')
      return false;
    for (const qsizetype i : {0, 1, 3, 4, 6, 7})
      if (!line[i].isDigit())
        return false;
    return true;
  };
  for (qsizetype end = text.size(); end > 0;) {
    const qsizetype start = text.left(end).lastIndexOf(u'\n') + 1;
    if (stamped(text.mid(start)))
      return text.mid(start);
    end = start - 1;
  }
  return text;
}

CStatusLog::CStatusLog() {
  m_CountTimer.setSingleShot(true);
  m_CountTimer.callOnTimeout([this] { SayDueCounts(); });
}

qsizetype CStatusLog::ShownBreaks(QStringView text) {
  return text.count(QLatin1Char('\r')) + text.count(QLatin1Char('\n')) - text.count(QStringLiteral("\r\n"));
}

void CStatusLog::SetView(IStatusLogView* view) {
  m_pView = view;
  m_bViewShowsLog = false;
  // A view that comes after lines were logged shows them all at once.
  if (!m_pView || (m_strStatusLog.isEmpty() && m_nDroppedLines == 0))
    return;
  if (m_nDroppedLines > 0)
    m_pView->LogFrontDropped({}, m_nDroppedLines);
  m_pView->SetLogText(m_strStatusLog);
  m_bViewShowsLog = true;
}

void CStatusLog::AddStatusLine(const QString& text) { Append(text, Rank::Own); }

void CStatusLog::AddLastingStatusLine(const QString& text) { Append(text, Rank::Lasting); }

void CStatusLog::AfterTake(bool taken) {
  const int64_t now = qxms::Clock().SteadyMs();
  if (m_Budget.HasDue(now))
    for (const QString& line : m_Budget.TakeDue(now, FormatTimeStamp()))
      Append(line, Rank::Routine);
  if (!taken && !m_CountTimer.isActive()) {
    const int64_t due = m_Budget.NextDueMs();
    if (due >= 0)
      m_CountTimer.start(static_cast<int>(std::clamp<int64_t>(due - now, 0, 60000)));
  }
}

void CStatusLog::SayDueCounts() {
  m_CountTimer.stop();
  AfterTake(false);
}

void CStatusLog::Append(const QString& text, Rank rank) {
  // An emptied log (saved) starts its count of dropped lines again, and its opening again.
  if (m_strStatusLog.isEmpty()) {
    SetDroppedLines(0);
    m_nOpeningLines = 0;
  }
  // The session's first lines last while there is room: they never push out lines that name
  // units kept out.
  if (m_nOpeningLines < kOpeningLines) {
    m_nOpeningLines += static_cast<int>(std::max<qsizetype>(1, text.count(QLatin1Char('\n'))));
    if (m_nPoolChars[1] + text.size() <= LastingLimit())
      rank = Rank::Lasting;
  }
  const qsizetype from = m_strStatusLog.size();
  m_strStatusLog += text;
  const bool lasting = rank == Rank::Lasting;
  if (rank != Rank::Routine && !text.isEmpty() && text.size() <= (lasting ? LastingLimit() : OwnLimit())) {
    m_InPlace.push_back({from, text.size(), 0, lasting, false});
    m_nPoolChars[lasting] += text.size();
    KeepWithinPool(lasting);
  }
  if (m_pView) {
    if (m_bViewShowsLog)
      m_pView->AppendLogText(m_strStatusLog, from);
    else
      m_pView->SetLogText(m_strStatusLog);
    m_bViewShowsLog = true;
  }
  KeepWithinLimit();
}

void CStatusLog::KeepWithinPool(bool lasting) {
  const qsizetype limit = lasting ? LastingLimit() : OwnLimit();
  auto oldest = [lasting](std::deque<Kept>& lines, size_t& cursor) -> Kept* {
    while (cursor < lines.size() && (lines[cursor].gone || lines[cursor].lasting != lasting))
      ++cursor;
    return cursor < lines.size() ? &lines[cursor] : nullptr;
  };
  while (m_nPoolChars[lasting] > limit) {
    Kept* line = oldest(m_Front, m_nFrontCursor[lasting]);
    if (!line)
      line = oldest(m_InPlace, m_nPlaceCursor[lasting]);
    if (!line)
      break;
    line->gone = true;
    m_nPoolChars[lasting] -= line->length;
  }
}

void CStatusLog::SetDroppedLines(qint64 lines) {
  if (m_nDroppedLines == lines)
    return;
  m_nDroppedLines = lines;
  if (m_pView)
    m_pView->LogFrontDropped({}, lines);
}

void CStatusLog::ForgetKept() {
  m_Front.clear();
  m_InPlace.clear();
  m_nFrontChars = 0;
  m_nPoolChars[0] = m_nPoolChars[1] = 0;
  m_nFrontCursor[0] = m_nFrontCursor[1] = m_nPlaceCursor[0] = m_nPlaceCursor[1] = 0;
}

void CStatusLog::KeepWithinLimit() {
  const qsizetype size = m_strStatusLog.size();
  if (size <= m_nHoldLimit)
    return;
  // Down to three quarters, the kept lines of what goes kept: first the front's lines that
  // stopped being kept, then the oldest lines after the front, cut after the next line end;
  // only a last line longer than what is kept is cut inside (never inside a line end pair: its
  // "\n" would have been found). The front stays where it is while the lines gone from it are
  // its first ones, so a view has only the cut to make, whatever the front holds; one gone from
  // inside it has the front made again.
  const qsizetype frontEnd = m_nFrontChars;
  qsizetype lead = 0, gone = 0;
  size_t leading = 0;
  for (; leading < m_Front.size() && m_Front[leading].gone; ++leading)
    lead += m_Front[leading].length;
  gone = lead;
  bool goneInside = false;
  for (size_t i = leading; i < m_Front.size(); ++i) {
    if (m_Front[i].gone) {
      gone += m_Front[i].length;
      goneInside = true;
    }
  }
  const qsizetype need = size - m_nHoldLimit * 3 / 4 - gone;
  qsizetype cut = frontEnd;
  if (need > 0) {
    // The kept lines in the way do not count towards what goes.
    qsizetype want = std::min(size, frontEnd + need);
    for (size_t i = 0; i < m_InPlace.size() && m_InPlace[i].start < want; ++i)
      if (!m_InPlace[i].gone)
        want = std::min(size, want + m_InPlace[i].length);
    const qsizetype lineEnd = m_strStatusLog.indexOf(QLatin1Char('\n'), want - 1);
    cut = lineEnd >= 0 && lineEnd + 1 < size ? lineEnd + 1 : want;
  }
  // A kept line is kept whole: one the cut would split stays where it is.
  QString kept;
  std::vector<Kept> moved;
  size_t passed = 0;
  for (; passed < m_InPlace.size() && m_InPlace[passed].start < cut; ++passed) {
    const Kept& line = m_InPlace[passed];
    if (line.start + line.length > cut) {
      if (!line.gone) {
        cut = line.start;
        break;
      }
      continue;  // an ordinary line now: cut after its line end or inside it, as any
    }
    if (line.gone)
      continue;
    kept += QStringView(m_strStatusLog).mid(line.start, line.length);
    moved.push_back({0, line.length, ShownBreaks(QStringView(m_strStatusLog).mid(line.start, line.length)), line.lasting});
  }
  if (cut <= frontEnd && gone == 0)
    return;
  IStatusLogView::FrontDrop drop;
  drop.dropped = m_strStatusLog.mid(frontEnd, cut - frontEnd);
  std::deque<Kept> front;
  if (!goneInside) {
    drop.forgotten = m_strStatusLog.left(lead);
    drop.frontChars = frontEnd - lead;
    for (size_t i = leading; i < m_Front.size(); ++i) {
      drop.frontBreaks += m_Front[i].breaks;
      front.push_back(m_Front[i]);
    }
    drop.kept = kept;
    m_strStatusLog.replace(frontEnd, cut - frontEnd, kept);
    m_strStatusLog.remove(0, lead);
  } else {
    // A line inside the front stopped being kept: the front goes whole, and its kept lines
    // come back in their order before those of the cut.
    drop.forgotten = m_strStatusLog.left(frontEnd);
    qsizetype at = 0;
    for (const Kept& line : m_Front) {
      if (!line.gone) {
        drop.kept += QStringView(m_strStatusLog).mid(at, line.length);
        front.push_back(line);
      }
      at += line.length;
    }
    drop.kept += kept;
    m_strStatusLog.replace(0, cut, drop.kept);
  }
  for (Kept& line : moved)
    front.push_back(line);
  m_Front = std::move(front);
  m_nFrontChars = 0;
  for (const Kept& line : m_Front)
    m_nFrontChars += line.length;
  m_InPlace.erase(m_InPlace.begin(), m_InPlace.begin() + static_cast<std::ptrdiff_t>(passed));
  const qsizetype shift = m_nFrontChars - cut;
  for (Kept& line : m_InPlace)
    line.start += shift;
  m_nFrontCursor[0] = m_nFrontCursor[1] = m_nPlaceCursor[0] = m_nPlaceCursor[1] = 0;
  qint64 lines = drop.forgotten.count(QLatin1Char('\n')) + drop.dropped.count(QLatin1Char('\n')) -
                 drop.kept.count(QLatin1Char('\n'));
  if (!drop.dropped.isEmpty() && !drop.dropped.endsWith(QLatin1Char('\n')))
    ++lines;  // a line cut in two counts as gone
  m_nDroppedLines += lines;
  if (m_pView)
    m_pView->LogFrontDropped(drop, m_nDroppedLines);
}

QString CStatusLog::AddStatusLineTimed(const QString& text) {
  QString line = FormatTimeStamp() + text;
  // A line without its end would run into the next entry, in the pane and in status.txt.
  if (!line.endsWith(QLatin1Char('\n')) && !line.endsWith(QLatin1Char('\r')))
    line += QStringLiteral("\r\n");
  AddStatusLine(line);
  return line;
}

void CStatusLog::ClearStatusLog() {
  m_strStatusLog.clear();
  ForgetKept();
  SetDroppedLines(0);
  if (m_pView) {
    m_pView->SetLogText(QString());
    m_bViewShowsLog = true;
  }
}

bool CStatusLog::SaveStatusLog(const QString& path) {
  // Written whole under a temporary name, so a failed save leaves the old file as it was and
  // the log in memory whole. UTF-8, as the pane shows it: a unit's name or a quote mark is
  // kept, not made '?'.
  qxms::CFileWriter file(path);
  bool written = file.Open();
  if (written) {
    QTextStream out(&file.Device());
    out.setEncoding(QStringConverter::Utf8);
    out << m_strStatusLog;
    out.flush();
    written = out.status() == QTextStream::Ok && file.Commit();
  }
  if (!written) {
    AddStatusLineTimed(QStringLiteral("Status not saved: cannot write \"%1\"\r\n").arg(path));
    return false;
  }
  m_strStatusLog.clear();
  ForgetKept();
  // The pane keeps showing the saved text until the next line replaces it.
  m_bViewShowsLog = false;
  return true;
}
