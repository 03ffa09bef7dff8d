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
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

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
// and error into the files out and err; returns the exit status, -1 if it
// did not start.
int run_process(const std::vector<std::string> &words, const fs::path &dir, const fs::path &out,
                const fs::path &err) {
  std::wstring command;
  for (const std::string &w : words)
    command += (command.empty() ? L"" : L" ") + quoted(wide(w));
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE files[3] = {
      CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                  0, nullptr),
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
int run_process(const std::vector<std::string> &words, const fs::path &dir, const fs::path &out,
                const fs::path &err) {
  std::vector<char *> argv;
  for (const std::string &w : words)
    argv.push_back(const_cast<char *>(w.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0)
    return -1;
  if (pid == 0) {
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || chdir(dir.c_str()) != 0)
      _exit(126);
    execvp(argv[0], argv.data());
    _exit(127);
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

  Outcome outcome(int status) {
    Outcome r;
    r.raw_out = read_file(dir / ".out");
    r.out = report_lines(r.raw_out);
    r.err = read_file(dir / ".err");
    r.status = status;
    return r;
  }

  // Runs the program in the test folder with these arguments (UTF-8).
  Outcome run(const std::vector<std::string> &args) {
    std::vector<std::string> words = program_command();
    words.insert(words.end(), args.begin(), args.end());
    return outcome(run_process(words, dir, dir / ".out", dir / ".err"));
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
  for (const char *args : {"example.log", "big.log", "", "missing.log"}) {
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
  // with anything to count. The program must not hold the line. Under an
  // emulator, its own memory, as it runs the program on no log, comes on top.
#ifndef _WIN32
  long emulator_kib = 0;
  if (std::string(QUORVEL_EMULATOR) != "") {
    run_shell("$Q");
    struct rusage usage;
    getrusage(RUSAGE_CHILDREN, &usage);
    emulator_kib = usage.ru_maxrss;
  }
#endif
  Outcome r = run_shell("head -c 300000000 /dev/zero | tr '\\0' 'x' | $Q /dev/stdin");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\n to         0          0       0       0       0       0k       0k"),
            std::string::npos);
#ifndef _WIN32
  struct rusage usage;
  getrusage(RUSAGE_CHILDREN, &usage);
  EXPECT_LT(usage.ru_maxrss, 16 * 1024 + emulator_kib) << "peak resident set of a child, KiB";
#endif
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

}  // namespace
