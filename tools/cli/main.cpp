// dravenix: finds, configures and diagnoses network printers from the command line.
#include <iostream>

#include "cli_common.h"
#include "commands.h"
#include "dravenix_version.h"
#include "platform/sockets.h"

int main(int argc, char** argv) {
  using namespace dravenix::cli;
  CLI::App app{"dravenix: find, configure and diagnose network printers and print servers"};
  app.require_subcommand(1);
  app.set_version_flag("--version", "dravenix " DRAVENIX_VERSION);
  int exitStatus = kExitOk;
  AddGetCommand(app, exitStatus);
  AddSetCommand(app, exitStatus);
  AddBroadcastCommand(app, exitStatus);
  AddSearchCommands(app, exitStatus);
  AddDiagnosisCommands(app, exitStatus);
  AddConfigureCommand(app, exitStatus);

  dravenix::platform::SocketsStart();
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
    return kExitUsage;
  } catch (const UsageError& e) {
    PrintError(e.message);
    return kExitUsage;
  } catch (const std::exception& e) {
    PrintError(e.what());
    return kExitFailed;
  }
  dravenix::platform::SocketsStop();
  return exitStatus;
}
