#include "library/csconnection.h"

#include "core/jsonescape.h"
#include "core/texthelpers.h"
#include "library/drivervocabulary.h"
#include "platform/text8.h"

#include <limits>

namespace {

const Json::Value* Member(const Json::Value& obj, const char* key) {
  return obj.isObject() ? obj.find(key, key + std::char_traits<char>::length(key)) : nullptr;
}

const Json::Value* StringMember(const Json::Value& obj, const char* key) {
  const Json::Value* v = Member(obj, key);
  return v && v->type() == Json::stringValue ? v : nullptr;
}

// A string's 8-bit text by its length, one character per byte.
bool ReadPlain(const Json::Value& obj, const char* key, QString& out) {
  const Json::Value* v = StringMember(obj, key);
  const char* begin = nullptr;
  const char* end = nullptr;
  if (!v || !v->getString(&begin, &end))
    return false;
  out = qxms::FromEightBit(begin, static_cast<size_t>(end - begin));
  return true;
}

bool ReadEscaped(const Json::Value& obj, const char* key, QString& out) {
  const Json::Value* v = StringMember(obj, key);
  const char* begin = nullptr;
  const char* end = nullptr;
  if (!v || !v->getString(&begin, &end))
    return false;
  out = UnescapeJsonString(std::string(begin, end));
  return true;
}

// A JSON integer that fits 32 bits; booleans and reals are not integers here.
bool ReadInt(const Json::Value& obj, const char* key, int& out) {
  const Json::Value* v = Member(obj, key);
  if (!v || (v->type() != Json::intValue && v->type() != Json::uintValue) || !v->isInt())
    return false;
  out = v->asInt();
  return true;
}

Json::Value Plain(const QString& text) { return Json::Value(CStringToStdString(text)); }

// The object a record is written into: `value` itself or its element [index]. Null when
// `value` holds something else that cannot take an element.
Json::Value* Target(Json::Value& value, int index) {
  if (index >= 0 && !value.isNull() && !value.isArray())
    return nullptr;
  Json::Value& out = index < 0 ? value : value[static_cast<Json::ArrayIndex>(index)];
  if (!out.isNull() && !out.isObject())
    out = Json::Value(Json::objectValue);
  return &out;
}

}  // namespace

CRS232::CRS232() { SetDefaults(); }

void CRS232::SetDefaults() {
  bitrate = QStringLiteral("57600");
  stop = QStringLiteral("1");
  parity = QStringLiteral("NO");
  flowcontrol = QStringLiteral("NONE");
}

void CRS232::SaveJson(Json::Value& value, int index) const {
  Json::Value* out = Target(value, index);
  if (!out)
    return;
  (*out)["bitrate"] = Plain(bitrate);
  (*out)["stop"] = Plain(stop);
  (*out)["parity"] = Plain(parity);
  (*out)["flowcontrol"] = Plain(flowcontrol);
}

bool CRS232::LoadJson(const Json::Value& value, int /*unused*/) {
  ReadPlain(value, "bitrate", bitrate);
  ReadPlain(value, "stop", stop);
  ReadPlain(value, "parity", parity);
  ReadPlain(value, "flowcontrol", flowcontrol);
  return true;
}

CSConnection::CSConnection(int kind)
    : type(kConnectionOther),
      host(QStringLiteral("0.0.0.0")),
      ghost(QStringLiteral("0.0.0.0")),
      hasRs232(0),
      time(0.0),
      isURL(0),
      isDHCP(0),
      isDDNS(0),
      isBuff(0),
      isServer(0),
      kind(kind) {}

void CSConnection::SetDefaults() {
  type = kConnectionOther;
  name.clear();
  host = QStringLiteral("0.0.0.0");
  port.clear();
  login.clear();
  pass.clear();
  ghost = QStringLiteral("0.0.0.0");
  gport.clear();
  time = 0.0;
  rs232.SetDefaults();
  hasRs232 = 0;
}

void CSConnection::SaveJson(Json::Value& value, int index) const {
  Json::Value* target = Target(value, index);
  if (!target)
    return;
  Json::Value& out = *target;
  out["name"] = EscapeJsonString(name);
  out["host"] = Plain(host);
  out["port"] = Plain(port);
  out["ghost"] = Plain(ghost);
  out["gport"] = Plain(gport);
  out["login"] = Plain(login);
  out["pass"] = Plain(pass);
  out["time"] = time;
  // An owner may have stored a kind outside the table: it is written as "Other".
  out["type"] = PortTypeNames[type >= 0 && type < kPortTypeCount ? type : kConnectionOther];
  out["isURL"] = isURL;
  out["isDHCP"] = isDHCP;
  out["isDDNS"] = isDDNS;
  out["DDNSname"] = EscapeJsonString(DDNSname);
  out["isBuff"] = isBuff;
  out["isServer"] = isServer;
  if (hasRs232 && type == kConnectionRS232) {
    Json::Value serial(Json::objectValue);
    rs232.SaveJson(serial, -1);
    out["rs232"] = serial;
  }
}

bool CSConnection::LoadJson(const Json::Value& value, int /*unused*/) {
  SetDefaults();
  ReadEscaped(value, "name", name);
  ReadPlain(value, "host", host);
  if (!ReadPlain(value, "port", port)) {
    int number = 0;
    if (ReadInt(value, "port", number))
      port = QString::number(number);
  }
  ReadPlain(value, "ghost", ghost);
  ReadPlain(value, "gport", gport);
  ReadPlain(value, "login", login);
  ReadPlain(value, "pass", pass);
  ReadInt(value, "isURL", isURL);
  ReadInt(value, "isDHCP", isDHCP);
  ReadEscaped(value, "DDNSname", DDNSname);
  ReadInt(value, "isDDNS", isDDNS);
  ReadInt(value, "isBuff", isBuff);
  ReadInt(value, "isServer", isServer);

  // A real is taken as it stands; an integer (a boolean as 0 or 1) counts twentieths. A text,
  // an object or an integer beyond 32 bits is skipped rather than thrown over.
  if (const Json::Value* v = Member(value, "time")) {
    int twentieths = 0;
    if (v->type() == Json::realValue)
      time = v->asDouble();
    else if (v->type() == Json::booleanValue)
      twentieths = v->asBool() ? 1 : 0;
    else if ((v->type() == Json::intValue || v->type() == Json::uintValue) && v->isInt())
      twentieths = v->asInt();
    if (twentieths != 0)
      time = twentieths / 20.0;
  }

  if (const Json::Value* v = StringMember(value, "type"))
    type = PortTypeFromName(qxms::FromEightBit(v->asString()), kConnectionOther);

  // Serial settings belong only to an RS232 connection; a value that is no object is ignored.
  const Json::Value* serial = Member(value, "rs232");
  if (serial && serial->isObject() && type == kConnectionRS232) {
    rs232.LoadJson(*serial, 0);
    hasRs232 = 1;
  }
  return true;
}
