// What the tests and the fuzz target hold a JSON document against: jq, a
// real parser, where it is installed (not in the fuzz target, which cannot
// start a program per input), and a small checker of RFC 8259 with
// well-formed UTF-8 that needs nothing but the document.
#ifndef QUORVEL_TESTING_JSON_CHECK_H
#define QUORVEL_TESTING_JSON_CHECK_H

#include <string>
#include <string_view>

bool have_jq();

// Whether jq reads text as exactly one JSON document, and iconv finds it
// well-formed UTF-8, which jq does not check: it reads a stray byte as
// U+FFFD.
bool jq_accepts(const std::string &text);

// What jq -c prints for filter on the document text ("" if it fails).
std::string jq_query(const std::string &text, const std::string &filter);

// Whether text is exactly one JSON value, with only white space around it,
// in well-formed UTF-8; if not, *why says where it went wrong.
bool json_is_valid(std::string_view text, std::string *why = nullptr);

#endif
