// dravenix get / set: one unicast request to one agent.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <vector>

#include "cli_common.h"
#include "exports/result_codes.h"
#include "commands.h"
#include "platform/sockets.h"
#include "snmp/community_settings.h"
#include "snmp/snmp_request.h"
#include "varbind_format.h"

namespace dravenix::cli {
namespace {

using namespace dravenix::snmp;

struct RequestOptions {
  bool json = false;
  std::string community;  // empty: the configured setting
  std::string host;
  std::vector<std::string> args;
};

long long ParseInteger(const std::string& text, long long low, long long high, const char* what) {
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 0);
  if (text.empty() || *end != '\0' || errno != 0 || v < low || v > high)
    throw UsageError{"'" + text + "' is not " + what};
  return v;
}

std::vector<uint8_t> ParseHex(const std::string& text) {
  std::vector<uint8_t> out;
  std::string digits;
  for (char c : text) {
    if (c == ' ' || c == ':' || c == '-') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c)))
      throw UsageError{"'" + text + "' is not hexadecimal"};
    digits += c;
  }
  if (digits.size() % 2) throw UsageError{"'" + text + "' has an odd number of hex digits"};
  for (size_t i = 0; i < digits.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return out;
}

// OID TYPE VALUE with TYPE as net-snmp's tools spell it.
VarbindRecord SetRecord(const std::string& oidText, const std::string& type, const std::string& value) {
  VarbindRecord r = NamedRecord(RequireOid(oidText).c_str());
  auto putBytes = [&r](const uint8_t* bytes, size_t n) {
    if (n > 255) throw UsageError{"a value of more than 255 bytes cannot be sent"};
    std::memcpy(r.value, bytes, n);
    r.length = static_cast<uint32_t>(n);
  };
  if (type == "i") {
    r.type = kTagInteger;
    r.length = static_cast<uint32_t>(ParseInteger(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max(), "a 32-bit integer"));
  } else if (type == "c") {
    r.type = kTagCounter;
    r.length = static_cast<uint32_t>(ParseInteger(value, 0, 0xFFFFFFFFll, "an unsigned 32-bit counter"));
  } else if (type == "s") {
    r.type = kTagOctetString;
    putBytes(reinterpret_cast<const uint8_t*>(value.data()), value.size());
  } else if (type == "x") {
    r.type = kTagOctetString;
    std::vector<uint8_t> bytes = ParseHex(value);
    putBytes(bytes.data(), bytes.size());
  } else if (type == "a") {
    r.type = kTagIpAddress;
    uint32_t a = platform::InetAddr(RequireIpv4(value, "IpAddress value").c_str());
    putBytes(reinterpret_cast<const uint8_t*>(&a), 4);  // network order: the four bytes as written
  } else if (type == "o") {
    r.type = kTagObjectId;
    std::string oid = RequireOid(value);
    std::memcpy(r.value, oid.c_str(), oid.size() + 1);
    r.length = static_cast<uint32_t>(oid.size());
  } else {
    throw UsageError{"type '" + type + "' is not one of i, s, x, a, o, c"};
  }
  return r;
}

int Report(const SnmpRequest& request, int result, const RequestOptions& o) {
  if (o.json) {
    nlohmann::json j{{"result", result}};
    if (result == 0) {
      j["varbinds"] = nlohmann::json::array();
      for (const auto& vb : request.Varbinds()) j["varbinds"].push_back(ToJson(VarbindView::FromVarbind(*vb)));
    } else {
      j["message"] = exports::ResultText(exports::ResultFamily::Snmp, result);
    }
    PrintJson(j);
  } else if (result == 0) {
    for (const auto& vb : request.Varbinds()) std::cout << FormatLine(VarbindView::FromVarbind(*vb)) << "\n";
  }
  if (result != 0) {
    PrintError(o.host + ": " + exports::ResultText(exports::ResultFamily::Snmp, result) + " (result " + std::to_string(result) + ")");
    return kExitFailed;
  }
  return kExitOk;
}

int Run(int pduType, const std::vector<VarbindRecord>& records, const std::string& community,
        const RequestOptions& o) {
  SnmpRequest request;
  request.SetHeader(community.c_str(), pduType, SNMP_TRANSPORT_IP, 200);  // first request carries 201
  request.SetTarget(o.host.c_str());
  if (!request.AddVarbinds(records.data(), static_cast<int>(records.size())))
    throw UsageError{"a value could not be converted"};
  return Report(request, request.Execute(), o);
}

void AddCommonOptions(CLI::App* cmd, RequestOptions& o) {
  cmd->add_flag("--json", o.json, "Print one JSON object");
  cmd->add_option("--community", o.community, "Community to use instead of the configured one");
  cmd->add_option("HOST", o.host, "Agent address (dotted IPv4)")->required();
}

}  // namespace

void AddGetCommand(CLI::App& app, int& exitStatus) {
  auto o = std::make_shared<RequestOptions>();
  CLI::App* cmd = app.add_subcommand("get", "Ask one agent for objects (one GetRequest)");
  AddCommonOptions(cmd, *o);
  cmd->add_option("OID", o->args, "Object identifiers, numeric")->required();
  cmd->callback([o, &exitStatus] {
    RequireIpv4(o->host, "HOST");
    std::vector<VarbindRecord> records;
    for (const auto& oid : o->args) records.push_back(NamedRecord(RequireOid(oid).c_str()));
    exitStatus = Run(kPduGetRequest, records, o->community.empty() ? ReadCommunity() : o->community, *o);
  });
}

void AddSetCommand(CLI::App& app, int& exitStatus) {
  auto o = std::make_shared<RequestOptions>();
  CLI::App* cmd = app.add_subcommand("set", "Set objects in one agent (one SetRequest)");
  AddCommonOptions(cmd, *o);
  cmd->add_option("ASSIGNMENTS", o->args, "OID TYPE VALUE triples; TYPE is i, s, x, a, o or c")->required();
  cmd->callback([o, &exitStatus] {
    RequireIpv4(o->host, "HOST");
    if (o->args.size() % 3 != 0) throw UsageError{"set takes OID TYPE VALUE triples"};
    std::vector<VarbindRecord> records;
    for (size_t i = 0; i < o->args.size(); i += 3)
      records.push_back(SetRecord(o->args[i], o->args[i + 1], o->args[i + 2]));
    exitStatus = Run(kPduSetRequest, records, o->community.empty() ? WriteCommunity() : o->community, *o);
  });
}

}  // namespace dravenix::cli
