// dravenix get / set: one unicast request to one agent.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <vector>

#include "api/dravenix_api.h"
#include "cli_common.h"
#include "commands.h"
#include "varbind_format.h"

namespace dravenix::cli {
namespace {

// Options of one get, set or walk run, filled in by CLI11 when the command line is parsed.
// `address` stays empty until `ResolveHost` succeeds inside `Guarded`. `timeout` and `max` are
// kept as typed so they can be checked with their own messages, and so the timeout can be quoted
// as given in the no-answer text.
struct RequestOptions {
  bool json = false;
  CommunityOptions community;
  std::string host;
  // Guarded's JSON output adds "ipAddress" only when this is non-empty, which tells a name that
  // failed to resolve apart from a route that was refused.
  std::string address;  // the host's address once resolved
  std::string timeout = "2";
  int retries = 0;
  // Only walk reads this; it is checked once in the callback and again in Walk, with the same
  // range.
  std::string max = "1000";  // walk
  // Positional words: the OIDs for get, one OID for walk, and a flat run of OID TYPE VALUE triples
  // for set.
  std::vector<std::string> args;
};

// Thrown when the host is a name that does not resolve: exit 1 with the message.
struct Unresolved {
  // Guarded catches only this type, so these failures exit with kExitFailed, while usage errors
  // pass through to the caller.
  std::string message;
};

// A dotted address (strictly read) or a host name, resolved.
std::string ResolveHost(const std::string& host) {
  // Any text made only of digits and dots is treated as an address and never looked up as a name,
  // so "10.0.0" is judged by RequireIpv4 alone.
  if (host.find_first_not_of("0123456789.") == std::string::npos) return RequireIpv4(host, "HOST");
  if (host.size() > 255) throw UsageError{"HOST is too long"};
  // The two failures get different messages: a non-zero result means the lookup itself failed,
  // while a zero count means the name resolved but to no IPv4 address.
  const api::Resolution r = api::ResolveName(host);
  if (r.result != 0) throw Unresolved{"'" + Escape(host) + "' could not be resolved: the resolver failed"};
  if (r.count == 0)
    throw Unresolved{"'" + Escape(host) + "' did not resolve to an IPv4 address: check the name (or give the address)"};
  return r.address;
}

// A timeout split into seconds and microseconds, the two fields AgentOptions takes; the defaults
// match the "2" default of RequestOptions.
struct Timing {
  int32_t seconds = 2;
  int32_t microseconds = 0;
};

// Seconds with up to six decimals, above 0 and at most 60.
Timing ParseTimeout(const std::string& text) {
  // "5" has no dot, so the whole text is the whole part and the fraction is empty.
  const size_t dot = text.find('.');
  const std::string whole = text.substr(0, dot);
  const std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
  // At most two whole digits and six decimals, both parts digits only. A dot needs digits on both
  // sides, so ".5" and "5." are refused. Signs, spaces and exponents never pass.
  const bool digits = !whole.empty() && whole.size() <= 2 && fraction.size() <= 6 &&
                      whole.find_first_not_of("0123456789") == std::string::npos &&
                      fraction.find_first_not_of("0123456789") == std::string::npos &&
                      (dot == std::string::npos || !fraction.empty());
  if (!digits) throw UsageError{"--timeout '" + Escape(text) + "' is not a number of seconds (0.1 to 60)"};
  Timing t;
  t.seconds = std::stoi(whole);
  // The fraction is padded on the right to six digits: "0.25" gives "25000000", cut to "250000",
  // which is 250000 µs.
  t.microseconds = fraction.empty() ? 0 : std::stoi((fraction + "000000").substr(0, 6));
  // The range is checked in microseconds because the digit check alone lets "99" or "0.05"
  // through: 0.05 gives 50000, below 100000, and 60.5 gives 60500000, above 60000000; both are
  // refused.
  const int64_t total = static_cast<int64_t>(t.seconds) * 1000000 + t.microseconds;
  if (total < 100000 || total > 60000000) throw UsageError{"--timeout '" + Escape(text) + "' is not 0.1 to 60 seconds"};
  return t;
}

// Spaces, colons and dashes may appear anywhere and are dropped before the digits are paired, so
// "0a:0B-0c" gives {0x0a, 0x0b, 0x0c}. "ab c d" gives {0xab, 0xcd}, because pairs may span a
// separator. An empty text gives no bytes.
std::vector<uint8_t> ParseHex(const std::string& text) {
  std::vector<uint8_t> out;
  std::string digits;
  for (char c : text) {
    if (c == ' ' || c == ':' || c == '-') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c)))
      throw UsageError{"'" + text + "' is not hexadecimal"};
    digits += c;
  }
  // The parity check runs after the separators are removed: "a:bc" leaves "abc" and is refused.
  if (digits.size() % 2) throw UsageError{"'" + text + "' has an odd number of hex digits"};
  for (size_t i = 0; i < digits.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return out;
}

// OID TYPE VALUE with TYPE as net-snmp's tools spell it.
api::Object SetValue(const std::string& oidText, const std::string& type, const std::string& value) {
  // One varbind to send. The OID is checked first, so a bad OID is reported before a bad type or
  // value.
  api::Object v;
  v.oid = RequireOid(oidText);
  // The 255-byte limit applies to every type that sends octets: s, x and a.
  auto putBytes = [&v](const uint8_t* bytes, size_t n) {
    if (n > 255) throw UsageError{"a value of more than 255 bytes cannot be sent"};
    v.octets.assign(bytes, bytes + n);
  };
  if (type == "i") {
    v.type = DRAVENIX_TAG_INTEGER;
    v.integer = static_cast<int32_t>(ParseInteger(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max(), "a 32-bit integer"));
  } else if (type == "c") {
    v.type = DRAVENIX_TAG_COUNTER;
    // The accepted range is 0 to 0xFFFFFFFF, but the value is stored in a 32-bit signed field, so
    // counters above 2147483647 become negative numbers with the same bits; for example,
    // 4294967295 is stored as -1.
    v.integer = static_cast<int32_t>(ParseInteger(value, 0, 0xFFFFFFFFll, "an unsigned 32-bit counter"));
  } else if (type == "s") {
    v.type = DRAVENIX_TAG_OCTET_STRING;
    // The argument's bytes are sent exactly as given, with no terminator; an empty string sends an
    // empty value.
    putBytes(reinterpret_cast<const uint8_t*>(value.data()), value.size());
  } else if (type == "x") {
    v.type = DRAVENIX_TAG_OCTET_STRING;
    std::vector<uint8_t> bytes = ParseHex(value);
    putBytes(bytes.data(), bytes.size());
  } else if (type == "a") {
    v.type = DRAVENIX_TAG_IP_ADDRESS;
    const uint32_t a = ParseIpv4(value, "IpAddress value");
    // The bytes are taken highest first from the parsed value, so the order of the four bytes on
    // the wire follows the way the shifts read it.
    const uint8_t bytes[4] = {static_cast<uint8_t>(a >> 24), static_cast<uint8_t>(a >> 16),
                              static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a)};
    putBytes(bytes, 4);  // the four bytes as written
  } else if (type == "o") {
    v.type = DRAVENIX_TAG_OBJECT_ID;
    v.oidValue = RequireOid(value);
  } else {
    // Type letters are compared exactly, so "I" or any letter not in this list is a usage error.
    throw UsageError{"type '" + type + "' is not one of i, s, x, a, o, c"};
  }
  return v;
}

// Builds the failure text: the library's meaning of the result plus its number, except that no
// answer gets its own hint. When the result is positive, errorIndex is 1-based into `oids`, so an
// index of 2 with {a, b} names b; an index outside 1..size adds nothing.
std::string Failure(const api::Reply& reply, const std::vector<std::string>& oids, const RequestOptions& o) {
  const int result = reply.result;
  std::string text = api::Meaning(api::Family::kSnmp, result) + " (result " + std::to_string(result) + ")";
  // The try count is shown only when there was more than one, so with --retries 0 the text never
  // mentions tries.
  if (result == DRAVENIX_SNMP_NO_ANSWER)
    text = "no answer within " + o.timeout + " s" +
           (reply.tries > 1 ? " (" + std::to_string(reply.tries) + " tries)" : "") +
           ": check the address, that the agent is on, and the community (an agent ignores a wrong one)";
  if (result > 0 && reply.errorIndex >= 1 && static_cast<size_t>(reply.errorIndex) <= oids.size())
    text += ", for " + oids[static_cast<size_t>(reply.errorIndex) - 1] +
            (result == DRAVENIX_SNMP_NO_SUCH_NAME ? ": the agent has no such object" : "");
  return text;
}

int Report(const api::Reply& reply, const std::vector<std::string>& oids, const RequestOptions& o) {
  const int result = reply.result;
  // Failure is built only when there is an error; on success the string stays empty and is never
  // used.
  const std::string failure = result == 0 ? "" : Failure(reply, oids, o);
  if (o.json) {
    // The JSON output always has result and ipAddress. It has varbinds only on success, and
    // message (plus errorIndex/errorOid when the index is in range) only on failure.
    nlohmann::json j{{"result", result}, {"ipAddress", o.address}};
    if (result == 0) {
      j["varbinds"] = nlohmann::json::array();
      for (const api::Object& v : reply.objects) j["varbinds"].push_back(ToJson(v));
    } else {
      j["message"] = failure;
      if (result > 0 && reply.errorIndex >= 1 && static_cast<size_t>(reply.errorIndex) <= oids.size()) {
        j["errorIndex"] = reply.errorIndex;
        j["errorOid"] = oids[static_cast<size_t>(reply.errorIndex) - 1];
      }
    }
    PrintJson(j);
  } else if (result == 0) {
    for (const api::Object& v : reply.objects) std::cout << FormatLine(v) << "\n";
  }
  // The error also goes to stderr in JSON mode, so stdout holds only the JSON object.
  if (result != 0) {
    PrintError(Escape(o.host) + ": " + failure);
    return kExitFailed;
  }
  return kExitOk;
}

// ParseTimeout runs again here; the callbacks have already checked the same text, so it does not
// throw at this point.
api::AgentOptions AgentFor(const std::string& community, const RequestOptions& o) {
  const Timing t = ParseTimeout(o.timeout);
  api::AgentOptions a;
  a.address = o.address;
  a.community = community;
  a.timeoutSeconds = t.seconds;
  a.timeoutMicroseconds = t.microseconds;
  a.retries = o.retries;
  a.firstRequestId = api::kReadRequestId;  // the first request carries the next id
  return a;
}

// Refuses early when the system would not send there at all.
void RequireRoute(const RequestOptions& o) {
  // An empty answer means the system would send; otherwise the reason is thrown as Unresolved, so
  // the command exits with kExitFailed and sends no packet.
  const std::string why = SendRefusal(o.address);
  if (!why.empty())
    throw Unresolved{"the system refused to send to " + o.address + " (" + why +
                     "): nothing was sent; check the address, or the routes of this host"};
}

// All OIDs go in one GetRequest, and the reply is reported against the same list, so the error
// index names one of these OIDs.
int RunGet(const std::vector<std::string>& oids, const std::string& community, const RequestOptions& o) {
  RequireRoute(o);
  api::Agent agent(AgentFor(community, o));
  return Report(agent.Get(oids), oids, o);
}

int RunSet(const std::vector<api::Object>& values, const std::string& community, const RequestOptions& o) {
  RequireRoute(o);
  api::Agent agent(AgentFor(community, o));
  const api::Reply reply = agent.Set(values);
  // A reply with zero tries means nothing was sent. It is thrown as UsageError, which Guarded does
  // not catch, so it reaches the caller's usage handling instead of being reported as a failed
  // request.
  if (reply.tries == 0) throw UsageError{"a value could not be converted"};
  std::vector<std::string> oids;
  // The OIDs are gathered in request order so that Report can turn the reply's 1-based error index
  // into the OID that failed.
  for (const api::Object& v : values) oids.push_back(v.oid);
  return Report(reply, oids, o);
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
  // Equal only when both OIDs are used up together; otherwise the one that ran out first is the
  // smaller.
  if (i >= a.size() && j >= b.size()) return 0;
  return i >= a.size() ? -1 : 1;
}

// GetNext from the root until the answer leaves the subtree, does not move
// forward, the agent reports the end (noSuchName in SNMPv1), or --max answers.
int Walk(const std::string& root, const std::string& community, const RequestOptions& o) {
  // The callback already checked this value, so this call only turns the text into a number.
  const long long max = ParseInteger(o.max, 1, 100000, "a number of objects (1 to 100000)");
  RequireRoute(o);
  api::Agent agent(AgentFor(community, o));
  nlohmann::json varbinds = nlohmann::json::array();
  // `end` is the reason the walk stopped. It stays "subtree" when the loop leaves because an
  // answer fell outside the root.
  std::string current = root, end = "subtree";
  int result = 0;
  long long count = 0;
  for (;;) {
    if (count >= max) {
      end = "max";
      break;
    }
    const api::Reply reply = agent.GetNext(current);
    result = reply.result;
    // In SNMPv1 an agent answers noSuchName past its last object. It counts as the normal end of
    // the walk, so the result is reset to success.
    if (result == DRAVENIX_SNMP_NO_SUCH_NAME) {
      result = 0;
      end = "endOfMib";
      break;
    }
    if (result != 0) {
      // The request asked for one OID, so an error index of 1 names `current`.
      const std::string failure = Failure(reply, {current}, o);
      // On failure, the JSON output still carries the objects collected so far and their count.
      if (o.json) PrintJson({{"result", result}, {"ipAddress", o.address}, {"message", failure},
                             {"varbinds", varbinds}, {"count", count}});
      PrintError(Escape(o.host) + ": " + failure + " after " + std::to_string(count) + " object(s)");
      return kExitFailed;
    }
    // A successful reply is taken to hold at least one object, and only the first is used.
    const api::Object& v = reply.objects.front();
    // The prefix compared includes the trailing dot, so root 1.3.6.1.2.1.1 does not take in
    // 1.3.6.1.2.1.10.1, and an answer equal to the root itself also ends the walk.
    if (v.oid.compare(0, root.size() + 1, root + ".") != 0) break;  // past the subtree
    // An answer at or before the OID asked would repeat the same request forever; the walk stops
    // instead, and this is its only ending that fails.
    if (CompareOids(v.oid, current) <= 0) {
      end = "notIncreasing";
      PrintError(Escape(o.host) + ": the agent answered " + v.oid + " after " + current +
                 ", which does not move forward; the walk stops here");
      break;
    }
    ++count;
    if (o.json) varbinds.push_back(ToJson(v));
    else std::cout << FormatLine(v) << "\n";
    // Each GetNext starts from the last answer, so the walk moves forward one object per request.
    current = v.oid;
  }
  if (o.json) PrintJson({{"result", 0}, {"ipAddress", o.address}, {"varbinds", varbinds}, {"count", count}, {"end", end}});
  else if (count == 0) std::cout << root << " = No Such Object available on this agent at this OID\n";
  return end == "notIncreasing" ? kExitFailed : kExitOk;
}

// Adds the options shared by get, set and walk. `which` tells AddCommunityOptions whether the read
// or the write community is meant. CLI11 checks the range of --retries while parsing; --timeout is
// checked later by ParseTimeout.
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
  // Only Unresolved is caught here. Usage errors thrown inside `body` reach the caller, which is
  // why each callback runs its offline checks before calling Guarded.
  try {
    body();
  } catch (const Unresolved& e) {
    if (o.json) {
      // An unresolved name and a refused route are both reported with the no-answer result code,
      // and each has its own message.
      nlohmann::json j{{"result", DRAVENIX_SNMP_NO_ANSWER}, {"message", e.message}};
      if (!o.address.empty()) j["ipAddress"] = o.address;  // a name that did not resolve has none
      PrintJson(j);
    }
    PrintError(e.message);
    exitStatus = kExitFailed;
  }
}

}  // namespace

// The options live in a shared_ptr captured by the callback, so they stay alive after this
// function returns; CLI11 writes into them while parsing, before the callback runs.
void AddGetCommand(CLI::App& app, int& exitStatus) {
  auto o = std::make_shared<RequestOptions>();
  CLI::App* cmd = app.add_subcommand("get", "Ask one agent for objects (one GetRequest)");
  AddCommonOptions(cmd, *o, "read");
  cmd->add_option("OID", o->args, "Object identifiers, numeric")->required();
  cmd->callback([o, &exitStatus] {
    std::vector<std::string> oids;
    // Every OID is checked, and the form RequireOid returns is what gets sent, before any network
    // step.
    for (const auto& oid : o->args) oids.push_back(RequireOid(oid));
    // The result is thrown away: the call only makes a bad timeout fail before the name lookup and
    // the request.
    ParseTimeout(o->timeout);
    const std::string community = ResolveCommunity(o->community, api::ReadCommunity());
    Guarded(exitStatus, *o, [&] {
      o->address = ResolveHost(o->host);
      exitStatus = RunGet(oids, community, *o);
    });
  });
}

void AddSetCommand(CLI::App& app, int& exitStatus) {
  auto o = std::make_shared<RequestOptions>();
  CLI::App* cmd = app.add_subcommand("set", "Set objects in one agent (one SetRequest)");
  AddCommonOptions(cmd, *o, "write");
  cmd->add_option("ASSIGNMENTS", o->args, "OID TYPE VALUE triples; TYPE is i, s, x, a, o or c")->required();
  cmd->callback([o, &exitStatus] {
    // An argument count that is not a multiple of three is refused before any value is parsed.
    if (o->args.size() % 3 != 0) throw UsageError{"set takes OID TYPE VALUE triples"};
    std::vector<api::Object> values;
    for (size_t i = 0; i < o->args.size(); i += 3)
      values.push_back(SetValue(o->args[i], o->args[i + 1], o->args[i + 2]));
    ParseTimeout(o->timeout);
    const std::string community = ResolveCommunity(o->community, api::WriteCommunity());
    Guarded(exitStatus, *o, [&] {
      o->address = ResolveHost(o->host);
      exitStatus = RunSet(values, community, *o);
    });
  });
}

void AddWalkCommand(CLI::App& app, int& exitStatus) {
  auto o = std::make_shared<RequestOptions>();
  CLI::App* cmd = app.add_subcommand("walk", "List a subtree of one agent (GetNext requests, SNMPv1)");
  AddCommonOptions(cmd, *o, "read");
  cmd->add_option("--max", o->max, "Stop after this many objects (default 1000)");
  // expected(1) lets exactly one OID through as the root of the subtree.
  cmd->add_option("OID", o->args, "The subtree's object identifier, numeric")->required()->expected(1);
  cmd->callback([o, &exitStatus] {
    const std::string root = RequireOid(o->args.front());
    // Only checked here so that a bad --max fails before the lookup; Walk parses it again.
    ParseInteger(o->max, 1, 100000, "a number of objects (1 to 100000)");
    ParseTimeout(o->timeout);
    const std::string community = ResolveCommunity(o->community, api::ReadCommunity());
    Guarded(exitStatus, *o, [&] {
      o->address = ResolveHost(o->host);
      exitStatus = Walk(root, community, *o);
    });
  });
}

}  // namespace dravenix::cli
