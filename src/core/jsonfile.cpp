#include "core/jsonfile.h"

#include <QFile>
#include <QSaveFile>
#include <memory>

namespace {

constexpr unsigned kRightMargin = 160;

// JsonCpp's styled writer layout, with indentation 0 and a 160-column margin.
class StyledWriter {
public:
  std::string Write(const Json::Value& root) {
    m_doc.clear();
    m_addChildValues = false;
    WriteValue(root);
    m_doc += '\n';
    return m_doc;
  }

private:
  void WriteValue(const Json::Value& value) {
    switch (value.type()) {
      case Json::nullValue: PushValue("null"); break;
      case Json::intValue: PushValue(Json::valueToString(value.asLargestInt())); break;
      case Json::uintValue: PushValue(Json::valueToString(value.asLargestUInt())); break;
      case Json::realValue: PushValue(Json::valueToString(value.asDouble())); break;
      case Json::stringValue: PushValue(Json::valueToQuotedString(value.asCString())); break;
      case Json::booleanValue: PushValue(Json::valueToString(value.asBool())); break;
      case Json::arrayValue: WriteArray(value); break;
      case Json::objectValue: {
        const Json::Value::Members members = value.getMemberNames();
        if (members.empty()) {
          PushValue("{}");
          break;
        }
        WriteWithIndent("{");
        for (size_t i = 0; i < members.size(); ++i) {
          WriteWithIndent(Json::valueToQuotedString(members[i].c_str()));
          m_doc += " : ";
          WriteValue(value[members[i]]);
          if (i + 1 < members.size())
            m_doc += ',';
        }
        WriteWithIndent("}");
        break;
      }
    }
  }

  void WriteArray(const Json::Value& value) {
    const unsigned size = value.size();
    if (size == 0) {
      PushValue("[]");
      return;
    }
    if (IsMultilineArray(value)) {
      WriteWithIndent("[");
      const bool hasChildValues = !m_childValues.empty();
      for (unsigned i = 0; i < size; ++i) {
        if (hasChildValues) {
          WriteWithIndent(m_childValues[i]);
        } else {
          WriteIndent();
          WriteValue(value[i]);
        }
        if (i + 1 < size)
          m_doc += ',';
      }
      WriteWithIndent("]");
    } else {
      m_doc += "[ ";
      for (unsigned i = 0; i < size; ++i) {
        if (i > 0)
          m_doc += ", ";
        m_doc += m_childValues[i];
      }
      m_doc += " ]";
    }
  }

  bool IsMultilineArray(const Json::Value& value) {
    const unsigned size = value.size();
    bool multi = size * 3 >= kRightMargin;
    m_childValues.clear();
    for (unsigned i = 0; i < size && !multi; ++i) {
      const Json::Value& child = value[i];
      multi = (child.isArray() || child.isObject()) && !child.empty();
    }
    if (!multi) {
      m_childValues.reserve(size);
      m_addChildValues = true;
      unsigned lineLength = 4 + (size - 1) * 2;  // "[ " + ", " * (n-1) + " ]"
      for (unsigned i = 0; i < size; ++i) {
        WriteValue(value[i]);
        lineLength += static_cast<unsigned>(m_childValues[i].size());
      }
      m_addChildValues = false;
      multi = lineLength >= kRightMargin;
    }
    return multi;
  }

  void PushValue(const std::string& text) {
    if (m_addChildValues)
      m_childValues.push_back(text);
    else
      m_doc += text;
  }

  void WriteIndent() {
    if (!m_doc.empty()) {
      const char last = m_doc.back();
      if (last == ' ')  // right after "key : "
        return;
      if (last != '\n')
        m_doc += '\n';
    }
  }

  void WriteWithIndent(const std::string& text) {
    WriteIndent();
    m_doc += text;
  }

  std::string m_doc;
  std::vector<std::string> m_childValues;
  bool m_addChildValues = false;
};

}  // namespace

std::string WriteStyledJson(const Json::Value& root) { return StyledWriter().Write(root); }

std::string WriteFastJson(const Json::Value& root) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = false;
  return Json::writeString(builder, root);
}

bool ParseJson(const std::string& text, Json::Value& root, std::string* error) {
  try {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errs;
    Json::Value parsed;
    if (!reader->parse(text.data(), text.data() + text.size(), &parsed, &errs)) {
      if (error)
        *error = errs;
      return false;
    }
    root = std::move(parsed);
    return true;
  } catch (const std::exception& e) {
    if (error)
      *error = e.what();
    return false;
  }
}

bool LoadJsonFile(const QString& path, Json::Value& root, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error)
      *error = file.errorString();
    return false;
  }
  const QByteArray bytes = file.readAll();
  std::string err;
  if (!ParseJson(bytes.toStdString(), root, &err)) {
    if (error)
      *error = QString::fromStdString(err);
    return false;
  }
  return true;
}

bool SaveTextFileAtomic(const QString& path, const std::string& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return false;
  if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

bool SaveJsonFile(const QString& path, const Json::Value& root) {
  return SaveTextFileAtomic(path, WriteStyledJson(root));
}

namespace {
const Json::Value* FindMember(const Json::Value& obj, const char* key) {
  if (!obj.isObject())
    return nullptr;
  return obj.find(key, key + std::char_traits<char>::length(key));
}
}  // namespace

const Json::Value* JsonGet(const Json::Value& obj, const char* key, Json::ValueType type) {
  const Json::Value* v = FindMember(obj, key);
  return v && v->type() == type ? v : nullptr;
}

bool JsonGetInt(const Json::Value& obj, const char* key, int& out) {
  const Json::Value* v = FindMember(obj, key);
  if (!v || !v->isInt())
    return false;
  out = v->asInt();
  return true;
}

bool JsonGetUInt(const Json::Value& obj, const char* key, unsigned& out) {
  const Json::Value* v = FindMember(obj, key);
  if (!v || !v->isUInt())
    return false;
  out = v->asUInt();
  return true;
}

bool JsonGetDouble(const Json::Value& obj, const char* key, double& out) {
  const Json::Value* v = FindMember(obj, key);
  if (!v || !v->isNumeric())
    return false;
  out = v->asDouble();
  return true;
}

bool JsonGetBool(const Json::Value& obj, const char* key, bool& out) {
  const Json::Value* v = FindMember(obj, key);
  if (!v || !v->isBool())
    return false;
  out = v->asBool();
  return true;
}

bool JsonGetString(const Json::Value& obj, const char* key, std::string& out) {
  const Json::Value* v = FindMember(obj, key);
  if (!v || !v->isString())
    return false;
  out = v->asString();
  return true;
}
