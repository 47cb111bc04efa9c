/*
 * Parses small XML texts into node trees and compares them with a one-line printout. Print writes
 * a node and its children recursively in stored order, so the expected strings also fix that
 * order: the newest child and the newest attribute come first. Other tests cover null and empty
 * input, a start offset, embedded zero characters, very long and very deep documents, and the
 * helpers that edit a scratch string in place.
 */
#include "library/xmldoc.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// A tree as one line: name ("-" for none), "#" for a comment, "!" for a closed declaration,
// [attributes] and ='value' and {children}, every list in its stored order.
QString Print(const CNode* node) {
  QString out = node->GetName().isNull() ? QStringLiteral("-") : node->GetName();
  if (node->IsComment())
    out += '#';
  if (node->IsClosed())
    out += '!';
  const auto attributes = node->GetAttributes();
  if (!attributes.empty()) {
    QStringList parts;
    for (const CAttribute* a : attributes)
      parts << (a->GetValue().isNull() ? a->GetName() : a->GetName() + '=' + a->GetValue());
    out += '[' + parts.join(',') + ']';
  }
  // Tests for null, not for empty, so an empty but non-null value would print as a pair of quotes
  // and differ from no value at all.
  if (!node->GetValue().isNull())
    out += "='" + node->GetValue() + "'";
  const auto children = node->GetChildren();
  if (!children.empty()) {
    QStringList parts;
    for (const CNode* c : children)
      parts << Print(c);
    out += '{' + parts.join(' ') + '}';
  }
  return out;
}

QString Parsed(const QString& text) {
  CXmlDoc doc;
  EXPECT_TRUE(doc.Parse(text));
  return Print(doc.GetRoot());
}

// Later text replaces earlier text in the same node, so "one" followed by a CDATA "two" leaves
// "two". Line breaks and tabs are dropped from text, and line breaks from attribute values, while
// blanks and comment contents are kept. Entities stay as written, and an unquoted attribute value
// is not stored, so y=1 prints as y.
TEST(XmlDoc, DocumentsBecomeTreesNewestFirst) {
  const struct {
    const char* text;
    const char* tree;
  } cases[] = {
      {R"(<a x="1"><b>t</b></a>)", "XML_DOC{a[x=1]{b='t'}}"},
      {R"(<a p="1" q='2'/>)", "XML_DOC{a[q=2,p=1]}"},
      {"<a/><b/>", "XML_DOC{b a}"},
      {R"(<?xml version="1.0"?><a/>)", "XML_DOC{a xml![version=1.0]}"},
      // Without attributes the "?" joins the name, nothing closes it, and it stays open.
      {"<?xml?><a/>", "XML_DOC{xml?{a}}"},
      {"<a><!--hi--></a>", "XML_DOC{a{Comment#='hi'}}"},
      {"<!-- c\n --><a/>", "XML_DOC{a Comment#=' c\n '}"},
      {"<!----><a/>", "XML_DOC{a Comment#}"},
      {"<a><![CDATA[x<y]]></a>", "XML_DOC{a='x<y'}"},
      {"<a><![CDATA[]]></a>", "XML_DOC{a}"},
      {"<a>one<![CDATA[two]]></a>", "XML_DOC{a='two'}"},
      {"<a >t</a>", "XML_DOC{a='t'}"},
      {R"(<a x="&amp;">&amp;</a>)", "XML_DOC{a[x=&amp;]='&amp;'}"},
      {"<a>\n\t<b/>\r\n</a>", "XML_DOC{a{b}}"},
      {"<a> <b/>  </a>", "XML_DOC{a='  '{b}}"},
      {"<a>x\ny</a>", "XML_DOC{a='xy'}"},
      {"<a x=\"1\n2\" y=1 z=\"3\"/>", "XML_DOC{a[z=3,y,x=12]}"},
      // An extra end tag at the top leaves the cursor at the root.
      {"<a/></x></y><b/>", "XML_DOC{b a}"},
      {"</x>t", "XML_DOC='t'{-}"},
      // Cut-off constructs: the nodes built so far stay; a CDATA section takes the rest.
      {"<a><![CDATA[rest <b>", "XML_DOC{a='rest <b>'}"},
      {"<a><!--open", "XML_DOC{a{Comment#='open'}}"},
      {"<a x=\"1", "XML_DOC{a[x=1]}"},
      {"<", "XML_DOC{-}"},
      {"<![CDATA[x", "XML_DOC{![CDATA[x}"},  // too short to be a section
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Parsed(QString::fromUtf8(c.text)), QString::fromUtf8(c.tree));
  }
}

TEST(XmlDoc, EmptyAndNullTexts) {
  CXmlDoc doc;
  EXPECT_FALSE(doc.Parse(QString()));
  EXPECT_TRUE(doc.Parse(QStringLiteral("")));
  EXPECT_EQ(Print(doc.GetRoot()), QStringLiteral("-"));

  // Nothing from startPos on: ParseText refuses and changes nothing.
  CXmlDoc from;
  // The text has three characters, so an offset of 3 leaves nothing to read. Parse still returns
  // true, and the root keeps its null name.
  from.startPos = 3;
  EXPECT_TRUE(from.Parse(QStringLiteral("<a>")));
  EXPECT_EQ(Print(from.GetRoot()), QStringLiteral("-"));
  from.startPos = 1;
  EXPECT_TRUE(from.Parse(QStringLiteral("x<a/>")));
  EXPECT_EQ(Print(from.GetRoot()), QStringLiteral("XML_DOC{a}"));
}

TEST(XmlDoc, TextsKeepTheirLengthAndLongOnesReadInLinearTime) {
  // The text and the attribute value each hold three characters, such as p, zero, q; code that
  // stopped at a zero character would keep only one.
  const QString nul = QStringLiteral("<a x=\"1") + QChar(0) + QStringLiteral("2\">p") + QChar(0) +
                      QStringLiteral("q</a>");
  CXmlDoc doc;
  doc.Parse(nul);
  const CNode* a = doc.GetRoot()->GetChildren().front();
  EXPECT_EQ(a->GetValue().size(), 3);
  EXPECT_EQ(a->FindAttribute(QStringLiteral("x"))->GetValue().size(), 3);

  // A quadratic append would take minutes over this.
  const QString body(1'000'000, QLatin1Char('v'));
  CXmlDoc big;
  big.Parse(QStringLiteral("<a>") + body + QStringLiteral("</a>"));
  EXPECT_EQ(big.GetRoot()->GetChildren().front()->GetValue(), body);
}

TEST(XmlDoc, NestingAHundredThousandDeepParsesAndFrees) {
  constexpr int kDepth = 100000;
  QString text;
  for (int i = 0; i < kDepth; ++i)
    text += QStringLiteral("<a>");
  // No tag is closed, so each element becomes a child of the one before it and this text lands in
  // the innermost.
  text += QStringLiteral("x");
  auto doc = std::make_unique<CXmlDoc>();
  doc->Parse(text);
  const CNode* node = doc->GetRoot();
  int depth = 0;
  // Walks down with a loop, since Print calls itself once per level and would need 100000 nested
  // calls.
  while (!node->GetChildren().empty()) {
    node = node->GetChildren().front();
    ++depth;
  }
  EXPECT_EQ(depth, kDepth);
  EXPECT_EQ(node->GetValue(), QStringLiteral("x"));
  // Frees the whole chain at a known point; a destructor that nested one call per level could
  // exhaust the stack here.
  doc.reset();
}

TEST(XmlDoc, ScratchTextHelpers) {
  QString s = QStringLiteral("ab");
  WStrAppendChar(s, QLatin1Char('c'));
  EXPECT_EQ(s, QStringLiteral("abc"));
  // Both ends are inclusive and the copy overwrites from the start of the target: 4 to 5 puts 45
  // over ab, and the old tail c stays.
  WStrCopyRange(s, QStringLiteral("0123456"), 4, 5);
  EXPECT_EQ(s, QStringLiteral("45c"));
  WStrCopyRange(s, QStringLiteral("xy"), 1, 9);  // clipped to the source
  EXPECT_EQ(s, QStringLiteral("y5c"));
  // A start after the end copies nothing.
  WStrCopyRange(s, QStringLiteral("xy"), 2, 1);
  EXPECT_EQ(s, QStringLiteral("y5c"));
  QString shorter = QStringLiteral("z");
  WStrCopyRange(shorter, QStringLiteral("abc"), 0, 2);
  EXPECT_EQ(shorter, QStringLiteral("abc"));
  WStrClear(s);
  EXPECT_TRUE(s.isEmpty());
  WStrAppendChar(s, QLatin1Char('d'));
  EXPECT_EQ(s, QStringLiteral("d"));
}

}  // namespace
