#include "project/paneltemplatecache.h"


#include <algorithm>
#include <string>
#include <utility>

CPanelTemplateCache::Template CPanelTemplateCache::Read(const QString& path) {
  // Stamped before the read: a file changed while it is read is read again next time, never
  // kept under its newer stamp with its older bytes.
  const qxms::FileStamp stamp = qxms::StampOfFile(path);
  const auto kept = std::find_if(m_Kept.begin(), m_Kept.end(), [&](const Kept& k) { return k.path == path; });
  if (kept != m_Kept.end()) {
    if (stamp.size >= 0 && kept->stamp == stamp) {
      std::rotate(m_Kept.begin(), kept, kept + 1);
      return Template{m_Kept.front().root, qxms::WholeFileRead::Read, JsonRead::Read, {}};
    }
    m_Kept.erase(kept);
  }
  Template t;
  QByteArray bytes;
  ++m_nFilesRead;
  t.read = qxms::ReadWholeFile(path, qxms::kMaxDocumentFileBytes, bytes);
  if (t.read != qxms::WholeFileRead::Read)
    return t;
  const std::string text = bytes.toStdString();
  auto root = std::make_shared<Json::Value>();
  t.parsed = ReadJsonText(text, *root, &t.why);
  if (t.parsed != JsonRead::Read || !root->isObject())
    return t;
  t.root = std::move(root);
  if (stamp.size >= 0 && stamp.size == bytes.size())
    Keep(Kept{path, stamp, CountJson(text).Bytes(), t.root});
  return t;
}

void CPanelTemplateCache::Keep(Kept kept) {
  if (kept.cost > kKeptCostBytes)
    return;
  m_Kept.insert(m_Kept.begin(), std::move(kept));
  uint64_t cost = 0;
  size_t n = 0;
  while (n < m_Kept.size() && n < kKeptFiles && cost + m_Kept[n].cost <= kKeptCostBytes)
    cost += m_Kept[n++].cost;
  m_Kept.resize(n);
}
