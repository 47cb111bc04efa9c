#include "project/paneltemplatecache.h"


#include <algorithm>
#include <vector>
#include <string>
#include <utility>

CPanelTemplateCache::Template CPanelTemplateCache::Read(const QString& path) {
  Template found;
  FileRead read;
  if (Find(path, found, read))
    return found;
  ReadFile(read);
  return Take(read);
}

bool CPanelTemplateCache::Find(const QString& path, Template& found, FileRead& read) {
  // Stamped before the read: a file changed while it is read is read again next time, never
  // kept under its newer stamp with its older bytes.
  const qxms::FileStamp stamp = qxms::StampOfFile(path);
  const auto kept = std::find_if(m_Kept.begin(), m_Kept.end(), [&](const Kept& k) { return k.path == path; });
  if (kept != m_Kept.end()) {
    if (stamp.size >= 0 && kept->stamp == stamp) {
      std::rotate(m_Kept.begin(), kept, kept + 1);
      found = Template{m_Kept.front().root, qxms::WholeFileRead::Read, JsonRead::Read, {}};
      return true;
    }
    m_Kept.erase(kept);
  }
  read = FileRead{};
  read.path = path;
  read.stamp = stamp;
  return false;
}

void CPanelTemplateCache::ReadFile(FileRead& read) {
  Template& t = read.result;
  QByteArray bytes;
  t.read = qxms::ReadWholeFile(read.path, qxms::kMaxDocumentFileBytes, bytes);
  if (t.read != qxms::WholeFileRead::Read)
    return;
  const std::string text = bytes.toStdString();
  bytes = QByteArray();
  auto root = std::make_shared<Json::Value>();
  t.parsed = ReadJsonText(text, *root, &t.why);
  if (t.parsed != JsonRead::Read || !root->isObject())
    return;
  if (const int elements = CountElements(*root, kMaxPanelElements); elements > kMaxPanelElements) {
    t.parsed = JsonRead::Refused;
    t.why = QStringLiteral("holds more than the %1 elements a panel may hold").arg(kMaxPanelElements);
    return;
  }
  t.root = std::move(root);
  read.keep = read.stamp.size >= 0 && read.stamp.size == static_cast<qint64>(text.size());
  if (read.keep)
    read.cost = CountJson(text).Bytes();
}

int CPanelTemplateCache::CountElements(const Json::Value& root, int limit) {
  // A walk with a stack of its own: the depth is bounded by the parse, but not by much.
  int count = 0;
  std::vector<const Json::Value*> left{&root};
  while (!left.empty() && count <= limit) {
    const Json::Value* v = left.back();
    left.pop_back();
    if (v->isArray()) {
      for (const Json::Value& item : *v)
        left.push_back(&item);
    } else if (v->isObject()) {
      for (auto it = v->begin(); it != v->end(); ++it) {
        const std::string key = it.name();
        // Each entry, as the load makes an element even of one it cannot read.
        if ((key == "elements" || key == "groups") && it->isArray())
          count += static_cast<int>(std::min<Json::ArrayIndex>(it->size(), static_cast<Json::ArrayIndex>(limit) + 1));
        left.push_back(&*it);
      }
    }
  }
  return count;
}

const CPanelTemplateCache::Template& CPanelTemplateCache::Take(FileRead& read) {
  ++m_nFilesRead;
  if (read.keep) {
    // A read taken in late replaces what a later read kept: a use stats the file all the same.
    m_Kept.erase(std::remove_if(m_Kept.begin(), m_Kept.end(), [&](const Kept& k) { return k.path == read.path; }),
                 m_Kept.end());
    Keep(Kept{read.path, read.stamp, read.cost, read.result.root});
  }
  return read.result;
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
