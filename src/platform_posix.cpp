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

// The log, read with read(2) and closed when the pass is over.
class FileInput : public Input {
 public:
  explicit FileInput(int fd) : fd_(fd) {}
  ~FileInput() override { close(fd_); }
  FileInput(const FileInput &) = delete;
  FileInput &operator=(const FileInput &) = delete;

  long read(char *dst, size_t cap) override {
    for (;;) {
      ssize_t n = ::read(fd_, dst, cap);
      if (n >= 0 || errno != EINTR)
        return static_cast<long>(n);
    }
  }

 private:
  int fd_;
};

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
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  return std::make_unique<FileInput>(fd);
}

bool platform_random_bytes(void *dst, size_t n) { return getentropy(dst, n) == 0; }

// The GNU C library tells what it found of the processor when the program
// started; the compiler's own check would ask it a dozen questions more at
// every start, each a trap in a virtual machine.
ScanEngine fastest_scan_engine() {
#if defined(QUORVEL_GLIBC_X86)
  if (!CPU_FEATURE_ACTIVE(AVX2))
    return ScanEngine::SCALAR;
  return CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW) ? ScanEngine::WIDE_VECTOR
                                                                     : ScanEngine::VECTOR;
#elif defined(__x86_64__)
  if (!__builtin_cpu_supports("avx2"))
    return ScanEngine::SCALAR;
  return __builtin_cpu_supports("avx512bw") ? ScanEngine::WIDE_VECTOR : ScanEngine::VECTOR;
#elif defined(__aarch64__)
  return ScanEngine::VECTOR;
#else
  return ScanEngine::SCALAR;
#endif
}

std::unique_ptr<Output> platform_report_output() { return std::make_unique<StandardOutput>(); }

void platform_hold_window() {}
