/*
 * Turns a CLI11 command tree into nested JSON. Describe walks the subcommands recursively and
 * calls DescribeOption for each option that has a group. Each level passes its own footer down, so
 * a child that repeats it gets an empty footer.
 */
#include "describe_app.h"

namespace dravenix::cli {
namespace {

nlohmann::json DescribeOption(const CLI::Option& opt) {
  nlohmann::json o;
  nlohmann::json names = nlohmann::json::array();
  if (opt.get_positional()) {
    names.push_back(opt.get_name());
  } else {
    for (const std::string& s : opt.get_snames()) names.push_back("-" + s);
    for (const std::string& l : opt.get_lnames()) names.push_back("--" + l);
  }
  o["names"] = names;
  // CLI11 appends the validators to the type ("INT:INT in [1 - 60]"); the
  // descriptions say the ranges in words.
  std::string value = opt.get_type_size() == 0 ? std::string() : opt.get_type_name();
  // Keeps the type up to the first colon, so "INT:INT in [1 - 60]" becomes "INT". With no colon,
  // find returns npos and substr keeps the whole text; a flag (type size 0) gives "".
  value = value.substr(0, value.find(':'));
  o["value"] = value;
  o["description"] = opt.get_description();
  o["positional"] = opt.get_positional();
  o["required"] = opt.get_required();
  o["repeatable"] = opt.get_items_expected_max() > 1;
  return o;
}

nlohmann::json Describe(const CLI::App& app, const std::string& parentFooter) {
  nlohmann::json d;
  d["name"] = app.get_name();
  d["description"] = app.get_description();
  const std::string footer = app.get_footer();
  d["footer"] = footer == parentFooter ? std::string() : footer;
  d["options"] = nlohmann::json::array();
  for (const CLI::Option* opt : app.get_options()) {
    if (opt->get_group().empty()) continue;  // hidden
    d["options"].push_back(DescribeOption(*opt));
  }
  d["subcommands"] = nlohmann::json::array();
  // The footer handed down is this level's own, so each subcommand is compared with its direct
  // parent, not with the top.
  for (const CLI::App* sub : app.get_subcommands({})) d["subcommands"].push_back(Describe(*sub, footer));
  return d;
}

}  // namespace

nlohmann::json DescribeApp(const CLI::App& app) { return Describe(app, std::string()); }

}  // namespace dravenix::cli
