// dravenix: finds, configures and diagnoses network printers from the command line.
#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <iostream>

#include "api/dravenix_api.h"
#include "cli_common.h"
#include "commands.h"
#include "describe_app.h"
#include "dravenix_version.h"

namespace {

constexpr const char* kFooter = R"(Exit status:
  0  success; diagnose and identify: the device answers at the target (or does after --fix)
  1  the operation failed, or diagnose/identify found a problem (the verdict says which);
     set-ip, restore and configure also when the address is in use (see --force) or the
     device with the MAC did not show up at the new address
  2  the command line was wrong (unknown subcommand, bad address, MAC, number, OID,
     or a setting no device can use); nothing was sent
  130  interrupted (Ctrl-C)

Environment:
  DRAVENIX_READ_COMMUNITY   read community (default: quidam); -c/--community-file win
  DRAVENIX_WRITE_COMMUNITY  write community (default: sandpike); -c/--community-file win
  Communities are never printed. Prefer --community-file to -c: a command line shows in `ps`.

Numbers: addresses are dotted decimal without leading zeros; integers are decimal,
0x introduces hexadecimal; OIDs are numeric, sub-identifiers of 32 bits, first arc 0 to 2.
--models matches a model name exactly, letter case included (as the library does).
JSON output (--json on every subcommand) is described in docs/cli-json.md.

Examples:
  dravenix search
  dravenix get -c public 10.11.0.21 1.3.6.1.2.1.1.5.0
  dravenix walk 10.11.0.21 1.3.6.1.2.1.1
  dravenix diagnose lobby-printer DX-410 --recommend
  dravenix configure --mac 02:d7:3a:10:01:92 --ip 10.11.0.50 --mask 255.255.255.0 --gateway 10.11.0.254)";

}  // namespace

int main(int argc, char** argv) {
  using namespace dravenix::cli;
  // A closed pipe is a write error like a full disk: reported, exit 1,
  // rather than a silent death by signal.
  std::signal(SIGPIPE, SIG_IGN);
  CLI::App app{"dravenix: find, configure and diagnose network printers and print servers", "dravenix"};
  app.require_subcommand(1);
  app.set_version_flag("--version", "dravenix " DRAVENIX_VERSION);
  app.footer(kFooter);
  int exitStatus = kExitOk;
  AddGetCommand(app, exitStatus);
  AddSetCommand(app, exitStatus);
  AddWalkCommand(app, exitStatus);
  AddBroadcastCommand(app, exitStatus);
  AddSearchCommands(app, exitStatus);
  AddDiagnosisCommands(app, exitStatus);
  AddSettingsCommands(app, exitStatus);
  AddConfigureCommand(app, exitStatus);

  // Not in --help: the command line as JSON, for the man page.
  if (argc == 2 && std::strcmp(argv[1], "--describe-options") == 0) {
    std::cout << DescribeApp(app).dump(1) << '\n';
    return kExitOk;
  }

  // With --json a wrong command line is one object too, so a script reads
  // every outcome the same way.
  bool jsonWanted = false;
  for (int i = 1; i < argc; ++i) jsonWanted = jsonWanted || std::strcmp(argv[i], "--json") == 0;
  const auto usage = [jsonWanted](const std::string& message) {
    if (jsonWanted) PrintJson({{"result", DRAVENIX_TOOL_USAGE}, {"message", message}});
    return kExitUsage;
  };

  bool known = argc < 2 || argv[1][0] == '-';
  for (const CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; }))
    known = known || sub->check_name(argv[1]);
  if (!known) {
    const std::string message = "unknown subcommand '" + Escape(argv[1]) + "'; run `dravenix --help` for the list";
    PrintError(message);
    return usage(message);
  }
  const dravenix::api::SocketsSession sockets;
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return usage(e.what());
  } catch (const UsageError& e) {
    PrintError(e.message);
    return usage(e.message);
  } catch (const std::exception& e) {
    PrintError(e.what());
    return kExitFailed;
  }
  // Output that did not reach its file (a full disk, a closed pipe) is a
  // failure, whatever the command found.
  std::cout.flush();
  if (!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout)) {
    PrintError("could not write the output (" + std::string(std::strerror(errno)) + ")");
    return kExitFailed;
  }
  return exitStatus;
}
