// The platform edge: what opens as a log and how it reads, and standard
// output as the report's destination, with the platform's line ends, its
// write errors, and line by line on a terminal only; and what the C
// library found of the processor's vector instructions.
#include "platform.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it builds on:
#include <io.h>
#else
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#endif
#include <fcntl.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "phrase_scan.h"

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
const bool ON_WINDOWS = true;
int dup_fd(int fd) { return _dup(fd); }
int dup2_fd(int from, int to) { return _dup2(from, to); }
void close_fd(int fd) { _close(fd); }
#else
const bool ON_WINDOWS = false;
int dup_fd(int fd) { return dup(fd); }
int dup2_fd(int from, int to) { return dup2(from, to); }
void close_fd(int fd) { close(fd); }
#endif

class Platform : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    dir = fs::temp_directory_path() / ("quorvel-platform-test-" + std::to_string(random()));
    ASSERT_TRUE(fs::create_directory(dir)) << dir;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  // A new file in the test folder, open for writing.
  int create(const char *name) {
#ifdef _WIN32
    return _wopen((dir / name).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0644);
#else
    return open((dir / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
#endif
  }

  std::string contents(const char *name) {
    std::ifstream in(dir / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir;
};

// Standard output sent to fd (or closed, for -1) while it lives; the test
// runner's own output is flushed before and put back after.
class StdoutTo {
 public:
  explicit StdoutTo(int fd) {
    fflush(stdout);
    saved_ = dup_fd(1);
    if (fd >= 0)
      dup2_fd(fd, 1);
    else
      close_fd(1);
  }
  ~StdoutTo() {
    dup2_fd(saved_, 1);
    close_fd(saved_);
  }
  StdoutTo(const StdoutTo &) = delete;
  StdoutTo &operator=(const StdoutTo &) = delete;

 private:
  int saved_;
};

TEST_F(Platform, ReportWrittenInTextMode) {
  // Line feeds at every place of the write buffer, around its end, and
  // more text than it holds; bytes 0x80 and above and CRs of the text pass.
  // Each line feed goes out as CR LF on Windows, as it is elsewhere.
  std::string long_text;
  for (int i = 0; i < 30000; i++)
    long_text += i % 7 == 0 ? "\n" : "ab\xC4";
  struct {
    const char *name;
    std::string text;
  } cases[] = {
      {"no line feed", "abc \xC0\xC4\xFF"},
      {"only line feeds", std::string(10000, '\n')},
      {"a line feed first and last", "\nQuorvel v1.2\n"},
      {"a CR of the text stays", "a\rb\r\n"},
      {"long text", long_text},
  };
  for (const auto &c : cases) {
    int fd = create("report.txt");
    ASSERT_GE(fd, 0);
    bool ok;
    {
      StdoutTo redirect(fd);
      std::unique_ptr<Output> out = platform_report_output();
      out->put(c.text);
      ok = out->flush();
    }
    close_fd(fd);
    EXPECT_TRUE(ok) << c.name;
    std::string expected;
    for (char ch : c.text) {
      if (ch == '\n' && ON_WINDOWS)
        expected += '\r';
      expected += ch;
    }
    EXPECT_TRUE(contents("report.txt") == expected) << c.name;
  }
}

TEST_F(Platform, NameWrittenAsTyped) {
  const std::string name = "\xD0\xB6\xD1\x83\xD1\x80\xD0\xBD\xD0\xB0\xD0\xBB.log";  // журнал.log
  int fd = create("report.txt");
  ASSERT_GE(fd, 0);
  {
    StdoutTo redirect(fd);
    std::unique_ptr<Output> out = platform_report_output();
    out->put("\nChecking file ");
    out->put_name(name);
    out->put("\n");
    EXPECT_TRUE(out->flush());
  }
  close_fd(fd);
  EXPECT_EQ(contents("report.txt"),
            ON_WINDOWS ? "\r\nChecking file " + name + "\r\n" : "\nChecking file " + name + "\n");
}

TEST_F(Platform, WriteErrorIsKept) {
#ifdef _WIN32
  GTEST_SKIP() << "needs /dev/full";
#else
  struct {
    const char *name;
    const char *device;  // null: standard output closed
    int error;
  } cases[] = {{"a full disk", "/dev/full", ENOSPC}, {"standard output closed", nullptr, EBADF}};
  for (const auto &c : cases) {
    int fd = c.device != nullptr ? open(c.device, O_WRONLY) : -1;
    if (c.device != nullptr) {
      ASSERT_GE(fd, 0) << c.device;
    }
    bool first, second;
    int error, error_after;
    {
      StdoutTo redirect(fd);
      std::unique_ptr<Output> out = platform_report_output();
      out->put("report");
      first = out->flush();
      error = out->error();
      out->put("more");
      second = out->flush();
      error_after = out->error();
    }
    if (fd >= 0)
      close(fd);
    EXPECT_FALSE(first) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_FALSE(second) << c.name;
    EXPECT_EQ(error_after, c.error) << c.name;
  }
#endif
}

#ifndef _WIN32
// Whether the bytes written to fd so far can be read at its other end
// (read_end) within a second, and what they are.
std::string readable(int read_end) {
  std::string got;
  struct pollfd p = {read_end, POLLIN, 0};
  while (poll(&p, 1, got.empty() ? 1000 : 50) == 1 && (p.revents & POLLIN) != 0) {
    char buf[256];
    ssize_t n = read(read_end, buf, sizeof buf);
    if (n <= 0)
      break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}
#endif

TEST_F(Platform, LineByLineOnATerminalOnly) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a pseudo-terminal";
#else
  // A session line shows on a terminal as soon as it is finished; a file or
  // a pipe gets the report in blocks, which keeps the program fast there.
  struct {
    const char *name;
    bool terminal;
  } cases[] = {{"a pipe", false}, {"a terminal", true}};
  for (const auto &c : cases) {
    int read_end = -1, write_end = -1;
    if (c.terminal) {
      read_end = posix_openpt(O_RDWR | O_NOCTTY);
      ASSERT_GE(read_end, 0);
      ASSERT_EQ(grantpt(read_end), 0);
      ASSERT_EQ(unlockpt(read_end), 0);
      write_end = open(ptsname(read_end), O_RDWR | O_NOCTTY);
      ASSERT_GE(write_end, 0);
      struct termios raw;
      ASSERT_EQ(tcgetattr(write_end, &raw), 0);
      cfmakeraw(&raw);  // the bytes as written, without CR before LF
      ASSERT_EQ(tcsetattr(write_end, TCSANOW, &raw), 0);
    } else {
      int fds[2];
      ASSERT_EQ(pipe(fds), 0);
      read_end = fds[0];
      write_end = fds[1];
    }
    std::string at_once, after_flush;
    {
      StdoutTo redirect(write_end);
      std::unique_ptr<Output> out = platform_report_output();
      out->put("\nConnected to Node (1:2/3@fidonet) at 2400");
      out->end_line();
      at_once = readable(read_end);
      out->flush();
      after_flush = readable(read_end);
    }
    close(write_end);
    close(read_end);
    const std::string line = "\nConnected to Node (1:2/3@fidonet) at 2400";
    EXPECT_EQ(at_once, c.terminal ? line : "") << c.name;
    EXPECT_EQ(at_once + after_flush, line) << c.name;
  }
#endif
}

TEST_F(Platform, LogReadAsBytes) {
  // Every byte value, CR LF, a Ctrl-Z in the middle and one at the end come
  // back as they are in the file, in reads of the size asked for or less.
  std::string bytes;
  for (int i = 0; i < 3 * 256; i++)
    bytes += static_cast<char>(i);
  bytes += "line\r\n\x1A\r\nmore\n\x1A";
  std::ofstream(dir / "log", std::ios::binary) << bytes;
  std::unique_ptr<Input> log = platform_open_log((dir / "log").u8string());
  ASSERT_NE(log, nullptr);
  std::string read;
  char buf[100];
  for (long n; (n = log->read(buf, sizeof buf)) != 0;) {
    ASSERT_GT(n, 0);
    ASSERT_LE(n, 100);
    read.append(buf, static_cast<size_t>(n));
  }
  EXPECT_EQ(read, bytes);
  EXPECT_EQ(log->read(buf, sizeof buf), 0) << "the end stays the end";
}

TEST_F(Platform, EmptyLogOpensAndEndsAtOnce) {
  std::ofstream(dir / "empty.log", std::ios::binary).flush();
  std::unique_ptr<Input> log = platform_open_log((dir / "empty.log").u8string());
  ASSERT_NE(log, nullptr);
  char buf[16];
  EXPECT_EQ(log->read(buf, sizeof buf), 0);
}

TEST_F(Platform, PathOutsideAsciiOpens) {
  const std::string name = "\xD0\xB6\xD1\x83\xD1\x80\xD0\xBD\xD0\xB0\xD0\xBB.log";  // журнал.log
  std::ofstream(dir / fs::u8path(name), std::ios::binary) << "+ 14 Jun 10:00:00 BINK Ring\n";
  std::unique_ptr<Input> log = platform_open_log((dir / fs::u8path(name)).u8string());
  ASSERT_NE(log, nullptr);
  char buf[100];
  EXPECT_EQ(log->read(buf, sizeof buf), 28);
}

TEST_F(Platform, WhatDoesNotOpenAsALog) {
  fs::create_directory(dir / "folder");
  for (const fs::path &p : {dir / "folder", dir / "missing.log", dir / "folder" / "missing.log",
                            dir / "missing" / "x.log", fs::path()})
    EXPECT_EQ(platform_open_log(p.u8string()), nullptr) << p;
}

TEST(PlatformEngine, FastestScanEngineIsWhatTheProcessorRuns) {
  // Whatever the platform asks (the C library's findings where it has
  // them), the answer is the compiler's own check of the processor and the
  // system.
#if defined(__x86_64__)
  __builtin_cpu_init();
  ScanEngine want = ScanEngine::SCALAR;
  if (__builtin_cpu_supports("avx2"))
    want = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
               ? ScanEngine::WIDE_VECTOR
               : ScanEngine::VECTOR;
#elif defined(__aarch64__)
  const ScanEngine want = ScanEngine::VECTOR;
#else
  const ScanEngine want = ScanEngine::SCALAR;
#endif
  EXPECT_EQ(static_cast<int>(fastest_scan_engine()), static_cast<int>(want));
}

TEST(PlatformRandom, BytesDifferFromDrawToDrawAndStayInTheirPlace) {
  unsigned char a[16], b[16];
  ASSERT_TRUE(platform_random_bytes(a, sizeof a));
  ASSERT_TRUE(platform_random_bytes(b, sizeof b));
  EXPECT_NE(memcmp(a, b, sizeof a), 0) << "two draws gave the same 16 bytes";
  // A count that is not a whole number of the system's pieces: the bytes
  // after it are left as they were.
  unsigned char c[16];
  memset(c, 0xAA, sizeof c);
  ASSERT_TRUE(platform_random_bytes(c, 7));
  for (size_t i = 7; i < sizeof c; i++)
    EXPECT_EQ(c[i], 0xAA) << "byte " << i << " of a draw of 7";
}

TEST_F(Platform, LogDeletedWhileOpenStillReads) {
  // The mailer may rotate its log while the pass reads it: what was opened
  // is read to its end.
  std::ofstream(dir / "log", std::ios::binary) << "all of it";
  std::unique_ptr<Input> log = platform_open_log((dir / "log").u8string());
  ASSERT_NE(log, nullptr);
  std::error_code error;
  fs::remove(dir / "log", error);
  ASSERT_FALSE(error) << "the open log could not be removed: " << error.message();
  char buf[100];
  ASSERT_EQ(log->read(buf, sizeof buf), 9);
  EXPECT_EQ(std::string(buf, 9), "all of it");
}

}  // namespace
