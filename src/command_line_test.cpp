// The command line read by a table of options: where the log is, which
// options came before it, and what ends the reading (an option that ends
// the program, an unknown option, "--", the log).
#include "command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

enum { HELP, VERSION, NODES, DAYS, JSON };

// The program's two options that end it, and three flags that stand for
// the options a report may be given.
const std::vector<OptionRule> RULES = {
    {'h', "help", HELP, true},  {'V', "version", VERSION, true}, {'n', "nodes", NODES, false},
    {'d', "days", DAYS, false}, {'j', "json", JSON, false},
};

struct Case {
  const char *name;
  std::vector<std::string> args;  // after the program's own name
  size_t log;                     // index in the whole command line, 0: none
  int ending;
  std::string unknown;
  std::vector<int> given;
};

TEST(CommandLine, ReadsOptionsLeftToRightUpToTheLog) {
  const Case cases[] = {
      {"nothing", {}, 0, -1, "", {}},
      {"a log alone", {"a.log"}, 1, -1, "", {}},
      {"an empty name is a log", {""}, 1, -1, "", {}},
      {"- alone is a log", {"-", "x"}, 1, -1, "", {}},
      {"options after the log are ignored", {"a.log", "-h", "--bogus"}, 1, -1, "", {}},
      {"flags before the log", {"--nodes", "-j", "a.log"}, 3, -1, "", {NODES, JSON}},
      {"grouped short flags", {"-nd", "a.log"}, 2, -1, "", {NODES, DAYS}},
      {"flags without a log", {"-n"}, 0, -1, "", {NODES}},
      {"flags before -", {"-n", "-"}, 2, -1, "", {NODES}},
      {"-- ends the options", {"--", "-odd.log"}, 2, -1, "", {}},
      {"-- alone leaves no log", {"--"}, 0, -1, "", {}},
      {"a log named --", {"--", "--"}, 2, -1, "", {}},
      {"-h after -- is a log", {"-n", "--", "-h"}, 3, -1, "", {NODES}},
      {"--help", {"--help"}, 0, HELP, "", {}},
      {"-h before a log", {"-h", "a.log"}, 0, HELP, "", {}},
      {"--version ends whatever follows", {"--version", "--bogus", "-h"}, 0, VERSION, "", {}},
      {"the first of a group wins", {"-Vh"}, 0, VERSION, "", {}},
      {"an ending option inside a group", {"-nhx"}, 0, HELP, "", {NODES}},
      {"an unknown long option", {"--bogus", "--help"}, 0, -1, "--bogus", {}},
      {"an unknown letter in a group", {"-nxh", "a.log"}, 0, -1, "-x", {NODES}},
      {"no value is taken", {"--help=yes"}, 0, -1, "--help=yes", {}},
      {"no abbreviation", {"--he"}, 0, -1, "--he", {}},
      {"three dashes", {"---"}, 0, -1, "---", {}},
      {"an unknown letter outside ASCII", {"-\xC3\xA9"}, 0, -1, "-\xC3\xA9", {}},
      {"case matters", {"-H"}, 0, -1, "-H", {}},
  };
  const std::vector<int> all = {HELP, VERSION, NODES, DAYS, JSON};
  for (const Case &c : cases) {
    std::vector<std::string> args = {"quorvel"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    CommandLine command(args, RULES);
    EXPECT_EQ(command.log_index(), c.log) << c.name;
    EXPECT_EQ(command.ending_option(), c.ending) << c.name;
    EXPECT_EQ(command.unknown_option(), c.unknown) << c.name;
    for (int id : all) {
      bool expected = std::find(c.given.begin(), c.given.end(), id) != c.given.end();
      EXPECT_EQ(command.has(id), expected) << c.name << ": option " << id;
    }
  }
}

}  // namespace
