// The front end as a user meets it: the quorvel program started with an
// argument vector in a folder of its own, with its whole output, its error
// output and its exit status. The cases that need a Unix shell (pipes,
// FIFOs, /dev/full, /proc) run it through bash and are skipped on Windows.
#include <gtest/gtest.h>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#endif
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "testing/json_check.h"
#include "testing/test_logs.h"

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
const bool ON_WINDOWS = true;
#else
const bool ON_WINDOWS = false;
#endif

#ifndef QUORVEL_EMULATOR
#define QUORVEL_EMULATOR ""
#endif

// AddressSanitizer reserves terabytes of address space for its shadow
// memory, so a program built with it cannot run under a limit on its
// address space.
#if defined(__SANITIZE_ADDRESS__)
#define QUORVEL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVEL_ASAN 1
#endif
#endif

struct Outcome {
  std::string out;      // standard output, each CR LF of Windows text mode read as LF
  std::string raw_out;  // standard output as written
  std::string err;
  int status;
};

std::string read_file(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Each LF as CR LF.
std::string crlf(const std::string &text) {
  std::string lines;
  for (char c : text) {
    if (c == '\n')
      lines += '\r';
    lines += c;
  }
  return lines;
}

// The report as it reads, whatever the platform's line ends: on Windows each
// CR LF as LF, and a failure for a line feed without its CR.
std::string report_lines(const std::string &raw) {
  if (!ON_WINDOWS)
    return raw;
  std::string lines;
  for (size_t i = 0; i < raw.size(); i++) {
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')
      continue;
    if (raw[i] == '\n' && (i == 0 || raw[i - 1] != '\r'))
      ADD_FAILURE() << "line feed without CR at byte " << i;
    lines += raw[i];
  }
  return lines;
}

// The emulator's command line, if the program runs under one, and then the
// program: what starts it.
std::vector<std::string> program_command() {
  std::vector<std::string> words;
  std::istringstream emulator(QUORVEL_EMULATOR);
  for (std::string word; emulator >> word;)
    words.push_back(word);
  words.push_back(QUORVEL_BINARY);
  return words;
}

#ifdef _WIN32
std::wstring wide(const std::string &utf8) { return fs::u8path(utf8).wstring(); }

// One argument in the form that the C runtime and CommandLineToArgvW read
// back as it is: quoted if it holds a space, a tab or a quote or is empty,
// with the backslashes before a quote doubled.
std::wstring quoted(const std::wstring &arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos)
    return arg;
  std::wstring q = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      backslashes++;
    } else {
      q.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
      backslashes = 0;
    }
    q += c;
  }
  q.append(2 * backslashes, L'\\');
  return q + L"\"";
}

// Runs words[0] with the arguments words in folder dir, its standard output
// and error into the files out and err, its standard input the bytes of
// *input through a pipe (NUL if input is null); returns the exit status, -1
// if it did not start.
int run_process(const std::vector<std::string> &words, const fs::path &dir, const fs::path &out,
                const fs::path &err, const std::string *input = nullptr) {
  std::wstring command;
  for (const std::string &w : words)
    command += (command.empty() ? L"" : L" ") + quoted(wide(w));
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE feed = nullptr;  // the write end of the pipe, the test's own
  HANDLE in = nullptr;
  if (input != nullptr) {
    if (!CreatePipe(&in, &feed, &inherit, 1 << 16) ||
        !SetHandleInformation(feed, HANDLE_FLAG_INHERIT, 0))
      return -1;
  } else {
    in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     OPEN_EXISTING, 0, nullptr);
  }
  HANDLE files[3] = {
      in,
      CreateFileW(out.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr),
      CreateFileW(err.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0,
                  nullptr)};
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = files[0];
  startup.hStdOutput = files[1];
  startup.hStdError = files[2];
  PROCESS_INFORMATION process = {};
  std::wstring program = wide(words[0]);
  BOOL started = CreateProcessW(program.c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr,
                                dir.c_str(), &startup, &process);
  for (HANDLE h : files)
    CloseHandle(h);
  if (feed != nullptr) {
    for (size_t at = 0; started && at < input->size();) {
      DWORD n = 0;
      if (!WriteFile(feed, input->data() + at, static_cast<DWORD>(input->size() - at), &n, nullptr))
        break;
      at += n;
    }
    CloseHandle(feed);
  }
  if (!started)
    return -1;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return static_cast<int>(status);
}
#else
// As above; without input, standard input is the test's own.
int run_process(const std::vector<std::string> &words, const fs::path &dir, const fs::path &out,
                const fs::path &err, const std::string *input = nullptr) {
  std::vector<char *> argv;
  for (const std::string &w : words)
    argv.push_back(const_cast<char *>(w.c_str()));
  argv.push_back(nullptr);
  int feed[2] = {-1, -1};
  if (input != nullptr && pipe2(feed, O_CLOEXEC) != 0)
    return -1;
  pid_t pid = fork();
  if (pid < 0)
    return -1;
  if (pid == 0) {
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || chdir(dir.c_str()) != 0)
      _exit(126);
    if (input != nullptr && dup2(feed[0], 0) < 0)
      _exit(126);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  if (input != nullptr) {
    // A program that ends without reading all of it must not end the test.
    void (*was)(int) = signal(SIGPIPE, SIG_IGN);
    close(feed[0]);
    for (size_t at = 0; at < input->size();) {
      ssize_t n = write(feed[1], input->data() + at, input->size() - at);
      if (n <= 0)
        break;
      at += static_cast<size_t>(n);
    }
    close(feed[1]);
    signal(SIGPIPE, was);
  }
  int w;
  if (waitpid(pid, &w, 0) != pid)
    return -1;
  return WIFEXITED(w) ? WEXITSTATUS(w) : -1;
}
#endif

class FrontEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    dir = fs::temp_directory_path() / ("quorvel-test-" + std::to_string(random()));
    ASSERT_TRUE(fs::create_directory(dir)) << dir;
    example = read_file(QUORVEL_SOURCE_DIR "/examples/sample.log");
    ASSERT_NE(example, "");
    write_file(dir / "example.log", example);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  // What standard output holds: a text report, whose lines end as the
  // platform's text files do, or data (JSON), whose bytes are as written.
  enum class Form { TEXT, DATA };

  Outcome outcome(int status, Form form = Form::TEXT) {
    Outcome r;
    r.raw_out = read_file(dir / ".out");
    r.out = form == Form::TEXT ? report_lines(r.raw_out) : r.raw_out;
    r.err = read_file(dir / ".err");
    r.status = status;
    return r;
  }

  // Runs the program in the test folder with these arguments (UTF-8), and
  // the bytes of *input through a pipe as its standard input if given.
  Outcome run(const std::vector<std::string> &args, const std::string *input = nullptr,
              Form form = Form::TEXT) {
    std::vector<std::string> words = program_command();
    words.insert(words.end(), args.begin(), args.end());
    return outcome(run_process(words, dir, dir / ".out", dir / ".err", input), form);
  }
  Outcome run_json(const std::vector<std::string> &args, const std::string *input = nullptr) {
    return run(args, input, Form::DATA);
  }

  // Runs a bash command line in the test folder, with $Q the program.
  Outcome run_shell(const std::string &command) {
    std::string q;
    for (const std::string &w : program_command())
      q += (q.empty() ? "" : " ") + w;
    std::string script = "cd '" + dir.string() + "' && Q='" + q + "' && " + command;
    return outcome(run_process({"bash", "-c", script}, dir, dir / ".out", dir / ".err"));
  }

  // The report of the log as the analysis makes it, from "Please wait...".
  static std::string report(const std::string &log) { return report_of(log); }

  fs::path dir;
  std::string example;
};

#define SKIP_WITHOUT_UNIX_SHELL()                                    \
  do {                                                               \
    if (ON_WINDOWS)                                                  \
      GTEST_SKIP() << "needs a Unix shell, its pipes and its files"; \
  } while (0)

const std::string BANNER = "\nQuorvel v1.2\nAuthor: the Quorvel developers\n\nCommand Line = ";
const std::string BIN = QUORVEL_BINARY;

TEST_F(FrontEnd, MissingArgument) {
  Outcome r = run({});
  EXPECT_EQ(r.out,
            BANNER + BIN + " \nToo few parameters.\nUsage: quorvel <file_log>\n\nErrorLevel = 1\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
}

TEST_F(FrontEnd, FilesThatDoNotOpen) {
  struct {
    const char *name, *path;
  } cases[] = {{"missing file", "no such.log"},
               {"a directory", "."},
               {"an empty name", ""},
               {"missing file with a Cyrillic name", "\xD0\xBD\xD0\xB5\xD1\x82.log"}};
  for (const auto &c : cases) {
    Outcome r = run({c.path});
    EXPECT_EQ(r.out, BANNER + BIN + " " + c.path + " \nChecking file " + c.path + "\nFile '" +
                         c.path + "' does not exist.\n\nErrorLevel = -1\n")
        << c.name;
    EXPECT_EQ(r.status, 255) << c.name;
  }
}

TEST_F(FrontEnd, AnalysesTheFirstArgument) {
  Outcome one = run({"example.log"});
  EXPECT_EQ(one.status, 0);
  ASSERT_EQ(
      one.out.rfind(BANNER + BIN + " example.log \nChecking file example.log\nPlease wait...\n", 0),
      0u);
  EXPECT_NE(one.out.find("\nAddress          Calls (%)"), std::string::npos);
  ASSERT_GE(one.out.size(), 17u);
  EXPECT_EQ(one.out.substr(one.out.size() - 17), "\n\nErrorLevel = 0\n");

  // Further arguments are echoed and ignored; a path with spaces is one.
  fs::rename(dir / "example.log", dir / "my log.txt");
  Outcome more = run({"my log.txt", "second", "third"});
  std::string report = one.out.substr(one.out.find("\nPlease wait..."));
  EXPECT_EQ(more.out,
            BANNER + BIN + " my log.txt second third \nChecking file my log.txt" + report);
  EXPECT_EQ(more.status, 0);
}

// The version that project() in CMakeLists.txt gives, empty if not found.
std::string project_version() {
  std::string cmake = read_file(QUORVEL_SOURCE_DIR "/CMakeLists.txt");
  const std::string mark = "project(quorvel VERSION ";
  size_t at = cmake.find(mark);
  if (at == std::string::npos)
    return "";
  at += mark.size();
  return cmake.substr(at, cmake.find_first_not_of("0123456789.", at) - at);
}

// The lines of text from the one that begins with first up to the next
// empty line.
std::vector<std::string> paragraph(const std::string &text, const std::string &first) {
  std::vector<std::string> lines;
  size_t at = text.find("\n" + first);
  if (at == std::string::npos)
    return lines;
  std::istringstream in(text.substr(at + 1));
  for (std::string line; std::getline(in, line) && !line.empty();)
    lines.push_back(line);
  return lines;
}

TEST_F(FrontEnd, HelpAndVersionEndTheProgramWhereTheyStand) {
  const std::string version = project_version();
  ASSERT_NE(version, "");
  Outcome help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("Usage: quorvel [OPTION]... LOG [IGNORED]...\n"
                           "       quorvel --help | --version\n\n",
                           0),
            0u)
      << help.out;
  for (const char *part : {"fixed-column", "standard input", "\nExit status", "\n  2 "})
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  // Every option in the list has an example that uses it.
  std::vector<std::string> options = paragraph(help.out, "Options");
  std::vector<std::string> examples = paragraph(help.out, "Examples:");
  ASSERT_GT(options.size(), 2u);
  ASSERT_GT(examples.size(), 2u);
  for (const std::string &line : options) {
    std::istringstream words(line);
    std::string word;
    if (!(words >> word) || word[0] != '-')
      continue;  // the text of an option goes on
    bool shown = false;
    do {
      if (word.back() == ',')
        word.pop_back();
      for (const std::string &example : examples)
        shown = shown || (" " + example + " ").find(" quorvel " + word + " ") != std::string::npos;
    } while (words >> word && word[0] == '-');
    EXPECT_TRUE(shown) << "no example for: " << line;
  }
  struct {
    const char *name;
    std::vector<std::string> args;
    bool help;  // else the version
  } cases[] = {
      {"-h", {"-h"}, true},
      {"help before a log", {"-h", "example.log"}, true},
      {"help before an unknown option", {"--help", "--bogus"}, true},
      {"grouped, help first", {"-hV"}, true},
      {"--version", {"--version"}, false},
      {"-V", {"-V"}, false},
      {"grouped, version first", {"-Vh"}, false},
      {"version before a missing log", {"-V", "missing.log"}, false},
  };
  for (const auto &c : cases) {
    Outcome r = run(c.args);
    EXPECT_EQ(r.out, c.help ? help.out : "quorvel " + version + "\n") << c.name;
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
  }
}

TEST_F(FrontEnd, UnknownOptionIsNamedOnStandardErrorAlone) {
  struct {
    const char *name;
    std::vector<std::string> args;
    const char *named;
  } cases[] = {
      {"a long option", {"--bogus"}, "--bogus"},
      {"before a log", {"-x", "example.log"}, "-x"},
      {"before --help", {"--bogus", "--help"}, "--bogus"},
      {"the first letter of a group", {"-xh"}, "-x"},
      {"a value given to an option", {"--help=yes"}, "--help=yes"},
      {"an abbreviation", {"--vers"}, "--vers"},
      {"an option this build does not have", {"--node", "example.log"}, "--node"},
      {"an unknown letter after known ones", {"-njq", "example.log"}, "-q"},
  };
  for (const auto &c : cases) {
    Outcome r = run(c.args);
    // Standard error is text: CR LF on Windows.
    EXPECT_EQ(report_lines(r.err),
              std::string("quorvel: unknown option '") + c.named + "'; try 'quorvel --help'\n")
        << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.status, 2) << c.name;
  }
}

// --nodes and --days add their tables after the address table, before the
// ErrorLevel line, in the order nodes then days, however the options come.
TEST_F(FrontEnd, NodeAndDayTablesFollowTheAddressTable) {
  CounterTables both{true, true}, nodes{true, false}, days{false, true};
  struct {
    const char *name;
    std::vector<std::string> args;
    CounterTables tables;
  } cases[] = {
      {"--nodes", {"--nodes", "example.log"}, nodes},
      {"-n", {"-n", "example.log"}, nodes},
      {"--days", {"--days", "example.log"}, days},
      {"grouped -dn", {"-dn", "example.log"}, both},
      {"--days --nodes", {"--days", "--nodes", "example.log"}, both},
      {"an option after the log is ignored", {"example.log", "--nodes"}, CounterTables()},
  };
  for (const auto &c : cases) {
    Outcome r = run(c.args);
    EXPECT_EQ(r.status, 0) << c.name;
    const size_t from = r.out.find("\nPlease wait...");
    ASSERT_NE(from, std::string::npos) << c.name;
    EXPECT_EQ(r.out.substr(from), tables_report_of(example, c.tables) + "\n\nErrorLevel = 0\n")
        << c.name;
    EXPECT_EQ(r.out.find("\nAddress                  In") != std::string::npos, c.tables.nodes)
        << c.name;
  }
}

// --json: the one document on standard output, with LF line ends on every
// system, the same as the pass makes it, and the exit status of the text
// report in every case.
TEST_F(FrontEnd, JsonIsTheOnlyOutput) {
  Outcome r = run_json({"--json", "example.log"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.raw_out.find('\r'), std::string::npos);
  std::string expected = json_report_of(example, 0, every_pass_path().back(), "example.log");
  const std::string test_version = "\"0.0-test\"";
  expected.replace(expected.find(test_version), test_version.size(), "\"" QUORVEL_VERSION "\"");
  EXPECT_EQ(r.raw_out, expected);
  std::string why;
  EXPECT_TRUE(json_is_valid(r.raw_out, &why)) << why;
  if (have_jq()) {
    EXPECT_TRUE(jq_accepts(r.raw_out));
  }

  struct {
    const char *name;
    std::vector<std::string> args;
    std::string document;
    int status;
  } errors[] = {
      {"no log", {"-j"}, "{\n \"error\": \"Too few parameters.\",\n \"error_level\": 1\n}\n", 1},
      {"a log that does not open",
       {"--json", "missing.log"},
       "{\n \"program\": \"quorvel\",\n \"version\": \"" QUORVEL_VERSION
       "\",\n \"log\": \"missing.log\",\n \"error\": \"File 'missing.log' does not "
       "exist.\",\n \"error_level\": -1\n}\n",
       255},
  };
  for (const auto &c : errors) {
    Outcome e = run_json(c.args);
    EXPECT_EQ(e.raw_out, c.document) << c.name;
    EXPECT_EQ(e.status, c.status) << c.name;
    EXPECT_EQ(e.err, "") << c.name;
  }
}

TEST_F(FrontEnd, DoubleDashEndsTheOptions) {
  // A log whose name begins with "-" is read after "--"; "--" with nothing
  // after it leaves no log, as an empty command line does; options after
  // the log are echoed and ignored.
  write_file(dir / "-odd.log", example);
  const std::string analysed = report(example) + "\n\nErrorLevel = 0\n";
  struct {
    const char *name;
    std::vector<std::string> args;
    std::string after_echo;
    int status;
  } cases[] = {
      {"a log named -odd.log", {"--", "-odd.log"}, "\nChecking file -odd.log" + analysed, 0},
      {"-h after --",
       {"--", "-h"},
       "\nChecking file -h\nFile '-h' does not exist.\n\nErrorLevel = -1\n",
       255},
      {"options after the log",
       {"example.log", "-h", "--bogus"},
       "\nChecking file example.log" + analysed,
       0},
      {"-- alone",
       {"--"},
       "\nToo few parameters.\nUsage: quorvel <file_log>\n\nErrorLevel = 1\n",
       1},
  };
  for (const auto &c : cases) {
    Outcome r = run(c.args);
    std::string echo;
    for (const std::string &arg : c.args)
      echo += " " + arg;
    EXPECT_EQ(r.out, BANNER + BIN + echo + " " + c.after_echo) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
  }
}

TEST_F(FrontEnd, DashReadsStandardInputAsBytes) {
  // Through a pipe on every system: CR LF line ends and a Ctrl-Z inside a
  // line give the same report as the plain log (a standard input read in
  // Windows' text mode would end at that Ctrl-Z).
  std::string with_ctrl_z = example;
  size_t at = with_ctrl_z.find("ECHO 212 messages");
  ASSERT_NE(at, std::string::npos);
  with_ctrl_z.insert(at + 8, "\x1A");
  struct {
    const char *name;
    std::string input, log;
  } cases[] = {
      {"the example log", example, example},
      {"CR LF and Ctrl-Z", crlf(with_ctrl_z) + "\x1A", example},
      {"nothing", "", ""},
  };
  for (const auto &c : cases) {
    Outcome r = run({"-"}, &c.input);
    EXPECT_EQ(r.out, BANNER + BIN + " - \nChecking file -" + report(c.log) + "\n\nErrorLevel = 0\n")
        << c.name;
    EXPECT_EQ(r.status, 0) << c.name;
  }
  if (!ON_WINDOWS) {
    // No standard input at all: as a log that does not open.
    Outcome closed = run_shell("$Q - <&-");
    EXPECT_EQ(closed.out, BANNER + BIN +
                              " - \nChecking file -\nFile '-' does not exist.\n\n"
                              "ErrorLevel = -1\n");
    EXPECT_EQ(closed.status, 255);
  }
}

TEST_F(FrontEnd, JsonFromStandardInputIsTheDocumentWithLfLineEnds) {
  // "type A.LOG | quorvel.exe --json -": a log with CR LF line ends and a
  // Ctrl-Z inside a line, read in binary, gives the document of the plain
  // log, whose lines end in LF alone on every system (a standard output in
  // Windows' text mode would put CR before each), and nothing after it: no
  // prompt for a key.
  std::string with_ctrl_z = example;
  size_t at = with_ctrl_z.find("ECHO 212 messages");
  ASSERT_NE(at, std::string::npos);
  with_ctrl_z.insert(at + 8, "\x1A");
  const std::string input = crlf(with_ctrl_z) + "\x1A";
  Outcome r = run_json({"--json", "-"}, &input);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.raw_out.find('\r'), std::string::npos);
  std::string expected = json_report_of(example, 0, every_pass_path().back(), "-");
  const std::string test_version = "\"0.0-test\"";
  expected.replace(expected.find(test_version), test_version.size(), "\"" QUORVEL_VERSION "\"");
  EXPECT_EQ(r.raw_out, expected);
}

TEST_F(FrontEnd, ReportLinesEndAsThePlatformsTextFiles) {
  // Every line feed of the report becomes CR LF on Windows, and only there;
  // every other byte, 0xC0 0xC4 of the file request line too, is as written.
  Outcome r = run({"example.log"});
  std::string lines = BANNER + BIN + " example.log \nChecking file example.log" + report(example) +
                      "\n\nErrorLevel = 0\n";
  ASSERT_NE(lines.find("\n \xC0\xC4 File Request of FILES.LST\n"), std::string::npos);
  EXPECT_EQ(r.raw_out, ON_WINDOWS ? crlf(lines) : lines);
  EXPECT_EQ(r.status, 0);
}

TEST_F(FrontEnd, LogIsReadAsBytes) {
  // CR LF line ends, a Ctrl-Z inside a line of another program, and one as
  // the file's last byte: the same calls as in the plain log. A reader that
  // stopped at the first Ctrl-Z would miss all of them from the second call.
  std::string log = example;
  size_t at = log.find("ECHO 212 messages");
  ASSERT_NE(at, std::string::npos);
  log.insert(at + 8, "\x1A");
  write_file(dir / "ctrl-z.log", crlf(log) + "\x1A");
  Outcome r = run({"ctrl-z.log"});
  EXPECT_EQ(r.status, 0);
  ASSERT_NE(r.out.find("\nPlease wait..."), std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(r.out.find("\nPlease wait...")), report(example) + "\n\nErrorLevel = 0\n");
  EXPECT_NE(r.out.find("\nConnection from Tundra Relay (2:463/68@fidonet) at 31200/ARQ/V34"),
            std::string::npos);
}

TEST_F(FrontEnd, PathOutsideAscii) {
  // The path opens, and every line that names it shows it as typed (UTF-8
  // when the report goes to a file or a pipe).
  const std::string name = "\xD0\xB6\xD1\x83\xD1\x80\xD0\xBD\xD0\xB0\xD0\xBB.log";  // журнал.log
  write_file(dir / fs::u8path(name), example);
  Outcome r = run({name});
  EXPECT_EQ(r.out, BANNER + BIN + " " + name + " \nChecking file " + name + report(example) +
                       "\n\nErrorLevel = 0\n");
  EXPECT_EQ(r.status, 0);
}

TEST_F(FrontEnd, LogThatTheMailerHoldsOpenForWriting) {
  // The mailer keeps its log open while it runs and lets others read it
  // only; the line it has just written is read too.
  const std::string line = "+ 16 Jun 10:00:00 BINK Ring\n";
#ifdef _WIN32
  HANDLE mailer = CreateFileW((dir / "example.log").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(mailer, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(mailer, line.data(), static_cast<DWORD>(line.size()), &written, nullptr));
#else
  int mailer = open((dir / "example.log").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(mailer, 0);
  ASSERT_EQ(write(mailer, line.data(), line.size()), static_cast<ssize_t>(line.size()));
#endif
  Outcome r = run({"example.log"});
#ifdef _WIN32
  CloseHandle(mailer);
#else
  close(mailer);
#endif
  std::string expected = report(example + line);
  ASSERT_NE(expected, report(example)) << "the added line must show in the report";
  EXPECT_EQ(r.out, BANNER + BIN + " example.log \nChecking file example.log" + expected +
                       "\n\nErrorLevel = 0\n");
  EXPECT_EQ(r.status, 0);
}

TEST_F(FrontEnd, WriteErrorIsNotSuccess) {
  SKIP_WITHOUT_UNIX_SHELL();
  // The report fails at its end (a short one), part way through the pass (a
  // report far larger than the output buffer), or on a message.
  std::string big = "for i in $(seq 400); do cat example.log; done >big.log && ";
  for (const char *args : {"example.log", "big.log", "", "missing.log", "--help", "-V"}) {
    Outcome r = run_shell(big + "$Q " + args + " >/dev/full");
    EXPECT_EQ(r.err, "quorvel: write error: No space left on device\n") << args;
    EXPECT_EQ(r.status, 255) << args;
  }
  Outcome closed = run_shell("$Q example.log >&-");
  EXPECT_EQ(closed.err, "quorvel: write error: Bad file descriptor\n");
  EXPECT_EQ(closed.status, 255);
}

TEST_F(FrontEnd, ReadErrorEndsThePassWithErrorLevelMinusOne) {
  SKIP_WITHOUT_UNIX_SHELL();
  Outcome r = run_shell("$Q /proc/self/mem");
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out,
            BANNER + BIN + " /proc/self/mem \nChecking file /proc/self/mem\nPlease wait...\n" +
                "\n\n                  CallsIn   CallsOut   ToBBS   Nulls  Freq's  KB/Sent  KB/Rec."
                "\n to         0          0       0       0       0       0k       0k"
                "\n\nAddress          Calls (%) [Total mailer connections: 0]"
                "\nError reading file '/proc/self/mem'.\n\nErrorLevel = -1\n");
}

TEST_F(FrontEnd, LogsFromPipesAndFifos) {
  SKIP_WITHOUT_UNIX_SHELL();
  std::string expected = run_shell("$Q example.log").out;
  ASSERT_NE(expected.find("Please wait"), std::string::npos);
  std::string report = expected.substr(expected.find("\nPlease wait..."));
  struct {
    const char *name, *command, *path;
  } cases[] = {
      {"stdin redirected", "$Q /dev/stdin < example.log", "/dev/stdin"},
      {"stdin from a pipe", "cat example.log | $Q /dev/stdin", "/dev/stdin"},
      {"process substitution", "gzip -c example.log >log.gz && $Q <(gzip -dc log.gz)", nullptr},
      {"a FIFO", "mkfifo fifo && { cat example.log >fifo & } && $Q fifo", "fifo"},
      {"- from a pipe", "cat example.log | $Q -", "-"},
      {"- from a file", "$Q - < example.log", "-"},
  };
  for (const auto &c : cases) {
    Outcome r = run_shell(c.command);
    EXPECT_EQ(r.status, 0) << c.name;
    size_t at = r.out.find("\nPlease wait...");
    ASSERT_NE(at, std::string::npos) << c.name << ": " << r.out;
    EXPECT_EQ(r.out.substr(at), report) << c.name;
    if (c.path != nullptr) {
      EXPECT_NE(r.out.find(std::string("\nChecking file ") + c.path + "\n"), std::string::npos)
          << c.name;
    }
  }
}

TEST_F(FrontEnd, HugeLineWithoutLineFeedInConstantMemory) {
  SKIP_WITHOUT_UNIX_SHELL();
  // 300 MB of one character and no line feed: cut into lines of 256, none
  // with anything to count. The program must not hold the line. Its peak is
  // taken by /usr/bin/time around it alone: a child forked from this test
  // starts with the test's own pages, more than the bound under a sanitizer.
  // Under an emulator, its own memory, as it runs the program on no log,
  // comes on top.
  const bool timed = fs::exists("/usr/bin/time");
  const std::string peak = timed ? "/usr/bin/time -q -f %M -o " : "";
  long emulator_kib = 0;
  if (timed && std::string(QUORVEL_EMULATOR) != "") {
    run_shell(peak + "emulator.kib $Q");
    emulator_kib = std::strtol(read_file(dir / "emulator.kib").c_str(), nullptr, 10);
  }
  Outcome r = run_shell("head -c 300000000 /dev/zero | tr '\\0' 'x' | " +
                        (timed ? peak + "program.kib " : "") + "$Q /dev/stdin");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\n to         0          0       0       0       0       0k       0k"),
            std::string::npos);
  if (!timed)
    GTEST_SKIP() << "the peak memory needs /usr/bin/time (Debian: time)";
  const long program_kib = std::strtol(read_file(dir / "program.kib").c_str(), nullptr, 10);
  EXPECT_GT(program_kib, 0) << "the peak as /usr/bin/time wrote it";
  EXPECT_LT(program_kib, 16 * 1024 + emulator_kib) << "peak resident set of the program, KiB";
}

TEST_F(FrontEnd, BinaryDataAndZeroBytes) {
  std::mt19937 rng(2024);
  std::string bytes(2000000, '\0');
  for (char &c : bytes)
    c = static_cast<char>(rng());
  write_file(dir / "bin.log", bytes);
  write_file(dir / "nul.log", std::string("a:b\0cRing\0\n", 11));
  for (const char *name : {"bin.log", "nul.log"}) {
    Outcome r = run({name});
    EXPECT_EQ(r.status, 0) << name;
    EXPECT_NE(r.out.find("\nChecking file " + std::string(name) + "\nPlease wait...\n"),
              std::string::npos)
        << name;
    EXPECT_EQ(r.err, "") << name;
  }
}

#ifndef _WIN32
// Runs of the program that a shell command cannot time or set up: the test
// holds its standard input open, chooses its standard output, limits its
// resources, and sees how long it takes to end.
struct Limits {
  rlim_t address_space = RLIM_INFINITY;
  rlim_t file_size = RLIM_INFINITY;
};

// Starts the program with args, standard input and output from the
// descriptors in and out, standard error into the file err, in folder dir.
// Descriptors of the test that should not reach it are opened close-on-exec.
pid_t start_program(const std::vector<std::string> &args, int in, int out, const fs::path &err,
                    const fs::path &dir, const Limits &limits = Limits()) {
  std::vector<std::string> words = program_command();
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (const std::string &w : words)
    argv.push_back(const_cast<char *>(w.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid != 0)
    return pid;
  int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (e < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(e, 2) < 0 || chdir(dir.c_str()) != 0)
    _exit(126);
  struct rlimit as = {limits.address_space, limits.address_space};
  struct rlimit fsize = {limits.file_size, limits.file_size};
  if (setrlimit(RLIMIT_AS, &as) != 0 || setrlimit(RLIMIT_FSIZE, &fsize) != 0)
    _exit(126);
  // Past the file size limit a write fails with EFBIG, as on a full disk,
  // instead of the signal ending the program.
  signal(SIGXFSZ, SIG_IGN);
  execvp(argv[0], argv.data());
  _exit(127);
}

// Waits up to limit for pid to end: its exit status, or 128 plus the signal
// that ended it, or -1 if it was still running (it is killed then).
int wait_for(pid_t pid, std::chrono::milliseconds limit) {
  auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int w;
    pid_t done = waitpid(pid, &w, WNOHANG);
    if (done == pid)
      return WIFEXITED(w) ? WEXITSTATUS(w) : WIFSIGNALED(w) ? 128 + WTERMSIG(w) : -1;
    if (done < 0)
      return -1;
    if (std::chrono::steady_clock::now() >= until) {
      kill(pid, SIGKILL);
      waitpid(pid, &w, 0);
      return -1;
    }
    usleep(2000);
  }
}

// Writes all of data to fd; false if the reader is gone.
bool write_all(int fd, const std::string &data) {
  for (size_t at = 0; at < data.size();) {
    ssize_t n = write(fd, data.data() + at, data.size() - at);
    if (n <= 0)
      return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

// A log that a process of its own writes into a pipe, as a mailer that is
// still running would: the process runs write_log on the pipe's write end
// and ends when it returns, or is killed when the pipe is done with. The
// read end is for the program; the caller closes its own copy.
struct HeldPipe {
  int read_end = -1;
  pid_t writer = -1;

  explicit HeldPipe(const std::function<void(int)> &write_log) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
      return;
    writer = fork();
    if (writer == 0) {
      close(fds[0]);
      signal(SIGPIPE, SIG_DFL);  // a writer whose reader is gone ends
      write_log(fds[1]);
      _exit(0);
    }
    close(fds[1]);
    read_end = fds[0];
  }
  ~HeldPipe() {
    if (read_end >= 0)
      close(read_end);
    if (writer > 0) {
      kill(writer, SIGKILL);
      waitpid(writer, nullptr, 0);
    }
  }
  HeldPipe(const HeldPipe &) = delete;
  HeldPipe &operator=(const HeldPipe &) = delete;
};
#endif

#define SKIP_WITHOUT_POSIX()                                                       \
  do {                                                                             \
    if (ON_WINDOWS)                                                                \
      GTEST_SKIP() << "starts the program with POSIX pipes, limits and terminals"; \
  } while (0)

TEST_F(FrontEnd, FailedWriteEndsTheRunAtOnce) {
  SKIP_WITHOUT_POSIX();
#ifndef _WIN32
  // The log comes from a mailer that keeps it open for 3 seconds more; the
  // report cannot be written, at its first line or part way through the
  // pass. The program does not wait for the log to end: it stops at the
  // failed write, says why and ends with status 255, and what went out of
  // the report before the failure is its beginning, with nothing after it.
  std::string sessions;
  for (int i = 0; i < 3000; i++)
    sessions += log_line("Connect 2400") + "\n" +
                log_line("Node " + std::to_string(i) + " (1:" + std::to_string(i) + "/1@fidonet)") +
                "\n";
  const rlim_t written = 8192;
  struct {
    const char *name;
    const std::string &log;
    bool full_disk;  // else a file that may grow by `written` bytes only
  } cases[] = {
      {"a full disk from the start", example, true},
      {"a file that fills part way through the pass", sessions, false},
  };
  for (const auto &c : cases) {
    std::string expected = BANNER + BIN + " /dev/stdin \nChecking file /dev/stdin" + report(c.log) +
                           "\n\nErrorLevel = 0\n";
    if (!c.full_disk) {
      ASSERT_GT(expected.size(), (1u << 16) + written) << "the report would not fill the file";
    }
    int out = c.full_disk ? open("/dev/full", O_WRONLY)
                          : open((dir / "report").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(out, 0) << c.name;
    HeldPipe log([&](int fd) {
      if (write_all(fd, c.log))
        sleep(3);
    });
    ASSERT_GE(log.read_end, 0);
    Limits limits;
    if (!c.full_disk)
      limits.file_size = written;
    auto begin = std::chrono::steady_clock::now();
    pid_t pid = start_program({"/dev/stdin"}, log.read_end, out, dir / ".err", dir, limits);
    close(out);
    ASSERT_GT(pid, 0);
    int status = wait_for(pid, std::chrono::milliseconds(10000));
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - begin);
    EXPECT_LT(took.count(), 1000) << c.name << ": ms until the program ended";
    EXPECT_EQ(status, 255) << c.name;
    EXPECT_EQ(read_file(dir / ".err"),
              std::string("quorvel: write error: ") + strerror(c.full_disk ? ENOSPC : EFBIG) + "\n")
        << c.name;
    if (!c.full_disk) {
      EXPECT_TRUE(read_file(dir / "report") == expected.substr(0, written))
          << c.name << ": the file holds " << read_file(dir / "report").size() << " bytes";
    }
  }
#endif
}

TEST_F(FrontEnd, OutOfMemoryEndsTheRunWithAMessage) {
  SKIP_WITHOUT_POSIX();
#if defined(QUORVEL_ASAN)
  GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit under a limit of 32 MiB";
#elif !defined(_WIN32)
  if (std::string(QUORVEL_EMULATOR) != "")
    GTEST_SKIP() << "the emulator itself does not run under a limit of 32 MiB";
  // A hub's log whose remote systems never repeat: the address table grows
  // until memory runs out under a limit of 32 MiB. The program says so and
  // ends with status 255, and is not killed by a signal. The same limit
  // lets it report a small log in full, so it is memory for the table that
  // is lacking, not memory to start in.
  Limits limits;
  limits.address_space = 32u << 20;
  int null = open("/dev/null", O_WRONLY);
  ASSERT_GE(null, 0);
  {
    int small = open((dir / "example.log").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(small, 0);
    pid_t pid = start_program({"example.log"}, small, null, dir / ".err", dir, limits);
    close(small);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(wait_for(pid, std::chrono::milliseconds(10000)), 0) << "the example log";
    EXPECT_EQ(read_file(dir / ".err"), "") << "the example log";
  }
  HeldPipe log([](int fd) {
    // Up to a table of 16 million rows, far past 32 MiB.
    std::string block;
    for (int i = 0; i < 16000000; i++) {
      block += "+ 14 Jun 10:00:00 BINK Connect 2400\n* 14 Jun 10:00:00 BINK Node (" +
               std::to_string(i / 10000) + ":" + std::to_string(i % 10000) + "/1@fidonet)\n";
      if (block.size() >= 1 << 16) {
        if (!write_all(fd, block))
          return;
        block.clear();
      }
    }
  });
  ASSERT_GE(log.read_end, 0);
  pid_t pid = start_program({"/dev/stdin"}, log.read_end, null, dir / ".err", dir, limits);
  close(null);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(wait_for(pid, std::chrono::milliseconds(60000)), 255);
  EXPECT_EQ(read_file(dir / ".err"), "quorvel: out of memory\n");
#endif
}

TEST_F(FrontEnd, TerminalGetsEachLineAsTheLogIsRead) {
  SKIP_WITHOUT_POSIX();
#ifndef _WIN32
  // The report goes to a terminal while the mailer is still writing the
  // log: a session line and a file request line show as soon as the pass
  // has read the lines that make them, before the log ends.
  int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(fcntl(terminal, F_SETFD, FD_CLOEXEC), 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  int screen = open(ptsname(terminal), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(screen, 0);
  struct termios raw;
  ASSERT_EQ(tcgetattr(screen, &raw), 0);
  cfmakeraw(&raw);  // the bytes as written, without CR before LF
  ASSERT_EQ(tcsetattr(screen, TCSANOW, &raw), 0);
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  pid_t pid = start_program({"/dev/stdin"}, fds[0], screen, dir / ".err", dir);
  close(fds[0]);
  close(screen);
  ASSERT_GT(pid, 0);

  std::string shown;
  // Reads what the terminal shows until it holds text, for up to 5 s.
  auto shows = [&](const std::string &text) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (shown.find(text) == std::string::npos && std::chrono::steady_clock::now() < until) {
      struct pollfd p = {terminal, POLLIN, 0};
      if (poll(&p, 1, 100) != 1)
        continue;
      char buf[4096];
      ssize_t n = read(terminal, buf, sizeof buf);
      if (n <= 0)
        break;
      shown.append(buf, static_cast<size_t>(n));
    }
    return shown.find(text) != std::string::npos;
  };
  auto send = [&](const std::string &lines) {
    return write(fds[1], lines.data(), lines.size()) == static_cast<ssize_t>(lines.size());
  };
  const std::string call = log_of({log_line("Ring"), log_line("Connect 2400/ARQ"),
                                   log_line("Node Forty-Two (1:105/42@fidonet)")});
  const std::string request = log_of({log_line("File Request (NEWFILES)")});
  const std::string end = log_of({log_line("Received: 1/2048 Sent: 0/0")});
  EXPECT_TRUE(send(call));
  EXPECT_TRUE(shows("\nConnection from Node Forty-Two (1:105/42@fidonet) at 2400/ARQ"))
      << "shown so far: " << shown;
  EXPECT_TRUE(send(request));
  EXPECT_TRUE(shows("\n \xC0\xC4 File Request of NEWFILES")) << "shown so far: " << shown;
  EXPECT_EQ(shown.find("ErrorLevel"), std::string::npos) << "the log has not ended yet";
  EXPECT_TRUE(send(end));
  close(fds[1]);
  EXPECT_TRUE(shows("\n\nErrorLevel = 0\n")) << "shown so far: " << shown;
  EXPECT_EQ(wait_for(pid, std::chrono::milliseconds(10000)), 0);
  EXPECT_EQ(shown, BANNER + BIN + " /dev/stdin \nChecking file /dev/stdin" +
                       report(call + request + end) + "\n\nErrorLevel = 0\n");
  close(terminal);
#endif
}

#ifndef _WIN32
// What a reader of a pipe has received, gathered as it arrives.
struct PipeReader {
  int fd;
  std::string got;

  // Reads until got holds text or the writers are gone, for up to 5 s.
  bool shows(const std::string &text) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (got.find(text) == std::string::npos && std::chrono::steady_clock::now() < until) {
      struct pollfd p = {fd, POLLIN, 0};
      if (poll(&p, 1, 100) != 1)
        continue;
      char buf[4096];
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0)
        break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got.find(text) != std::string::npos;
  }
};
#endif

TEST_F(FrontEnd, ReportToAPipeIsWrittenBeforeTheLogWaits) {
  SKIP_WITHOUT_POSIX();
#ifndef _WIN32
  // The report goes to a pipe, in blocks, while the mailer still writes
  // the log into a pipe or a FIFO: each session line and file request line
  // reaches the report's reader as soon as the log's lines that make it
  // have arrived, not when the log ends or a block has filled.
  const std::string call = log_of({log_line("Ring"), log_line("Connect 2400/ARQ"),
                                   log_line("Node Forty-Two (1:105/42@fidonet)")});
  const std::string request = log_of({log_line("File Request (NEWFILES)")});
  const std::string end = log_of({log_line("Received: 1/2048 Sent: 0/0")});
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  for (const char *log : {"-", "fifo"}) {
    const bool fifo = std::string(log) == "fifo";
    int in[2], out[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    pid_t pid = start_program({log}, in[0], out[1], dir / ".err", dir);
    close(in[0]);
    close(out[1]);
    ASSERT_GT(pid, 0);
    int writer = in[1];
    if (fifo) {
      close(in[1]);  // the program reads the FIFO; its open waits for this one
      writer = open((dir / "fifo").c_str(), O_WRONLY | O_CLOEXEC);
      ASSERT_GE(writer, 0);
    }
    PipeReader report{out[0], ""};
    EXPECT_TRUE(write_all(writer, call));
    EXPECT_TRUE(report.shows("\nConnection from Node Forty-Two (1:105/42@fidonet) at 2400/ARQ"))
        << log << ": received so far: " << report.got;
    EXPECT_TRUE(write_all(writer, request));
    EXPECT_TRUE(report.shows("\n \xC0\xC4 File Request of NEWFILES"))
        << log << ": received so far: " << report.got;
    EXPECT_EQ(report.got.find("ErrorLevel"), std::string::npos) << log << ": the log goes on";
    EXPECT_TRUE(write_all(writer, end));
    close(writer);
    EXPECT_TRUE(report.shows("\n\nErrorLevel = 0\n")) << log << ": received: " << report.got;
    EXPECT_EQ(wait_for(pid, std::chrono::milliseconds(10000)), 0) << log;
    EXPECT_EQ(report.got, BANNER + BIN + " " + log + " \nChecking file " + log +
                              report_of(call + request + end) + "\n\nErrorLevel = 0\n")
        << log;
    close(out[0]);
  }
#endif
}

TEST_F(FrontEnd, ReaderThatHasGoneIsMetAtTheNextSession) {
  SKIP_WITHOUT_POSIX();
#ifndef _WIN32
  // As "tail -f LOG | quorvel - | head" does: the report's reader quits
  // after the first session while the log stays open. The next session's
  // line meets the closed pipe, and the program ends then, by SIGPIPE or
  // with a write error, not when the log ends.
  int in[2], out[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  pid_t pid = start_program({"-"}, in[0], out[1], dir / ".err", dir);
  close(in[0]);
  close(out[1]);
  ASSERT_GT(pid, 0);
  auto session = [](int i) {
    return log_of({log_line("Ring"), log_line("Connect 2400"),
                   log_line("Node (1:" + std::to_string(i) + "/1@fidonet)")});
  };
  PipeReader report{out[0], ""};
  EXPECT_TRUE(write_all(in[1], session(1)));
  EXPECT_TRUE(report.shows("(1:1/1@fidonet) at 2400")) << "received: " << report.got;
  close(out[0]);
  EXPECT_TRUE(write_all(in[1], session(2)));
  int status = wait_for(pid, std::chrono::milliseconds(5000));
  close(in[1]);
  std::string err = read_file(dir / ".err");
  EXPECT_TRUE(
      status == 128 + SIGPIPE ||
      (status == 255 && err == "quorvel: write error: " + std::string(strerror(EPIPE)) + "\n"))
      << "status " << status << " (-1: still running with the log open), error output: " << err;
#endif
}

TEST_F(FrontEnd, NameInAnotherEncodingIsEchoedAsTyped) {
  SKIP_WITHOUT_POSIX();
  // A POSIX command line is bytes: a name in code page 866 or Latin-1 is
  // shown byte for byte, on every line that names it.
  for (const char *name : {"\xA6\xE3\xE0\xAD\xA0\xAB.log", "caf\xE9.log", "\xFF"}) {
    Outcome r = run({name});
    EXPECT_EQ(r.out, BANNER + BIN + " " + name + " \nChecking file " + name + "\nFile '" + name +
                         "' does not exist.\n\nErrorLevel = -1\n")
        << name;
    EXPECT_EQ(r.status, 255) << name;
    write_file(dir / name, example);
    Outcome found = run({name});
    EXPECT_EQ(found.out, BANNER + BIN + " " + name + " \nChecking file " + name + report(example) +
                             "\n\nErrorLevel = 0\n")
        << name;
  }
}

}  // namespace
