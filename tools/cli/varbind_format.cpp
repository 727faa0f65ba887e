/*
 * Turns one received variable binding into a snmpget-style text line or a JSON object. Both paths
 * switch on the binding's tag, share the same hex and dotted-quad helpers, and show only the tag
 * when the value was not kept.
 */
#include "varbind_format.h"

#include <cctype>
#include <cstdio>

namespace dravenix::cli {
namespace {

// An empty vector counts as printable, so an empty string prints as STRING: "".
bool Printable(const std::vector<uint8_t>& bytes) {
  for (uint8_t b : bytes) {
    if (!std::isprint(b)) return false;
  }
  return true;
}

// One snprintf per byte into a 4-byte buffer, which holds two hex digits and the terminator; e.g.
// {0x00, 0x1A} with "%02X" and " " gives "00 1A".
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

std::string FormatLine(const VarbindView& v) {
  // Without a value only the tag is shown, e.g. "OID = tag 0x04 (value not kept)".
  if (!v.valueKnown) {
    char tag[48];
    std::snprintf(tag, sizeof tag, " = tag 0x%02X (value not kept)", v.type);
    return v.oid + tag;
  }
  std::string value;
  // The integer cut to 32 bits and read as unsigned for the unsigned tags, so a stored -1 prints
  // as Counter32: 4294967295.
  const auto u = static_cast<uint32_t>(v.integer);
  switch (v.type) {
    case DRAVENIX_TAG_BOOLEAN: value = "BOOLEAN: " + std::to_string(v.integer); break;
    case DRAVENIX_TAG_INTEGER: value = "INTEGER: " + std::to_string(v.integer); break;
    case DRAVENIX_TAG_OCTET_STRING:
      // A single non-printable byte switches the whole value to spaced uppercase hex.
      value = Printable(v.octets) ? "STRING: \"" + std::string(v.octets.begin(), v.octets.end()) + "\""
                                  : "Hex-STRING: " + Hex(v.octets, "%02X", " ");
      break;
    case DRAVENIX_TAG_NULL: value = "NULL"; break;
    case DRAVENIX_TAG_OBJECT_ID: value = "OID: " + v.oidValue; break;
    case DRAVENIX_TAG_IP_ADDRESS: value = "IpAddress: " + Dotted(v.octets); break;
    case DRAVENIX_TAG_COUNTER: value = "Counter32: " + std::to_string(u); break;
    case DRAVENIX_TAG_GAUGE: value = "Gauge32: " + std::to_string(u); break;
    case DRAVENIX_TAG_TIMETICKS: value = "Timeticks: (" + std::to_string(u) + ")"; break;
    case DRAVENIX_TAG_OPAQUE: value = "Opaque: " + Hex(v.octets, "%02X", " "); break;
    // Any other tag is shown by its number alone.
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
    case DRAVENIX_TAG_BOOLEAN: return "BOOLEAN";
    case DRAVENIX_TAG_INTEGER: return "INTEGER";
    case DRAVENIX_TAG_OCTET_STRING: return "OCTET STRING";
    case DRAVENIX_TAG_NULL: return "NULL";
    case DRAVENIX_TAG_OBJECT_ID: return "OBJECT IDENTIFIER";
    case DRAVENIX_TAG_IP_ADDRESS: return "IpAddress";
    case DRAVENIX_TAG_COUNTER: return "Counter32";
    case DRAVENIX_TAG_GAUGE: return "Gauge32";
    case DRAVENIX_TAG_TIMETICKS: return "TimeTicks";
    case DRAVENIX_TAG_OPAQUE: return "Opaque";
    default: return "unknown";
  }
}

// Always carries oid, type and typeName; the value fields follow only when the value was kept.
nlohmann::json ToJson(const VarbindView& v) {
  nlohmann::json j{{"oid", v.oid}, {"type", v.type}, {"typeName", TypeName(v.type)}};
  if (!v.valueKnown) return j;
  if (api::IsIntegerType(v.type)) {
    // Counter, Gauge and TimeTicks are unsigned on the wire.
    if (v.type == DRAVENIX_TAG_INTEGER || v.type == DRAVENIX_TAG_BOOLEAN)
      j["int"] = v.integer;
    else
      j["int"] = static_cast<uint32_t>(v.integer);
  }
  // Lowercase hex without separators, e.g. "001a"; a printable OCTET STRING gets this and a "text"
  // field as well.
  if (v.type == DRAVENIX_TAG_OCTET_STRING || v.type == DRAVENIX_TAG_OPAQUE) j["hex"] = Hex(v.octets, "%02x", "");
  if (v.type == DRAVENIX_TAG_OCTET_STRING && Printable(v.octets))
    j["text"] = std::string(v.octets.begin(), v.octets.end());
  if (v.type == DRAVENIX_TAG_OBJECT_ID) j["text"] = v.oidValue;
  if (v.type == DRAVENIX_TAG_IP_ADDRESS) j["text"] = Dotted(v.octets);
  return j;
}

}  // namespace dravenix::cli
