// Each command adds its subcommand to the tool; the callback stores the exit status.
#pragma once

#include <CLI/CLI.hpp>

namespace dravenix::cli {

void AddGetCommand(CLI::App& app, int& exitStatus);
void AddSetCommand(CLI::App& app, int& exitStatus);
void AddWalkCommand(CLI::App& app, int& exitStatus);
void AddBroadcastCommand(CLI::App& app, int& exitStatus);
void AddSearchCommands(CLI::App& app, int& exitStatus);
void AddDiagnosisCommands(CLI::App& app, int& exitStatus);
void AddSettingsCommands(CLI::App& app, int& exitStatus);
void AddConfigureCommand(CLI::App& app, int& exitStatus);

}  // namespace dravenix::cli
