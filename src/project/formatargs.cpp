#include "project/formatargs.h"

#include <sstream>
#include <string>

namespace {

// The widest field and the longest precision a panel text may ask for; larger values come from
// a broken file and give the format back.
constexpr int kMaxFieldDigits = 64;

int ReadInt(const QString& text) {
  std::istringstream in(text.toStdString());
  int value = 0;
  in >> value;  // on overflow the stream stores the saturated value
  return value;
}

double ReadDouble(const QString& text) {
  std::istringstream in(text.toStdString());
  double value = 0.0;
  in >> value;  // no number leaves 0
  return value;
}

// The digits and points between "%" and the letter, checked and taken apart so that numbers
// print with a format we build ourselves.
struct Conversion {
  bool valid = false;
  bool zeroPad = false;
  int width = -1;      // -1: none
  int precision = -1;  // -1: none
  int size = 0;        // the number the conversion's digits read as (0 when none or when they start with '.')
};

bool ReadField(const QString& digits, int& value) {
  value = 0;
  for (QChar c : digits) {
    value = value * 10 + (c.unicode() - '0');
    if (value > kMaxFieldDigits) return false;
  }
  return true;
}

Conversion ParseConversion(const QString& conv) {
  Conversion out;
  const qsizetype point = conv.indexOf(QLatin1Char('.'));
  if (point >= 0 && conv.indexOf(QLatin1Char('.'), point + 1) >= 0) return out;
  const QString widthText = point >= 0 ? conv.left(point) : conv;
  if (!widthText.isEmpty()) {
    if (!ReadField(widthText, out.width)) return out;
    out.zeroPad = widthText.front() == QLatin1Char('0');
  }
  if (point >= 0 && !ReadField(conv.mid(point + 1), out.precision)) return out;
  out.size = out.width < 0 ? 0 : out.width;
  out.valid = true;
  return out;
}

std::string BuildFormat(const Conversion& conv, char letter) {
  std::string f = "%";
  if (conv.zeroPad) f += '0';
  if (conv.width > 0) f += std::to_string(conv.width);
  if (conv.precision >= 0) f += "." + std::to_string(conv.precision);
  f += letter;
  return f;
}

}  // namespace

QString FormatArgs(QString format, QString a1, QString a2, QString a3, QString a4) {
  if (a1.isEmpty()) return format;
  int count = 4;
  if (a4.isEmpty()) count = 3;
  if (a3.isEmpty()) count = 2;
  if (a2.isEmpty()) count = 1;
  const QString args[4] = {a1, a2, a3, a4};

  QString out;
  int next = 0;
  bool inConversion = false;
  qsizetype percentAt = 0;
  qsizetype pos = 0;
  for (; pos < format.size() && next < count; ++pos) {
    const QChar c = format.at(pos);
    out.append(c);
    const char16_t u = c.unicode();
    if (u == '%') {
      inConversion = true;
      percentAt = out.size() - 1;
      continue;
    }
    if ((u >= '0' && u <= '9') || u == '.') continue;
    if (!inConversion) continue;
    if (u != 'd' && u != 'x' && u != 'X' && u != 's' && u != 'f') return format;

    const Conversion conv = ParseConversion(out.mid(percentAt + 1, out.size() - percentAt - 2));
    if (!conv.valid) return format;
    const QString& arg = args[next];
    QString replacement;
    if (u == 's') {
      const bool hasDigits = out.size() - percentAt > 2;
      replacement = hasDigits ? arg.left(conv.size) : arg;
    } else if (u == 'f') {
      replacement = QString::asprintf(BuildFormat(conv, 'f').c_str(), ReadDouble(arg));
    } else if (u == 'd') {
      replacement = QString::asprintf(BuildFormat(conv, 'd').c_str(), ReadInt(arg));
    } else {
      replacement = QString::asprintf(BuildFormat(conv, static_cast<char>(u)).c_str(),
                                      static_cast<unsigned>(ReadInt(arg)));
    }
    out.truncate(percentAt);
    out.append(replacement);
    inConversion = false;
    ++next;
  }
  if (pos < format.size()) out.append(format.mid(pos));
  return out;
}
