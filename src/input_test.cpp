// The log's bytes as the pass receives them: from memory in the pieces a
// pipe would hand out, with a read that fails where a failing disk would,
// and from a file or pipe opened by the platform edge.
#include "input.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#endif
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform.h"

namespace {

const size_t NEVER = MemoryInput::NEVER;

// What the reads gave, one entry each: the bytes, or <end> for 0 and
// <fail> for -1. Reads go on until two in a row gave no bytes, so that an
// input that has ended or failed is seen to stay so. Each read is checked
// to have written nothing past the count it returned.
std::vector<std::string> reads_of(Input &input, size_t cap) {
  std::vector<std::string> got;
  int nothing = 0;
  for (int reads = 0; nothing < 2 && reads < 1000; reads++) {
    std::string buf(cap + 8, '#');
    long n = input.read(&buf[0], cap);
    if (n <= 0) {
      got.push_back(n == 0 ? "<end>" : n == -1 ? "<fail>" : "<" + std::to_string(n) + ">");
      nothing++;
      continue;
    }
    nothing = 0;
    if (static_cast<size_t>(n) > cap) {
      got.push_back("<" + std::to_string(n) + " of " + std::to_string(cap) + ">");
      break;
    }
    got.push_back(buf.substr(0, static_cast<size_t>(n)));
    EXPECT_EQ(buf.substr(static_cast<size_t>(n)),
              std::string(cap + 8 - static_cast<size_t>(n), '#'))
        << "read " << reads << " wrote past its count";
  }
  return got;
}

struct MemoryCase {
  const char *name;
  std::string bytes;
  size_t max_read;
  size_t fail_at;
  size_t cap;
  std::vector<std::string> reads;
};

TEST(MemoryInput, ReadsAsAPipeOrAFailingDiskWould) {
  const std::string abcdef = "abcdef";
  const MemoryCase cases[] = {
      {"everything at once", abcdef, 0, NEVER, 100, {"abcdef", "<end>", "<end>"}},
      {"the reader's buffer is smaller", abcdef, 0, NEVER, 4, {"abcd", "ef", "<end>", "<end>"}},
      {"one byte a read", "abc", 1, NEVER, 100, {"a", "b", "c", "<end>", "<end>"}},
      {"short reads", abcdef, 4, NEVER, 100, {"abcd", "ef", "<end>", "<end>"}},
      {"the buffer below the read size", abcdef, 4, NEVER, 3, {"abc", "def", "<end>", "<end>"}},
      {"an empty input", "", 0, NEVER, 100, {"<end>", "<end>"}},
      {"zero bytes, CR LF, Ctrl-Z and 0xFF pass as they are",
       std::string("a\0\r\n\x1A\xFF", 6),
       0,
       NEVER,
       100,
       {std::string("a\0\r\n\x1A\xFF", 6), "<end>", "<end>"}},
      {"the very first read fails", abcdef, 0, 0, 100, {"<fail>", "<fail>"}},
      {"an empty input whose first read fails", "", 0, 0, 100, {"<fail>", "<fail>"}},
      {"a read fails after the first bytes", abcdef, 0, 3, 100, {"abc", "<fail>", "<fail>"}},
      {"short reads up to the failure", abcdef, 2, 5, 100, {"ab", "cd", "e", "<fail>", "<fail>"}},
      {"the failure at the end comes in place of it",
       abcdef,
       0,
       6,
       100,
       {"abcdef", "<fail>", "<fail>"}},
      {"a failure past the end never comes", abcdef, 0, 7, 100, {"abcdef", "<end>", "<end>"}},
  };
  for (const MemoryCase &c : cases) {
    MemoryInput input(c.bytes, c.max_read, c.fail_at);
    EXPECT_EQ(reads_of(input, c.cap), c.reads) << c.name;
  }
}

TEST(MemoryInput, LargeInputInShortReadsComesWholeAndInOrder) {
  std::string bytes;
  for (int i = 0; i < 200000; i++)
    bytes += static_cast<char>(i * 7 + i / 256);
  for (size_t max_read : {size_t{0}, size_t{1}, size_t{13}, size_t{4096}, size_t{65537}}) {
    MemoryInput input(bytes, max_read);
    std::string got;
    char buf[70000];
    for (long n; (n = input.read(buf, sizeof buf)) != 0;) {
      ASSERT_GT(n, 0) << "max_read " << max_read;
      ASSERT_LE(static_cast<size_t>(n), max_read == 0 ? sizeof buf : max_read);
      got.append(buf, static_cast<size_t>(n));
    }
    EXPECT_TRUE(got == bytes) << "max_read " << max_read << ": " << got.size() << " bytes of "
                              << bytes.size();
  }
}

#if defined(__linux__)
// A pipe opened as a log, through /dev/fd as a shell's process substitution
// names it. The write end stays with the test.
struct OpenPipe {
  int write_end = -1;
  std::unique_ptr<Input> log;
  OpenPipe() {
    int fds[2];
    if (pipe(fds) != 0)
      return;
    log = platform_open_log("/dev/fd/" + std::to_string(fds[0]));
    close(fds[0]);
    write_end = fds[1];
  }
  ~OpenPipe() {
    if (write_end >= 0)
      close(write_end);
  }
};
#endif

TEST(FileInput, PipeGivesWhatHasArrived) {
#if !defined(__linux__)
  GTEST_SKIP() << "opens a pipe through /dev/fd, which only Linux has";
#else
  // A read hands back the bytes the writer has sent so far, without waiting
  // for the buffer to fill: a log piped from a mailer that is still writing
  // it is reported as far as it goes.
  OpenPipe p;
  ASSERT_NE(p.log, nullptr);
  char buf[100];
  ASSERT_EQ(write(p.write_end, "abc", 3), 3);
  ASSERT_EQ(p.log->read(buf, sizeof buf), 3);
  EXPECT_EQ(std::string(buf, 3), "abc");
  ASSERT_EQ(write(p.write_end, "de", 2), 2);
  close(p.write_end);
  p.write_end = -1;
  ASSERT_EQ(p.log->read(buf, sizeof buf), 2);
  EXPECT_EQ(std::string(buf, 2), "de");
  EXPECT_EQ(p.log->read(buf, sizeof buf), 0);
#endif
}

#if defined(__linux__)
extern "C" void count_signal(int) {}
#endif

TEST(FileInput, ReadInterruptedByASignalIsNotAnError) {
#if !defined(__linux__)
  GTEST_SKIP() << "opens a pipe through /dev/fd, which only Linux has";
#else
  // A signal whose handler does not restart calls (SIGWINCH from a resized
  // terminal, say) interrupts a read that waits for the writer: the read
  // is made again, and the log does not end there with a read error.
  struct sigaction handler = {}, old = {};
  handler.sa_handler = count_signal;
  sigemptyset(&handler.sa_mask);
  handler.sa_flags = 0;  // no SA_RESTART
  ASSERT_EQ(sigaction(SIGUSR1, &handler, &old), 0);
  OpenPipe p;
  ASSERT_NE(p.log, nullptr);
  pthread_t reader = pthread_self();
  int write_end = p.write_end;
  std::thread writer([reader, write_end] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pthread_kill(reader, SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (write(write_end, "late", 4) != 4)
      ADD_FAILURE() << "the writer could not write";
  });
  char buf[100];
  long n = p.log->read(buf, sizeof buf);
  writer.join();
  sigaction(SIGUSR1, &old, nullptr);
  ASSERT_EQ(n, 4);
  EXPECT_EQ(std::string(buf, 4), "late");
#endif
}

TEST(FileInput, ReadErrorIsMinusOne) {
#if !defined(__linux__)
  GTEST_SKIP() << "needs /proc/self/mem, a file that opens but whose first bytes do not read";
#else
  std::unique_ptr<Input> mem = platform_open_log("/proc/self/mem");
  ASSERT_NE(mem, nullptr);
  char buf[100];
  EXPECT_EQ(mem->read(buf, sizeof buf), -1);
#endif
}

}  // namespace
