// The command line as data: what the man page is made from, so the page
// lists exactly the options the parser knows.
#pragma once

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

namespace dravenix::cli {

// {"name", "description", "footer", "options": [{"names", "value",
// "description", "positional", "required", "repeatable"}], "subcommands": [...]}.
// Hidden options (no group) are left out; a footer equal to the parent's is
// given once, at the top.
nlohmann::json DescribeApp(const CLI::App& app);

}  // namespace dravenix::cli
