#include "varbind_format.h"

#include <cctype>
#include <cstdio>

namespace dravenix::cli {
namespace {

using namespace dravenix::snmp;

bool Printable(const std::vector<uint8_t>& bytes) {
  for (uint8_t b : bytes) {
    if (!std::isprint(b)) return false;
  }
  return true;
}

std::string Hex(const std::vector<uint8_t>& bytes, const char* format, const char* separator) {
  std::string out;
  char piece[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += separator;
    std::snprintf(piece, sizeof piece, format, bytes[i]);
    out += piece;
  }
  return out;
}

std::string Dotted(const std::vector<uint8_t>& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += '.';
    out += std::to_string(bytes[i]);
  }
  return out;
}

}  // namespace

VarbindView VarbindView::FromVarbind(const Varbind& vb) {
  VarbindView v;
  v.oid = vb.OidText(0);
  v.type = static_cast<uint32_t>(vb.responseType);
  if (IsIntegerKind(v.type)) v.integer = vb.responseInteger;
  if (IsOctetKind(v.type) && vb.responseOctets) {
    const uint8_t* p = vb.responseOctets->data.data();
    v.octets.assign(p, p + vb.responseOctets->HeldLength());  // the whole value, past what a record holds
  }
  if (v.type == kTagObjectId) v.oidValue = vb.OidText(1);
  return v;
}

VarbindView VarbindView::FromFields(const char* oid, const unsigned char* value, uint32_t length,
                                   uint32_t type) {
  VarbindView v;
  v.oid = oid;
  v.type = type;
  switch (type) {
    case kTagBoolean:
    case kTagInteger:
    case kTagCounter:
    case kTagGauge:
    case kTagTimeTicks:  // a broadcast item's length is the value of every integer kind
      v.integer = static_cast<int32_t>(length);
      break;
    case kTagOctetString:
      v.octets.assign(value, value + std::min<uint32_t>(length, 255));
      break;
    case kTagIpAddress: {
      // Records hold IpAddress values as dotted text; show them as received.
      unsigned a, b, c, d;
      if (std::sscanf(reinterpret_cast<const char*>(value), "%u.%u.%u.%u", &a, &b, &c, &d) == 4)
        v.octets = {static_cast<uint8_t>(a), static_cast<uint8_t>(b), static_cast<uint8_t>(c),
                    static_cast<uint8_t>(d)};
      break;
    }
    case kTagObjectId:
      v.oidValue = reinterpret_cast<const char*>(value);
      break;
    default:
      v.valueKnown = type == kTagNull;
      break;
  }
  return v;
}

std::string FormatLine(const VarbindView& v) {
  if (!v.valueKnown) {
    char tag[48];
    std::snprintf(tag, sizeof tag, " = tag 0x%02X (value not kept)", v.type);
    return v.oid + tag;
  }
  std::string value;
  const auto u = static_cast<uint32_t>(v.integer);
  switch (v.type) {
    case kTagBoolean: value = "BOOLEAN: " + std::to_string(v.integer); break;
    case kTagInteger: value = "INTEGER: " + std::to_string(v.integer); break;
    case kTagOctetString:
      value = Printable(v.octets) ? "STRING: \"" + std::string(v.octets.begin(), v.octets.end()) + "\""
                                  : "Hex-STRING: " + Hex(v.octets, "%02X", " ");
      break;
    case kTagNull: value = "NULL"; break;
    case kTagObjectId: value = "OID: " + v.oidValue; break;
    case kTagIpAddress: value = "IpAddress: " + Dotted(v.octets); break;
    case kTagCounter: value = "Counter32: " + std::to_string(u); break;
    case kTagGauge: value = "Gauge32: " + std::to_string(u); break;
    case kTagTimeTicks: value = "Timeticks: (" + std::to_string(u) + ")"; break;
    case kTagOpaque: value = "Opaque: " + Hex(v.octets, "%02X", " "); break;
    default: {
      char tag[32];
      std::snprintf(tag, sizeof tag, "tag 0x%02X", v.type);
      value = tag;
    }
  }
  return v.oid + " = " + value;
}

const char* TypeName(uint32_t type) {
  switch (type) {
    case kTagBoolean: return "BOOLEAN";
    case kTagInteger: return "INTEGER";
    case kTagOctetString: return "OCTET STRING";
    case kTagNull: return "NULL";
    case kTagObjectId: return "OBJECT IDENTIFIER";
    case kTagIpAddress: return "IpAddress";
    case kTagCounter: return "Counter32";
    case kTagGauge: return "Gauge32";
    case kTagTimeTicks: return "TimeTicks";
    case kTagOpaque: return "Opaque";
    default: return "unknown";
  }
}

nlohmann::json ToJson(const VarbindView& v) {
  nlohmann::json j{{"oid", v.oid}, {"type", v.type}, {"typeName", TypeName(v.type)}};
  if (!v.valueKnown) return j;
  if (IsIntegerKind(v.type)) {
    // Counter, Gauge and TimeTicks are unsigned on the wire.
    if (v.type == kTagInteger || v.type == kTagBoolean)
      j["int"] = v.integer;
    else
      j["int"] = static_cast<uint32_t>(v.integer);
  }
  if (v.type == kTagOctetString || v.type == kTagOpaque) j["hex"] = Hex(v.octets, "%02x", "");
  if (v.type == kTagOctetString && Printable(v.octets))
    j["text"] = std::string(v.octets.begin(), v.octets.end());
  if (v.type == kTagObjectId) j["text"] = v.oidValue;
  if (v.type == kTagIpAddress) j["text"] = Dotted(v.octets);
  return j;
}

}  // namespace dravenix::cli
