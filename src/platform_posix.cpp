// The platform edge on POSIX systems: Linux, and the BSDs and macOS alike.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform.h"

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

std::unique_ptr<Output> platform_report_output() { return std::make_unique<StandardOutput>(); }

void platform_hold_window() {}
