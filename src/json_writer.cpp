#include "json_writer.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence that starts text[i], which is
// 0x80 or above, or 0 where none does (a stray continuation byte, an
// overlong form, a surrogate, a code point above U+10FFFF, a cut sequence).
size_t utf8_sequence_length(std::string_view text, size_t i) {
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  size_t len;
  unsigned char low = 0x80, high = 0xBF;  // the bounds of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    len = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    len = 3;
    if (lead == 0xE0)
      low = 0xA0;
    if (lead == 0xED)
      high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    len = 4;
    if (lead == 0xF0)
      low = 0x90;
    if (lead == 0xF4)
      high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() - i < len)
    return 0;
  const unsigned char second = static_cast<unsigned char>(text[i + 1]);
  if (second < low || second > high)
    return 0;
  for (size_t k = 2; k < len; k++)
    if (!is_continuation(static_cast<unsigned char>(text[i + k])))
      return 0;
  return len;
}

// Written as it stands inside a string: printable ASCII but the quote and
// the backslash.
constexpr bool is_plain(unsigned char byte) {
  return byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\';
}

// Which bytes are plain, looked up at once.
struct PlainBytes {
  bool byte[256];
  constexpr PlainBytes() : byte() {
    for (int b = 0; b < 256; b++)
      byte[b] = is_plain(static_cast<unsigned char>(b));
  }
};
constexpr PlainBytes PLAIN;

const uint64_t ONES = 0x0101010101010101u;
const uint64_t HIGHS = 0x8080808080808080u;

// Whether any of the eight bytes in word is below n (at most 0x80), or is
// zero: exact for the word as a whole, not for each byte.
constexpr uint64_t has_below(uint64_t word, uint64_t n) {
  return (word - ONES * n) & ~word & HIGHS;
}
constexpr uint64_t has_byte(uint64_t word, unsigned char byte) {
  return has_below(word ^ (ONES * byte), 1);
}

// The number of plain bytes at the start of text: eight at a time while
// none of them needs escaping, then byte by byte.
size_t plain_prefix(std::string_view text) {
  size_t i = 0;
  for (; text.size() - i >= 8; i += 8) {
    uint64_t word;
    memcpy(&word, text.data() + i, sizeof word);
    if ((word & HIGHS) | has_below(word, 0x20) | has_byte(word, '"') | has_byte(word, '\\') |
        has_byte(word, 0x7F))
      break;
  }
  while (i < text.size() && PLAIN.byte[static_cast<unsigned char>(text[i])])
    i++;
  return i;
}

}  // namespace

void JsonWriter::begin_object() { open('{', OBJECT); }

void JsonWriter::end_object() { close('}'); }

void JsonWriter::begin_array() { open('[', ARRAY); }

void JsonWriter::end_array() { close(']'); }

void JsonWriter::name(std::string_view member) {
  before_value();
  put_utf8(member);
  out_.put(": ");
  after_name_ = true;
}

JsonName::JsonName(std::string_view member) : member_(member) {
  if (plain_prefix(member) == member.size())
    token_ = "\"" + member_ + "\": ";
}

void JsonWriter::name(const JsonName &member) {
  if (member.token_.empty()) {
    name(member.member_);
    return;
  }
  before_value();
  out_.put(member.token_);
  after_name_ = true;
}

void JsonWriter::log_string(std::string_view bytes) {
  before_value();
  out_.put("\"");
  for (;;) {
    const size_t plain = plain_prefix(bytes);
    out_.put(bytes.substr(0, plain));
    if (plain == bytes.size())
      break;
    const unsigned char byte = static_cast<unsigned char>(bytes[plain]);
    if (byte >= 0xA0)
      put_latin1(byte);
    else
      put_escaped(byte);
    bytes.remove_prefix(plain + 1);
  }
  out_.put("\"");
}

void JsonWriter::utf8_string(std::string_view text) {
  before_value();
  put_utf8(text);
}

void JsonWriter::put_utf8(std::string_view text) {
  out_.put("\"");
  size_t i = plain_prefix(text);
  if (i == text.size()) {  // the program's own names and words are all plain
    out_.put(text);
    out_.put("\"");
    return;
  }
  size_t plain_from = 0;
  for (;;) {
    i += plain_prefix(text.substr(i));
    if (i == text.size())
      break;
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    const size_t len = byte >= 0x80 ? utf8_sequence_length(text, i) : 0;
    // U+0080 to U+009F are control characters: escaped, as the bytes below 0x20 are.
    const bool c1 = len == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
    if (len != 0 && !c1) {
      i += len;
      continue;
    }
    out_.put(text.substr(plain_from, i - plain_from));
    if (c1) {
      put_escaped(static_cast<unsigned char>(text[i + 1]));
      i++;
    } else if (byte >= 0xA0) {
      put_latin1(byte);
    } else {
      put_escaped(byte);
    }
    i++;
    plain_from = i;
  }
  out_.put(text.substr(plain_from));
  out_.put("\"");
}

void JsonWriter::number(uint64_t value) {
  before_value();
  char digits[24];
  const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, value);
  out_.put(std::string_view(digits, static_cast<size_t>(r.ptr - digits)));
}

void JsonWriter::signed_number(int64_t value) {
  before_value();
  char digits[24];
  const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, value);
  out_.put(std::string_view(digits, static_cast<size_t>(r.ptr - digits)));
}

void JsonWriter::share(double percent) {
  if (!std::isfinite(percent)) {
    null();
    return;
  }
  before_value();
  char text[400];  // the largest double has 309 digits before the point
  const int n = snprintf(text, sizeof text, "%.1f", percent);
  out_.put(std::string_view(text, n > 0 ? static_cast<size_t>(n) : 0));
}

void JsonWriter::null() {
  before_value();
  out_.put("null");
}

// An element of a container, or the document's value, is about to be
// written: the comma after the element before it, and its line where its
// container breaks lines.
void JsonWriter::before_element() {
  if (open_.empty())
    return;
  char &kind = open_.back();
  const bool first = kind == OBJECT || kind == ARRAY;
  kind = kind == OBJECT || kind == OBJECT_USED ? OBJECT_USED : ARRAY_USED;
  if (breaks_lines(open_.size() - 1)) {
    if (!first)
      out_.put(",");
    new_line(open_.size());
  } else if (!first) {
    out_.put(", ");
  }
}

void JsonWriter::open(char bracket, Container kind) {
  before_value();
  out_.put(std::string_view(&bracket, 1));
  if (kind == OBJECT && !open_.empty() && first_inner_object_ == NONE)
    first_inner_object_ = open_.size();
  open_.push_back(kind);
}

void JsonWriter::close(char bracket) {
  const char kind = open_.back();
  if ((kind == OBJECT_USED || kind == ARRAY_USED) && breaks_lines(open_.size() - 1))
    new_line(open_.size() - 1);
  open_.pop_back();
  if (first_inner_object_ == open_.size())
    first_inner_object_ = NONE;
  out_.put(std::string_view(&bracket, 1));
  if (open_.empty())
    out_.put("\n");
}

void JsonWriter::new_line(size_t indent) {
  out_.put("\n");
  static const char SPACES[] = "                ";
  while (indent > 0) {
    const size_t n = indent < sizeof SPACES - 1 ? indent : sizeof SPACES - 1;
    out_.put(std::string_view(SPACES, n));
    indent -= n;
  }
}

// A byte below 0x20, 0x7F, the quote, the backslash, or a C1 control
// (0x80-0x9F, as the character of that number).
void JsonWriter::put_escaped(unsigned char byte) {
  switch (byte) {
    case '\n': out_.put("\\n"); return;
    case '\t': out_.put("\\t"); return;
    case '"': out_.put("\\\""); return;
    case '\\': out_.put("\\\\"); return;
    default: break;
  }
  static const char HEX[] = "0123456789abcdef";
  const char text[6] = {'\\', 'u', '0', '0', HEX[byte >> 4], HEX[byte & 15]};
  out_.put(std::string_view(text, sizeof text));
}

// 0xA0-0xFF as the character of the same number, in UTF-8.
void JsonWriter::put_latin1(unsigned char byte) {
  const char text[2] = {static_cast<char>(0xC0 | byte >> 6),
                        static_cast<char>(0x80 | (byte & 0x3F))};
  out_.put(std::string_view(text, sizeof text));
}
