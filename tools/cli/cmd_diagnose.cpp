// dravenix diagnose / identify / recommend / set-ip / restore / check-name.
#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <set>
#include <string>

#include "cli_common.h"
#include "commands.h"
#include "device_probe.h"
#include "diag/diag_context.h"
#include "diag/diagnosis.h"
#include "diag/host_network.h"
#include "diag/recommend.h"
#include "diag/send_settings.h"
#include "discovery/search_engine.h"
#include "exports/result_codes.h"
#include "snmp/community_settings.h"

namespace dravenix::cli {
namespace {

using exports::ResultFamily;
using exports::ResultText;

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

// Owns one diagnosis context.
struct Context {
  diag::DiagContext* c = nullptr;
  Context() { diag::InitDiagnosis(&c); }
  ~Context() { diag::QuitDiagnosis(c); }
};

std::string MacText(const uint8_t* m) {
  char t[18];
  std::snprintf(t, sizeof t, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
  return t;
}

// Trace lines carry device texts: escaped, the line break kept.
void InstallTrace(bool on) {
  if (!on) return;
  diag::SetDiagTraceSink([](const std::string& line) {
    const bool broken = !line.empty() && line.back() == '\n';
    std::cerr << "trace: " << Escape(broken ? line.substr(0, line.size() - 1) : line) << "\n";
  });
}

const char* MethodMeaning(uint32_t method) {
  return method == diag::kMethodRecommended ? "the value this tool sends" : "set by the device or its owner";
}

// The devices a -2 or -3 verdict counted, when they are one device seen
// through several host interfaces: its MAC and those interfaces.
bool OneDeviceTwice(const diag::DiagContext& c, int code, const std::string& model, std::string* mac,
                    std::vector<std::string>* via) {
  std::set<std::string> macs;
  via->clear();
  const std::vector<diag::DiagDevice>& list = code == -3 ? c.identified : c.devices;
  for (const diag::DiagDevice& d : list) {
    if (d.status != 0 || (code == -2 && std::strstr(d.model, model.c_str()) == nullptr)) continue;
    macs.insert(MacText(d.mac));
    via->push_back(d.localIf);
  }
  if (macs.size() != 1 || via->size() < 2) return false;
  std::vector<std::string> locals;
  discovery::EnumLocalAddresses(locals);
  auto rank = [&locals](const std::string& a) { return std::find(locals.begin(), locals.end(), a) - locals.begin(); };
  std::sort(via->begin(), via->end(), [&](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
  *mac = *macs.begin();
  return true;
}

bool CallsForAddress(int code) {
  switch (code) {
    case -1: case 0: case 1: case 2: case 7: case 8: case 10: case 11: case 13: case 14: case 16: case 17:
    case 22: case 23: case 24:
      return true;
    default:
      return false;
  }
}

std::string Subnet(const diag::NicAddress& nic) {
  return nic.ip[0] ? std::string(nic.ip) + " mask " + nic.mask : std::string("(no host address reaches it)");
}

// What an administrator does next, in words.
std::string NextStep(const diag::DiagContext& c, int code, const std::string& command, const std::string& model) {
  const diag::DiagDevice& d = c.device;
  const std::string fix = "run `" + command + " --fix` to give it a free address there";
  std::string mac;
  std::vector<std::string> via;
  if ((code == -2 || code == -3) && OneDeviceTwice(c, code, model, &mac, &via)) {
    std::string list;
    for (size_t i = 0; i < via.size(); ++i) list += (i ? ", " : "") + via[i];
    return "one device (MAC " + mac + ") answered through " + std::to_string(via.size()) +
           " host interfaces (via " + list + "), not several devices: query it at its address with `dravenix attr` or `dravenix get`";
  }
  switch (code) {
    case 0: return "nothing: the device answers at the target";
    case -1: return "no device of this model answered: check the model text (matched case-sensitively), the cable, that the device is on, and the read community";
    case -2: return "several devices of this model answered: pick one with `dravenix identify TARGET MODEL --mac MAC`";
    case -3: return "several devices carry the key: use a hardware address (--mac) instead";
    case -4: return "the device with the key is of another model: check the model text";
    case 1: case 2:
      return std::string("the address ") + d.ip + " is used twice (by another device or this host); " + fix;
    case 3: case 18:
      return std::string("another device answers at the target address; ") + fix;
    case 4: case 19:
      return std::string("the device is at ") + d.ip + " but its mask " + d.mask + " does not match this host's subnet " +
             Subnet(d.localNic) + "; run `" + command + " --fix` to send it the host's mask";
    case 6: case 12: case 21:
      return std::string("the device answers at ") + d.ip + ": use that address, or correct the name's address";
    case 9: case 15:
      return "the device of this model is called " + Escape(d.nodeName) + ", not the target name";
    default:
      if (CallsForAddress(code))
        return std::string("the device is at ") + d.ip + ", outside this host's subnet " + Subnet(d.localNic) + "; " + fix;
      return "see the code's meaning";
  }
}

// A recommended address is checked like one given on the command line.
std::string HarmfulRecommendation(const char* address, const char* mask) {
  try {
    const uint32_t a = ParseIpv4(address, "the recommended address");
    RequireDeviceAddress(a, "the recommended address");
    if (mask != nullptr && mask[0] != '\0') {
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
nlohmann::json Follow(diag::DiagContext& c, int code, const DiagnoseOptions& o, const std::string& community,
                      bool* fixed) {
  nlohmann::json out = nlohmann::json::object();
  const std::string mac = MacText(code == -1 ? c.mac : c.device.mac);
  if (o.fix && (code == 4 || code == 19)) {
    const std::string why = HarmfulRecommendation(c.device.ip, c.device.localNic.mask);
    if (!why.empty()) {
      out["fix"] = {{"result", -20}, {"message", "not sent: " + why}, {"mask", c.device.localNic.mask}, {"verified", false}};
      return out;
    }
    if (ProgressWanted()) std::fprintf(stderr, "  sending the mask %s to %s...\r", c.device.localNic.mask, mac.c_str());
    int r = diag::SendRecommendedSMSettings(c.device.localNic.mask, &c);
    const MoveCheck check = VerifyMove(mac, c.device.ip, community, 1);
    if (r == DRAVENIX_DIAG_NO_UNICAST_ANSWER && check.verified) r = 0;
    *fixed = r == 0 && check.verified;
    out["fix"] = {{"result", r}, {"message", ResultText(ResultFamily::Diagnosis, r)}, {"mask", c.device.localNic.mask},
                  {"verified", check.verified}};
    if (!check.seen.empty()) out["fix"]["now"] = {{"ipAddress", check.seen.front().ipAddress}, {"mask", check.seen.front().mask},
                                                  {"gateway", check.seen.front().gateway}, {"method", check.seen.front().method}};
    return out;
  }
  if (!o.recommend && !o.fix) return out;
  char address[16] = {};
  const int r = diag::GetRecommendedIPSettings(address, &c);
  out["recommend"] = {{"result", r}, {"message", ResultText(ResultFamily::Diagnosis, r)}, {"ipAddress", address}};
  if (r != 0 || !o.fix || address[0] == '\0') return out;
  const std::string why = HarmfulRecommendation(address, nullptr);
  if (!why.empty()) {
    out["fix"] = {{"result", -20}, {"message", "not sent: " + why}, {"ipAddress", address}, {"verified", false}};
    return out;
  }
  if (ProgressWanted()) std::fprintf(stderr, "  sending %s to %s and waiting for it there...\r", address, mac.c_str());
  int s = diag::SendRecommendedIPSettings(address, &c);
  const MoveCheck check = VerifyMove(mac, address, community, 1);
  // The library's check asks the address by unicast, which a host without a
  // route there cannot; the device's broadcast answer settles it.
  if (s == DRAVENIX_DIAG_NO_UNICAST_ANSWER && check.verified) s = 0;
  *fixed = s == 0 && check.verified;
  out["fix"] = {{"result", s}, {"message", s == 0 && !check.verified ? MoveText(check, mac, address)
                                                                      : ResultText(ResultFamily::Diagnosis, s)},
                {"ipAddress", address}, {"verified", check.verified}};
  if (!check.seen.empty()) out["fix"]["now"] = {{"ipAddress", check.seen.front().ipAddress}, {"mask", check.seen.front().mask},
                                                {"gateway", check.seen.front().gateway}, {"method", check.seen.front().method}};
  return out;
}

void PrintFollow(const nlohmann::json& f) {
  if (f.contains("recommend")) {
    const auto& r = f["recommend"];
    if (r["result"] == 0)
      std::cout << "recommended address: " << (r["ipAddress"] == "" ? std::string("none needed") : r["ipAddress"].get<std::string>()) << "\n";
    else
      std::cout << "no address recommended: " << r["message"].get<std::string>() << " (" << r["result"] << ")\n";
  }
  if (f.contains("fix")) {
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
  std::string mac;
  if (identify) {
    if (o.mac.empty() == o.key.empty()) throw UsageError{"identify takes one of --mac MAC or --key KEY"};
    if (!o.mac.empty()) mac = RequireMac(o.mac, "--mac");
  }
  const std::string community = ResolveCommunity(o.community, snmp::ReadCommunity());
  if (!o.community.community.empty() || !o.community.file.empty()) {
    // The diagnosis reads with the read community and fixes with the write one.
    snmp::SetReadCommunity(community);
    if (o.fix) snmp::SetWriteCommunity(community);
  }
  InstallTrace(o.trace);
  Context ctx;
  if (ctx.c == nullptr) throw std::bad_alloc();
  int32_t code = 0, type = 0;
  char name[64] = {};
  DiagDeviceInfo info{};
  int result;
  std::string command = std::string("dravenix ") + (identify ? "identify " : "diagnose ") + o.target + " '" + o.model + "'";
  if (ProgressWanted()) std::fprintf(stderr, "  diagnosing %s (about 3 s)...\r", Escape(o.target).c_str());
  if (identify) {
    command += !mac.empty() ? " --mac " + mac : " --key '" + o.key + "'";
    result = diag::DoDiagnosisIdentify(o.target.c_str(), o.model.c_str(), !mac.empty() ? mac.c_str() : o.key.c_str(),
                                       !mac.empty() ? 0 : 1, &code, name, &type, &info, ctx.c);
  } else {
    result = diag::DoDiagnosis(o.target.c_str(), o.model.c_str(), &code, name, &type, &info, ctx.c);
  }
  if (ProgressWanted()) std::fprintf(stderr, "%60s\r", "");
  if (result != 0) {
    const std::string message = ResultText(ResultFamily::Diagnosis, result);
    if (o.json) PrintJson({{"result", result}, {"message", message}});
    PrintError(Escape(o.target) + ": " + message + " (result " + std::to_string(result) + ")");
    return kExitFailed;
  }
  bool fixed = false;
  const nlohmann::json follow = Follow(*ctx.c, code, o, community, &fixed);
  const diag::DiagDevice& d = ctx.c->device;
  const std::string next = NextStep(*ctx.c, code, command, o.model);
  const bool reachable = code == 0 || fixed;
  if (o.json) {
    nlohmann::json j{{"result", result}, {"code", code}, {"codeText", ResultText(ResultFamily::DiagnosisCode, code)},
                     {"reachable", reachable},
                     {"type", type}, {"typeText", ResultText(ResultFamily::DiagnosisType, type)}, {"name", name},
                     {"next", next}};
    if (ctx.c->done && d.ip[0] != '\0')
      j["device"] = {{"mac", MacText(d.mac)}, {"ipAddress", d.ip}, {"mask", d.mask}, {"gateway", d.gateway},
                     {"nodeName", d.nodeName}, {"method", d.method}, {"methodText", MethodMeaning(d.method)},
                     {"modelName", d.model}, {"localAddress", d.localNic.ip}, {"localMask", d.localNic.mask}};
    j.update(follow);
    PrintJson(j);
  } else {
    std::cout << "code " << code << ": " << ResultText(ResultFamily::DiagnosisCode, code) << "\n";
    if (type != 0) std::cout << "type " << type << " (" << ResultText(ResultFamily::DiagnosisType, type) << "): " << Escape(name) << "\n";
    if (ctx.c->done && d.ip[0] != '\0')
      std::cout << "device" << (follow.contains("fix") ? " before the fix" : "") << ": " << Escape(d.nodeName) << " ("
                << Escape(d.model) << "), MAC " << MacText(d.mac) << ", address " << d.ip << ", mask " << d.mask
                << ", gateway " << d.gateway << ", method " << d.method << " (" << MethodMeaning(d.method) << ")\n";
    std::cout << "next: " << next << "\n";
    PrintFollow(follow);
  }
  return reachable ? kExitOk : kExitFailed;
}

int Report(const char* what, int result, nlohmann::json extra, bool json, const std::string& failure = "") {
  const std::string message = failure.empty() ? ResultText(ResultFamily::Diagnosis, result) : failure;
  if (json) {
    extra["result"] = result;
    extra["message"] = message;
    PrintJson(extra);
  } else if (result == 0) {
    for (auto& [k, v] : extra.items()) std::cout << k << ": " << (v.is_string() ? Escape(v.get<std::string>()) : v.dump()) << "\n";
  }
  if (result != 0) {
    PrintError(std::string(what) + ": " + message + " (result " + std::to_string(result) + ")");
    return kExitFailed;
  }
  return kExitOk;
}

void AddDiagnosisOptions(CLI::App* cmd, DiagnoseOptions& o) {
  cmd->add_flag("--json", o.json, "Print one JSON object");
  cmd->add_flag("--trace", o.trace, "Show the diagnosis trace on stderr");
  cmd->add_flag("--recommend", o.recommend, "Also recommend a free address when the verdict calls for one");
  cmd->add_flag("--fix", o.fix, "Also send the recommended address (or mask) and verify it by the device's MAC");
  AddCommunityOptions(cmd, o.community, "read (and, with --fix, write)");
  cmd->add_option("TARGET", o.target, "The device's address or host name")->required();
  cmd->add_option("MODEL", o.model, "Text contained in the device's model name (case-sensitive)")->required();
}

// The host subnet (address and mask, host order) that holds `address`; mask 0 when none.
std::pair<uint32_t, uint32_t> HostSubnetOf(uint32_t address) {
  std::vector<diag::NicInfo> nics;
  if (diag::GetNicInfo(&nics, nullptr) != 0) return {0, 0};
  for (const diag::NicInfo& nic : nics)
    for (const diag::NicAddress& a : nic.addresses) {
      const uint32_t ip = ntohl(diag::IpStrToAddr(a.ip));
      const uint32_t mask = ntohl(diag::IpStrToAddr(a.mask));
      if (mask != 0 && mask != 0xFFFFFFFFu && (ip & mask) == (address & mask)) return {ip, mask};
    }
  return {0, 0};
}

struct Settings {
  bool json = false;
  bool force = false;
  std::string mac, ip, mask;
  std::string method;
  CommunityOptions community;
};

// The checks every settings subcommand makes before it sends anything.
void CheckSettings(const Settings& s, bool maskRequired, std::string* mac) {
  *mac = RequireMac(s.mac, "--mac");
  const uint32_t ip = ParseIpv4(s.ip, "--ip");
  RequireDeviceAddress(ip, "--ip");
  uint32_t mask = 0;
  if (!s.mask.empty() || maskRequired) {
    mask = ParseIpv4(s.mask, "--mask");
    RequireMask(mask, "--mask", false);
  } else {
    mask = HostSubnetOf(ip).second;  // the subnet the device will live in, when the host shares it
  }
  RequireHostInSubnet(ip, mask);
}

// Sends the settings through every host interface, then finds the device by its MAC.
int SendSettings(const char* what, const Settings& s, const std::string& mac, int kind, uint32_t method,
                 nlohmann::json extra) {
  const std::string community = ResolveCommunity(s.community, snmp::WriteCommunity());
  snmp::SetWriteCommunity(community);
  if (!s.force) {
    try {
      RequireFree(s.ip, mac, community);
    } catch (const InUse& e) {
      if (s.json) PrintJson({{"result", DRAVENIX_TOOL_ADDRESS_IN_USE}, {"message", e.message}, {"mac", mac}, {"ipAddress", s.ip}, {"verified", false}});
      PrintError(std::string(what) + ": " + e.message);
      return kExitFailed;
    }
  }
  uint8_t selector[6];
  diag::MacStrToBytes(selector, mac.c_str());
  std::vector<std::string> locals;
  discovery::EnumLocalAddresses(locals);
  if (locals.empty()) return Report(what, DRAVENIX_DIAG_NO_INTERFACE, extra, s.json);
  if (ProgressWanted()) std::fprintf(stderr, "  sending to %s through %zu interface(s)...\r", mac.c_str(), locals.size());
  for (const std::string& local : locals)
    diag::SendIpSettings(nullptr, s.ip.c_str(), s.mask.empty() ? nullptr : s.mask.c_str(), nullptr, kind, selector,
                         "255.255.255.255", method, local.c_str());
  const MoveCheck check = VerifyMove(mac, s.ip, community, 6);
  extra["mac"] = mac;
  extra["verified"] = check.verified;
  if (!check.seen.empty()) extra["seenAt"] = check.seen.front().ipAddress;
  const int result = check.verified ? 0 : DRAVENIX_DIAG_NO_UNICAST_ANSWER;
  if (!s.json && check.verified) {
    std::cout << MoveText(check, mac, s.ip) << "\n";
    return kExitOk;
  }
  return Report(what, result, extra, s.json, check.verified ? "" : MoveText(check, mac, s.ip));
}

}  // namespace

void AddDiagnosisCommands(CLI::App& app, int& exitStatus) {
  auto d = std::make_shared<DiagnoseOptions>();
  CLI::App* diagnose = app.add_subcommand("diagnose", "Find out why a device cannot be reached (exit 0: it answers at the target; 1: a problem found)");
  AddDiagnosisOptions(diagnose, *d);
  diagnose->callback([d, &exitStatus] { exitStatus = RunDiagnosis(*d, false); });

  auto i = std::make_shared<DiagnoseOptions>();
  CLI::App* identify = app.add_subcommand("identify", "Diagnose the device with a given MAC or key (exit status as diagnose)");
  AddDiagnosisOptions(identify, *i);
  identify->add_option("--mac", i->mac, "The device's hardware address, xx:xx:xx:xx:xx:xx");
  identify->add_option("--key", i->key, "The device's extra value");
  identify->callback([i, &exitStatus] { exitStatus = RunDiagnosis(*i, true); });

  struct RecommendOptions {
    bool json = false;
    std::string interface;
  };
  auto ro = std::make_shared<RecommendOptions>();
  CLI::App* recommend = app.add_subcommand("recommend", "A free address in the subnet of the host's first adapter (or of --interface)");
  recommend->add_flag("--json", ro->json, "Print one JSON object");
  recommend->add_option("--interface", ro->interface, "The host address whose subnet to pick from");
  recommend->callback([ro, &exitStatus] {
    char address[16] = {}, mask[16] = {};
    int r;
    if (ro->interface.empty()) {
      r = diag::GetExRecommendedIPSettings(address, mask);
    } else {
      const uint32_t local = ParseIpv4(ro->interface, "--interface");
      std::vector<diag::NicInfo> nics;
      diag::GetNicInfo(&nics, nullptr);
      uint32_t hostMask = 0;
      for (const diag::NicInfo& nic : nics)
        for (const diag::NicAddress& a : nic.addresses)
          if (ntohl(diag::IpStrToAddr(a.ip)) == local) hostMask = ntohl(diag::IpStrToAddr(a.mask));
      if (hostMask == 0) throw UsageError{"--interface " + ro->interface + " is not an address of this host"};
      r = diag::RandomAddressSearch(local & hostMask, hostMask,
                                    [local](const char* candidate) { return ntohl(diag::IpStrToAddr(candidate)) != local; },
                                    false, address);
      if (r == 0) std::snprintf(mask, sizeof mask, "%s", Ipv4Text(hostMask).c_str());
    }
    exitStatus = Report("recommend", r, {{"ipAddress", address}, {"mask", mask}}, ro->json);
  });

  auto s = std::make_shared<Settings>();
  CLI::App* setIp = app.add_subcommand("set-ip", "Send an address (and mask) to the device with a MAC, then verify by its MAC");
  setIp->add_flag("--json", s->json, "Print one JSON object");
  setIp->add_flag("--force", s->force, "Send even when something already answers at the address");
  setIp->add_option("--mac", s->mac, "The device's hardware address")->required();
  setIp->add_option("--ip", s->ip, "The new address")->required();
  setIp->add_option("--mask", s->mask, "The new subnet mask");
  AddCommunityOptions(setIp, s->community, "write");
  setIp->callback([s, &exitStatus] {
    std::string mac;
    CheckSettings(*s, false, &mac);
    nlohmann::json extra{{"ipAddress", s->ip}};
    if (!s->mask.empty()) extra["mask"] = s->mask;
    exitStatus = SendSettings("set-ip", *s, mac, s->mask.empty() ? diag::kAddressAndMethod : diag::kAddressMaskMethod,
                              diag::kMethodRecommended, extra);
  });

  auto t = std::make_shared<Settings>();
  CLI::App* restore = app.add_subcommand("restore", "Write back address, mask and method to the device with a MAC, then verify by its MAC");
  restore->add_flag("--json", t->json, "Print one JSON object");
  restore->add_flag("--force", t->force, "Send even when something already answers at the address");
  restore->add_option("--mac", t->mac, "The device's hardware address")->required();
  restore->add_option("--ip", t->ip, "The address")->required();
  restore->add_option("--mask", t->mask, "The subnet mask")->required();
  restore->add_option("--method", t->method, "The address method (0, 3, 5, 6 or 7; 7 is what this tool sends)")->required();
  AddCommunityOptions(restore, t->community, "write");
  restore->callback([t, &exitStatus] {
    std::string mac;
    CheckSettings(*t, true, &mac);
    const long long method = ParseInteger(t->method, 0, 7, "an address method (0, 3, 5, 6 or 7)");
    if (method == 1 || method == 2 || method == 4) throw UsageError{"--method " + t->method + " is not 0, 3, 5, 6 or 7"};
    exitStatus = SendSettings("restore", *t, mac, diag::kAddressMaskMethod, static_cast<uint32_t>(method),
                              {{"ipAddress", t->ip}, {"mask", t->mask}, {"method", method}});
  });

  auto n = std::make_shared<std::pair<std::string, std::string>>();
  auto nJson = std::make_shared<bool>(false);
  CLI::App* checkName = app.add_subcommand("check-name", "Check that a host name resolves to one address");
  checkName->add_flag("--json", *nJson, "Print one JSON object");
  checkName->add_option("NAME", n->first, "Host name")->required();
  checkName->add_option("EXPECTED_IP", n->second, "The address it should resolve to");
  checkName->callback([n, nJson, &exitStatus] {
    if (!n->second.empty()) RequireIpv4(n->second, "EXPECTED_IP");
    const int r = diag::CheckNameResolution(n->first.c_str(), n->second.empty() ? nullptr : n->second.c_str());
    char address[16] = {};
    uint32_t count = 0;
    diag::ResolveHostName(n->first.c_str(), address, &count);
    exitStatus = Report("check-name", r,
                        {{"name", n->first}, {"resolves", r == 0}, {"ipAddress", address}, {"addressCount", count}}, *nJson);
  });
}

}  // namespace dravenix::cli
