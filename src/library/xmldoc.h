// A small hand-written XML text reader: elements with attributes, end tags, empty-element tags,
// comments, CDATA sections, declarations and text, into a CNode tree under a root named
// "XML_DOC". It decodes no references and reports no errors: malformed input gives whatever
// nodes the scan builds.
#pragma once

#include "core/xmlnode.h"

#include <QString>
#include <memory>

class CXmlDoc {
public:
  CXmlDoc();
  ~CXmlDoc();
  CXmlDoc(const CXmlDoc&) = delete;
  CXmlDoc& operator=(const CXmlDoc&) = delete;

  // False for a null text; otherwise sets length and parses: true.
  bool Parse(const QString& text);
  // False, with nothing changed, when there is nothing from startPos on; else builds the tree.
  bool ParseText(const QString& text);

  CNode* GetRoot() const { return m_root.get(); }

  qsizetype startPos = 0;  // where parsing starts
  qsizetype length = 0;    // characters of the text being parsed

private:
  std::unique_ptr<CNode> m_root;
};

// The scratch-text helpers the reader collects names and values with.
void WStrAppendChar(QString& text, QChar c);
// Copies source[first..last] (both included, clipped to the source) over the start of dest.
void WStrCopyRange(QString& dest, const QString& source, qsizetype first, qsizetype last);
// Empties the text and keeps its room.
void WStrClear(QString& text);
