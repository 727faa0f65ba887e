// dravenix diagnose / identify: a verdict, and the recommendation or fix it calls for.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <set>
#include <string>

#include "api/dravenix_api.h"
#include "cli_common.h"
#include "commands.h"
#include "device_probe.h"
#include "sent_notice.h"

namespace dravenix::cli {
namespace {

using api::Family;
using api::Meaning;

// Each subcommand gets its own instance. mac and key are set only through identify's options.
struct DiagnoseOptions {
  bool json = false;
  bool trace = false;
  bool recommend = false;
  bool fix = false;
  std::string target;
  std::string model;
  std::string mac;  // identify, mode 0
  std::string key;  // identify, mode 1
  CommunityOptions community;
};

// Trace lines carry device texts: escaped, the line break kept.
void InstallTrace(bool on) {
  if (!on) return;
  api::SetDiagnosisTrace([](const std::string& line) {
    const bool broken = !line.empty() && line.back() == '\n';
    std::cerr << "trace: " << Escape(broken ? line.substr(0, line.size() - 1) : line) << "\n";
  });
}

// A device whose method equals the library's recommended method is described as set by this tool;
// any other value is described as the device's or its owner's.
const char* MethodMeaning(uint32_t method) {
  return method == api::RecommendedMethod() ? "the value this tool sends" : "set by the device or its owner";
}

// The devices a -2 or -3 verdict counted, when they are one device seen
// through several host interfaces: its MAC and those interfaces.
bool OneDeviceTwice(const api::Verdict& v, int code, const std::string& model, std::string* mac,
                    std::vector<std::string>* via) {
  std::set<std::string> macs;
  via->clear();
  // A key ambiguity counted the identified devices and a model ambiguity the seen ones. Entries
  // with a nonzero status are skipped, and so are, for model ambiguity, models that do not contain
  // the model text (strstr is case-sensitive).
  const std::vector<api::DiagnosedDevice>& list = code == DRAVENIX_DIAGCODE_KEY_AMBIGUOUS ? v.identified : v.seen;
  for (const api::DiagnosedDevice& d : list) {
    if (d.status != 0 ||
        (code == DRAVENIX_DIAGCODE_MODEL_AMBIGUOUS && std::strstr(d.model.c_str(), model.c_str()) == nullptr))
      continue;
    macs.insert(d.mac);
    via->push_back(d.localInterface);
  }
  // True only when every counted entry has the same MAC and there are at least two of them.
  if (macs.size() != 1 || via->size() < 2) return false;
  const std::vector<std::string> locals = api::SearchAddresses();
  // An interface's rank is its position in SearchAddresses. One missing from that list ranks as
  // the list's size and sorts last: with locals {A, B, C}, {C, A} sorts to {A, C}.
  auto rank = [&locals](const std::string& a) { return std::find(locals.begin(), locals.end(), a) - locals.begin(); };
  std::sort(via->begin(), via->end(), [&](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
  *mac = *macs.begin();
  return true;
}

std::string Subnet(const api::DiagnosedDevice& d) {
  return !d.localAddress.empty() ? d.localAddress + " mask " + d.localMask : std::string("(no host address reaches it)");
}

// What an administrator does next, in words.
std::string NextStep(const api::Verdict& v, const std::string& command, const std::string& model) {
  const int code = v.code;
  const api::DiagnosedDevice& d = v.device;
  // This text is shared by the address-in-use, other-MAC and off-subnet cases.
  const std::string fix = "run `" + command + " --fix` to give it a free address there";
  std::string mac;
  std::vector<std::string> via;
  // This check comes before the switch, so an ambiguity that is really one device seen through
  // several interfaces gets its own advice instead of the generic one.
  if ((code == DRAVENIX_DIAGCODE_MODEL_AMBIGUOUS || code == DRAVENIX_DIAGCODE_KEY_AMBIGUOUS) &&
      OneDeviceTwice(v, code, model, &mac, &via)) {
    std::string list;
    for (size_t i = 0; i < via.size(); ++i) list += (i ? ", " : "") + via[i];
    return "one device (MAC " + mac + ") answered through " + std::to_string(via.size()) +
           " host interfaces (via " + list + "), not several devices: query it at its address with `dravenix attr` or `dravenix get`";
  }
  switch (code) {
    case DRAVENIX_DIAGCODE_REACHABLE: return "nothing: the device answers at the target";
    case DRAVENIX_DIAGCODE_NOT_FOUND: return "no device of this model answered: check the model text (matched case-sensitively), the cable, that the device is on, and the read community";
    case DRAVENIX_DIAGCODE_MODEL_AMBIGUOUS: return "several devices of this model answered: pick one with `dravenix identify TARGET MODEL --mac MAC`";
    case DRAVENIX_DIAGCODE_KEY_AMBIGUOUS: return "several devices carry the key: use a hardware address (--mac) instead";
    case DRAVENIX_DIAGCODE_KEY_WRONG_MODEL: return "the device with the key is of another model: check the model text";
    case DRAVENIX_DIAGCODE_ADDRESS_IN_USE_METHOD7:
    case DRAVENIX_DIAGCODE_ADDRESS_IN_USE_OTHER_METHOD:
      return "the address " + d.ip + " is used twice (by another device or this host); " + fix;
    case DRAVENIX_DIAGCODE_NAME_OTHER_MAC:
    case DRAVENIX_DIAGCODE_ADDRESS_OTHER_MAC:
      return std::string("another device answers at the target address; ") + fix;
    case DRAVENIX_DIAGCODE_NAME_OFF_SUBNET_METHOD7:
    case DRAVENIX_DIAGCODE_ADDRESS_OFF_SUBNET_METHOD7:
      return "the device is at " + d.ip + " but its mask " + d.mask + " does not match this host's subnet " +
             Subnet(d) + "; run `" + command + " --fix` to send it the host's mask";
    case DRAVENIX_DIAGCODE_NAME_MOVED:
    case DRAVENIX_DIAGCODE_UNRESOLVED_NAME_MATCHES:
    case DRAVENIX_DIAGCODE_ADDRESS_MOVED_METHOD7:
      return "the device answers at " + d.ip + ": use that address, or correct the name's address";
    case DRAVENIX_DIAGCODE_NAME_DIFFERS:
    case DRAVENIX_DIAGCODE_UNRESOLVED_NAME_DIFFERS:
      return "the device of this model is called " + Escape(d.nodeName) + ", not the target name";
    default:
      // Any other code whose needs include an address is an off-subnet device; the rest fall back
      // to the code's meaning.
      if (api::NeedsOf(code).address)
        return "the device is at " + d.ip + ", outside this host's subnet " + Subnet(d) + "; " + fix;
      return "see the code's meaning";
  }
}

// What answers at the target's own address, asked by unicast: the verdict a
// person acts on is about that device, whatever the broadcast saw.
struct TargetAnswer {
  bool resolved = false;  // the target is an address, or a name that resolves
  std::string address;    // where the target points
  bool snmp = false;      // an agent answered there
  bool echo = false;      // asked only when no agent answered
  bool matches = false;   // the agent there is a device of the model (or has the MAC)
  std::string model, mac, nodeName;
};

// A strictly dotted target is used as is; any other text is resolved, and when it does not resolve
// the result has resolved false and nothing else. The three objects read are stored as the model,
// the MAC and the node name.
TargetAnswer AskTarget(const std::string& target, const std::string& model, const std::string& mac,
                       const std::string& community) {
  TargetAnswer t;
  uint32_t value = 0;
  if (api::ReadStrictIpv4(target, &value)) {
    t.address = target;
  } else {
    const api::Resolution r = api::ResolveName(target);
    if (r.result != 0 || r.count == 0) return t;
    t.address = r.address;
  }
  t.resolved = true;
  // When the kernel would refuse to send there, the function stops with snmp and echo both false.
  if (!SendRefusal(t.address).empty()) return t;
  api::AgentOptions options;
  options.address = t.address;
  options.community = community;
  options.timeoutSeconds = 1;
  options.firstRequestId = 700;
  const api::Reply reply = api::Agent(options).Get(
      {"1.3.6.1.2.1.25.3.2.1.3.1", "1.3.6.1.2.1.2.2.1.6.1", "1.3.6.1.2.1.1.5.0"});
  // Any result of 0 or more counts as an agent answering, but the fields are filled only from a
  // result of 0 with exactly three objects.
  t.snmp = reply.result >= 0;
  if (reply.result == 0 && reply.objects.size() == 3) {
    auto text = [](const api::Object& o) {
      const std::string s(o.octets.begin(), o.octets.end());
      // Keeps the octets up to the first NUL.
      return s.substr(0, s.find('\0'));
    };
    t.model = text(reply.objects[0]);
    const std::vector<uint8_t>& m = reply.objects[1].octets;
    if (m.size() == 6) {
      char buffer[18];
      // Lowercase with ':' separators, the form RequireMac returns, so the == comparison below
      // works.
      std::snprintf(buffer, sizeof buffer, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
      t.mac = buffer;
    }
    t.nodeName = text(reply.objects[2]);
    // With a MAC the MAC decides; otherwise the model must contain the model text, which an empty
    // model text always does.
    t.matches = !mac.empty() ? t.mac == mac : t.model.find(model) != std::string::npos;
  }
  // The echo probe is tried only when no agent answered.
  if (!t.snmp) t.echo = api::AnswersEcho(t.address);
  return t;
}

// The cause a person acts on, ahead of the code's own wording.
std::string Headline(const api::Verdict& v, const TargetAnswer& t, const std::string& target, bool byKey,
                     const std::string& mac, const std::string& libraryNext) {
  if (t.matches)
    return "nothing: the device of this model" + std::string(t.nodeName.empty() ? "" : " (" + Escape(t.nodeName) + ")") +
           " answers at " + t.address + (t.address == target ? "" : ", where " + Escape(target) + " points");
  const api::DiagnosedDevice& d = v.device;
  // v.done guards d, which is read only when the verdict is complete.
  if (v.done && d.ip == api::FactoryAddress())
    return "the device still has its factory address " + d.ip + ": give it an address in this host's subnet (--fix)";
  // rfind(..., 0) == 0 tests the prefix, so any 169.254.x.y address matches.
  if (v.done && d.ip.rfind("169.254.", 0) == 0)
    return "the device has a link-local address " + d.ip + " (it found no address server): give it an address (--fix)";
  if (!t.resolved) return "the name " + Escape(target) + " does not resolve to an IPv4 address: check the name (or give the address)";
  // When identifying by key, the target's own answer does not decide, so the library's next step
  // stands alone.
  if (byKey) return libraryNext;
  if (t.snmp && !mac.empty())
    return "the device at " + t.address + (t.address == target ? "" : " (where " + Escape(target) + " points)") +
           (t.mac.empty() ? " reports no MAC" : " has the MAC " + t.mac) + ", not " + mac + "; " + libraryNext;
  if (t.snmp)
    return "the device at " + t.address + (t.address == target ? "" : " (where " + Escape(target) + " points)") +
           " is not one of this model" + (t.model.empty() ? "" : " (" + Escape(t.model) + ")") + "; " + libraryNext;
  if (t.echo)
    return "something at " + t.address + " answers ping but not SNMP: check the read community, or whether it is the device; " +
           libraryNext;
  // Nothing at all at the target: that comes first, whatever else answered.
  const std::string nothing = t.address == target ? "nothing answers at " + t.address
                                                  : "the name " + Escape(target) + " resolves to " + t.address +
                                                        ", where nothing answers";
  if (v.done && !d.ip.empty() && d.ip != t.address)
    return nothing + "; the device of this model answers at " + d.ip + ": " + libraryNext;
  return nothing + "; " + libraryNext;
}

// A recommended address is checked like one given on the command line.
std::string HarmfulRecommendation(const std::string& address, const std::string& mask) {
  try {
    const uint32_t a = ParseIpv4(address, "the recommended address");
    RequireDeviceAddress(a, "the recommended address");
    if (!mask.empty()) {
      const uint32_t m = ParseIpv4(mask, "the mask");
      RequireMask(m, "the mask", false);
      RequireHostInSubnet(a, m);
    }
  } catch (const UsageError& e) {
    return e.message;
  }
  return "";
}

// After a verdict: recommend an address, or also send it (or the mask), then
// look for the device by its MAC where it should now answer.
nlohmann::json Seen(const MacSighting& s) {
  // One sighting of the device, as shown under "now" in a fix result.
  return {{"ipAddress", s.ipAddress}, {"mask", s.mask}, {"gateway", s.gateway}, {"method", s.method}};
}

// What --json prints when an interrupt comes after the Sets went out.
nlohmann::json Interrupted(const std::string& sent, nlohmann::json fix) {
  fix["result"] = DRAVENIX_DIAG_NO_UNICAST_ANSWER;
  fix["message"] = "interrupted after sending: " + sent;
  fix["sent"] = true;
  fix["verified"] = false;
  // The nested fix object records the Sets as sent but not verified; the top-level result matches
  // its result.
  return {{"result", DRAVENIX_DIAG_NO_UNICAST_ANSWER}, {"message", "interrupted after sending"}, {"fix", fix}};
}

nlohmann::json Follow(api::Diagnosis& diagnosis, const api::Verdict& v, const DiagnoseOptions& o,
                      const std::string& community, bool* fixed) {
  nlohmann::json out = nlohmann::json::object();
  // For a NOT_FOUND verdict the MAC comes from v.targetMac; otherwise it comes from the diagnosed
  // device.
  const std::string mac = v.code == DRAVENIX_DIAGCODE_NOT_FOUND ? v.targetMac : v.device.mac;
  const std::string& hostMask = v.device.localMask;
  const api::VerdictNeeds needs = api::NeedsOf(v.code);
  // Records that --fix had nothing to send. Without --recommend, Follow stops here with only that
  // entry.
  if (o.fix && !needs.address && !needs.mask) {
    // Only a verdict that calls for an address or a mask moves anything: a
    // device that answers at its target stays where its queues find it.
    out["fix"] = {{"result", 0},
                  {"message", v.code == DRAVENIX_DIAGCODE_REACHABLE
                                  ? "nothing to fix: the device answers at the target"
                                  : "nothing to fix by sending: the verdict calls for no new address or mask"},
                  {"sent", false}, {"verified", false}};
    if (!o.recommend) return out;
  }
  // From the recommendation's probe to the check after the send: no other
  // send on this host may pick or take the same address meanwhile.
  std::unique_ptr<api::SendLock> lock;
  if (o.fix) {
    if (api::SendLock::Busy() && ProgressWanted()) std::fprintf(stderr, "  waiting for another send on this host...\r");
    lock = std::make_unique<api::SendLock>();
  }
  if (o.fix && (needs.address || needs.mask)) {
    // A Set selects by MAC on every segment: a device elsewhere that carries
    // the same MAC would take the settings too.
    try {
      // RequireOneDevice signals a duplicate MAC by throwing Ambiguous; that fix entry has sent
      // false and a nonzero result.
      RequireOneDevice(mac, community, "");
    } catch (const Ambiguous& e) {
      out["fix"] = {{"result", DRAVENIX_TOOL_MAC_AMBIGUOUS}, {"message", e.message}, {"sent", false},
                    {"verified", false}};
      return out;
    }
  }
  // A mask fix is done instead of an address, and Follow returns without recommending one.
  if (o.fix && needs.mask) {
    const std::string why = HarmfulRecommendation(v.device.ip, hostMask);
    if (!why.empty()) {
      out["fix"] = {{"result", DRAVENIX_DIAG_BAD_ADDRESS}, {"message", "not sent: " + why}, {"mask", hostMask},
                    {"verified", false}};
      return out;
    }
    if (ProgressWanted()) std::fprintf(stderr, "  sending the mask %s to %s...\r", hostMask.c_str(), mac.c_str());
    const std::string sent = SentText(mac, "mask " + hostMask, v.device.ip, "");
    const nlohmann::json interrupted = Interrupted(sent, {{"mask", hostMask}});
    // The notice is built before the send, so it is in place for the whole send and verification;
    // it gets the interrupted JSON only with --json.
    const SentNotice notice(sent, o.json ? &interrupted : nullptr);
    int r = diagnosis.SendMask(hostMask);
    const MoveCheck check = VerifyMove(mac, v.device.ip, community, 1);
    // As with the address below, a failed unicast check counts as success when the device was seen
    // by its MAC.
    if (r == DRAVENIX_DIAG_NO_UNICAST_ANSWER && check.verified) r = 0;
    *fixed = r == 0 && check.verified;
    out["fix"] = {{"result", r}, {"message", Meaning(Family::kDiagnosis, r)}, {"mask", hostMask},
                  {"verified", check.verified}};
    if (!check.seen.empty()) out["fix"]["now"] = Seen(check.seen.front());
    return out;
  }
  // Without --recommend or --fix, nothing more is done.
  if (!o.recommend && !o.fix) return out;
  std::string address;
  // A result of 0 with an empty address means no address is needed; PrintFollow prints that as
  // "none needed".
  const int r = diagnosis.RecommendAddress(&address);
  out["recommend"] = {{"result", r}, {"message", Meaning(Family::kDiagnosis, r)}, {"ipAddress", address}};
  if (r != 0 || !o.fix || address.empty()) return out;
  // The recommended address gets the same checks as one typed on the command line, without a mask.
  const std::string why = HarmfulRecommendation(address, "");
  if (!why.empty()) {
    out["fix"] = {{"result", DRAVENIX_DIAG_BAD_ADDRESS}, {"message", "not sent: " + why}, {"ipAddress", address},
                  {"verified", false}};
    return out;
  }
  if (ProgressWanted())
    std::fprintf(stderr, "  sending %s to %s and waiting for it there...\r", address.c_str(), mac.c_str());
  // The device's diagnosed address is passed as the old address for the notice text.
  const std::string sent = SentText(mac, "address " + address, address, v.device.ip);
  const nlohmann::json interrupted = Interrupted(sent, {{"ipAddress", address}});
  const SentNotice notice(sent, o.json ? &interrupted : nullptr);
  int s = diagnosis.SendAddress(address);
  const MoveCheck check = VerifyMove(mac, address, community, 1);
  // The library's check asks the address by unicast, which a host without a
  // route there cannot; the device's broadcast answer settles it.
  if (s == DRAVENIX_DIAG_NO_UNICAST_ANSWER && check.verified) s = 0;
  *fixed = s == 0 && check.verified;
  // When the library reports success but the MAC check did not find the device, MoveText explains
  // that; any other result uses the library's meaning.
  out["fix"] = {{"result", s}, {"message", s == 0 && !check.verified ? MoveText(check, mac, address)
                                                                      : Meaning(Family::kDiagnosis, s)},
                {"ipAddress", address}, {"verified", check.verified}};
  if (!check.seen.empty()) out["fix"]["now"] = Seen(check.seen.front());
  return out;
}

// Prints what Follow put in its JSON. A missing "sent" counts as true, so only the "nothing to
// fix" entries (sent false, result 0) take the first branch; a duplicate-MAC entry has sent false
// but a nonzero result and takes the second.
void PrintFollow(const nlohmann::json& f) {
  if (f.contains("recommend")) {
    const auto& r = f["recommend"];
    if (r["result"] == 0)
      std::cout << "recommended address: " << (r["ipAddress"] == "" ? std::string("none needed") : r["ipAddress"].get<std::string>()) << "\n";
    else
      std::cout << "no address recommended: " << r["message"].get<std::string>() << " (" << r["result"] << ")\n";
  }
  if (f.contains("fix") && f["fix"].value("sent", true) == false && f["fix"]["result"] == 0) {
    std::cout << "fix: " << f["fix"]["message"].get<std::string>() << "\n";
  } else if (f.contains("fix")) {
    const auto& x = f["fix"];
    std::cout << "fix: " << (x["result"] == 0 && x["verified"] == true ? std::string("sent, and the device answers at the new settings")
                                              : x["message"].get<std::string>() + " (" + std::to_string(x["result"].get<int>()) + ")")
              << "\n";
    if (x.contains("now")) {
      const auto& n = x["now"];
      std::cout << "device now: address " << n["ipAddress"].get<std::string>() << ", mask " << n["mask"].get<std::string>()
                << ", gateway " << n["gateway"].get<std::string>() << ", method " << n["method"].get<int>() << "\n";
    }
  }
}

int RunDiagnosis(const DiagnoseOptions& o, bool identify) {
  // A dotted target is read strictly, as by get: "010.1.2.3" would be 10.1.2.3
  // to the library and 8.1.2.3 to the resolver, two different hosts.
  if (o.target.find_first_not_of("0123456789.") == std::string::npos) RequireIpv4(o.target, "TARGET");
  std::string mac;
  if (identify) {
    // The two fields are both empty or both set exactly when the two emptiness tests are equal, so
    // that test refuses neither and both alike.
    if (o.mac.empty() == o.key.empty()) throw UsageError{"identify takes one of --mac MAC or --key KEY"};
    if (!o.mac.empty()) mac = RequireMac(o.mac, "--mac");
  }
  const std::string community = ResolveCommunity(o.community, api::ReadCommunity());
  // The library's communities are changed only when a community option was given; otherwise it
  // keeps its configured ones.
  if (!o.community.community.empty() || !o.community.file.empty()) {
    // The diagnosis reads with the read community and fixes with the write one.
    api::SetReadCommunity(community);
    if (o.fix) api::SetWriteCommunity(community);
  }
  InstallTrace(o.trace);
  api::Diagnosis diagnosis;
  std::string command = std::string("dravenix ") + (identify ? "identify " : "diagnose ") + o.target + " '" + o.model + "'";
  if (ProgressWanted()) std::fprintf(stderr, "  diagnosing %s (about 3 s)...\r", Escape(o.target).c_str());
  api::Verdict v;
  if (identify) {
    command += !mac.empty() ? " --mac " + mac : " --key '" + o.key + "'";
    v = diagnosis.Identify(o.target, o.model, !mac.empty() ? mac : o.key, !mac.empty());
  } else {
    v = diagnosis.Diagnose(o.target, o.model);
  }
  if (ProgressWanted()) std::fprintf(stderr, "%60s\r", "");
  // A nonzero result means the diagnosis itself failed and there is no verdict to explain, so the
  // exit status is 1.
  if (v.result != 0) {
    const std::string message = Meaning(Family::kDiagnosis, v.result);
    if (o.json) PrintJson({{"result", v.result}, {"message", message}});
    PrintError(Escape(o.target) + ": " + message + " (result " + std::to_string(v.result) + ")");
    return kExitFailed;
  }
  bool fixed = false;
  const nlohmann::json follow = Follow(diagnosis, v, o, community, &fixed);
  const api::DiagnosedDevice& d = v.device;
  const bool byKey = identify && mac.empty();
  // The target is asked after Follow, so a device that a fix moved to the target is found there.
  const TargetAnswer at = AskTarget(o.target, o.model, mac, community);
  // identify by MAC: "not found" means no device carries the MAC.
  const std::string libraryNext =
      !mac.empty() && v.code == DRAVENIX_DIAGCODE_NOT_FOUND
          ? "no device with the MAC " + mac + " answered: check the MAC, the cable, that the device is on, and the read community"
          : NextStep(v, command, o.model);
  const std::string next = Headline(v, at, o.target, byKey, mac, libraryNext);
  // Whether a device of the model (or the MAC) answers at the target's
  // address by unicast; the library's code stays as it is beside it.
  const bool reachable = (byKey ? v.code == DRAVENIX_DIAGCODE_REACHABLE : at.matches) || fixed;
  if (o.json) {
    nlohmann::json j{{"result", v.result}, {"code", v.code}, {"codeText", Meaning(Family::kDiagnosisCode, v.code)},
                     {"reachable", reachable},
                     {"type", v.type}, {"typeText", Meaning(Family::kDiagnosisType, v.type)}, {"name", v.name},
                     {"next", next}};
    // The device block appears only when the verdict is complete and an address is known.
    if (v.done && !d.ip.empty())
      j["device"] = {{"mac", d.mac}, {"ipAddress", d.ip}, {"mask", d.mask}, {"gateway", d.gateway},
                     {"nodeName", d.nodeName}, {"method", d.method}, {"methodText", MethodMeaning(d.method)},
                     {"modelName", d.model}, {"localAddress", d.localAddress}, {"localMask", d.localMask}};
    // Adds Follow's "recommend" and "fix" keys to the same object.
    j.update(follow);
    PrintJson(j);
  } else {
    std::cout << "code " << v.code << ": " << Meaning(Family::kDiagnosisCode, v.code) << "\n";
    if (v.type != 0)
      std::cout << "type " << v.type << " (" << Meaning(Family::kDiagnosisType, v.type) << "): " << Escape(v.name) << "\n";
    if (v.done && !d.ip.empty())
      std::cout << "device" << (follow.contains("fix") ? " before the fix" : "") << ": " << Escape(d.nodeName) << " ("
                << Escape(d.model) << "), MAC " << d.mac << ", address " << d.ip << ", mask " << d.mask
                << ", gateway " << d.gateway << ", method " << d.method << " (" << MethodMeaning(d.method) << ")\n";
    std::cout << "next: " << next << "\n";
    PrintFollow(follow);
  }
  // Exit 0 only when the device answers at the target or a fix was verified; any other verdict
  // exits 1.
  return reachable ? kExitOk : kExitFailed;
}

// Both subcommands take the same flags and the positional TARGET and MODEL.
void AddDiagnosisOptions(CLI::App* cmd, DiagnoseOptions& o) {
  cmd->add_flag("--json", o.json, "Print one JSON object");
  cmd->add_flag("--trace", o.trace, "Show the diagnosis trace on stderr");
  cmd->add_flag("--recommend", o.recommend, "Also recommend a free address when the verdict calls for one");
  cmd->add_flag("--fix", o.fix, "Also send the recommended address (or mask) and verify it by the device's MAC");
  AddCommunityOptions(cmd, o.community, "read (and, with --fix, write)");
  cmd->add_option("TARGET", o.target, "The device's address or host name")->required();
  cmd->add_option("MODEL", o.model, "Text contained in the device's model name (case-sensitive)")->required();
}

}  // namespace

// Each subcommand has its own options object, kept alive by its callback's shared_ptr.
void AddDiagnosisCommands(CLI::App& app, int& exitStatus) {
  auto d = std::make_shared<DiagnoseOptions>();
  CLI::App* diagnose = app.add_subcommand("diagnose", "Find out why a device cannot be reached (exit 0: it answers at the target; 1: a problem found)");
  AddDiagnosisOptions(diagnose, *d);
  diagnose->callback([d, &exitStatus] { exitStatus = RunDiagnosis(*d, false); });

  auto i = std::make_shared<DiagnoseOptions>();
  CLI::App* identify = app.add_subcommand("identify", "Diagnose the device with a given MAC or key (exit status as diagnose)");
  AddDiagnosisOptions(identify, *i);
  // Only identify takes --mac and --key; RunDiagnosis requires exactly one of them.
  identify->add_option("--mac", i->mac, "The device's hardware address, xx:xx:xx:xx:xx:xx");
  identify->add_option("--key", i->key, "The device's extra value");
  identify->callback([i, &exitStatus] { exitStatus = RunDiagnosis(*i, true); });
}

}  // namespace dravenix::cli
