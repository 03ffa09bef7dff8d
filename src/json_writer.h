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

#include <cstdint>
#include <string>
#include <string_view>

#include "output.h"

// A member's name made ready once, for a report that writes it many times:
// its quotes, escaped as it needs, and the colon after it in one piece.
class JsonName {
 public:
  explicit JsonName(std::string_view member);

 private:
  friend class JsonWriter;
  friend class JsonLineObject;
  // The token is kept in at least SHORT bytes, padded with zero bytes, so
  // that a short one is copied as a piece of fixed length.
  static const size_t SHORT = 32;
  std::string_view token() const { return std::string_view(token_.data(), length_); }
  std::string token_;  // "member": and the padding
  size_t length_;
};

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
  void name(const JsonName &member);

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
};

// An object on one line in an array (an event, a row of a table), its
// members gathered in place and handed to the output in large pieces, so
// that a member costs no call of the output. Nothing else is written to the
// document between JsonWriter::begin_line_object() and end().
class JsonLineObject {
 public:
  // The next member's name; one value follows.
  void name(const JsonName &member);
  // Bytes from the log, each byte one character (Latin-1).
  void log_string(std::string_view bytes);
  void number(uint64_t value);
  // A percentage with one decimal, as JsonWriter::share() writes it.
  void share(double percent);
  void null();
  // Closes the object and writes out what is gathered.
  void end();

 private:
  friend class JsonWriter;
  explicit JsonLineObject(Output &out);
  // Room for n more bytes, what is gathered written out first if need be.
  void reserve(size_t n);

  static const size_t SIZE = 4096;
  Output &out_;
  size_t len_ = 0;
  bool first_ = true;
  char buf_[SIZE];
};

#endif
