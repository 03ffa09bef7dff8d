// The JSON writer: strings from the log as Latin-1 characters with the
// control bytes escaped, UTF-8 text kept as it is where it is well formed,
// numbers, shares and nulls, the commas and the layout; and every document
// the tests make, held against a real JSON parser.
#include "json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "testing/json_check.h"

namespace {

std::string document(const std::function<void(JsonWriter &)> &write) {
  StringOutput out;
  JsonWriter json(out);
  write(json);
  return out.text();
}

struct StringCase {
  const char *name;
  std::string bytes;
  std::string json;
};

const std::vector<StringCase> &log_string_cases() {
  static const std::vector<StringCase> cases = {
      {"empty", "", R"("")"},
      {"printable ASCII as it is", "Point Seven (2:5020/1600.7@fidonet)",
       R"j("Point Seven (2:5020/1600.7@fidonet)")j"},
      {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
      {"line feed and tab", "a\nb\tc", R"("a\nb\tc")"},
      {"carriage return, escape, the unit separator", "\r\x1b\x1f", R"("\u000d\u001b\u001f")"},
      {"zero bytes, one at each end", std::string("\0mid\0", 5), R"("\u0000mid\u0000")"},
      {"delete", "\x7f", R"("\u007f")"},
      {"C1 controls as their characters, escaped", "\x80\x9b\x9f", R"("\u0080\u009b\u009f")"},
      {"0xA0 to 0xFF as two bytes of UTF-8", "\xa0\xe9\xff", "\"\xc2\xa0\xc3\xa9\xc3\xbf\""},
      {"code page 866 text", "\x8f\xe0\xa8\xa2\xa5\xe2",
       "\"\\u008f\xc3\xa0\xc2\xa8\xc2\xa2\xc2\xa5\xc3\xa2\""},
      {"UTF-8 in the log is two Latin-1 characters a byte", "\xc3\xa9", "\"\xc3\x83\xc2\xa9\""},
      {"a space is plain, the byte below it is not", " \x1f ", R"(" \u001f ")"},
  };
  return cases;
}

TEST(JsonWriter, LogBytesAsLatin1) {
  for (const StringCase &c : log_string_cases())
    EXPECT_EQ(document([&](JsonWriter &j) { j.log_string(c.bytes); }), c.json) << c.name;
}

const std::vector<StringCase> &utf8_string_cases() {
  static const std::vector<StringCase> cases = {
      {"ASCII path", "C:\\Fido\\binkd.log", R"("C:\\Fido\\binkd.log")"},
      {"two, three and four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x93\xa0",
       "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x93\xa0\""},
      {"the highest code point", "\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\""},
      {"U+0080 to U+009F escaped", "\xc2\x80\xc2\x9f\xc2\xa0", "\"\\u0080\\u009f\xc2\xa0\""},
      {"controls escaped", "a\nb\x01", R"("a\nb\u0001")"},
      {"a stray continuation byte", "a\x80z", R"("a\u0080z")"},
      {"a lead byte at the end", "a\xc3", "\"a\xc3\x83\""},
      {"a cut three-byte sequence", "\xe2\x82", "\"\xc3\xa2\\u0082\""},
      {"an overlong form", "\xc0\xaf", "\"\xc3\x80\xc2\xaf\""},
      {"an overlong three-byte form", "\xe0\x80\xaf", "\"\xc3\xa0\\u0080\xc2\xaf\""},
      {"a surrogate", "\xed\xa0\x80", "\"\xc3\xad\xc2\xa0\\u0080\""},
      {"above U+10FFFF", "\xf4\x90\x80\x80", "\"\xc3\xb4\\u0090\\u0080\\u0080\""},
      {"a lead byte before ASCII", "\xc3z", "\"\xc3\x83z\""},
      {"bytes 0xF5 to 0xFF", "\xf5\xff", "\"\xc3\xb5\xc3\xbf\""},
  };
  return cases;
}

TEST(JsonWriter, Utf8TextKeptWhereWellFormed) {
  for (const StringCase &c : utf8_string_cases())
    EXPECT_EQ(document([&](JsonWriter &j) { j.utf8_string(c.bytes); }), c.json) << c.name;
}

// The rule for one byte of a log string, byte by byte: printable ASCII but
// the quote and the backslash as it stands; the line feed, the tab, the
// quote and the backslash by their short escapes; the other bytes below
// 0x20, 0x7F and 0x80-0x9F as \u00XX; 0xA0-0xFF as their character in UTF-8.
std::string plain_rule(const std::string &bytes) {
  std::string json = "\"";
  for (const char c : bytes) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b == '\n') {
      json += "\\n";
    } else if (b == '\t') {
      json += "\\t";
    } else if (b == '"' || b == '\\') {
      json += '\\';
      json += c;
    } else if (b >= 0x20 && b < 0x7F) {
      json += c;
    } else if (b < 0xA0) {
      char text[8];
      snprintf(text, sizeof text, "\\u%04x", b);
      json += text;
    } else {
      json += static_cast<char>(0xC0 | b >> 6);
      json += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return json + "\"";
}

// A log string as the writer writes it and as an object on one line does.
std::string written_log_string(const std::string &bytes, bool on_one_line) {
  static constexpr JsonMember S{"s"};
  const std::string doc = document([&](JsonWriter &j) {
    if (!on_one_line) {
      j.log_string(bytes);
      return;
    }
    j.begin_array();
    JsonLineObject line = j.begin_line_object();
    line.name(S);
    line.log_string(bytes);
    line.end();
    j.end_array();
  });
  if (!on_one_line)
    return doc;
  const std::string head = "[\n {\"s\": ", tail = "}\n]\n";  // the string between
  if (doc.compare(0, head.size(), head) != 0 || doc.size() < head.size() + tail.size())
    return "(not one member on one line) " + doc;
  return doc.substr(head.size(), doc.size() - head.size() - tail.size());
}

// Strings are copied a word of plain bytes at a time and their last bytes
// as a word too: each byte value, at every place of strings of every length
// up to four words, amid plain bytes that differ from place to place, and
// strings of that byte alone, are written as the byte-by-byte rule writes
// them, by the writer and on one line alike.
TEST(JsonWriter, WordAtATimeIsTheByteByByteRule) {
  const size_t LONGEST = 33;
  for (int value = 0; value < 256; value++) {
    const char byte = static_cast<char>(value);
    bool all_same = true;
    for (size_t length = 1; length <= LONGEST && all_same; length++) {
      std::vector<std::string> rows;
      rows.push_back(std::string(length, byte));
      for (size_t at = 0; at < length; at++) {
        std::string bytes;
        for (size_t i = 0; i < length; i++)
          bytes += static_cast<char>('A' + i % 26);
        bytes[at] = byte;
        rows.push_back(bytes);
      }
      for (size_t row = 0; row < rows.size() && all_same; row++) {
        for (bool on_one_line : {false, true}) {
          const std::string written = written_log_string(rows[row], on_one_line);
          EXPECT_EQ(written, plain_rule(rows[row]))
              << "byte " << value << (row == 0 ? " alone" : " at place " + std::to_string(row - 1))
              << " of " << length << (on_one_line ? ", on one line" : ", by the writer");
          all_same = all_same && written == plain_rule(rows[row]);
        }
      }
    }
  }
  EXPECT_EQ(written_log_string("", false), "\"\"");
  EXPECT_EQ(written_log_string("", true), "\"\"");
}

// A string is copied a run of plain bytes at a time: a byte that needs
// escaping is found wherever it stands in a long run, at each of the places
// a word of the run can hold it, and the plain bytes on both sides are kept.
TEST(JsonWriter, EscapesFoundAtEveryPlaceOfALongRun) {
  struct Piece {
    const char *name;
    std::string bytes;
    std::string json;  // inside the quotes
    bool utf8;         // written as UTF-8 text, else as log bytes
  };
  const Piece pieces[] = {
      {"quote", "\"", "\\\"", false},
      {"backslash", "\\", "\\\\", false},
      {"zero byte", std::string(1, '\0'), "\\u0000", false},
      {"unit separator", "\x1f", "\\u001f", false},
      {"delete", "\x7f", "\\u007f", false},
      {"C1 control", "\x80", "\\u0080", false},
      {"0xFF", "\xff", "\xc3\xbf", false},
      {"UTF-8 kept", "\xc3\xa9", "\xc3\xa9", true},
      {"U+0080 escaped", "\xc2\x80", "\\u0080", true},
      {"stray continuation byte", "\x80", "\\u0080", true},
      {"line feed in text", "\n", "\\n", true},
  };
  const std::string run = "abcdefghijklmnopqrstuvwx";  // three words of plain bytes
  for (const Piece &p : pieces) {
    for (size_t at = 0; at <= run.size(); at++) {
      const std::string bytes = run.substr(0, at) + p.bytes + run.substr(at);
      const std::string json = "\"" + run.substr(0, at) + p.json + run.substr(at) + "\"";
      const std::string written = document([&](JsonWriter &j) {
        if (p.utf8)
          j.utf8_string(bytes);
        else
          j.log_string(bytes);
      });
      EXPECT_EQ(written, json) << p.name << " after " << at << " plain bytes";
    }
  }
}

// A member's name made at compile time is written as the same name given
// as text: first in an object and after another member, by the writer and
// in an object on one line.
template <size_t N>
void expect_member_written_as_given(const char (&name)[N]) {
  static const JsonMember<N> member(name);
  const auto write = [&](bool made_at_compile_time, bool on_one_line) {
    return document([&](JsonWriter &j) {
      j.begin_array();
      if (on_one_line) {
        JsonLineObject line = j.begin_line_object();
        line.name(member);
        line.number(1);
        line.name(member);
        line.number(2);
        line.end();
      } else {
        j.begin_object();
        for (uint64_t value = 1; value <= 2; value++) {
          made_at_compile_time ? j.name(member) : j.name(name);
          j.number(value);
        }
        j.end_object();
      }
      j.end_array();
    });
  };
  const std::string given = write(false, false);
  EXPECT_EQ(write(true, false), given) << name;
  EXPECT_EQ(write(true, true), given) << name;
  EXPECT_NE(given.find(std::string("\"") + name + "\": 2}"), std::string::npos) << name;
}

TEST(JsonWriter, MemberMadeAtCompileTimeIsWrittenAsGiven) {
  expect_member_written_as_given("bytes_sent");
  expect_member_written_as_given("");
  expect_member_written_as_given("x");
  expect_member_written_as_given("a name of more than thirty-two characters, spaces too");
}

// A word of the program's own is written as the same text as log bytes.
TEST(JsonLineObject, WordIsWrittenAsTheSameLogBytes) {
  static constexpr JsonWord SESSION{"session"};
  static constexpr JsonWord EMPTY{""};
  static constexpr JsonWord PUNCTUATION{"a b/c:d{}[],"};
  const struct {
    const char *text;
    std::function<void(JsonLineObject &)> word;
  } cases[] = {
      {"session", [](JsonLineObject &l) { l.word(SESSION); }},
      {"", [](JsonLineObject &l) { l.word(EMPTY); }},
      {"a b/c:d{}[],", [](JsonLineObject &l) { l.word(PUNCTUATION); }},
  };
  static constexpr JsonMember W{"w"};
  for (const auto &c : cases) {
    const auto write = [&](bool as_word) {
      return document([&](JsonWriter &j) {
        j.begin_array();
        JsonLineObject line = j.begin_line_object();
        line.name(W);
        as_word ? c.word(line) : line.log_string(c.text);
        line.end();
        j.end_array();
      });
    };
    EXPECT_EQ(write(true), write(false)) << c.text;
    EXPECT_NE(write(true).find(std::string("\"") + c.text + "\"}"), std::string::npos) << c.text;
  }
}

// A lead writes the names and words it is made of, in one piece, as the
// line object writes them one by one; the member after it gets its comma.
TEST(JsonLineObject, LeadIsItsNamesAndWordsOneByOne) {
  static constexpr JsonMember TYPE{"type"};
  static constexpr JsonMember KIND{"kind"};
  static constexpr JsonMember NEXT{"next"};
  static constexpr JsonMember AFTER{"after"};
  static constexpr JsonWord EVENT{"event"};
  static constexpr JsonWord EMPTY{""};
  static constexpr auto NAME_ONLY = JsonLead<0>() + NEXT;
  static constexpr auto ONE_PAIR = JsonLead<0>() + TYPE + EVENT + NEXT;
  static constexpr auto TWO_PAIRS = JsonLead<0>() + TYPE + EVENT + KIND + EMPTY + NEXT;
  const struct {
    const char *name;
    std::function<void(JsonLineObject &)> lead;
    std::function<void(JsonLineObject &)> one_by_one;
  } cases[] = {
      {"a name alone", [](JsonLineObject &l) { l.lead(NAME_ONLY); },
       [](JsonLineObject &l) { l.name(NEXT); }},
      {"a name and a word, then a name", [](JsonLineObject &l) { l.lead(ONE_PAIR); },
       [](JsonLineObject &l) {
         l.name(TYPE);
         l.word(EVENT);
         l.name(NEXT);
       }},
      {"two pairs, an empty word, then a name", [](JsonLineObject &l) { l.lead(TWO_PAIRS); },
       [](JsonLineObject &l) {
         l.name(TYPE);
         l.word(EVENT);
         l.name(KIND);
         l.word(EMPTY);
         l.name(NEXT);
       }},
  };
  for (const auto &c : cases) {
    const auto write = [&](const std::function<void(JsonLineObject &)> &start) {
      return document([&](JsonWriter &j) {
        j.begin_array();
        for (int i = 0; i < 2; i++) {
          JsonLineObject line = j.begin_line_object();
          start(line);
          line.number(7);
          line.name(AFTER);
          line.null();
          line.end();
        }
        j.end_array();
      });
    };
    const std::string doc = write(c.lead);
    EXPECT_EQ(doc, write(c.one_by_one)) << c.name;
    EXPECT_NE(doc.find("\"next\": 7, \"after\": null}"), std::string::npos) << c.name << doc;
    EXPECT_TRUE(json_is_valid(doc)) << c.name << doc;
  }
}

// A part of a text looked over once is written as log_string() writes its
// bytes, wherever it lies: within a text with nothing to escape, within one
// with an escape inside the part or outside it, or elsewhere with the same
// bytes; and the text itself likewise.
TEST(JsonLineObject, PartOfALookedOverTextIsWrittenAsItsBytes) {
  static const std::string PLAIN = "Old Door (2:5000/1246.9914@fidonet)";
  static const std::string QUOTED = "Old \"Door\" (2:5000/1246.9914@fidonet)";
  static const std::string CODE_PAGE = "\x91\xa5\xa2 (2:5000/1@fidonet)";
  static const std::string LONG = std::string(5000, 'x') + "\x01";
  static const std::string LONG_PLAIN = std::string(5000, 'y');
  static const std::string COPY = "2:5000/1246.9914";
  const struct {
    const char *name;
    const std::string &text;
    size_t at, len;            // the part within the text
    const std::string *other;  // or, where given, this string instead
  } cases[] = {
      {"a prefix of a plain text", PLAIN, 0, 8, nullptr},
      {"the middle of a plain text", PLAIN, 10, 16, nullptr},
      {"the end of a plain text", PLAIN, 27, 8, nullptr},
      {"all of a plain text", PLAIN, 0, PLAIN.size(), nullptr},
      {"an empty part", PLAIN, 3, 0, nullptr},
      {"quotes inside the part", QUOTED, 0, 10, nullptr},
      {"quotes outside the part", QUOTED, 12, 16, nullptr},
      {"code page bytes in the part", CODE_PAGE, 0, 3, nullptr},
      {"code page bytes outside the part", CODE_PAGE, 5, 8, nullptr},
      {"a plain copy, not within the text", PLAIN, 0, 0, &COPY},
      {"a copy of a plain text's part with an escape", PLAIN, 0, 0, &QUOTED},
      {"a part longer than the line's room", LONG, 0, 4990, nullptr},
      {"a plain text longer than the line's room", LONG_PLAIN, 0, LONG_PLAIN.size(), nullptr},
  };
  static constexpr JsonMember P{"p"};
  static constexpr JsonMember T{"t"};
  for (const auto &c : cases) {
    const std::string_view text(c.text);
    const std::string_view part = c.other ? std::string_view(*c.other) : text.substr(c.at, c.len);
    const auto write = [&](bool looked_over) {
      return document([&](JsonWriter &j) {
        j.begin_array();
        JsonLineObject line = j.begin_line_object();
        const JsonLogText whole(text);
        line.name(P);
        looked_over ? line.log_string_in(whole, part) : line.log_string(part);
        line.name(T);
        looked_over ? line.log_string(whole) : line.log_string(text);
        line.end();
        j.end_array();
      });
    };
    const std::string doc = write(true);
    EXPECT_EQ(doc, write(false)) << c.name;
    EXPECT_TRUE(json_is_valid(doc)) << c.name;
  }
}

// Numbers gathered in one piece are written as name() and number() write
// them one by one: first in the object or after another member, one digit,
// two, and the largest 64-bit number.
TEST(JsonLineObject, NumbersAtOnceAreThemOneByOne) {
  static constexpr JsonMember A{"a"};
  static constexpr JsonMember BB{"bb"};
  static constexpr JsonMember LONG_NAME{"a name of more than twenty bytes"};
  const uint64_t MOST = std::numeric_limits<uint64_t>::max();
  const struct {
    const char *name;
    bool after_another;
    uint64_t a, bb, long_name;
  } cases[] = {
      {"first in the object, zeros", false, 0, 0, 0},
      {"first in the object, one and two digits", false, 9, 10, 99},
      {"after another member, the largest number", true, MOST, 1, MOST - 1},
      {"after another member, mixed", true, 100000, 7, 123456789012345u},
  };
  for (const auto &c : cases) {
    const auto write = [&](bool at_once) {
      return document([&](JsonWriter &j) {
        j.begin_array();
        for (int row = 0; row < 3; row++) {
          JsonLineObject line = j.begin_line_object();
          if (c.after_another) {
            line.name(BB);
            line.null();
          }
          if (at_once) {
            line.numbers(json_number(A, c.a), json_number(BB, c.bb),
                         json_number(LONG_NAME, c.long_name));
          } else {
            line.name(A);
            line.number(c.a);
            line.name(BB);
            line.number(c.bb);
            line.name(LONG_NAME);
            line.number(c.long_name);
          }
          line.end();
        }
        j.end_array();
      });
    };
    const std::string doc = write(true);
    EXPECT_EQ(doc, write(false)) << c.name;
    EXPECT_NE(
        doc.find("\"a\": " + std::to_string(c.a) + ", \"bb\": " + std::to_string(c.bb) +
                 ", \"a name of more than twenty bytes\": " + std::to_string(c.long_name) + "}"),
        std::string::npos)
        << c.name << doc;
    EXPECT_TRUE(json_is_valid(doc)) << c.name;
  }
}

struct ValueCase {
  const char *name;
  std::function<void(JsonWriter &)> write;
  std::string json;
};

const std::vector<ValueCase> &value_cases() {
  static const double NAN_ = std::numeric_limits<double>::quiet_NaN();
  static const double INF = std::numeric_limits<double>::infinity();
  static const std::vector<ValueCase> cases = {
      {"zero", [](JsonWriter &j) { j.number(0); }, "0"},
      {"the largest 64-bit number", [](JsonWriter &j) { j.number(UINT64_MAX); },
       "18446744073709551615"},
      {"a negative number", [](JsonWriter &j) { j.signed_number(-1); }, "-1"},
      {"the lowest signed number", [](JsonWriter &j) { j.signed_number(INT64_MIN); },
       "-9223372036854775808"},
      {"half", [](JsonWriter &j) { j.share(50); }, "50.0"},
      {"all", [](JsonWriter &j) { j.share(100); }, "100.0"},
      {"two thirds, rounded", [](JsonWriter &j) { j.share(200.0 / 3); }, "66.7"},
      {"one third, rounded", [](JsonWriter &j) { j.share(100.0 / 3); }, "33.3"},
      {"above a hundred", [](JsonWriter &j) { j.share(250); }, "250.0"},
      {"below zero", [](JsonWriter &j) { j.share(-12.34); }, "-12.3"},
      {"a huge share", [](JsonWriter &j) { j.share(1e15); }, "1000000000000000.0"},
      {"the largest share", [](JsonWriter &j) { j.share(std::numeric_limits<double>::max()); },
       std::to_string(std::numeric_limits<double>::max()).substr(0, 309) + ".0"},
      {"not a number is null", [&](JsonWriter &j) { j.share(NAN_); }, "null"},
      {"infinity is null", [&](JsonWriter &j) { j.share(INF); }, "null"},
      {"minus infinity is null", [&](JsonWriter &j) { j.share(-INF); }, "null"},
      {"null", [](JsonWriter &j) { j.null(); }, "null"},
  };
  return cases;
}

TEST(JsonWriter, NumbersSharesAndNull) {
  for (const ValueCase &c : value_cases())
    EXPECT_EQ(document(c.write), c.json) << c.name;
}

const std::vector<ValueCase> &layout_cases() {
  static const std::vector<ValueCase> cases = {
      {"empty object", [](JsonWriter &j) { j.begin_object(), j.end_object(); }, "{}\n"},
      {"empty array", [](JsonWriter &j) { j.begin_array(), j.end_array(); }, "[]\n"},
      {"members of the outermost object on lines of their own",
       [](JsonWriter &j) {
         j.begin_object();
         j.name("program"), j.utf8_string("quorvel");
         j.name("version"), j.utf8_string("1.3.0");
         j.end_object();
       },
       "{\n \"program\": \"quorvel\",\n \"version\": \"1.3.0\"\n}\n"},
      {"an array of objects: a line each, the objects on one line",
       [](JsonWriter &j) {
         j.begin_object();
         j.name("events"), j.begin_array();
         for (int i = 0; i < 2; i++) {
           j.begin_object();
           j.name("type"), j.utf8_string("session");
           j.name("date"), j.log_string("31 Dec");
           j.name("address"), j.null();
           j.end_object();
         }
         j.end_array();
         j.name("events_after"), j.begin_array(), j.end_array();
         j.name("error_level"), j.signed_number(0);
         j.end_object();
       },
       "{\n \"events\": [\n"
       "  {\"type\": \"session\", \"date\": \"31 Dec\", \"address\": null},\n"
       "  {\"type\": \"session\", \"date\": \"31 Dec\", \"address\": null}\n"
       " ],\n \"events_after\": [],\n \"error_level\": 0\n}\n"},
      {"an object in an object, and an array in it, on one line",
       [](JsonWriter &j) {
         j.begin_object();
         j.name("totals"), j.begin_object();
         j.name("calls_in"), j.number(1);
         j.name("list"), j.begin_array(), j.number(1), j.number(2), j.end_array();
         j.name("empty"), j.begin_object(), j.end_object();
         j.end_object();
         j.end_object();
       },
       "{\n \"totals\": {\"calls_in\": 1, \"list\": [1, 2], \"empty\": {}}\n}\n"},
      {"arrays in arrays break lines at every depth",
       [](JsonWriter &j) {
         j.begin_array();
         j.begin_array(), j.number(1), j.number(2), j.end_array();
         j.number(3);
         j.end_array();
       },
       "[\n [\n  1,\n  2\n ],\n 3\n]\n"},
      {"an indent deeper than sixteen spaces",
       [](JsonWriter &j) {
         for (int depth = 0; depth < 18; depth++)
           j.begin_array();
         j.number(1), j.number(2);
         for (int depth = 0; depth < 18; depth++)
           j.end_array();
       },
       [] {
         std::string text;
         for (size_t depth = 0; depth < 18; depth++)
           text += std::string(depth, ' ') + "[\n";
         text += std::string(18, ' ') + "1,\n" + std::string(18, ' ') + "2\n";
         for (size_t depth = 18; depth-- > 0;)
           text += std::string(depth, ' ') + "]" + (depth ? "\n" : "");
         return text + "\n";
       }()},
      {"names are escaped",
       [](JsonWriter &j) { j.begin_object(), j.name("a\"b"), j.number(1), j.end_object(); },
       "{\n \"a\\\"b\": 1\n}\n"},
  };
  return cases;
}

TEST(JsonWriter, CommasAndLayout) {
  for (const ValueCase &c : layout_cases())
    EXPECT_EQ(document(c.write), c.json) << c.name;
}

// ---- Objects on one line, gathered in place.

// A member of an object on one line: its name, and the member written by
// the line object and by the writer's own calls.
struct LineMember {
  std::string name;
  std::function<void(JsonLineObject &)> line;
  std::function<void(JsonWriter &)> writer;
};

// The line object writes the name made at compile time, the writer the same
// name given as text.
template <size_t N>
LineMember member_of(const char (&name)[N], const std::function<void(JsonLineObject &)> &value,
                     const std::function<void(JsonWriter &)> &writer_value) {
  return {name,
          [&name, value](JsonLineObject &l) {
            l.name(JsonMember<N>(name));
            value(l);
          },
          [&name, writer_value](JsonWriter &j) {
            j.name(name);
            writer_value(j);
          }};
}

template <size_t N>
LineMember log_member(const char (&name)[N], const std::string &bytes) {
  return member_of(
      name, [bytes](JsonLineObject &l) { l.log_string(bytes); },
      [bytes](JsonWriter &j) { j.log_string(bytes); });
}

template <size_t N>
LineMember number_member(const char (&name)[N], uint64_t value) {
  return member_of(
      name, [value](JsonLineObject &l) { l.number(value); },
      [value](JsonWriter &j) { j.number(value); });
}

template <size_t N>
LineMember share_member(const char (&name)[N], double percent) {
  return member_of(
      name, [percent](JsonLineObject &l) { l.share(percent); },
      [percent](JsonWriter &j) { j.share(percent); });
}

template <size_t N>
LineMember null_member(const char (&name)[N]) {
  return member_of(
      name, [](JsonLineObject &l) { l.null(); }, [](JsonWriter &j) { j.null(); });
}

// A name of n letters, made at compile time.
template <size_t N>
struct LongName {
  constexpr LongName() : text() {
    for (size_t i = 0; i < N; i++)
      text[i] = 'n';
  }
  char text[N + 1];
};
constexpr LongName<31> LONG_31;
constexpr LongName<32> LONG_32;
constexpr LongName<200> LONG_200;

struct LineCase {
  std::string name;
  std::vector<LineMember> members;
};

// The bytes of every escape, with plain runs of every length around them.
std::string escapes_between_runs(size_t total) {
  std::string bytes;
  for (size_t i = 0; bytes.size() < total; i++)
    bytes += std::string(i % 11, 'a') + static_cast<char>(i % 256);
  return bytes.substr(0, total);
}

const std::vector<LineCase> &line_cases() {
  static const std::vector<LineCase> cases = [] {
    std::vector<LineCase> c = {
        {"no member", {}},
        {"one number", {number_member("in", 3)}},
        {"the numbers' extremes", {number_member("zero", 0), number_member("largest", UINT64_MAX)}},
        {"shares and nulls",
         {share_member("share", 200.0 / 3), share_member("none", std::nan("")),
          share_member("largest", std::numeric_limits<double>::max()), null_member("address")}},
        {"empty and long names",
         {number_member("", 3), number_member(LONG_31.text, 4), number_member(LONG_32.text, 5),
          number_member(LONG_200.text, 6)}},
        {"a string longer than a piece of escaping",
         {log_member("text", escapes_between_runs(1000))}},
        {"strings longer than the gathered line, with escapes",
         {log_member("a", escapes_between_runs(5000)), number_member("n", 7),
          log_member("b", std::string(3000, '\x01')), log_member("c", std::string(9000, 'x'))}},
    };
    LineCase strings{"every string of the log string cases", {}};
    for (const StringCase &s : log_string_cases())
      strings.members.push_back(log_member("s", s.bytes));
    c.push_back(strings);
    // Rows that fill the gathered line many times over, from each place of
    // a first member, with members whose values take all the room they ask
    // for: wherever the line is cut, no byte is lost, doubled or written
    // past its end (which the address sanitizer sees).
    for (size_t first = 0; first < 28; first++) {
      LineCase filled{"a full line from after " + std::to_string(first) + " bytes",
                      {log_member("first", std::string(first, 'f'))}};
      for (int i = 0; i < 200; i++) {
        filled.members.push_back(null_member("a"));
        filled.members.push_back(number_member("n", UINT64_MAX));
        filled.members.push_back(log_member("s", "\x01\x02"));
      }
      c.push_back(filled);
    }
    return c;
  }();
  return cases;
}

// The document of two objects in an array, each written member by member
// through a line object, or through the writer's own calls.
std::string two_rows(const LineCase &c, bool through_line) {
  return document([&](JsonWriter &j) {
    j.begin_object();
    j.name("rows"), j.begin_array();
    for (int row = 0; row < 2; row++) {
      if (through_line) {
        JsonLineObject line = j.begin_line_object();
        for (const LineMember &m : c.members)
          m.line(line);
        line.end();
      } else {
        j.begin_object();
        for (const LineMember &m : c.members)
          m.writer(j);
        j.end_object();
      }
    }
    j.end_array();
    j.name("after"), j.number(1);
    j.end_object();
  });
}

TEST(JsonLineObject, WritesWhatTheWriterWrites) {
  for (const LineCase &c : line_cases()) {
    const std::string line = two_rows(c, true);
    EXPECT_EQ(line, two_rows(c, false)) << c.name;
    EXPECT_NE(line.find("\n  {"), std::string::npos) << c.name;  // a row on a line of its own
  }
}

// Line objects are gathered in the output's own buffer: rows written after
// a string of each length up to the room a line takes, and of each length
// that leaves less than that room before the buffer's end, a row longer
// than the buffer, and rows nested deeper than a separator's room, are the
// document that the writer's own calls make.
TEST(JsonLineObject, LinesInTheOutputsBufferAreWhatTheWriterWrites) {
  static constexpr JsonMember A{"a"}, N{"n"};
  const std::string row_text = escapes_between_runs(300);
  const auto rows = [&](size_t before, size_t depth, size_t row_bytes, bool through_line) {
    return document([&](JsonWriter &j) {
      for (size_t i = 0; i < depth; i++)
        j.begin_array();
      j.log_string(std::string(before, 'b'));
      for (int row = 0; row < 3; row++) {
        const std::string text = row == 1 ? escapes_between_runs(row_bytes) : row_text;
        if (through_line) {
          JsonLineObject line = j.begin_line_object();
          line.name(A);
          line.log_string(text);
          line.numbers(json_number(N, UINT64_MAX));
          line.end();
        } else {
          j.begin_object();
          j.name("a"), j.log_string(text);
          j.name("n"), j.number(UINT64_MAX);
          j.end_object();
        }
      }
      for (size_t i = 0; i < depth; i++)
        j.end_array();
    });
  };
  std::vector<size_t> before;
  for (size_t n = 0; n < 5000; n += 7)
    before.push_back(n);
  for (size_t n = Output::BUFFER_SIZE - 5000; n < Output::BUFFER_SIZE + 10; n += 3)
    before.push_back(n);
  for (const size_t n : before) {
    const std::string line = rows(n, 1, 300, true);
    ASSERT_EQ(line, rows(n, 1, 300, false)) << "after " << n << " bytes";
  }
  const struct {
    const char *name;
    size_t depth, row_bytes;
  } cases[] = {
      {"a row longer than the output's buffer", 1, Output::BUFFER_SIZE + 1000},
      {"rows 17 arrays deep", 17, 300},
      {"rows 40 arrays deep", 40, 300},
  };
  for (const auto &c : cases)
    EXPECT_EQ(rows(5, c.depth, c.row_bytes, true), rows(5, c.depth, c.row_bytes, false)) << c.name;
}

TEST(JsonLineObject, EveryDocumentParses) {
  if (!have_jq())
    GTEST_SKIP() << "jq is not installed (apt-get install jq): the documents are not parsed";
  for (const LineCase &c : line_cases())
    EXPECT_TRUE(jq_accepts(two_rows(c, true))) << c.name;
}

// A number on one line, the one-digit ones apart, is its decimal digits:
// every number to 1000, and each side of every power of ten.
TEST(JsonLineObject, NumbersAreTheirDigits) {
  std::vector<uint64_t> values;
  for (uint64_t v = 0; v <= 1000; v++)
    values.push_back(v);
  for (uint64_t power = 1000; power <= UINT64_MAX / 10; power *= 10)
    values.insert(values.end(), {power * 10 - 1, power * 10, power * 10 + 1});
  values.push_back(UINT64_MAX);
  static constexpr JsonMember N{"n"};
  for (const uint64_t value : values) {
    const std::string doc = document([&](JsonWriter &j) {
      j.begin_array();
      JsonLineObject line = j.begin_line_object();
      line.name(N);
      line.number(value);
      line.end();
      j.end_array();
    });
    EXPECT_EQ(doc, "[\n {\"n\": " + std::to_string(value) + "}\n]\n") << value;
  }
}

// A share kept per count is the "%.1f" of count * 100 / divisor, the double
// that the address table prints: over counts that are kept and counts
// above them, each asked for twice (made, then kept), over divisors that
// give exact halves to round, thirds, large and small shares, and none.
TEST(JsonLineObject, KeptSharesAreThePrintedShares) {
  const double divisors[] = {
      1,    2,    3,     7,   8,   16,    40, 80,           300,          1000,
      1001, 4096, 65536, 1e6, 1e9, 0.001, 0,  2147483647.0, 4294967296.0, -3};
  std::vector<uint64_t> counts;
  for (uint64_t c = 0; c < 600; c++)
    counts.push_back(c);
  for (uint64_t c : {4095ull, 65535ull, 1000000ull, 4294967295ull, 18446744073709551615ull})
    counts.push_back(c);
  static constexpr JsonMember S{"s"};
  for (const double divisor : divisors) {
    JsonShares shares(divisor);
    for (int pass = 0; pass < 2; pass++) {
      for (const uint64_t count : counts) {
        const double percent = static_cast<double>(count) * 100 / divisor;
        char printed[400];
        snprintf(printed, sizeof printed, "%.1f", percent);
        const std::string expected = std::isfinite(percent) ? printed : "null";
        const std::string doc = document([&](JsonWriter &j) {
          j.begin_array();
          JsonLineObject line = j.begin_line_object();
          line.name(S);
          line.share(shares, count);
          line.end();
          j.end_array();
        });
        EXPECT_EQ(doc, "[\n {\"s\": " + expected + "}\n]\n")
            << count << " over " << divisor << (pass ? ", kept" : ", made");
      }
    }
  }
}

// ---- A real parser: jq, where it is installed.

std::string temp_path(const std::string &name) { return testing::TempDir() + name; }

void write_file(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each document of the cases above is one JSON document to the parser.
TEST(JsonWriter, EveryDocumentParses) {
  if (!have_jq())
    GTEST_SKIP() << "jq is not installed (apt-get install jq): the documents are not parsed";
  for (const StringCase &c : log_string_cases())
    EXPECT_TRUE(jq_accepts(document([&](JsonWriter &j) { j.log_string(c.bytes); }))) << c.name;
  for (const StringCase &c : utf8_string_cases())
    EXPECT_TRUE(jq_accepts(document([&](JsonWriter &j) { j.utf8_string(c.bytes); }))) << c.name;
  for (const auto *cases : {&value_cases(), &layout_cases()})
    for (const ValueCase &c : *cases)
      EXPECT_TRUE(jq_accepts(document(c.write))) << c.name;
  // The parser does reject a broken document.
  EXPECT_FALSE(jq_accepts("{\"a\": 1,}"));
  EXPECT_FALSE(jq_accepts("{}\n{}\n"));
  EXPECT_FALSE(jq_accepts("\"\xff\""));
}

// The parser's reading of strings of every byte, 256-byte pieces of them
// included, gives the bytes back as its characters' numbers.
TEST(JsonWriter, TheParserGetsTheLogBytesBack) {
  if (!have_jq())
    GTEST_SKIP() << "jq is not installed (apt-get install jq): the documents are not parsed";
  std::vector<std::string> pieces;
  std::string every_byte;
  for (int b = 0; b < 256; b++)
    every_byte += static_cast<char>(b);
  pieces.push_back(every_byte);
  pieces.push_back(std::string(256, '\0'));
  pieces.push_back(std::string(256, '\xff'));
  pieces.push_back(std::string(256, '"'));
  for (int b = 255; b >= 0; b--)
    pieces.push_back(std::string(1, static_cast<char>(b)) + "x");
  const std::string text = document([&](JsonWriter &j) {
    j.begin_object();
    j.name("pieces"), j.begin_array();
    for (const std::string &piece : pieces)
      j.log_string(piece);
    j.end_array();
    j.end_object();
  });
  const std::string path = temp_path("quorvel_json_bytes.json");
  const std::string numbers = temp_path("quorvel_json_bytes.txt");
  write_file(path, text);
  ASSERT_EQ(std::system(("jq -r '.pieces[] | explode | map(tostring) | join(\" \")' '" + path +
                         "' >'" + numbers + "'")
                            .c_str()),
            0);
  std::string expected;
  for (const std::string &piece : pieces) {
    for (size_t i = 0; i < piece.size(); i++)
      expected += (i ? " " : "") + std::to_string(static_cast<unsigned char>(piece[i]));
    expected += "\n";
  }
  EXPECT_EQ(read_file(numbers), expected);
}

}  // namespace
