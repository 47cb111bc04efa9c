#include "library/xmldoc.h"

#include <QStringView>
#include <algorithm>

namespace {

// Line feed, tab and carriage return never get into a name or a value.
bool IsSkipped(QChar c) { return c == u'\n' || c == u'\t' || c == u'\r'; }

}  // namespace

void WStrAppendChar(QString& text, QChar c) { text.append(c); }

void WStrCopyRange(QString& dest, const QString& source, qsizetype first, qsizetype last) {
  first = std::max<qsizetype>(first, 0);
  last = std::min(last, source.size() - 1);
  if (first > last)
    return;
  const qsizetype n = last - first + 1;
  if (dest.size() < n)
    dest.resize(n);
  std::copy_n(source.constData() + first, n, dest.data());
}

void WStrClear(QString& text) { text.truncate(0); }

CXmlDoc::CXmlDoc() : m_root(std::make_unique<CNode>()) {}

CXmlDoc::~CXmlDoc() = default;

bool CXmlDoc::Parse(const QString& text) {
  if (text.isNull())
    return false;
  length = text.size();
  ParseText(text);
  return true;
}

bool CXmlDoc::ParseText(const QString& text) {
  const QStringView t = QStringView(text).first(std::clamp<qsizetype>(length, 0, text.size()));
  const qsizetype n = t.size();
  qsizetype p = std::max<qsizetype>(startPos, 0);
  if (p >= n)
    return false;

  auto startsWith = [&](qsizetype at, QLatin1StringView s) { return t.sliced(at).startsWith(s); };
  // The position after the next c from `from`, or the end.
  auto past = [&](QChar c, qsizetype from) {
    const qsizetype at = from < n ? t.indexOf(c, from) : -1;
    return at < 0 ? n : at + 1;
  };
  // The position of the next s from `from`, or the end.
  auto until = [&](QLatin1StringView s, qsizetype from) {
    const qsizetype at = from < n ? t.indexOf(s, from) : -1;
    return at < 0 ? n : at;
  };

  QString name, content, attributeName, attributeValue;
  m_root->SetName(QStringLiteral("XML_DOC"));
  CNode* cur = m_root->AddChild();
  // A named cursor gets a new child for the next element or comment; an unnamed one is filled.
  auto open = [&cur] {
    if (!cur->GetName().isNull())
      cur = cur->AddChild();
  };
  auto up = [&cur] {
    if (cur->GetParent())
      cur = cur->GetParent();
  };

  while (p < n) {
    const QChar c = t[p];
    if (IsSkipped(c) || c == u'>' || c == u'/') {
      ++p;
    } else if (c != u'<') {
      WStrClear(content);
      for (; p < n && t[p] != u'<'; ++p)
        if (!IsSkipped(t[p]))
          WStrAppendChar(content, t[p]);
      cur->SetValue(content);
    } else if (startsWith(p, QLatin1StringView("<!--"))) {
      const qsizetype end = until(QLatin1StringView("-->"), p + 4);
      open();
      cur->SetComment(t.sliced(p + 4, end - (p + 4)).toString());
      up();
      p = end + 3;
    } else if (n - p > 10 && startsWith(p, QLatin1StringView("<![CDATA["))) {
      // A section without its "]]>" takes the rest of the text.
      const qsizetype end = until(QLatin1StringView("]]>"), p + 9);
      cur->SetValue(t.sliced(p + 9, end - (p + 9)).toString());
      p = end + 3;
    } else if (p + 1 < n && t[p + 1] == u'/') {
      up();  // the end tag's name is not checked
      p = past(u'>', p);
    } else {
      ++p;
      const bool declaration = p < n && t[p] == u'?';
      if (declaration)
        ++p;
      WStrClear(name);
      for (; p < n && t[p] != u'/' && t[p] != u' ' && t[p] != u'>'; ++p)
        if (!IsSkipped(t[p]))
          WStrAppendChar(name, t[p]);
      open();
      cur->SetName(name);

      while (p < n && t[p] == u' ') {
        ++p;
        if (p >= n || t[p] == u'/' || t[p] == u'>' || (declaration && t[p] == u'?'))
          break;
        WStrClear(attributeName);
        for (; p < n && t[p] != u'='; ++p)
          if (!IsSkipped(t[p]) && t[p] != u' ')
            WStrAppendChar(attributeName, t[p]);
        ++p;  // the "="
        WStrClear(attributeValue);
        if (p < n && (t[p] == u'"' || t[p] == u'\'')) {
          const QChar quote = t[p++];
          for (; p < n && t[p] != quote; ++p)
            if (!IsSkipped(t[p]))
              WStrAppendChar(attributeValue, t[p]);
        }
        ++p;  // the closing quote, or the character after an unquoted "="
        auto attribute = std::make_unique<CAttribute>();
        attribute->SetName(attributeName);
        attribute->SetValue(attributeValue);
        cur->AddAttribute(attribute.release());
      }

      if (p < n && t[p] == u'/') {
        up();  // an empty element
      } else if (p < n && declaration && t[p] == u'?') {
        cur->SetClosed();
        up();
      }
      p = past(u'>', p);
    }
  }
  return true;
}
