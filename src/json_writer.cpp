#include "json_writer.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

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

// The high bit of each byte of word that is not plain, and no other bit.
// Each byte's low seven bits are added to or compared with on their own,
// with no carry into the next byte: at most 0x7F + 0x7F.
constexpr uint64_t not_plain(uint64_t word) {
  const uint64_t low = word & ~HIGHS;
  const uint64_t from_space = low + ONES * (0x80 - 0x20);       // high bit: 0x20 and above
  const uint64_t from_delete = low + ONES;                      // high bit: 0x7F and above
  const uint64_t not_quote = (low ^ ONES * '"') + ONES * 0x7F;  // high bit: not the quote
  const uint64_t not_backslash = (low ^ ONES * '\\') + ONES * 0x7F;
  return (word | from_delete | ~(from_space & not_quote & not_backslash)) & HIGHS;
}

bool all_plain(uint64_t word) { return not_plain(word) == 0; }

// The place of the first byte that not_plain() flags (the first in memory
// is the lowest).
size_t first_flagged(uint64_t flags) { return static_cast<size_t>(__builtin_ctzll(flags)) / 8; }

// The number of plain bytes at the start of text: eight at a time while
// none of them needs escaping, then byte by byte.
size_t plain_prefix(std::string_view text) {
  size_t i = 0;
  for (; text.size() - i >= 8; i += 8) {
    uint64_t word;
    memcpy(&word, text.data() + i, sizeof word);
    if (!all_plain(word))
      break;
  }
  while (i < text.size() && PLAIN.byte[static_cast<unsigned char>(text[i])])
    i++;
  return i;
}

const char HEX[] = "0123456789abcdef";

// A byte that is not plain, as a string holds it: a byte below 0x20, 0x7F,
// the quote, the backslash, or a C1 control (0x80-0x9F, as the character of
// that number) escaped; 0xA0-0xFF as the character of the same number, in
// UTF-8. Returns the end of what it wrote at dst (at most six bytes).
char *escaped_byte(char *dst, unsigned char byte) {
  if (byte >= 0xA0) {
    dst[0] = static_cast<char>(0xC0 | byte >> 6);
    dst[1] = static_cast<char>(0x80 | (byte & 0x3F));
    return dst + 2;
  }
  char short_form = 0;
  switch (byte) {
    case '\n': short_form = 'n'; break;
    case '\t': short_form = 't'; break;
    case '"': short_form = '"'; break;
    case '\\': short_form = '\\'; break;
    default: break;
  }
  dst[0] = '\\';
  if (short_form != 0) {
    dst[1] = short_form;
    return dst + 2;
  }
  const char text[5] = {'u', '0', '0', HEX[byte >> 4], HEX[byte & 15]};
  memcpy(dst + 1, text, sizeof text);
  return dst + 6;
}

// The room that escaped_log_bytes() may take for n bytes: six a byte, and
// the eight of a word copied whole.
constexpr size_t escaped_room(size_t n) { return 6 * n + 8; }

// The n bytes (1 to 7) at p, in the low places of a word (the first byte
// lowest) and zero above, read without a byte past p + n; begin is the
// start of the string, which may be read from where it is eight bytes
// before p + n.
uint64_t short_word(const char *begin, const char *p, size_t n) {
  if (static_cast<size_t>(p + n - begin) >= 8) {
    uint64_t word;
    memcpy(&word, p + n - 8, sizeof word);
    return word >> (8 * (8 - n));
  }
  if (n >= 4) {  // two four-byte pieces that overlap
    uint32_t low, high;
    memcpy(&low, p, sizeof low);
    memcpy(&high, p + n - 4, sizeof high);
    return low | static_cast<uint64_t>(high) << (8 * (n - 4));
  }
  const uint64_t first = static_cast<unsigned char>(p[0]);
  const uint64_t middle = static_cast<unsigned char>(p[n / 2]);
  const uint64_t last = static_cast<unsigned char>(p[n - 1]);
  return first | middle << (8 * (n / 2)) | last << (8 * (n - 1));
}

// Bytes from the log, each one character (Latin-1), as a string holds them,
// at dst, which has escaped_room(bytes.size()) bytes of room. A word at a
// time is copied whole, and the output moves on past its run of plain
// bytes; the first byte that is not plain is then escaped on its own.
// Returns the end of what it wrote.
char *escaped_log_bytes(char *dst, std::string_view bytes) {
  const char *const begin = bytes.data();
  const char *p = begin;
  const char *const end = p + bytes.size();
  while (end - p >= 8) {
    uint64_t word;
    memcpy(&word, p, sizeof word);
    memcpy(dst, &word, sizeof word);
    const uint64_t flags = not_plain(word);
    if (flags == 0) {
      dst += 8;
      p += 8;
      continue;
    }
    const size_t run = first_flagged(flags);
    dst = escaped_byte(dst + run, static_cast<unsigned char>(p[run]));
    // Bytes that need escaping come in runs (text in a code page): the ones
    // right after are escaped without another word.
    for (p += run + 1; p != end && !PLAIN.byte[static_cast<unsigned char>(*p)]; p++)
      dst = escaped_byte(dst, static_cast<unsigned char>(*p));
  }
  // The last bytes, fewer than eight, in the low places of a word: the zero
  // bytes above them are flagged, so a run never passes end.
  while (p != end) {
    const size_t left = static_cast<size_t>(end - p);
    const uint64_t word = short_word(begin, p, left);
    memcpy(dst, &word, sizeof word);
    const size_t run = first_flagged(not_plain(word));
    if (run >= left)
      return dst + left;
    dst = escaped_byte(dst + run, static_cast<unsigned char>(p[run]));
    p += run + 1;
  }
  return dst;
}

// Whether no byte of bytes needs escaping: a word at a time, the last word
// ending at the end, or fewer than eight bytes in the low places of one.
bool all_bytes_plain(std::string_view bytes) {
  const size_t n = bytes.size();
  uint64_t word;
  if (n < 8) {
    if (n == 0)
      return true;
    const uint64_t real = ~uint64_t{0} >> (8 * (8 - n));  // the bytes of the string
    return (not_plain(short_word(bytes.data(), bytes.data(), n)) & real) == 0;
  }
  uint64_t flags = 0;
  for (size_t i = 0; i + 8 < n; i += 8) {
    memcpy(&word, bytes.data() + i, sizeof word);
    flags |= not_plain(word);
  }
  memcpy(&word, bytes.data() + n - 8, sizeof word);
  return (flags | not_plain(word)) == 0;
}

// A log string is escaped in pieces of this many bytes.
const size_t LOG_PIECE = 256;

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

void JsonWriter::log_string(std::string_view bytes) {
  before_value();
  out_.put("\"");
  char text[escaped_room(LOG_PIECE)];
  for (; !bytes.empty(); bytes.remove_prefix(bytes.size() < LOG_PIECE ? bytes.size() : LOG_PIECE)) {
    const char *end = escaped_log_bytes(text, bytes.substr(0, LOG_PIECE));
    out_.put(std::string_view(text, static_cast<size_t>(end - text)));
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
      put_special(static_cast<unsigned char>(text[i + 1]));
      i++;
    } else {
      put_special(byte);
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
  char text[SEPARATOR_ROOM];
  const size_t n = separator(text);
  if (n != 0)
    out_.put(std::string_view(text, n));
}

namespace {
// The comma, the line feed and a shallow indent, in one piece.
const char START[] = ",\n                ";
const size_t SHALLOW = sizeof START - 3;
}  // namespace

size_t JsonWriter::separator(char *dst) {
  if (repeat_len_ != 0) {
    memcpy(dst, repeat_, SEPARATOR_ROOM);
    return repeat_len_;
  }
  const bool used = !open_.empty() && (open_.back() == OBJECT_USED || open_.back() == ARRAY_USED);
  const size_t n = separator_from_containers(dst);
  if (n != 0 && used) {
    memcpy(repeat_, dst, n);
    repeat_len_ = n;
  }
  return n;
}

size_t JsonWriter::separator_from_containers(char *dst) {
  if (open_.empty())
    return 0;
  char &kind = open_.back();
  const bool first = kind == OBJECT || kind == ARRAY;
  kind = kind == OBJECT || kind == OBJECT_USED ? OBJECT_USED : ARRAY_USED;
  if (breaks_lines(open_.size() - 1)) {
    const size_t indent = open_.size();
    if (indent > SHALLOW) {
      new_line(indent, !first);
      return 0;
    }
    const size_t from = first ? 1 : 0;
    const size_t n = 2 - from + indent;
    memcpy(dst, START + from, n);
    return n;
  }
  if (first)
    return 0;
  dst[0] = ',';
  dst[1] = ' ';
  return 2;
}

void JsonWriter::open(char bracket, Container kind) {
  before_value();
  out_.put(std::string_view(&bracket, 1));
  if (kind == OBJECT && !open_.empty() && first_inner_object_ == NONE)
    first_inner_object_ = open_.size();
  open_.push_back(kind);
  repeat_len_ = 0;
}

void JsonWriter::close(char bracket) {
  const char kind = open_.back();
  if ((kind == OBJECT_USED || kind == ARRAY_USED) && breaks_lines(open_.size() - 1))
    new_line(open_.size() - 1, false);
  open_.pop_back();
  repeat_len_ = 0;
  if (first_inner_object_ == open_.size())
    first_inner_object_ = NONE;
  out_.put(std::string_view(&bracket, 1));
  if (open_.empty())
    out_.put("\n");
}

void JsonWriter::new_line(size_t indent, bool after_comma) {
  const size_t first = indent < SHALLOW ? indent : SHALLOW;
  out_.put(std::string_view(START + (after_comma ? 0 : 1), (after_comma ? 2 : 1) + first));
  for (indent -= first; indent > 0;) {
    const size_t n = indent < SHALLOW ? indent : SHALLOW;
    out_.put(std::string_view(START + 2, n));
    indent -= n;
  }
}

// A byte that is not plain: escaped, or in UTF-8 from 0xA0 up.
void JsonWriter::put_special(unsigned char byte) {
  char text[6];
  const char *end = escaped_byte(text, byte);
  out_.put(std::string_view(text, static_cast<size_t>(end - text)));
}

JsonLineObject JsonWriter::begin_line_object() { return JsonLineObject(out_, *this); }

size_t JsonWriter::value_separator(char *dst) {
  if (!after_name_)
    return separator(dst);
  after_name_ = false;
  return 0;
}

JsonLineObject::JsonLineObject(Output &out, JsonWriter &json) : out_(out) {
  // The separator first: one too deep for its room goes to the output at once.
  char separator[JsonWriter::SEPARATOR_ROOM];
  len_ = json.value_separator(separator);
  buf_ = out.room(SIZE);
  room_ = out.room_left();
  memcpy(buf_, separator, sizeof separator);
  buf_[len_++] = '{';
}

void JsonLineObject::write_out() {
  out_.wrote(len_);
  len_ = 0;
  buf_ = out_.room(SIZE);
  room_ = out_.room_left();
}

char *JsonLineObject::escaped(char *dst, std::string_view bytes) {
  return escaped_log_bytes(dst, bytes);
}

void JsonLineObject::long_log_string(std::string_view bytes) {
  if (bytes.size() <= LOG_PIECE) {  // the quotes and the bytes in one piece of room
    reserve(escaped_room(bytes.size()) + 2);
    buf_[len_] = '"';
    char *end = escaped_log_bytes(buf_ + len_ + 1, bytes);
    *end++ = '"';
    len_ = static_cast<size_t>(end - buf_);
    return;
  }
  reserve(1);
  buf_[len_++] = '"';
  for (; !bytes.empty(); bytes.remove_prefix(bytes.size() < LOG_PIECE ? bytes.size() : LOG_PIECE)) {
    const std::string_view piece = bytes.substr(0, LOG_PIECE);
    reserve(escaped_room(piece.size()));
    len_ = static_cast<size_t>(escaped_log_bytes(buf_ + len_, piece) - buf_);
  }
  reserve(1);
  buf_[len_++] = '"';
}

void JsonLineObject::digits(uint64_t value) {
  len_ = static_cast<size_t>(digits_at(buf_ + len_, value) - buf_);
}

char *JsonLineObject::digits_at(char *dst, uint64_t value) {
  return std::to_chars(dst, dst + 20, value).ptr;
}

void JsonLineObject::share(double percent) {
  if (!std::isfinite(percent)) {
    null();
    return;
  }
  const size_t room = 400;  // the largest double has 309 digits before the point
  reserve(room);
  const int n = snprintf(buf_ + len_, room, "%.1f", percent);
  len_ += n > 0 ? static_cast<size_t>(n) : 0;
}

std::string_view JsonShares::kept(uint64_t count) {
  if (count >= KEPT)
    return {};
  if (len_[count] == 0) {
    const double p = percent(count);
    if (!std::isfinite(p))
      return {};
    const int n = snprintf(text_[count], ROOM, "%.1f", p);
    if (n <= 0 || static_cast<size_t>(n) >= ROOM)
      return {};
    len_[count] = static_cast<unsigned char>(n);
  }
  return std::string_view(text_[count], len_[count]);
}

void JsonLineObject::share(JsonShares &shares, uint64_t count) {
  const std::string_view text = shares.kept(count);
  if (text.empty()) {
    share(shares.percent(count));
    return;
  }
  reserve(text.size());
  memcpy(buf_ + len_, text.data(), text.size());
  len_ += text.size();
}

JsonLogText::JsonLogText(std::string_view bytes) : bytes_(bytes), plain_(all_bytes_plain(bytes)) {}

bool JsonLogText::holds(std::string_view part) const {
  const std::less_equal<const char *> at_or_before;
  return at_or_before(bytes_.data(), part.data()) &&
         at_or_before(part.data() + part.size(), bytes_.data() + bytes_.size());
}

void JsonLineObject::log_string_in(const JsonLogText &text, std::string_view part) {
  if (!text.plain_ || part.size() + 2 > SIZE || !text.holds(part)) {
    log_string(part);
    return;
  }
  reserve(part.size() + 2);
  len_ = static_cast<size_t>(put_quoted(buf_ + len_, part) - buf_);
}

char *JsonLineObject::put_log_string_in(char *dst, const JsonLogText &text, std::string_view part) {
  if (!text.plain_ || part.empty() || !text.holds(part))
    return put_log_string(dst, part);
  return put_quoted(dst, part);
}

void JsonLineObject::null() {
  reserve(4);
  memcpy(buf_ + len_, "null", 4);
  len_ += 4;
}

void JsonLineObject::end() {
  reserve(1);
  buf_[len_++] = '}';
  out_.wrote(len_);
  len_ = 0;
}
