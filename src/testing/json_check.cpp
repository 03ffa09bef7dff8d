/*
 * Checks JSON text for tests in two independent ways and runs jq filters over it. The built-in
 * reader walks the text once with a shared position, one function per kind of value, and the first
 * failure unwinds through every caller as false, leaving the position at the fault for the
 * message. The jq functions instead write the text to a temporary file, run shell commands on it,
 * and remove their files before returning.
 */
#include "testing/json_check.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

namespace {

// A file name of this run's own: tests run in parallel processes.
std::string temp_path(const std::string &name) {
  // Static, so the prefix is made once per process: the same name gives the same path on a later
  // call, and two files in use together need different names.
  static const std::string run =
      std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
      std::to_string(std::random_device()());
  const char *dir = std::getenv("TMPDIR");
  return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/" + run + "-" + name;
}

void write_file(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A recursive-descent reader of one JSON value, which stops at the first
// fault.
class Checker {
 public:
  explicit Checker(std::string_view text) : text_(text) {}

  bool document(std::string *why) {
    space();
    // The comma runs space() only after a value was read, so whitespace may follow it but nothing
    // else. For "1 2" the position stops at 2 of 3 with no fault recorded, giving "byte 2:
    // trailing bytes".
    bool ok = value(0) && (space(), at_ == text_.size());
    if (!ok && why != nullptr)
      *why = "byte " + std::to_string(at_) + ": " + (fault_.empty() ? "trailing bytes" : fault_);
    return ok;
  }

 private:
  // Bounds the recursion of value(), and so the stack used. The outermost value has depth 0, so
  // 513 arrays may nest if the innermost is empty.
  static const int DEPTH_MAX = 512;

  // Returns false so that a caller can record a fault and leave in one statement.
  bool fail(const char *what) {
    if (fault_.empty())
      fault_ = what;
    return false;
  }
  // The end reads as -1, which no byte can equal because bytes are widened as unsigned.
  int peek() const { return at_ < text_.size() ? static_cast<unsigned char>(text_[at_]) : -1; }
  void space() {
    while (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')
      at_++;
  }
  bool word(std::string_view w) {
    if (text_.substr(at_, w.size()) != w)
      return fail("not a value");
    at_ += w.size();
    return true;
  }

  bool value(int depth) {
    if (depth > DEPTH_MAX)
      return fail("nested too deep");
    switch (peek()) {
      case '{': return object(depth);
      case '[': return array(depth);
      case '"': return string();
      case 't': return word("true");
      case 'f': return word("false");
      case 'n': return word("null");
      // Everything else lands here, the end of the text included, and number() reports it as "not
      // a value".
      default: return number();
    }
  }

  bool object(int depth) {
    at_++;
    space();
    if (peek() == '}')
      return at_++, true;
    for (;;) {
      space();
      if (peek() != '"')
        return fail("a member name is not a string");
      if (!string())
        return false;
      space();
      if (peek() != ':')
        return fail("no colon after a member name");
      at_++;
      space();
      if (!value(depth + 1))
        return false;
      space();
      if (peek() == '}')
        return at_++, true;
      if (peek() != ',')
        return fail("no comma or brace after a member");
      // After a comma the loop demands another member, so {"a":1,} fails at byte 7, on the brace.
      at_++;
    }
  }

  bool array(int depth) {
    at_++;
    space();
    if (peek() == ']')
      return at_++, true;
    for (;;) {
      space();
      if (!value(depth + 1))
        return false;
      space();
      if (peek() == ']')
        return at_++, true;
      if (peek() != ',')
        return fail("no comma or bracket after an element");
      at_++;
    }
  }

  bool digits() {
    size_t from = at_;
    while (peek() >= '0' && peek() <= '9')
      at_++;
    return at_ > from;
  }

  bool number() {
    if (peek() == '-')
      at_++;
    // A leading zero stands alone: "01" stops after the 0, and the 1 is left over as trailing
    // bytes.
    if (peek() == '0')
      at_++;
    else if (!digits())
      return fail("not a value");
    if (peek() == '.' && (at_++, !digits()))
      return fail("no digit after a decimal point");
    if (peek() == 'e' || peek() == 'E') {
      at_++;
      if (peek() == '+' || peek() == '-')
        at_++;
      if (!digits())
        return fail("no digit in an exponent");
    }
    return true;
  }

  bool hex4() {
    for (int i = 0; i < 4; i++, at_++) {
      int c = peek();
      if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
        return fail("a bad \\u escape");
    }
    return true;
  }

  // One UTF-8 sequence of two to four bytes, well formed.
  bool utf8() {
    const int lead = peek();
    int len, low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      len = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      len = 3;
      // The second byte's narrower range shuts out overlong forms after E0 and F0, surrogates
      // after ED, and code points above U+10FFFF after F4. So ED A0 80 fails at its second byte,
      // as A0 is above 9F.
      low = lead == 0xE0 ? 0xA0 : low;
      high = lead == 0xED ? 0x9F : high;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      len = 4;
      low = lead == 0xF0 ? 0x90 : low;
      high = lead == 0xF4 ? 0x8F : high;
    } else {
      return fail("a byte that starts no UTF-8 sequence");
    }
    at_++;
    for (int i = 1; i < len; i++, at_++) {
      const int c = peek();
      if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF))
        return fail("a broken UTF-8 sequence");
    }
    return true;
  }

  bool string() {
    at_++;
    for (;;) {
      const int c = peek();
      // Tested before the control bytes, since the end's -1 is also below 0x20.
      if (c < 0)
        return fail("a string without its closing quote");
      if (c < 0x20)
        return fail("a control byte in a string");
      if (c == '"')
        return at_++, true;
      if (c == '\\') {
        at_++;
        const int e = peek();
        if (e == 'u') {
          at_++;
          if (!hex4())
            return false;
          continue;
        }
        if (e < 0 ||
            std::string_view("\"\\/bfnrt").find(static_cast<char>(e)) == std::string_view::npos)
          return fail("a bad escape");
        at_++;
        continue;
      }
      if (c >= 0x80) {
        if (!utf8())
          return false;
        continue;
      }
      at_++;
    }
  }

  std::string_view text_;
  size_t at_ = 0;
  std::string fault_;
};

}  // namespace

bool have_jq() { return std::system("jq --version >/dev/null 2>&1") == 0; }

bool jq_accepts(const std::string &text) {
  const std::string path = temp_path("quorvel_json_check.json");
  write_file(path, text);
  // With -s jq gathers all values into one array, so none or two make the filter false, which -e
  // turns into a failing exit status. The iconv pass is needed because jq replaces malformed UTF-8
  // rather than refusing it.
  const bool accepted =
      std::system(("jq -e -s 'length == 1' '" + path + "' >/dev/null 2>&1").c_str()) == 0 &&
      std::system(("iconv -f UTF-8 -t UTF-8 '" + path + "' >/dev/null 2>&1").c_str()) == 0;
  std::remove(path.c_str());
  return accepted;
}

// The filter goes between single quotes in the shell command, so it must contain none itself.
// Output is compact, one result a line, and empty if jq fails.
std::string jq_query(const std::string &text, const std::string &filter) {
  const std::string path = temp_path("quorvel_json_query.json");
  const std::string result = temp_path("quorvel_json_query.txt");
  write_file(path, text);
  const std::string command = "jq -c '" + filter + "' '" + path + "' >'" + result + "' 2>/dev/null";
  const std::string printed = std::system(command.c_str()) == 0 ? read_file(result) : "";
  std::remove(path.c_str());
  std::remove(result.c_str());
  return printed;
}

// A null why is allowed; otherwise it is written only when the text is invalid.
bool json_is_valid(std::string_view text, std::string *why) { return Checker(text).document(why); }
