// dravenix get / set: one unicast request to one agent.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <vector>

#include "cli_common.h"
#include "commands.h"
#include "diag/host_network.h"
#include "exports/result_codes.h"
#include "platform/sockets.h"
#include "snmp/community_settings.h"
#include "snmp/snmp_request.h"
#include "varbind_format.h"

namespace dravenix::cli {
namespace {

using namespace dravenix::snmp;

struct RequestOptions {
  bool json = false;
  CommunityOptions community;
  std::string host;
  std::string address;  // the host's address once resolved
  std::string timeout = "2";
  int retries = 0;
  std::string max = "1000";  // walk
  std::vector<std::string> args;
};

// Thrown when the host is a name that does not resolve: exit 1 with the message.
struct Unresolved {
  std::string message;
};

// A dotted address (strictly read) or a host name, resolved.
std::string ResolveHost(const std::string& host) {
  if (host.find_first_not_of("0123456789.") == std::string::npos) return RequireIpv4(host, "HOST");
  if (host.size() > 255) throw UsageError{"HOST is too long"};
  char address[16] = {};
  uint32_t count = 0;
  if (diag::ResolveHostName(host.c_str(), address, &count) != 0)
    throw Unresolved{"'" + Escape(host) + "' could not be resolved: the resolver failed"};
  if (count == 0)
    throw Unresolved{"'" + Escape(host) + "' did not resolve to an IPv4 address: check the name (or give the address)"};
  return address;
}

struct Timing {
  int32_t seconds = 2;
  int32_t microseconds = 0;
};

// Seconds with up to six decimals, above 0 and at most 60.
Timing ParseTimeout(const std::string& text) {
  const size_t dot = text.find('.');
  const std::string whole = text.substr(0, dot);
  const std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
  const bool digits = !whole.empty() && whole.size() <= 2 && fraction.size() <= 6 &&
                      whole.find_first_not_of("0123456789") == std::string::npos &&
                      fraction.find_first_not_of("0123456789") == std::string::npos &&
                      (dot == std::string::npos || !fraction.empty());
  if (!digits) throw UsageError{"--timeout '" + Escape(text) + "' is not a number of seconds (0.1 to 60)"};
  Timing t;
  t.seconds = std::stoi(whole);
  t.microseconds = fraction.empty() ? 0 : std::stoi((fraction + "000000").substr(0, 6));
  const int64_t total = static_cast<int64_t>(t.seconds) * 1000000 + t.microseconds;
  if (total < 100000 || total > 60000000) throw UsageError{"--timeout '" + Escape(text) + "' is not 0.1 to 60 seconds"};
  return t;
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

std::string Failure(const SnmpRequest& request, int result, const std::vector<VarbindRecord>& records,
                    const RequestOptions& o, int tries) {
  std::string text = std::string(exports::ResultText(exports::ResultFamily::Snmp, result)) + " (result " + std::to_string(result) + ")";
  if (result == DRAVENIX_SNMP_NO_ANSWER)
    text = "no answer within " + o.timeout + " s" + (tries > 1 ? " (" + std::to_string(tries) + " tries)" : "") +
           ": check the address, that the agent is on, and the community (an agent ignores a wrong one)";
  if (result > 0 && request.errorIndex >= 1 && static_cast<size_t>(request.errorIndex) <= records.size())
    text += ", for " + std::string(records[static_cast<size_t>(request.errorIndex) - 1].oid) +
            (result == DRAVENIX_SNMP_NO_SUCH_NAME ? ": the agent has no such object" : "");
  return text;
}

int Report(const SnmpRequest& request, int result, const std::vector<VarbindRecord>& records, const RequestOptions& o,
           int tries) {
  const std::string failure = result == 0 ? "" : Failure(request, result, records, o, tries);
  if (o.json) {
    nlohmann::json j{{"result", result}, {"ipAddress", o.address}};
    if (result == 0) {
      j["varbinds"] = nlohmann::json::array();
      for (const auto& vb : request.Varbinds()) j["varbinds"].push_back(ToJson(VarbindView::FromVarbind(*vb)));
    } else {
      j["message"] = failure;
      if (result > 0 && request.errorIndex >= 1 && static_cast<size_t>(request.errorIndex) <= records.size()) {
        j["errorIndex"] = request.errorIndex;
        j["errorOid"] = records[static_cast<size_t>(request.errorIndex) - 1].oid;
      }
    }
    PrintJson(j);
  } else if (result == 0) {
    for (const auto& vb : request.Varbinds()) std::cout << FormatLine(VarbindView::FromVarbind(*vb)) << "\n";
  }
  if (result != 0) {
    PrintError(Escape(o.host) + ": " + failure);
    return kExitFailed;
  }
  return kExitOk;
}

// Sends and waits, again after no answer as --retries says; the number of tries in *tries.
int Exchange(SnmpRequest& request, const RequestOptions& o, int* tries) {
  const Timing t = ParseTimeout(o.timeout);
  request.timeoutSeconds = t.seconds;
  request.timeoutMicroseconds = t.microseconds;
  int result = DRAVENIX_SNMP_NO_ANSWER;
  for (*tries = 1; *tries <= 1 + o.retries; ++*tries) {
    result = request.Execute();
    if (result != DRAVENIX_SNMP_NO_ANSWER) return result;
  }
  --*tries;
  return result;
}

// Refuses early when the system would not send there at all.
void RequireRoute(const RequestOptions& o) {
  const std::string why = SendRefusal(o.address);
  if (!why.empty())
    throw Unresolved{"the system refused to send to " + o.address + " (" + why +
                     "): nothing was sent; check the address, or the routes of this host"};
}

int Run(int pduType, const std::vector<VarbindRecord>& records, const std::string& community,
        const RequestOptions& o) {
  RequireRoute(o);
  SnmpRequest request;
  request.SetHeader(community.c_str(), pduType, SNMP_TRANSPORT_IP, 200);  // first request carries 201
  request.SetTarget(o.address.c_str());
  if (!request.AddVarbinds(records.data(), static_cast<int>(records.size())))
    throw UsageError{"a value could not be converted"};
  int tries = 0;
  const int result = Exchange(request, o, &tries);
  return Report(request, result, records, o, tries);
}

// Numeric comparison of dotted OIDs: <0, 0, >0.
int CompareOids(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const size_t ei = std::min(a.find('.', i), a.size()), ej = std::min(b.find('.', j), b.size());
    const unsigned long long x = std::stoull(a.substr(i, ei - i)), y = std::stoull(b.substr(j, ej - j));
    if (x != y) return x < y ? -1 : 1;
    i = ei + 1;
    j = ej + 1;
  }
  if (i >= a.size() && j >= b.size()) return 0;
  return i >= a.size() ? -1 : 1;
}

// GetNext from the root until the answer leaves the subtree, does not move
// forward, the agent reports the end (noSuchName in SNMPv1), or --max answers.
int Walk(const std::string& root, const std::string& community, const RequestOptions& o) {
  const long long max = ParseInteger(o.max, 1, 100000, "a number of objects (1 to 100000)");
  RequireRoute(o);
  SnmpRequest request;
  request.SetHeader(community.c_str(), kPduGetNextRequest, SNMP_TRANSPORT_IP, 200);
  request.SetTarget(o.address.c_str());
  nlohmann::json varbinds = nlohmann::json::array();
  std::string current = root, end = "subtree";
  int result = 0;
  long long count = 0;
  for (;;) {
    if (count >= max) {
      end = "max";
      break;
    }
    const VarbindRecord record = NamedRecord(current.c_str());
    request.ClearVarbinds();
    request.AddVarbinds(&record, 1);
    int tries = 0;
    result = Exchange(request, o, &tries);
    if (result == DRAVENIX_SNMP_NO_SUCH_NAME) {
      result = 0;
      end = "endOfMib";
      break;
    }
    if (result != 0) {
      if (o.json) PrintJson({{"result", result}, {"ipAddress", o.address}, {"message", Failure(request, result, {record}, o, tries)},
                             {"varbinds", varbinds}, {"count", count}});
      PrintError(Escape(o.host) + ": " + Failure(request, result, {record}, o, tries) + " after " + std::to_string(count) +
                 " object(s)");
      return kExitFailed;
    }
    const VarbindView v = VarbindView::FromVarbind(*request.Varbinds().front());
    if (v.oid.compare(0, root.size() + 1, root + ".") != 0) break;  // past the subtree
    if (CompareOids(v.oid, current) <= 0) {
      end = "notIncreasing";
      PrintError(Escape(o.host) + ": the agent answered " + v.oid + " after " + current +
                 ", which does not move forward; the walk stops here");
      break;
    }
    ++count;
    if (o.json) varbinds.push_back(ToJson(v));
    else std::cout << FormatLine(v) << "\n";
    current = v.oid;
  }
  if (o.json) PrintJson({{"result", 0}, {"ipAddress", o.address}, {"varbinds", varbinds}, {"count", count}, {"end", end}});
  else if (count == 0) std::cout << root << " = No Such Object available on this agent at this OID\n";
  return end == "notIncreasing" ? kExitFailed : kExitOk;
}

void AddCommonOptions(CLI::App* cmd, RequestOptions& o, const char* which) {
  cmd->add_flag("--json", o.json, "Print one JSON object");
  AddCommunityOptions(cmd, o.community, which);
  cmd->add_option("-t,--timeout", o.timeout, "Seconds to wait for each answer (0.1 to 60; default 2)");
  cmd->add_option("-r,--retries", o.retries, "Further tries after no answer (0 to 10; default 0)")->check(CLI::Range(0, 10));
  cmd->add_option("HOST", o.host, "Agent address (dotted IPv4) or host name")->required();
}

// Every check that needs no network first, so that a usage error sends nothing.
template <typename Body>
void Guarded(int& exitStatus, const RequestOptions& o, Body body) {
  try {
    body();
  } catch (const Unresolved& e) {
    if (o.json) {
      nlohmann::json j{{"result", DRAVENIX_SNMP_NO_ANSWER}, {"message", e.message}};
      if (!o.address.empty()) j["ipAddress"] = o.address;  // a name that did not resolve has none
      PrintJson(j);
    }
    PrintError(e.message);
    exitStatus = kExitFailed;
  }
}

}  // namespace

void AddGetCommand(CLI::App& app, int& exitStatus) {
  auto o = std::make_shared<RequestOptions>();
  CLI::App* cmd = app.add_subcommand("get", "Ask one agent for objects (one GetRequest)");
  AddCommonOptions(cmd, *o, "read");
  cmd->add_option("OID", o->args, "Object identifiers, numeric")->required();
  cmd->callback([o, &exitStatus] {
    std::vector<VarbindRecord> records;
    for (const auto& oid : o->args) records.push_back(NamedRecord(RequireOid(oid).c_str()));
    ParseTimeout(o->timeout);
    const std::string community = ResolveCommunity(o->community, ReadCommunity());
    Guarded(exitStatus, *o, [&] {
      o->address = ResolveHost(o->host);
      exitStatus = Run(kPduGetRequest, records, community, *o);
    });
  });
}

void AddSetCommand(CLI::App& app, int& exitStatus) {
  auto o = std::make_shared<RequestOptions>();
  CLI::App* cmd = app.add_subcommand("set", "Set objects in one agent (one SetRequest)");
  AddCommonOptions(cmd, *o, "write");
  cmd->add_option("ASSIGNMENTS", o->args, "OID TYPE VALUE triples; TYPE is i, s, x, a, o or c")->required();
  cmd->callback([o, &exitStatus] {
    if (o->args.size() % 3 != 0) throw UsageError{"set takes OID TYPE VALUE triples"};
    std::vector<VarbindRecord> records;
    for (size_t i = 0; i < o->args.size(); i += 3)
      records.push_back(SetRecord(o->args[i], o->args[i + 1], o->args[i + 2]));
    ParseTimeout(o->timeout);
    const std::string community = ResolveCommunity(o->community, WriteCommunity());
    Guarded(exitStatus, *o, [&] {
      o->address = ResolveHost(o->host);
      exitStatus = Run(kPduSetRequest, records, community, *o);
    });
  });
}

void AddWalkCommand(CLI::App& app, int& exitStatus) {
  auto o = std::make_shared<RequestOptions>();
  CLI::App* cmd = app.add_subcommand("walk", "List a subtree of one agent (GetNext requests, SNMPv1)");
  AddCommonOptions(cmd, *o, "read");
  cmd->add_option("--max", o->max, "Stop after this many objects (default 1000)");
  cmd->add_option("OID", o->args, "The subtree's object identifier, numeric")->required()->expected(1);
  cmd->callback([o, &exitStatus] {
    const std::string root = RequireOid(o->args.front());
    ParseInteger(o->max, 1, 100000, "a number of objects (1 to 100000)");
    ParseTimeout(o->timeout);
    const std::string community = ResolveCommunity(o->community, ReadCommunity());
    Guarded(exitStatus, *o, [&] {
      o->address = ResolveHost(o->host);
      exitStatus = Walk(root, community, *o);
    });
  });
}

}  // namespace dravenix::cli
