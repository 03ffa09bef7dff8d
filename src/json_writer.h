// The tokens of a JSON document (RFC 8259), written to an Output as they
// come, so that a document of any length takes no memory beyond its
// nesting. The writer puts the commas, the colons and the layout: each
// element of an array, and each member of the outermost object, on a line
// of its own; an object inside an array on one line, so that every event
// of a streamed report is a line. The document ends with a line feed.
//
// Strings from the log keep its bytes: a byte from 0x80 to 0xFF is the
// character of the same number (Latin-1), so that a reader gets the bytes
// back by encoding the text as Latin-1.
#ifndef QUORVEL_JSON_WRITER_H
#define QUORVEL_JSON_WRITER_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "output.h"

// Called where a name or a word of the program's own has a byte that a
// string would escape: as it is not constexpr, it stops such a name, made
// at compile time, from compiling.
inline void json_text_is_not_plain() {}

constexpr bool is_plain_json_char(char c) {
  return c >= 0x20 && c <= 0x7E && c != '"' && c != '\\';
}

// A member's name of the program's own, made at compile time from a plain
// name (printable ASCII but the quote and the backslash): the comma and the
// space that part it from the member before, its quotes and the colon, in
// one piece of N + 5 bytes.
template <size_t N>
class JsonMember {
 public:
  constexpr explicit JsonMember(const char (&name)[N]) : text_() {
    text_[0] = ',';
    text_[1] = ' ';
    text_[2] = '"';
    for (size_t i = 0; i + 1 < N; i++) {
      if (!is_plain_json_char(name[i]))
        json_text_is_not_plain();
      text_[3 + i] = name[i];
    }
    text_[N + 2] = '"';
    text_[N + 3] = ':';
    text_[N + 4] = ' ';
  }

 private:
  friend class JsonWriter;
  friend class JsonLineObject;
  template <size_t>
  friend class JsonLead;
  static const size_t SIZE = N + 5;
  // The name with its comma before it, and without.
  const char *after_member() const { return text_; }
  const char *first() const { return text_ + 2; }
  char text_[SIZE];
};

// One of the program's own words as a string value, made at compile time
// from plain text: its quotes and its characters in one piece.
template <size_t N>
class JsonWord {
 public:
  constexpr explicit JsonWord(const char (&word)[N]) : text_() {
    text_[0] = '"';
    for (size_t i = 0; i + 1 < N; i++) {
      if (!is_plain_json_char(word[i]))
        json_text_is_not_plain();
      text_[1 + i] = word[i];
    }
    text_[N] = '"';
  }

 private:
  friend class JsonLineObject;
  template <size_t>
  friend class JsonLead;
  static const size_t SIZE = N + 1;
  char text_[SIZE];
};

// The fixed start of a line object (an event's type and direction, and the
// name of the member after them), made at compile time from the program's
// own names and words, so that it goes into the line in one piece:
// JsonLead<0>() + name + word + ... + name.
template <size_t N>
class JsonLead {
 public:
  constexpr JsonLead() : text_() {}

  template <size_t M>
  constexpr JsonLead<N + JsonMember<M>::SIZE - (N == 0 ? 2 : 0)> operator+(
      const JsonMember<M> &member) const {
    JsonLead<N + JsonMember<M>::SIZE - (N == 0 ? 2 : 0)> lead;
    lead.copy(text_, N, 0);
    const size_t skip = N == 0 ? 2 : 0;  // the first member has no comma before it
    lead.copy(member.text_ + skip, JsonMember<M>::SIZE - skip, N);
    return lead;
  }
  template <size_t M>
  constexpr JsonLead<N + JsonWord<M>::SIZE> operator+(const JsonWord<M> &word) const {
    JsonLead<N + JsonWord<M>::SIZE> lead;
    lead.copy(text_, N, 0);
    lead.copy(word.text_, JsonWord<M>::SIZE, N);
    return lead;
  }

 private:
  template <size_t>
  friend class JsonLead;
  friend class JsonLineObject;
  static const size_t SIZE = N;
  constexpr void copy(const char *from, size_t n, size_t at) {
    for (size_t i = 0; i < n; i++)
      text_[at + i] = from[i];
  }
  char text_[N == 0 ? 1 : N];
};

// The shares of counts over one divisor, count * 100 / divisor with one
// decimal as JsonWriter::share() writes it (the address table's shares):
// the text of each small count is made once, and kept.
class JsonShares {
 public:
  explicit JsonShares(double divisor) : divisor_(divisor) {}

 private:
  friend class JsonLineObject;
  double percent(uint64_t count) const { return static_cast<double>(count) * 100 / divisor_; }
  // The kept text of count's share, made now if it is not yet; empty where
  // the count is not small or its share is not a finite number that fits.
  std::string_view kept(uint64_t count);

  static const size_t KEPT = 256;  // the counts below this are kept
  static const size_t ROOM = 24;
  double divisor_;
  unsigned char len_[KEPT] = {};  // 0 while that count's text is not made
  char text_[KEPT][ROOM];
};

// A string from the log looked over once for bytes to escape, so that it and
// the parts of it written apart (a session's system and address, within its
// text) are copied as they stand where it has none.
class JsonLogText {
 public:
  explicit JsonLogText(std::string_view bytes);

 private:
  friend class JsonLineObject;
  // Whether part is some of these very bytes, not a copy of them.
  bool holds(std::string_view part) const;
  std::string_view bytes_;
  bool plain_;
};

// A member whose value is a number, for JsonLineObject::numbers().
template <size_t N>
struct JsonNumber {
  const JsonMember<N> &member;
  uint64_t value;
};

template <size_t N>
JsonNumber<N> json_number(const JsonMember<N> &member, uint64_t value) {
  return {member, value};
}

class JsonLineObject;

class JsonWriter {
 public:
  explicit JsonWriter(Output &out) : out_(out) {}

  // A value in an object is written after its member's name; a value in an
  // array, or the document's own value, as it stands.
  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // A member's name: the program's own text.
  void name(std::string_view member);
  template <size_t N>
  void name(const JsonMember<N> &member) {
    before_value();
    out_.put(std::string_view(member.first(), JsonMember<N>::SIZE - 2));
    after_name_ = true;
  }

  // Bytes from the log, each byte one character (Latin-1).
  void log_string(std::string_view bytes);
  // Text already in UTF-8 (a path on Windows); a byte that is not part of
  // a well-formed UTF-8 sequence is taken as a Latin-1 character, so that
  // the document stays valid whatever the bytes.
  void utf8_string(std::string_view text);
  void number(uint64_t value);
  void signed_number(int64_t value);
  // A percentage with one decimal, rounded as the address table prints it;
  // null where it is not a finite number.
  void share(double percent);
  void null();

  // An object on one line as the next element of the innermost open array,
  // written through the object returned until its end().
  JsonLineObject begin_line_object();

 private:
  friend class JsonLineObject;
  // What the innermost open container is, and whether it has an element.
  enum Container : char { OBJECT = 'o', ARRAY = 'a', OBJECT_USED = 'O', ARRAY_USED = 'A' };

  // A value or a member name is about to be written; a member's value
  // follows its name directly.
  void before_value() {
    if (after_name_)
      after_name_ = false;
    else
      before_element();
  }
  void before_element();
  // The separator before an element at dst, which has SEPARATOR_ROOM bytes
  // of room: its comma, and its line where its container breaks lines.
  // Returns its length; one too deep for the room is written out at once.
  size_t separator(char *dst);
  // separator() worked out from the open containers.
  size_t separator_from_containers(char *dst);
  static const size_t SEPARATOR_ROOM = 24;
  // As separator(), for a value: none right after a member's name.
  size_t value_separator(char *dst);
  void open(char bracket, Container kind);
  void close(char bracket);
  // The outermost object, and an array with no object around it but that
  // one, put each of their elements on a line of its own.
  bool breaks_lines(size_t depth) const { return depth < first_inner_object_; }
  // A new line at indent, after a comma where one ends the element before.
  void new_line(size_t indent, bool after_comma);
  void put_utf8(std::string_view text);  // a string's quotes and characters
  void put_special(unsigned char byte);

  Output &out_;
  std::string open_;  // the open containers, outermost first
  // The depth of the outermost open object inside another container.
  static const size_t NONE = static_cast<size_t>(-1);
  size_t first_inner_object_ = NONE;
  bool after_name_ = false;
  // The separator of every element after the first of the innermost open
  // container, once one has been written; it is the same until that
  // container ends or another opens inside it. repeat_len_ is 0 until then.
  char repeat_[SEPARATOR_ROOM];
  size_t repeat_len_ = 0;
};

// An object on one line in an array (an event, a row of a table), its
// members gathered in place in the output's own buffer, so that a member
// costs no call of the output and the line is not copied again. Nothing
// else is written to the document between JsonWriter::begin_line_object()
// and end().
class JsonLineObject {
 public:
  // The next member's name; one value follows.
  template <size_t N>
  void name(const JsonMember<N> &member) {
    reserve(JsonMember<N>::SIZE);
    if (first_) {
      memcpy(buf_ + len_, member.first(), JsonMember<N>::SIZE - 2);
      len_ += JsonMember<N>::SIZE - 2;
      first_ = false;
    } else {
      memcpy(buf_ + len_, member.after_member(), JsonMember<N>::SIZE);
      len_ += JsonMember<N>::SIZE;
    }
  }
  // The first members of the object and the next member's name; one value
  // follows.
  template <size_t N>
  void lead(const JsonLead<N> &lead) {
    reserve(N);
    memcpy(buf_ + len_, lead.text_, N);
    len_ += N;
    first_ = false;
  }
  // Bytes from the log, each byte one character (Latin-1).
  void log_string(std::string_view bytes) {
    // A short string and its quotes where the line has room for it escaped.
    if (bytes.size() <= SHORT_STRING && room_ - len_ >= 6 * SHORT_STRING + 10) {
      buf_[len_] = '"';
      char *end = escaped(buf_ + len_ + 1, bytes);
      *end = '"';
      len_ = static_cast<size_t>(end + 1 - buf_);
      return;
    }
    long_log_string(bytes);
  }
  // The text, as log_string() writes its bytes.
  void log_string(const JsonLogText &text) { log_string_in(text, text.bytes_); }
  // Bytes from the log, as log_string() writes them; copied as they stand
  // where they lie within text and text has no byte to escape.
  void log_string_in(const JsonLogText &text, std::string_view part);
  // One of the program's own words as a string.
  template <size_t N>
  void word(const JsonWord<N> &word) {
    reserve(JsonWord<N>::SIZE);
    memcpy(buf_ + len_, word.text_, JsonWord<N>::SIZE);
    len_ += JsonWord<N>::SIZE;
  }
  void number(uint64_t value) {
    reserve(20);     // the digits of the largest 64-bit number
    if (value < 10)  // most counts of a table row
      buf_[len_++] = static_cast<char>('0' + value);
    else
      digits(value);
  }
  // Members whose values are numbers (a table row's counts), each as
  // name() and number() write it, gathered in one piece of room.
  template <size_t... N>
  void numbers(const JsonNumber<N> &...members) {
    reserve((0 + ... + (JsonMember<N>::SIZE + 20)));
    char *at = buf_ + len_;
    bool first = first_;
    ((at = put_number(at, members, first), first = false), ...);
    len_ = static_cast<size_t>(at - buf_);
    first_ = false;
  }
  // Members written at a pointer of one's own, which stays in a register
  // where len_ would be read again after every byte stored: room for n
  // bytes (at most SIZE) taken at once, the members written at the pointer
  // returned by the put_ functions below, each returning the end of what
  // it wrote, and put_end() at the last end.
  char *put_begin(size_t n) {
    reserve(n);
    return buf_ + len_;
  }
  void put_end(char *end) {
    len_ = static_cast<size_t>(end - buf_);
    first_ = false;
  }
  // The room that put_log_string() may take for n bytes.
  static constexpr size_t log_string_room(size_t n) { return 6 * n + 10; }
  // As lead(), name() after another member, log_string(),
  // log_string_in() and null(), at dst.
  template <size_t N>
  static char *put_lead(char *dst, const JsonLead<N> &lead) {
    memcpy(dst, lead.text_, N);
    return dst + N;
  }
  template <size_t N>
  static char *put_name(char *dst, const JsonMember<N> &member) {
    memcpy(dst, member.after_member(), JsonMember<N>::SIZE);
    return dst + JsonMember<N>::SIZE;
  }
  static char *put_log_string(char *dst, std::string_view bytes) {
    *dst = '"';
    char *end = escaped(dst + 1, bytes);
    *end = '"';
    return end + 1;
  }
  static char *put_log_string_in(char *dst, const JsonLogText &text, std::string_view part);
  static char *put_null(char *dst) {
    memcpy(dst, "null", 4);
    return dst + 4;
  }
  // The greatest room put_begin() takes.
  static const size_t ROOM = 4096;

  // A percentage with one decimal, as JsonWriter::share() writes it.
  void share(double percent);
  // The share of count in shares, as share() writes it.
  void share(JsonShares &shares, uint64_t count);
  void null();
  // Closes the object and writes out what is gathered.
  void end();

 private:
  friend class JsonWriter;
  // Starts the object at the next element of json's innermost container.
  JsonLineObject(Output &out, JsonWriter &json);
  // Room for n more bytes (at most SIZE), what is gathered handed to the
  // output first if need be.
  void reserve(size_t n) {
    if (room_ - len_ < n)
      write_out();
  }
  // Hands what is gathered to the output, and takes room of SIZE or more.
  void write_out();
  // Bytes from the log escaped at dst, which has six bytes of room for
  // each and eight more; returns the end of what it wrote.
  static char *escaped(char *dst, std::string_view bytes);
  void long_log_string(std::string_view bytes);
  // A number of two digits or more, with room for it reserved.
  void digits(uint64_t value);
  // A member and its number at dst, which has room for them; returns
  // their end. The local pointer stays in a register, where len_ would be
  // read again after every byte stored.
  template <size_t N>
  static char *put_number(char *dst, const JsonNumber<N> &number, bool first) {
    if (first) {
      memcpy(dst, number.member.first(), JsonMember<N>::SIZE - 2);
      dst += JsonMember<N>::SIZE - 2;
    } else {
      memcpy(dst, number.member.after_member(), JsonMember<N>::SIZE);
      dst += JsonMember<N>::SIZE;
    }
    if (number.value < 10) {
      *dst = static_cast<char>('0' + number.value);
      return dst + 1;
    }
    return digits_at(dst, number.value);
  }
  static char *digits_at(char *dst, uint64_t value);
  // Bytes that need no escape, in quotes at dst; returns the end.
  static char *put_quoted(char *dst, std::string_view plain) {
    *dst = '"';
    if (!plain.empty())  // an empty view may have no data to copy from
      memcpy(dst + 1, plain.data(), plain.size());
    dst[plain.size() + 1] = '"';
    return dst + plain.size() + 2;
  }

  static const size_t SIZE = ROOM;        // the least room taken from the output
  static const size_t SHORT_STRING = 64;  // the most bytes of a string escaped in place
  Output &out_;
  char *buf_ = nullptr;  // the room in the output's buffer, gathered from its start
  size_t room_ = 0;      // its bytes
  size_t len_ = 0;
  bool first_ = true;
};

#endif
