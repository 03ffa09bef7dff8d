#include "platform.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which they build on:
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sched.h>
#endif
#endif

namespace {

// Reads and writes go in pieces of this size at most, so that every system's
// calls take the count.
const size_t IO_PIECE = 1 << 16;

#ifdef _WIN32
// The longest path or command line Windows has, in wide characters.
const int WIDE_MAX = 32768;

long read_some(int fd, char *dst, size_t cap) {
  return _read(fd, dst, static_cast<unsigned>(cap < IO_PIECE ? cap : IO_PIECE));
}

long write_some(int fd, const char *data, size_t len) {
  return _write(fd, data, static_cast<unsigned>(len < IO_PIECE ? len : IO_PIECE));
}

// A UTF-8 text as wide characters in wide (room for WIDE_MAX); their count
// without the terminator, or -1 if it does not convert.
int to_wide(const char *text, wchar_t *wide) {
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide, WIDE_MAX);
  return n > 0 ? n - 1 : -1;
}

// A wide text as UTF-8 in a buffer from the heap, or null.
char *to_utf8(const wchar_t *wide) {
  int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  char *text = size > 0 ? static_cast<char *>(malloc(static_cast<size_t>(size))) : nullptr;
  if (text != nullptr &&
      WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, size, nullptr, nullptr) <= 0) {
    free(text);
    text = nullptr;
  }
  return text;
}

// A name from the command line on a console: as wide characters, so that
// the console shows it whatever its code page, which the report's own bytes
// are meant for (code page 437 for the file request line's corner).
int write_name_to_console(void *context, const char *name) {
  OutputFile *file = static_cast<OutputFile *>(context);
  static wchar_t wide[WIDE_MAX];
  int n = to_wide(name, wide);
  if (n < 0)
    return platform_write(context, name, strlen(name));
  HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(file->fd));
  for (const wchar_t *p = wide; n > 0;) {
    DWORD done = 0;
    if (!WriteConsoleW(console, p, static_cast<DWORD>(n), &done, nullptr) || done == 0)
      return EIO;
    p += done;
    n -= static_cast<int>(done);
  }
  return 0;
}
#else
long read_some(int fd, char *dst, size_t cap) { return static_cast<long>(read(fd, dst, cap)); }

long write_some(int fd, const char *data, size_t len) {
  return static_cast<long>(write(fd, data, len < IO_PIECE ? len : IO_PIECE));
}
#endif

int write_all(int fd, const char *data, size_t len) {
  while (len > 0) {
    long n = write_some(fd, data, len);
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

}  // namespace

#ifdef _WIN32
void platform_arguments(int *argc, char ***argv) {
  int count = 0;
  wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr)
    return;  // the C runtime's arguments, in the ANSI code page, are what is left
  char **args = static_cast<char **>(calloc(static_cast<size_t>(count) + 1, sizeof(char *)));
  bool converted = args != nullptr;
  for (int i = 0; converted && i < count; i++) {
    args[i] = to_utf8(wide[i]);
    converted = args[i] != nullptr;
  }
  LocalFree(wide);
  if (!converted)
    return;
  *argc = count;
  *argv = args;
}

int platform_open_log(const char *path) {
  static wchar_t wide[WIDE_MAX];
  if (to_wide(path, wide) < 0)
    return -1;
  // A directory does not open without FILE_FLAG_BACKUP_SEMANTICS.
  HANDLE h = CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return -1;
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (fd < 0)
    CloseHandle(h);
  return fd;
}

void platform_close(void *context) { _close(*static_cast<int *>(context)); }

unsigned platform_usable_cores() {
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
    return 0;
  unsigned cores = 0;
  for (; process != 0; process &= process - 1)
    cores++;
  return cores;
}

void platform_report_to_stdout(ReportSink *out, OutputFile *file) {
  // The C runtime's text mode is not used: the line ends are made here.
  file->fd = 1;
  _setmode(file->fd, _O_BINARY);
  file->crlf = true;
  DWORD mode;
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(file->fd));
  file->console = GetFileType(h) == FILE_TYPE_CHAR && GetConsoleMode(h, &mode);
  sink_init(out, platform_write, file);
  if (file->console)
    out->write_name = write_name_to_console;
}
#else
void platform_arguments(int *, char ***) {}

int platform_open_log(const char *path) {
  int fd = open(path, O_RDONLY);
  if (fd < 0)
    return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

void platform_close(void *context) { close(*static_cast<int *>(context)); }

unsigned platform_usable_cores() {
#ifdef __linux__
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    return static_cast<unsigned>(CPU_COUNT(&set));
#endif
  return 0;
}

void platform_report_to_stdout(ReportSink *out, OutputFile *file) {
  file->fd = STDOUT_FILENO;
  file->crlf = false;
  file->console = false;
  sink_init(out, platform_write, file);
}
#endif

long platform_read(void *context, char *dst, size_t cap) {
  for (;;) {
    long n = read_some(*static_cast<int *>(context), dst, cap);
    if (n >= 0 || errno != EINTR)
      return n;
  }
}

int platform_write(void *context, const char *data, size_t len) {
  const OutputFile *file = static_cast<const OutputFile *>(context);
  if (!file->crlf)
    return write_all(file->fd, data, len);
  char lines[8192];
  size_t n = 0;
  for (size_t i = 0; i < len; i++) {
    if (n + 2 > sizeof lines) {
      if (int error = write_all(file->fd, lines, n))
        return error;
      n = 0;
    }
    if (data[i] == '\n')
      lines[n++] = '\r';
    lines[n++] = data[i];
  }
  return write_all(file->fd, lines, n);
}
