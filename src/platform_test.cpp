#include "platform.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it builds on:
#include <io.h>
#else
#include <unistd.h>
#endif
#ifdef __linux__
#include <sched.h>
#endif
#include <fcntl.h>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "analysis/byte_source.h"
#include "analysis/report_sink.h"

namespace fs = std::filesystem;

namespace {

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

void close_fd(int fd) {
#ifdef _WIN32
  _close(fd);
#else
  close(fd);
#endif
}

TEST_F(Platform, ReportWrittenInTextMode) {
  // Line feeds at every place of the write buffer, around its end, and
  // more text than it holds; bytes 0x80 and above and CRs of the text pass.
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
    for (bool crlf : {false, true}) {
      int fd = create("report.txt");
      ASSERT_GE(fd, 0);
      OutputFile file = {fd, crlf, false};
      EXPECT_EQ(platform_write(&file, c.text.data(), c.text.size()), 0) << c.name;
      close_fd(fd);
      std::string expected;
      for (char ch : c.text) {
        if (ch == '\n' && crlf)
          expected += '\r';
        expected += ch;
      }
      EXPECT_EQ(contents("report.txt"), expected) << c.name << (crlf ? ", CR LF" : ", LF");
    }
  }
}

TEST_F(Platform, WriteErrorIsKept) {
#ifdef _WIN32
  GTEST_SKIP() << "needs /dev/full";
#else
  int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  OutputFile file = {fd, false, false};
  static ReportSink out;
  sink_init(&out, platform_write, &file);
  sink_puts(&out, "report");
  EXPECT_FALSE(sink_flush(&out));
  EXPECT_EQ(out.error, ENOSPC);
  sink_puts(&out, "more");
  EXPECT_FALSE(sink_flush(&out));
  close(fd);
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
  int fd = platform_open_log((dir / "log").u8string().c_str());
  ASSERT_GE(fd, 0);
  ByteSource source;
  source_init(&source, platform_read, platform_close, &fd);
  std::string read;
  char buf[100];
  for (long n; (n = source_read(&source, buf, sizeof buf)) != 0;) {
    ASSERT_GT(n, 0);
    ASSERT_LE(n, 100);
    read.append(buf, static_cast<size_t>(n));
  }
  source_close(&source);
  EXPECT_EQ(read, bytes);
}

TEST_F(Platform, WhatDoesNotOpenAsALog) {
  fs::create_directory(dir / "folder");
  for (const fs::path &p : {dir / "folder", dir / "missing.log", fs::path()})
    EXPECT_EQ(platform_open_log(p.u8string().c_str()), -1) << p;
}

// The pass spreads over the cores the process may use, not those the machine
// has: pinned to one core (taskset -c 0, a job's affinity), it keeps to one
// thread.
TEST(PlatformCores, FollowTheAffinityOfTheProcess) {
#if defined(__linux__)
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(platform_usable_cores(), static_cast<unsigned>(CPU_COUNT(&all)));
  int first = 0;
  while (!CPU_ISSET(first, &all))
    first++;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(platform_usable_cores(), 1u);
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
#elif defined(_WIN32)
  DWORD_PTR process = 0, system = 0;
  ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
  unsigned expected = 0;
  for (DWORD_PTR m = process; m != 0; m &= m - 1)
    expected++;
  EXPECT_EQ(platform_usable_cores(), expected);
  DWORD_PTR lowest = process & (~process + 1);
  ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), lowest));
  EXPECT_EQ(platform_usable_cores(), 1u);
  ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), process));
#else
  GTEST_SKIP() << "this system does not say which cores a process may use";
#endif
}

}  // namespace
