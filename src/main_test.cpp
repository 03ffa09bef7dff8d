// The front end as a user meets it: the quorvel program run by a shell, with
// its whole output, its error output and its exit status.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct Outcome {
  std::string out, err;
  int status;
};

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

class FrontEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/quorvel-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    write_file(dir + "/example.log", read_file(QUORVEL_SOURCE_DIR "/examples/sample.log"));
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

  // Runs a bash command line in the test folder, with $Q the program.
  Outcome run(const std::string &command) {
    std::string script = "cd '" + dir + "' && Q='" QUORVEL_BINARY "' && " + command;
    setenv("QUORVEL_TEST_SCRIPT", script.c_str(), 1);
    int w = std::system(
        ("bash -c 'eval \"$QUORVEL_TEST_SCRIPT\"' >'" + dir + "/.out' 2>'" + dir + "/.err'")
            .c_str());
    Outcome r;
    r.out = read_file(dir + "/.out");
    r.err = read_file(dir + "/.err");
    r.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
    return r;
  }

  std::string dir;
};

const std::string BANNER = "\nQuorvel v1.2\nAuthor: the Quorvel developers\n\nCommand Line = ";
const std::string BIN = QUORVEL_BINARY;

TEST_F(FrontEnd, MissingArgument) {
  Outcome r = run("$Q");
  EXPECT_EQ(r.out,
            BANNER + BIN + " \nToo few parameters.\nUsage: quorvel <file_log>\n\nErrorLevel = 1\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
}

TEST_F(FrontEnd, FilesThatDoNotOpen) {
  struct {
    const char *name, *path;
  } cases[] = {{"missing file", "no such.log"}, {"a directory", "."}, {"an empty name", ""}};
  for (const auto &c : cases) {
    Outcome r = run("$Q '" + std::string(c.path) + "'");
    EXPECT_EQ(r.out, BANNER + BIN + " " + c.path + " \nChecking file " + c.path + "\nFile '" +
                         c.path + "' does not exist.\n\nErrorLevel = -1\n")
        << c.name;
    EXPECT_EQ(r.status, 255) << c.name;
  }
}

TEST_F(FrontEnd, AnalysesTheFirstArgument) {
  Outcome one = run("$Q example.log");
  EXPECT_EQ(one.status, 0);
  ASSERT_EQ(
      one.out.rfind(BANNER + BIN + " example.log \nChecking file example.log\nPlease wait...\n", 0),
      0u);
  EXPECT_NE(one.out.find("\nAddress          Calls (%)"), std::string::npos);
  ASSERT_GE(one.out.size(), 17u);
  EXPECT_EQ(one.out.substr(one.out.size() - 17), "\n\nErrorLevel = 0\n");

  // Further arguments are echoed and ignored; a path with spaces is one.
  std::rename((dir + "/example.log").c_str(), (dir + "/my log.txt").c_str());
  Outcome more = run("$Q 'my log.txt' second third");
  std::string report = one.out.substr(one.out.find("\nPlease wait..."));
  EXPECT_EQ(more.out,
            BANNER + BIN + " my log.txt second third \nChecking file my log.txt" + report);
  EXPECT_EQ(more.status, 0);
}

TEST_F(FrontEnd, WriteErrorIsNotSuccess) {
  // The report fails at its end (a short one), part way through the pass (a
  // report far larger than the output buffer), or on a message.
  std::string big = "for i in $(seq 400); do cat example.log; done >big.log && ";
  for (const char *args : {"example.log", "big.log", "", "missing.log"}) {
    Outcome r = run(big + "$Q " + args + " >/dev/full");
    EXPECT_EQ(r.err, "quorvel: write error: No space left on device\n") << args;
    EXPECT_EQ(r.status, 255) << args;
  }
  Outcome closed = run("$Q example.log >&-");
  EXPECT_EQ(closed.err, "quorvel: write error: Bad file descriptor\n");
  EXPECT_EQ(closed.status, 255);
}

TEST_F(FrontEnd, ReadErrorEndsThePassWithErrorLevelMinusOne) {
  Outcome r = run("$Q /proc/self/mem");
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out,
            BANNER + BIN + " /proc/self/mem \nChecking file /proc/self/mem\nPlease wait...\n" +
                "\n\n                  CallsIn   CallsOut   ToBBS   Nulls  Freq's  KB/Sent  KB/Rec."
                "\n to         0          0       0       0       0       0k       0k"
                "\n\nAddress          Calls (%) [Total mailer connections: 0]"
                "\nError reading file '/proc/self/mem'.\n\nErrorLevel = -1\n");
}

TEST_F(FrontEnd, LogsFromPipesAndFifos) {
  std::string expected = run("$Q example.log").out;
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
    Outcome r = run(c.command);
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
  // 300 MB of one character and no line feed: cut into lines of 256, none
  // with anything to count. The program must not hold the line.
  Outcome r = run("head -c 300000000 /dev/zero | tr '\\0' 'x' | $Q /dev/stdin");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\n to         0          0       0       0       0       0k       0k"),
            std::string::npos);
  struct rusage usage;
  getrusage(RUSAGE_CHILDREN, &usage);
  EXPECT_LT(usage.ru_maxrss, 16 * 1024) << "peak resident set of a child, KiB";
}

TEST_F(FrontEnd, BinaryDataAndZeroBytes) {
  Outcome r =
      run("head -c 2000000 /dev/urandom >bin.log && $Q bin.log && "
          "printf 'a:b\\0cRing\\0\\n' >nul.log && $Q nul.log");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\nChecking file nul.log\nPlease wait...\n"), std::string::npos);
  EXPECT_EQ(r.err, "");
}

}  // namespace
