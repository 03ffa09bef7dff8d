// The command line read as options and the log: options stand before the
// log and are read left to right, short ones alone (-h) or grouped (-hV),
// long ones whole (--help); "--" ends them; the first argument that is not
// an option ("-" alone among them) is the log, and everything after it is
// left alone. An option that ends the program (--help, --version) ends the
// reading where it stands, whatever follows, as an unknown option does.
#ifndef QUORVEL_COMMAND_LINE_H
#define QUORVEL_COMMAND_LINE_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// One option the program takes: its letter after "-", its name after "--",
// the number the program knows it by, and whether it ends the program.
// Options take no value.
struct OptionRule {
  char letter;
  std::string_view name;
  int id;
  bool ends_program;
};

// What the command line asks for.
class CommandLine {
 public:
  // Reads args (args[0] is the program) by the rules.
  CommandLine(const std::vector<std::string> &args, const std::vector<OptionRule> &rules);

  // The option that ends the program, if one came before anything wrong:
  // its id, else -1.
  int ending_option() const { return ending_option_; }
  // An option that is not in the rules, as typed ("--frobnicate", or "-x"
  // out of "-hx"), if one came first; empty if none did.
  const std::string &unknown_option() const { return unknown_; }
  // Whether the option with this id was given before the log.
  bool has(int id) const;
  // The index of the log in args, or 0 if there is none.
  size_t log_index() const { return log_; }

 private:
  // Takes one argument that begins with "-" and is not "-" or "--".
  void take_option(const std::string &arg, const std::vector<OptionRule> &rules);
  void take(const OptionRule &rule);
  bool stopped() const { return ending_option_ >= 0 || !unknown_.empty(); }

  std::vector<int> given_;
  std::string unknown_;
  int ending_option_ = -1;
  size_t log_ = 0;
};

#endif
