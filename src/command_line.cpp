/*
 * Walks the arguments once, handing each option to take_option, which looks it up in the rules and
 * passes a match to take. Both loops test stopped(), so an ending or unknown option leaves log_ at
 * 0.
 */
#include "command_line.h"

#include <algorithm>

CommandLine::CommandLine(const std::vector<std::string> &args,
                         const std::vector<OptionRule> &rules) {
  for (size_t i = 1; i < args.size() && !stopped(); i++) {
    const std::string &arg = args[i];
    if (arg == "--") {
      if (i + 1 < args.size())
        log_ = i + 1;
      return;
    }
    // The size test makes an empty argument the log and assures take_option of a second character.
    if (arg.size() < 2 || arg[0] != '-') {
      log_ = i;
      return;
    }
    take_option(arg, rules);
  }
}

bool CommandLine::has(int id) const {
  return std::find(given_.begin(), given_.end(), id) != given_.end();
}

void CommandLine::take_option(const std::string &arg, const std::vector<OptionRule> &rules) {
  if (arg[1] == '-') {
    std::string_view name = std::string_view(arg).substr(2);
    auto rule = std::find_if(rules.begin(), rules.end(),
                             [&](const OptionRule &r) { return r.name == name; });
    if (rule == rules.end())
      unknown_ = arg;
    else
      take(*rule);
    return;
  }
  // In "-nhx" n is recorded, h stops the loop and x is never looked up.
  for (size_t k = 1; k < arg.size() && !stopped(); k++) {
    auto rule = std::find_if(rules.begin(), rules.end(),
                             [&](const OptionRule &r) { return r.letter == arg[k]; });
    if (rule != rules.end())
      take(*rule);
    else if (static_cast<unsigned char>(arg[k]) < 0x80)
      unknown_ = std::string("-") + arg[k];
    else  // a letter of several bytes is not cut: the whole argument is named
      unknown_ = arg;
  }
}

// An ending option stays out of given_, so has() is false for it; a negative id would go unseen by
// stopped().
void CommandLine::take(const OptionRule &rule) {
  if (rule.ends_program)
    ending_option_ = rule.id;
  else
    given_.push_back(rule.id);
}
