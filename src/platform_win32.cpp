// The platform edge on Windows.
// rand_s, the C runtime's call to the system's random source, is declared
// only on request, before the first header.
#define _CRT_RAND_S
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which they build on:
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "phrase_scan.h"
#include "platform.h"

namespace {

// Reads and writes go in pieces of this size at most, so that the C
// runtime's calls take the count.
const size_t IO_PIECE = 1 << 16;

// A UTF-8 text as wide characters; empty if it does not convert.
std::wstring to_wide(const std::string &text) {
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.c_str(), -1, nullptr, 0);
  if (n <= 0)
    return std::wstring();
  std::wstring wide(static_cast<size_t>(n), L'\0');
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.c_str(), -1, &wide[0], n) <= 0)
    return std::wstring();
  wide.resize(static_cast<size_t>(n - 1));
  return wide;
}

// A wide text as UTF-8; false if it does not convert.
bool to_utf8(const wchar_t *wide, std::string *text) {
  int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0)
    return false;
  text->assign(static_cast<size_t>(size), '\0');
  if (WideCharToMultiByte(CP_UTF8, 0, wide, -1, &(*text)[0], size, nullptr, nullptr) <= 0)
    return false;
  text->resize(static_cast<size_t>(size - 1));
  return true;
}

// Writes all of text to the console; false if it cannot.
bool write_console(HANDLE console, const wchar_t *text, size_t len) {
  while (len > 0) {
    DWORD done = 0;
    if (!WriteConsoleW(console, text, static_cast<DWORD>(len), &done, nullptr) || done == 0)
      return false;
    text += done;
    len -= done;
  }
  return true;
}

// The log, read through the C runtime's descriptor in binary mode, and
// closed when the pass is over (standard input is left open).
class FileInput : public Input {
 public:
  FileInput(int fd, bool owned) : fd_(fd), owned_(owned) {
    DWORD type = GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
    may_wait_ = type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR;
  }
  ~FileInput() override {
    if (owned_)
      _close(fd_);
  }
  FileInput(const FileInput &) = delete;
  FileInput &operator=(const FileInput &) = delete;

  long read(char *dst, size_t cap) override {
    return _read(fd_, dst, static_cast<unsigned>(cap < IO_PIECE ? cap : IO_PIECE));
  }
  bool may_wait() const override { return may_wait_; }

 private:
  int fd_;
  bool owned_;
  bool may_wait_ = false;
};

// Standard output in binary mode: a text report's line feeds are written
// as CR LF here, not by the C runtime's text mode; data goes out as it is.
class StandardOutput : public Output {
 public:
  StandardOutput(bool console, ReportForm form, Names names = Names::AS_TEXT)
      : Output(console, fastest_copy_engine(), names), form_(form) {}

 protected:
  int write(const char *data, size_t len) override {
    if (form_ == ReportForm::DATA)
      return write_all(data, len);
    char lines[8192];
    size_t n = 0;
    for (size_t i = 0; i < len; i++) {
      if (n + 2 > sizeof lines) {
        if (int error = write_all(lines, n))
          return error;
        n = 0;
      }
      if (data[i] == '\n')
        lines[n++] = '\r';
      lines[n++] = data[i];
    }
    return write_all(lines, n);
  }

 private:
  static int write_all(const char *data, size_t len) {
    while (len > 0) {
      int n = _write(1, data, static_cast<unsigned>(len < IO_PIECE ? len : IO_PIECE));
      if (n < 0)
        return errno;
      data += n;
      len -= static_cast<size_t>(n);
    }
    return 0;
  }

  ReportForm form_;
};

// A console: names from the command line are written as wide characters,
// so that the console shows them whatever its code page, which the report's
// own bytes are meant for (code page 437 for the file request line's corner).
class ConsoleOutput : public StandardOutput {
 public:
  ConsoleOutput() : StandardOutput(true, ReportForm::TEXT, Names::APART) {}

 protected:
  int write_name(std::string_view name) override {
    std::wstring wide = to_wide(std::string(name));
    if (wide.empty())
      return write(name.data(), name.size());
    HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(1));
    return write_console(console, wide.data(), wide.size()) ? 0 : EIO;
  }
};

// A handle of the program's own, closed when it goes out of scope.
class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE h) : h_(h) {}
  ~OwnedHandle() {
    if (valid())
      CloseHandle(h_);
  }
  OwnedHandle(const OwnedHandle &) = delete;
  OwnedHandle &operator=(const OwnedHandle &) = delete;

  bool valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

// The console's input in raw mode while it lives: no line editing, no echo,
// and Ctrl+C a key like any other rather than a signal that would end the
// program with another exit status. The mode before is put back at the end.
class RawConsoleInput {
 public:
  explicit RawConsoleInput(HANDLE in) : in_(in) {
    saved_ = GetConsoleMode(in_, &mode_) != 0;
    if (saved_)
      SetConsoleMode(in_, mode_ & ~(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                    ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT));
  }
  ~RawConsoleInput() {
    if (saved_)
      SetConsoleMode(in_, mode_);
  }
  RawConsoleInput(const RawConsoleInput &) = delete;
  RawConsoleInput &operator=(const RawConsoleInput &) = delete;

 private:
  HANDLE in_;
  DWORD mode_ = 0;
  bool saved_;
};

// The facts about the program's console, as Windows tells them.
ConsoleFacts console_facts() {
  ConsoleFacts facts;
  DWORD ids[2];  // only the count is wanted, which comes back whatever fits
  facts.processes = GetConsoleProcessList(ids, 2);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode;
  facts.output_is_console = out != nullptr && out != INVALID_HANDLE_VALUE &&
                            GetFileType(out) == FILE_TYPE_CHAR && GetConsoleMode(out, &mode);
  DWORD session = 0;
  facts.interactive = ProcessIdToSessionId(GetCurrentProcessId(), &session) && session != 0;
  // Wine's ntdll has functions of its own, which Windows' does not.
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  facts.under_wine = ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
  return facts;
}

// Keys that are only held with others, or switch a light: Alt held for
// Alt+Tab to another window is no answer to the prompt.
bool is_modifier(WORD key) {
  switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL: return true;
    default: return false;
  }
}

}  // namespace

std::vector<std::string> platform_arguments(int argc, char **argv) {
  std::vector<std::string> args(argv, argv + argc);
  int count = 0;
  wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr)
    return args;  // the C runtime's arguments, in the ANSI code page, are what is left
  std::vector<std::string> converted(static_cast<size_t>(count));
  bool ok = true;
  for (int i = 0; ok && i < count; i++)
    ok = to_utf8(wide[i], &converted[static_cast<size_t>(i)]);
  LocalFree(wide);
  return ok ? converted : args;
}

std::unique_ptr<Input> platform_open_log(const std::string &path) {
  std::wstring wide = to_wide(path);
  if (wide.empty())
    return nullptr;
  // A directory does not open without FILE_FLAG_BACKUP_SEMANTICS.
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return nullptr;
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    return nullptr;
  }
  return std::make_unique<FileInput>(fd, true);
}

std::unique_ptr<Input> platform_open_standard_input() {
  // -1 if descriptor 0 is closed, -2 if it has no stream behind it (a
  // program started without standard input).
  intptr_t h = _get_osfhandle(0);
  if (h == -1 || h == -2 || h == 0 || _setmode(0, _O_BINARY) == -1)
    return nullptr;
  return std::make_unique<FileInput>(0, false);
}

ScanEngine fastest_scan_engine() {
#if defined(__x86_64__)
  return widest_x86_engine(__builtin_cpu_supports("avx2"), __builtin_cpu_supports("avx512bw"));
#elif defined(__aarch64__)
  return ScanEngine::VECTOR;
#else
  return ScanEngine::SCALAR;
#endif
}

bool platform_random_bytes(void *dst, size_t n) {
  unsigned char *to = static_cast<unsigned char *>(dst);
  while (n > 0) {
    unsigned int value;
    if (rand_s(&value) != 0)
      return false;
    size_t take = n < sizeof value ? n : sizeof value;
    memcpy(to, &value, take);
    to += take;
    n -= take;
  }
  return true;
}

std::unique_ptr<Output> platform_report_output(ReportForm form) {
  _setmode(1, _O_BINARY);
  DWORD mode;
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(1));
  bool console = GetFileType(h) == FILE_TYPE_CHAR && GetConsoleMode(h, &mode);
  if (console && form == ReportForm::TEXT)
    return std::make_unique<ConsoleOutput>();
  return std::make_unique<StandardOutput>(console, form);
}

void platform_hold_window(ReportForm form) {
  if (!wait_for_key_at_exit(console_facts(), form))
    return;
  static const wchar_t PROMPT[] = L"Press any key to close this window.";
  if (!write_console(GetStdHandle(STD_OUTPUT_HANDLE), PROMPT, sizeof PROMPT / sizeof *PROMPT - 1))
    return;  // a prompt that did not show would leave a window waiting for nothing
  // The console's own input, whatever standard input is.
  OwnedHandle in(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                             nullptr));
  if (!in.valid())
    return;
  RawConsoleInput raw(in.get());
  // Keys typed while the log was read are not the answer.
  FlushConsoleInputBuffer(in.get());
  for (;;) {
    INPUT_RECORD record;
    DWORD n = 0;
    if (!ReadConsoleInputW(in.get(), &record, 1, &n))
      return;
    if (n == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
        !is_modifier(record.Event.KeyEvent.wVirtualKeyCode))
      return;
  }
}
