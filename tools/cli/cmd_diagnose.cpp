// dravenix diagnose / identify / recommend / set-ip / restore / check-name.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "cli_common.h"
#include "commands.h"
#include "diag/diag_context.h"
#include "diag/diagnosis.h"
#include "diag/host_network.h"
#include "diag/recommend.h"
#include "diag/send_settings.h"
#include "exports/result_codes.h"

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
};

// Owns one diagnosis context.
struct Context {
  diag::DiagContext* c = nullptr;
  Context() { diag::InitDiagnosis(&c); }
  ~Context() { diag::QuitDiagnosis(c); }
};

void InstallTrace(bool on) {
  if (on) diag::SetDiagTraceSink([](const std::string& line) { std::cerr << "trace: " << line; });
}

std::string MacText(const uint8_t* m) {
  char t[18];
  std::snprintf(t, sizeof t, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
  return t;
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
std::string NextStep(const diag::DiagContext& c, int code, const std::string& command) {
  const diag::DiagDevice& d = c.device;
  const std::string fix = "run `" + command + " --fix` to give it a free address there";
  switch (code) {
    case 0: return "nothing: the device answers at the target";
    case -1: return "no device of this model answered: check the model text, the cable and that the device is on";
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
      return std::string("the device of this model is called ") + d.nodeName + ", not the target name";
    default:
      if (CallsForAddress(code))
        return std::string("the device is at ") + d.ip + ", outside this host's subnet " + Subnet(d.localNic) + "; " + fix;
      return "see the code's meaning";
  }
}

// After a verdict: recommend an address, or also send it (or the mask).
nlohmann::json Follow(diag::DiagContext& c, int code, bool recommend, bool fix, int* exitStatus) {
  nlohmann::json out;
  if (fix && (code == 4 || code == 19)) {
    const int r = diag::SendRecommendedSMSettings(c.device.localNic.mask, &c);
    out["fix"] = {{"result", r}, {"message", ResultText(ResultFamily::Diagnosis, r)}, {"mask", c.device.localNic.mask}};
    if (r != 0) *exitStatus = kExitFailed;
    return out;
  }
  if (!recommend && !fix) return out;
  char address[16] = {};
  const int r = diag::GetRecommendedIPSettings(address, &c);
  out["recommend"] = {{"result", r}, {"message", ResultText(ResultFamily::Diagnosis, r)}, {"address", address}};
  if (r != 0) {
    *exitStatus = kExitFailed;
    return out;
  }
  if (fix && address[0] != '\0') {
    const int s = diag::SendRecommendedIPSettings(address, &c);
    out["fix"] = {{"result", s}, {"message", ResultText(ResultFamily::Diagnosis, s)}, {"address", address}};
    if (s != 0) *exitStatus = kExitFailed;
  }
  return out;
}

void PrintFollow(const nlohmann::json& f) {
  if (f.contains("recommend")) {
    const auto& r = f["recommend"];
    if (r["result"] == 0)
      std::cout << "recommended address: " << (r["address"] == "" ? std::string("none needed") : r["address"].get<std::string>()) << "\n";
    else
      std::cout << "no address recommended: " << r["message"].get<std::string>() << " (" << r["result"] << ")\n";
  }
  if (f.contains("fix")) {
    const auto& x = f["fix"];
    std::cout << "fix: " << (x["result"] == 0 ? std::string("sent, and the device answers at the new settings")
                                              : x["message"].get<std::string>() + " (" + std::to_string(x["result"].get<int>()) + ")")
              << "\n";
  }
}

int RunDiagnosis(const DiagnoseOptions& o, bool identify) {
  InstallTrace(o.trace);
  Context ctx;
  if (ctx.c == nullptr) throw std::bad_alloc();
  int32_t code = 0, type = 0;
  char name[64] = {};
  DiagDeviceInfo info{};
  int result;
  std::string command = std::string("dravenix ") + (identify ? "identify " : "diagnose ") + o.target + " '" + o.model + "'";
  if (identify) {
    const bool byMac = !o.mac.empty();
    if (byMac == !o.key.empty()) throw UsageError{"identify takes one of --mac MAC or --key KEY"};
    command += byMac ? " --mac " + o.mac : " --key '" + o.key + "'";
    result = diag::DoDiagnosisIdentify(o.target.c_str(), o.model.c_str(), byMac ? o.mac.c_str() : o.key.c_str(),
                                       byMac ? 0 : 1, &code, name, &type, &info, ctx.c);
  } else {
    result = diag::DoDiagnosis(o.target.c_str(), o.model.c_str(), &code, name, &type, &info, ctx.c);
  }
  if (result != 0) {
    const std::string message = ResultText(ResultFamily::Diagnosis, result);
    if (o.json) PrintJson({{"result", result}, {"message", message}});
    PrintError(o.target + ": " + message + " (result " + std::to_string(result) + ")");
    return kExitFailed;
  }
  int exitStatus = kExitOk;
  const nlohmann::json follow = Follow(*ctx.c, code, o.recommend, o.fix, &exitStatus);
  const diag::DiagDevice& d = ctx.c->device;
  const std::string next = NextStep(*ctx.c, code, command);
  if (o.json) {
    nlohmann::json j{{"result", result}, {"code", code}, {"codeText", ResultText(ResultFamily::DiagnosisCode, code)},
                     {"type", type}, {"typeText", ResultText(ResultFamily::DiagnosisType, type)}, {"name", name},
                     {"next", next}};
    if (ctx.c->done)
      j["device"] = {{"mac", MacText(d.mac)}, {"ip", d.ip}, {"mask", d.mask}, {"gateway", d.gateway},
                     {"nodeName", d.nodeName}, {"method", d.method}, {"model", d.model},
                     {"hostAddress", d.localNic.ip}, {"hostMask", d.localNic.mask}};
    j.update(follow);
    PrintJson(j);
  } else {
    std::cout << "code " << code << ": " << ResultText(ResultFamily::DiagnosisCode, code) << "\n";
    if (type != 0) std::cout << "type " << type << " (" << ResultText(ResultFamily::DiagnosisType, type) << "): " << name << "\n";
    if (ctx.c->done && d.ip[0] != '\0')
      std::cout << "device: " << d.nodeName << " (" << d.model << "), MAC " << MacText(d.mac) << ", address " << d.ip
                << ", mask " << d.mask << ", gateway " << d.gateway << ", method " << d.method << "\n";
    std::cout << "next: " << next << "\n";
    PrintFollow(follow);
  }
  return exitStatus;
}

int Report(const char* what, int result, nlohmann::json extra, bool json) {
  const std::string message = ResultText(ResultFamily::Diagnosis, result);
  if (json) {
    extra["result"] = result;
    extra["message"] = message;
    PrintJson(extra);
  } else if (result == 0) {
    for (auto& [k, v] : extra.items()) std::cout << k << ": " << (v.is_string() ? v.get<std::string>() : v.dump()) << "\n";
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
  cmd->add_flag("--fix", o.fix, "Also send the recommended address (or mask) and verify it");
  cmd->add_option("TARGET", o.target, "The device's address or host name")->required();
  cmd->add_option("MODEL", o.model, "Text contained in the device's model name")->required();
}

}  // namespace

void AddDiagnosisCommands(CLI::App& app, int& exitStatus) {
  auto d = std::make_shared<DiagnoseOptions>();
  CLI::App* diagnose = app.add_subcommand("diagnose", "Find out why a device cannot be reached");
  AddDiagnosisOptions(diagnose, *d);
  diagnose->callback([d, &exitStatus] { exitStatus = RunDiagnosis(*d, false); });

  auto i = std::make_shared<DiagnoseOptions>();
  CLI::App* identify = app.add_subcommand("identify", "Diagnose the device with a given MAC or key");
  AddDiagnosisOptions(identify, *i);
  identify->add_option("--mac", i->mac, "The device's hardware address, xx:xx:xx:xx:xx:xx");
  identify->add_option("--key", i->key, "The device's extra value");
  identify->callback([i, &exitStatus] { exitStatus = RunDiagnosis(*i, true); });

  auto json = std::make_shared<bool>(false);
  CLI::App* recommend = app.add_subcommand("recommend", "A free address in the subnet of the host's first adapter");
  recommend->add_flag("--json", *json, "Print one JSON object");
  recommend->callback([json, &exitStatus] {
    char address[16] = {}, mask[16] = {};
    const int r = diag::GetExRecommendedIPSettings(address, mask);
    exitStatus = Report("recommend", r, {{"address", address}, {"mask", mask}}, *json);
  });

  struct Settings {
    bool json = false;
    std::string mac, ip, mask;
    int method = 7;
  };
  auto s = std::make_shared<Settings>();
  CLI::App* setIp = app.add_subcommand("set-ip", "Send an address (and mask) to the device with a MAC, then verify");
  setIp->add_flag("--json", s->json, "Print one JSON object");
  setIp->add_option("--mac", s->mac, "The device's hardware address")->required();
  setIp->add_option("--ip", s->ip, "The new address")->required();
  setIp->add_option("--mask", s->mask, "The new subnet mask");
  setIp->callback([s, &exitStatus] {
    const int r = diag::SendExRecommendedIPSettings(s->ip.c_str(), s->mask.empty() ? nullptr : s->mask.c_str(),
                                                    s->mac.c_str());
    exitStatus = Report("set-ip", r, {{"address", s->ip}}, s->json);
  });

  auto t = std::make_shared<Settings>();
  CLI::App* restore = app.add_subcommand("restore", "Write back address, mask and method to the device with a MAC");
  restore->add_flag("--json", t->json, "Print one JSON object");
  restore->add_option("--mac", t->mac, "The device's hardware address")->required();
  restore->add_option("--ip", t->ip, "The address")->required();
  restore->add_option("--mask", t->mask, "The subnet mask")->required();
  restore->add_option("--method", t->method, "The address method (0, 3, 5, 6 or 7)")->required();
  restore->callback([t, &exitStatus] {
    DiagDeviceInfo info{};
    if (diag::MacStrToBytes(info.mac, t->mac.c_str()) != 0) throw UsageError{"--mac is not xx:xx:xx:xx:xx:xx"};
    if (t->ip.size() > 15 || t->mask.size() > 15) throw UsageError{"--ip and --mask are dotted addresses"};
    diag::CopyText(info.ip, t->ip.c_str());
    diag::CopyText(info.mask, t->mask.c_str());
    info.method = static_cast<uint32_t>(t->method);
    const int r = diag::RestoreSettings(&info);
    exitStatus = Report("restore", r, {{"address", t->ip}, {"mask", t->mask}, {"method", t->method}}, t->json);
  });

  auto n = std::make_shared<std::pair<std::string, std::string>>();
  auto nJson = std::make_shared<bool>(false);
  CLI::App* checkName = app.add_subcommand("check-name", "Check that a host name resolves to one address");
  checkName->add_flag("--json", *nJson, "Print one JSON object");
  checkName->add_option("NAME", n->first, "Host name")->required();
  checkName->add_option("EXPECTED_IP", n->second, "The address it should resolve to");
  checkName->callback([n, nJson, &exitStatus] {
    const int r = diag::CheckNameResolution(n->first.c_str(), n->second.empty() ? nullptr : n->second.c_str());
    exitStatus = Report("check-name", r, {{"name", n->first}, {"resolves", r == 0 ? "yes" : "no"}}, *nJson);
  });
}

}  // namespace dravenix::cli
