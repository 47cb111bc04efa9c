// The XML text reader and the Base64 codec over one text. Byte 0: the text is UTF-8 (bit 0)
// or Latin-1; parsing starts at (byte 0 >> 1) & 3; then the text.
#include "fuzztargets.h"

#include "library/base64.h"
#include "library/xmldoc.h"

#include <QString>
#include <vector>

int FuzzXmlReader(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  const qsizetype n = static_cast<qsizetype>(size - 1);
  const QString text = data[0] & 1 ? QString::fromUtf8(bytes, n) : QString::fromLatin1(bytes, n);

  CXmlDoc doc;
  doc.startPos = (data[0] >> 1) & 3;
  doc.Parse(text.isNull() ? QStringLiteral("") : text);
  // Every node hangs under its parent, every set text is non-empty, and nothing is made that
  // no "<" began (plus the root and its first child).
  qsizetype nodes = 0;
  std::vector<const CNode*> pending = {doc.GetRoot()};
  while (!pending.empty()) {
    const CNode* node = pending.back();
    pending.pop_back();
    ++nodes;
    FUZZ_CHECK(node->GetName().isNull() || !node->GetName().isEmpty());
    FUZZ_CHECK(node->GetValue().isNull() || !node->GetValue().isEmpty());
    for (const CAttribute* a : node->GetAttributes())
      FUZZ_CHECK((a->GetName().isNull() || !a->GetName().isEmpty()) && (a->GetValue().isNull() || !a->GetValue().isEmpty()));
    for (const CNode* child : node->GetChildren()) {
      FUZZ_CHECK(child->GetParent() == node);
      pending.push_back(child);
    }
  }
  FUZZ_CHECK(nodes <= text.count(u'<') + 2);

  int count = -1;
  const QString decoded = CBase64::Decode(text, &count);
  FUZZ_CHECK(count == decoded.size() && count <= (text.size() + 3) / 4 * 3);
  QString low = text;
  for (QChar& c : low)
    c = QChar(static_cast<char16_t>(c.unicode() & 0xFF));
  const QString encoded = CBase64::Encode(text);
  FUZZ_CHECK(encoded.size() == (text.size() + 2) / 3 * 4);
  FUZZ_CHECK(CBase64::Decode(encoded, &count) == low);
  return 0;
}
