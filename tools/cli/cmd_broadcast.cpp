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

#include "api/dravenix_api.h"
#include "cli_common.h"
#include "commands.h"
#include "varbind_format.h"

namespace dravenix::cli {
namespace {

// wait is in seconds, 2 by default, and limited to 1-60 by the option check. An empty `from` means
// every local IPv4 address.
struct BroadcastOptions {
  bool json = false;
  bool keepErrors = false;
  int wait = 2;
  CommunityOptions community;
  std::vector<std::string> from;
  std::vector<std::string> oids;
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
  // Blanks the line with 60 spaces and returns the cursor, so later output starts clean.
  std::fprintf(stderr, "\r%60s\r", "");
}

int Run(const BroadcastOptions& o) {
  std::vector<std::string> locals = o.from;
  if (locals.empty()) locals = api::InterfaceAddresses();
  if (locals.empty()) {
    const std::string message = "this host has no IPv4 address to broadcast from";
    // With --json a script still gets a complete object with empty lists, besides the stderr
    // message.
    if (o.json)
      PrintJson({{"result", DRAVENIX_TOOL_NO_LOCAL_ADDRESS}, {"message", message}, {"responders", nlohmann::json::array()},
                 {"droppedAnswers", 0}, {"skippedInterfaces", 0}});
    PrintError(message);
    return kExitFailed;
  }
  std::atomic<int> answers{0};
  api::BroadcastOptions request;
  request.localAddresses = locals;
  request.oids = o.oids;
  // The callback's earlier call only validated the options. This call also falls back to the
  // configured read community.
  request.community = ResolveCommunity(o.community, api::ReadCommunity());
  request.waitSeconds = o.wait;
  request.keepErrors = o.keepErrors;
  // The progress thread reads this counter, and the library is given a pointer to it.
  request.answerCount = &answers;

  std::atomic<bool> done{false};
  std::thread progress;
  if (ProgressWanted()) progress = std::thread(ShowProgress, std::cref(answers), std::cref(done), o.wait);
  // done is set only after Broadcast returns, and the join comes before any result is printed, so
  // the progress line is already erased.
  const std::vector<api::BroadcastFrom> results = api::Broadcast(request);
  done = true;
  if (progress.joinable()) progress.join();

  int status = kExitOk;
  nlohmann::json out{{"result", 0}, {"responders", nlohmann::json::array()}};
  uint64_t dropped = 0;
  uint32_t skipped = 0;
  for (const api::BroadcastFrom& from : results) {
    // An address that could not send is reported and counted, and it turns the exit status to 1,
    // but the other addresses' answers are still listed.
    if (!from.sent) {
      PrintError("cannot broadcast from " + from.localAddress + " (no such local address, or the socket failed)");
      status = kExitFailed;
      ++skipped;
      continue;
    }
    dropped += from.droppedAnswers;
    for (const api::Responder& r : from.responders) {
      // Objects the answer holds no value for have no name; a value longer
      // than an answer keeps is cut, and said so.
      nlohmann::json vbs = nlohmann::json::array();
      std::string lines;
      for (const api::Object& v : r.objects) {
        if (v.oid.empty()) continue;
        vbs.push_back(ToJson(v));
        lines += "  " + FormatLine(v);
        if (v.cut) {
          vbs.back()["cut"] = true;
          lines += "  (cut: longer than 255 bytes)";
        }
        lines += "\n";
      }
      out["responders"].push_back({{"ipAddress", r.address}, {"localAddress", from.localAddress},
                                   {"errorStatus", r.errorStatus}, {"varbinds", vbs}});
      if (!o.json) {
        std::cout << r.address << " (via " << from.localAddress << ")";
        // A nonzero error status is shown in words through the library's meaning table.
        if (r.errorStatus) std::cout << ", " << api::Meaning(api::Family::kSnmp, r.errorStatus);
        std::cout << "\n" << lines;
      }
    }
  }
  out["droppedAnswers"] = dropped;
  out["skippedInterfaces"] = skipped;
  if (dropped != 0)
    PrintError(std::to_string(dropped) + " answer(s) were dropped: a sender exceeded its share of answers");
  if (o.json) {
    // result stays 0 in the JSON unless some local address was skipped.
    if (status != kExitOk) {
      out["result"] = DRAVENIX_TOOL_NOT_SENT;
      out["message"] = std::to_string(skipped) + " local address(es) could not broadcast";
    }
    PrintJson(out);
  } else if (out["responders"].empty()) {
    PrintError("no answers within " + std::to_string(o.wait) +
               " s: if agents are there, check the community (-c; agents ignore a wrong one) and the OIDs");
  }
  return status;
}

}  // namespace

// The options live in a shared_ptr held by the callback, so they outlive this function. CLI11
// writes into them during parsing, and exitStatus must outlive the parse.
void AddBroadcastCommand(CLI::App& app, int& exitStatus) {
  auto o = std::make_shared<BroadcastOptions>();
  CLI::App* cmd = app.add_subcommand("broadcast", "Broadcast one GetRequest from each local address and list every answer");
  cmd->add_flag("--json", o->json, "Print one JSON object");
  cmd->add_option("--wait", o->wait, "Seconds to collect answers (1 to 60)")->check(CLI::Range(1, 60));
  // Each --from takes one value, so positional OIDs after it are not taken as more addresses.
  cmd->add_option("--from", o->from, "Local address to send from (repeatable; default: every local IPv4 address)")
      ->allow_extra_args(false);
  cmd->add_flag("--keep-errors", o->keepErrors, "Keep answers that carry an error status");
  AddCommunityOptions(cmd, o->community, "read");
  cmd->add_option("OID", o->oids, "Object identifiers, numeric")->required();
  cmd->callback([o, &exitStatus] {
    // Each OID is replaced by its checked form, without a leading dot, before Run sends it.
    for (auto& oid : o->oids) oid = RequireOid(oid);
    // Called only to refuse bad community options before anything is sent; the "" fallback and the
    // result are thrown away.
    ResolveCommunity(o->community, "");
    for (const auto& a : o->from) RequireIpv4(a, "--from");
    exitStatus = Run(*o);
  });
}

}  // namespace dravenix::cli
