// dravenix broadcast: one GetRequest broadcast from each local address.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

#include "cli_common.h"
#include "exports/result_codes.h"
#include "commands.h"
#include "platform/local_addresses.h"
#include "snmp/community_settings.h"
#include "snmp/snmp_request.h"
#include "varbind_format.h"

namespace dravenix::cli {
namespace {

using namespace dravenix::snmp;

struct BroadcastOptions {
  bool json = false;
  bool keepErrors = false;
  int wait = 2;
  CommunityOptions community;
  std::vector<std::string> from;
  std::vector<std::string> oids;
};

struct Worker {
  std::string local;
  SnmpRequest request;
  int prepared = 0;
};

// "waiting: 1.4 s left, 3 answers" on a terminal, redrawn in place.
void ShowProgress(const std::atomic<int>& answers, const std::atomic<bool>& done, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done.load()) {
    const double left =
        std::max(0.0, std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count());
    std::fprintf(stderr, "\r  waiting: %.1f s left, %d answers ", left, answers.load());
    std::fflush(stderr);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::fprintf(stderr, "\r%60s\r", "");
}

int Run(const BroadcastOptions& o) {
  std::vector<std::string> locals = o.from;
  if (locals.empty()) locals = platform::LocalIpv4Addresses();
  if (locals.empty()) {
    PrintError("this host has no IPv4 address to broadcast from");
    return kExitFailed;
  }
  std::vector<VarbindRecord> records;
  for (const auto& oid : o.oids) records.push_back(NamedRecord(oid.c_str()));
  const std::string community = ResolveCommunity(o.community, ReadCommunity());

  std::atomic<int> answers{0};
  std::vector<std::unique_ptr<Worker>> workers;
  std::vector<std::thread> threads;
  for (const auto& local : locals) {
    auto w = std::make_unique<Worker>();
    w->local = local;
    w->request.SetHeader(community.c_str(), kPduGetRequest, SNMP_TRANSPORT_IP, 200);
    w->request.AddVarbinds(records.data(), static_cast<int>(records.size()));
    w->request.SetAnswerCounter(&answers);
    workers.push_back(std::move(w));
  }
  for (auto& w : workers) {
    threads.emplace_back([&w, &o] {
      w->prepared = o.keepErrors
                        ? w->request.BroadcastKeepErrors("255.255.255.255", w->local.c_str(), o.wait)
                        : w->request.Broadcast("255.255.255.255", w->local.c_str(), o.wait);
    });
  }
  std::atomic<bool> done{false};
  std::thread progress;
  if (ProgressWanted()) progress = std::thread(ShowProgress, std::cref(answers), std::cref(done), o.wait);
  for (auto& t : threads) t.join();
  done = true;
  if (progress.joinable()) progress.join();

  int status = kExitOk;
  nlohmann::json out{{"result", 0}, {"responders", nlohmann::json::array()}};
  std::vector<ResponderItem> items(records.size());
  for (const auto& w : workers) {
    if (!w->prepared) {
      PrintError("cannot broadcast from " + w->local + " (no such local address, or the socket failed)");
      status = kExitFailed;
      continue;
    }
    for (int i = 0; i < w->request.ResponderCount(); ++i) {
      std::fill(items.begin(), items.end(), ResponderItem{});
      if (w->request.GetResponder(i, items.data(), static_cast<int>(items.size())) != 0) continue;
      // Items of objects the answer holds no value for stay unwritten (empty name);
      // a value longer than an item holds is cut, and said so.
      std::vector<bool> cut(items.size(), false);
      size_t offset = 0;
      ResponderResult::View view;
      while (w->request.Responders()[static_cast<size_t>(i)].NextRecord(offset, view))
        if (view.varbind < cut.size()) cut[view.varbind] = view.cut;
      nlohmann::json vbs = nlohmann::json::array();
      std::string lines;
      for (size_t k = 0; k < items.size(); ++k) {
        if (items[k].oid[0] == '\0') continue;
        VarbindView v = VarbindView::FromItem(items[k]);
        vbs.push_back(ToJson(v));
        lines += "  " + FormatLine(v);
        if (cut[k]) {
          vbs.back()["cut"] = true;
          lines += "  (cut: longer than 255 bytes)";
        }
        lines += "\n";
      }
      const std::string address(items[0].address, strnlen(items[0].address, sizeof items[0].address));
      const int errorStatus = items[0].errorStatus;
      out["responders"].push_back({{"ipAddress", address}, {"localAddress", w->local},
                                   {"errorStatus", errorStatus}, {"varbinds", vbs}});
      if (!o.json) {
        std::cout << address << " (via " << w->local << ")";
        if (errorStatus) std::cout << ", " << exports::ResultText(exports::ResultFamily::Snmp, errorStatus);
        std::cout << "\n" << lines;
      }
    }
  }
  if (o.json) {
    if (status != kExitOk) out["result"] = -1;
    PrintJson(out);
  } else if (out["responders"].empty()) {
    PrintError("no answers within " + std::to_string(o.wait) +
               " s: if agents are there, check the community (-c; agents ignore a wrong one) and the OIDs");
  }
  return status;
}

}  // namespace

void AddBroadcastCommand(CLI::App& app, int& exitStatus) {
  auto o = std::make_shared<BroadcastOptions>();
  CLI::App* cmd = app.add_subcommand("broadcast", "Broadcast one GetRequest from each local address and list every answer");
  cmd->add_flag("--json", o->json, "Print one JSON object");
  cmd->add_option("--wait", o->wait, "Seconds to collect answers (1 to 60)")->check(CLI::Range(1, 60));
  cmd->add_option("--from", o->from, "Local address to send from (repeatable; default: every local IPv4 address)")
      ->allow_extra_args(false);
  cmd->add_flag("--keep-errors", o->keepErrors, "Keep answers that carry an error status");
  AddCommunityOptions(cmd, o->community, "read");
  cmd->add_option("OID", o->oids, "Object identifiers, numeric")->required();
  cmd->callback([o, &exitStatus] {
    for (auto& oid : o->oids) oid = RequireOid(oid);
    ResolveCommunity(o->community, "");
    for (const auto& a : o->from) RequireIpv4(a, "--from");
    exitStatus = Run(*o);
  });
}

}  // namespace dravenix::cli
