// The platform edge on POSIX systems: Linux, and the BSDs and macOS alike.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "phrase_scan.h"
#include "platform.h"

#if defined(__x86_64__) && defined(__GLIBC__) && \
    (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
// The header's two inline functions are C and return _Bool, which g++
// takes in C++ (its <stdbool.h> makes it bool) and clang++ in ISO mode does
// not: for these two functions it is bool.
#if defined(__clang__) && !defined(_Bool)
#define _Bool bool
#define QUORVEL_BOOL_FOR_HEADER 1
#endif
#include <sys/platform/x86.h>
#ifdef QUORVEL_BOOL_FOR_HEADER
#undef _Bool
#undef QUORVEL_BOOL_FOR_HEADER
#endif
#define QUORVEL_GLIBC_X86 1
#endif

namespace {

// The log, read with read(2) and closed when the pass is over (standard
// input is left open).
class FileInput : public Input {
 public:
  FileInput(int fd, bool owned, const struct stat &st)
      : fd_(fd),
        owned_(owned),
        may_wait_(S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode)) {}
  ~FileInput() override {
    if (owned_)
      close(fd_);
  }
  FileInput(const FileInput &) = delete;
  FileInput &operator=(const FileInput &) = delete;

  long read(char *dst, size_t cap) override {
    for (;;) {
      ssize_t n = ::read(fd_, dst, cap);
      if (n >= 0 || errno != EINTR)
        return static_cast<long>(n);
    }
  }
  bool may_wait() const override { return may_wait_; }

 private:
  int fd_;
  bool owned_;
  bool may_wait_;
};

// The descriptor fd as the log, if it reads as one: a directory does not.
// An owned descriptor is closed with the log, or at once if it is none.
std::unique_ptr<Input> log_of(int fd, bool owned) {
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    if (owned)
      close(fd);
    return nullptr;
  }
  return std::make_unique<FileInput>(fd, owned, st);
}

class StandardOutput : public Output {
 public:
  StandardOutput() : Output(isatty(STDOUT_FILENO) == 1) {}

 protected:
  int write(const char *data, size_t len) override {
    while (len > 0) {
      ssize_t n = ::write(STDOUT_FILENO, data, len);
      if (n < 0) {
        if (errno == EINTR)
          continue;
        return errno;
      }
      data += n;
      len -= static_cast<size_t>(n);
    }
    return 0;
  }
};

}  // namespace

std::vector<std::string> platform_arguments(int argc, char **argv) {
  return std::vector<std::string>(argv, argv + argc);
}

std::unique_ptr<Input> platform_open_log(const std::string &path) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0)
    return nullptr;
  return log_of(fd, true);
}

std::unique_ptr<Input> platform_open_standard_input() { return log_of(STDIN_FILENO, false); }

bool platform_random_bytes(void *dst, size_t n) { return getentropy(dst, n) == 0; }

// The GNU C library tells what it found of the processor when the program
// started; the compiler's own check would ask it a dozen questions more at
// every start, each a trap in a virtual machine.
ScanEngine fastest_scan_engine() {
#if defined(QUORVEL_GLIBC_X86)
  return widest_x86_engine(CPU_FEATURE_ACTIVE(AVX2),
                           CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW));
#elif defined(__x86_64__)
  return widest_x86_engine(__builtin_cpu_supports("avx2"), __builtin_cpu_supports("avx512bw"));
#elif defined(__aarch64__)
  return ScanEngine::VECTOR;
#else
  return ScanEngine::SCALAR;
#endif
}

// Both forms end their lines with LF here.
std::unique_ptr<Output> platform_report_output(ReportForm) {
  return std::make_unique<StandardOutput>();
}

void platform_hold_window(ReportForm) {}
