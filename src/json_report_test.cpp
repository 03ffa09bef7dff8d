// The JSON report: its members in order, its events and tables as a real
// parser reads them, the bytes of the log kept, its error documents, and
// the small checker that the fuzz target uses, held against jq.
#include "json_report.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "analysis.h"
#include "input.h"
#include "testing/json_check.h"
#include "testing/test_logs.h"

namespace {

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave the helper and let the test run on.
#define SKIP_WITHOUT_JQ()                                                                       \
  do {                                                                                          \
    if (!have_jq())                                                                             \
      GTEST_SKIP() << "jq is not installed (apt-get install jq): the documents are not parsed"; \
  } while (false)

// The log behind most expectations below. The undated line counts one call handed to the BBS. The
// outgoing call on 14 Jun has a name, an address, a file request and byte counts. On 15 Jun come
// three incoming calls: one without an address but with a file request, one with an address and no
// name, and one that ends in No Carrier and counts as a null. That makes three sessions and two
// file requests, five events in all.
const std::string CALLS = log_of({
    "+ no date, no time BINK Spawning BBS",
    log_line("Dialing 2:5020/52"),
    log_line("Connect 33600/ARQ"),
    log_line("Northern Lights  (2:5020/52@fidonet)"),
    log_line("File Request (FILES.LST)"),
    log_line("Received: 1/48211 Sent: 1/3112"),
    log_line("Ring", "15 Jun"),
    log_line("Connect 2400", "15 Jun"),
    log_line("no address at all", "15 Jun"),
    log_line("File Request (NODELIST.Z)", "15 Jun"),
    log_line("Ring", "15 Jun"),
    log_line("Connect 2400", "15 Jun"),
    log_line("(2:463/68@fidonet)", "15 Jun"),
    log_line("Ring", "15 Jun"),
    log_line("Connect 2400", "15 Jun"),
    log_line("No Carrier", "15 Jun"),
});

TEST(JsonReport, MembersInOrder) {
  SKIP_WITHOUT_JQ();
  const std::string doc = json_report_of(CALLS);
  // keys_unsorted gives the members in the order they were written, where keys would sort them and
  // hide a change of order.
  EXPECT_EQ(jq_query(doc, "keys_unsorted"),
            R"(["program","version","log","events","first_date","last_date","totals",)"
            R"("addresses","nodes","days","error_level"])"
            "\n");
  EXPECT_EQ(jq_query(doc, ".events[0] | keys_unsorted"),
            R"(["type","direction","date","time","system","text","at","address"])"
            "\n");
  EXPECT_EQ(jq_query(doc, ".events[1] | keys_unsorted"),
            R"(["type","date","time","name","address"])"
            "\n");
}

// Each query of the document of CALLS, as jq prints it.
TEST(JsonReport, EventsAndTablesAsTheParserReadsThem) {
  SKIP_WITHOUT_JQ();
  // The shares follow from the totals: 3 calls in - 1 to the BBS + 1 out = 3, and one session of 3
  // is 33.3. They add up to 66.6, not 100, because the session without an address has no row in
  // the table.
  struct {
    const char *name;
    const char *filter;
    const char *expected;
  } cases[] = {
      {"the head", "[.program, .version, .log]", R"(["quorvel","0.0-test","test.log"])"},
      {"a session: every member", ".events[0]",
       R"({"type":"session","direction":"out","date":"14 Jun","time":"10:00:00",)"
       R"j("system":"Northern Lights","text":"Northern Lights  (2:5020/52@fidonet)",)j"
       R"("at":"33600/ARQ","address":"2:5020/52"})"},
      {"a file request in it", ".events[1]",
       R"({"type":"file_request","date":"14 Jun","time":"10:00:00","name":"FILES.LST",)"
       R"("address":"2:5020/52"})"},
      {"a session line without address or name", ".events[2] | [.direction, .system, .address]",
       R"(["in",null,null])"},
      {"a file request after it has no system", ".events[3] | [.name, .address]",
       R"(["NODELIST.Z",null])"},
      {"a text with nothing before its \"(\" has no name", ".events[4] | [.system, .address]",
       R"([null,"2:463/68"])"},
      {"no event for a null", ".events | length", "5"},
      {"the date range", "[.first_date, .last_date]", R"(["14 Jun","15 Jun"])"},
      {"the totals", ".totals",
       R"({"calls_in":3,"calls_out":1,"to_bbs":1,"nulls":1,"freqs":2,"bytes_sent":3112,)"
       R"("bytes_received":48211,"mailer_connections":3})"},
      {"the address table", ".addresses",
       R"([{"address":"2:5020/52","sessions":1,"share":33.3},)"
       R"({"address":"2:463/68","sessions":1,"share":33.3}])"},
      {"the nodes", ".nodes",
       R"([{"address":"2:5020/52","in":0,"out":1,"failed":0,"freqs":1,"bytes_sent":3112,)"
       R"("bytes_received":48211,"first_date":"14 Jun","last_date":"14 Jun"},)"
       R"({"address":"2:463/68","in":1,"out":0,"failed":0,"freqs":0,"bytes_sent":0,)"
       R"("bytes_received":0,"first_date":"15 Jun","last_date":"15 Jun"}])"},
      {"the days, the undated counts first", "[.days[] | [.date, .sessions, .to_bbs, .bytes_sent]]",
       R"([["",0,1,0],["14 Jun",1,0,3112],["15 Jun",2,0,0]])"},
      {"the days add up to the totals",
       ".days | [(map(.calls_in) | add), (map(.nulls) | add), (map(.freqs) | add), "
       "(map(.bytes_received) | add)]",
       "[3,1,2,48211]"},
      {"the ErrorLevel", ".error_level", "0"},
  };
  const std::string doc = json_report_of(CALLS);
  // The newline is added because jq ends its output with one, which jq_query leaves in place.
  for (const auto &c : cases)
    EXPECT_EQ(jq_query(doc, c.filter), std::string(c.expected) + "\n") << c.name;
}

// The share is null where the address table's divisor is not positive:
// more callers handed to the BBS than calls.
TEST(JsonReport, ShareIsNullWithoutAPositiveDivisor) {
  SKIP_WITHOUT_JQ();
  // One call in, two handed to the BBS and none out make the divisor 1 - 2 + 0 = -1.
  // mailer_connections shows that number as it is, while the share turns into null.
  const std::string log =
      log_of({log_line("Ring"), log_line("Connect 2400"), log_line("A (1:1/1@x)"),
              log_line("Spawning BBS"), log_line("Spawning BBS")});
  const std::string doc = json_report_of(log);
  EXPECT_EQ(jq_query(doc, "[.addresses[0].share, .totals.mailer_connections]"), "[null,-1]\n");
}

// Every document is the same whichever way the pass reads the log, and
// valid to jq and to the checker, whatever bytes the log holds.
TEST(JsonReport, EveryPathWritesTheSameValidDocument) {
  std::string every_byte;
  // Starts at 1 because NUL bytes have a log of their own below, and leaves out the newline
  // because it would split the log line. The 254 bytes left are too many for one name here, so the
  // name takes bytes 1 to 201 and the file request bytes 102 to 221.
  for (int b = 1; b < 256; b++)
    if (b != '\n')
      every_byte += static_cast<char>(b);
  const std::vector<std::pair<const char *, std::string>> logs = {
      {"calls", CALLS},
      {"every byte in a name",
       log_of({log_line("Ring"), log_line("Connect 2400"),
               log_line(every_byte.substr(0, 200) + " (1:1/1\x01\xff@x)"),
               log_line("File Request (" + every_byte.substr(100, 120) + ")")})},
      {"NUL bytes", std::string("+ 14 Jun 10:00:00 BINK Ring\n+ 14\0Jun 10:00:00 BINK Connect\n"
                                "+ 14 Jun 10:00:00 BINK \0(1:1/1@x)\n",
                                86)},
      {"a 256-character piece", log_of({log_line("Ring"), log_line("Connect 2400"),
                                        log_line(std::string(300, '\"') + "(1:1/1@x)")})},
      {"empty", ""},
  };
  const std::vector<PassPath> paths = every_pass_path();
  for (const auto &[name, log] : logs) {
    // The first path's document is the reference, and it must be valid itself, or the comparisons
    // below would only show that the paths share a mistake.
    const std::string doc = json_report_of(log, 0, paths.front());
    std::string why;
    EXPECT_TRUE(json_is_valid(doc, &why)) << name << ": " << why;
    if (have_jq()) {
      EXPECT_TRUE(jq_accepts(doc)) << name;
    }
    // The first path is run again too, now with 61 in place of 0, so it is also held against its
    // own earlier document.
    for (const PassPath &path : paths)
      EXPECT_EQ(json_report_of(log, 61, path), doc) << name << ", " << path.name;
  }
}

// A session's line as its members one by one write it, or in one piece.
std::string session_written(const SessionEvent &session, bool in_one_piece, bool *fitted) {
  StringOutput out;
  JsonWriter json(out);
  // The line object is written as an element of an array, which makes the result a complete
  // document that json_is_valid can judge.
  json.begin_array();
  JsonLineObject line = json.begin_line_object();
  *fitted = in_one_piece && JsonReport::session_in_one_piece(line, session);
  // If one piece was asked for and declined, no member is written and the line ends empty. The
  // caller sees that from fitted and must not compare the text.
  if (!in_one_piece)
    JsonReport::session_members(line, session);
  line.end();
  json.end_array();
  return out.text();
}

// A session written in one piece is the same line as its members one by
// one, wherever its system and address lie and whatever bytes its texts
// hold; a text too long for one piece of room is left to the members.
TEST(JsonReport, SessionInOnePieceIsItsMembers) {
  const std::string plain = "Lonely Valley Point (2:2432/2851@fidonet)";
  // The first ten bytes serve as the system's name: six above 0x7f, a space, a backslash, a quote
  // and the control byte 0x01. Plain bytes, short escapes and a long escape thus meet in one part.
  const std::string code_page = "\x8f\xe0\xa8\xa2\xa5\xe2 \\\"\x01 (2:5020/1@fidonet)";
  std::string escapes;
  // A turn adds three bytes, a control byte, a quote and a backslash, so 200 turns give exactly
  // 600 bytes, all of which need an escape. The control byte of the first turn is NUL.
  for (int i = 0; escapes.size() < 600; i++)
    escapes += static_cast<char>(i % 32) + std::string("\"\\");
  const std::nullopt_t none = std::nullopt;
  const struct {
    const char *name;
    CallDirection direction;
    std::string date, time, text, at;
    // The system and the address: parts of the text where it holds them,
    // unless apart, else copies of their own.
    std::optional<std::string> system, address;
    // fits is what session_in_one_piece should return. It goes by length, at six characters a
    // byte: 600 bytes of text and 18 of date, time and at count as 3708 and fit, while 660 and 18
    // count as 4068 and, with the names added, do not.
    bool apart, fits;
  } cases[] = {
      {"plain, system and address in the text", CallDirection::INCOMING, "01 Jan", "00:00:17",
       plain, "21600/ARQ/V34", "Lonely Valley Point", "2:2432/2851", false, true},
      {"outgoing", CallDirection::OUTGOING, "01 Jan", "00:00:17", plain, "TCP/IP",
       "Lonely Valley Point", "2:2432/2851", false, true},
      {"code-page text", CallDirection::INCOMING, "31 Dec", "23:59:59", code_page, "9600",
       code_page.substr(0, 10), "2:5020/1", false, true},
      {"neither system nor address", CallDirection::INCOMING, "01 Jan", "00:00:17",
       "no address at all", "2400", none, none, false, true},
      {"system and address apart from the text", CallDirection::OUTGOING, "01 Jan", "00:00:17",
       plain, "binkp", "Lonely Valley Point", "2:2432/2851", true, true},
      {"apart, with bytes to escape", CallDirection::OUTGOING, "01 Jan", "00:00:17", plain, "binkp",
       "\x01\xe9\"", "1:1/1\\", true, true},
      {"empty texts", CallDirection::INCOMING, "", "", "", "", none, none, false, true},
      {"escapes in every text", CallDirection::INCOMING, "\x01\x02\"", "\x7f\x80\\",
       "\x1f\xa0 (\x01@", "\x9f\xff", "\x1f\xa0", "\x01", false, true},
      {"600 bytes to escape: room for them", CallDirection::INCOMING, "01 Jan", "00:00:17",
       escapes.substr(0, 600), "2400", none, none, false, true},
      {"660 bytes to escape: too long for one piece", CallDirection::INCOMING, "01 Jan", "00:00:17",
       escapes.substr(0, 600) + std::string(60, '\x01'), "2400", none, none, false, false},
      {"a plain text longer than the room", CallDirection::INCOMING, "01 Jan", "00:00:17",
       std::string(5000, 'x') + " (1:1/1@x)", "2400", std::string(5000, 'x'), "1:1/1", false,
       false},
  };
  // Gives the view that the session will hold: a slice of the text itself, or the case's own copy.
  // The arguments are taken by reference and must have exactly these types, since a converted
  // temporary would be gone before the returned view is used.
  const auto part = [](const std::string &text, const std::optional<std::string> &part,
                       bool apart) -> std::optional<std::string_view> {
    if (!part)
      return std::nullopt;
    // A part kept apart is treated like one that was not found, so both end up as views of the
    // separate copy even where the text holds the same characters.
    const size_t at = apart ? std::string::npos : text.find(*part);
    return at == std::string::npos ? std::string_view(*part)
                                   : std::string_view(text).substr(at, part->size());
  };
  for (const auto &c : cases) {
    SessionEvent session;
    session.direction = c.direction;
    session.date = c.date;
    session.time = c.time;
    session.text = c.text;
    session.at = c.at;
    session.system = part(c.text, c.system, c.apart);
    session.address = part(c.text, c.address, c.apart);
    bool fitted = false, unused = false;
    const std::string piece = session_written(session, true, &fitted);
    EXPECT_EQ(fitted, c.fits) << c.name;
    // The comparison makes sense only for a session that fitted; a declined one left an empty
    // object, and its case ends with the check of fits above.
    if (fitted) {
      EXPECT_EQ(piece, session_written(session, false, &unused)) << c.name;
      std::string why;
      EXPECT_TRUE(json_is_valid(piece, &why)) << c.name << ": " << why;
    }
  }
}

TEST(JsonReport, LogBytesComeBackAsLatin1) {
  SKIP_WITHOUT_JQ();
  // Takes in a letter, a control byte, DEL, both ends of the upper half and the two characters
  // that JSON must escape.
  const std::string name = "N\xe9\x01\x7f\x80\xff\\\"";
  const std::string doc = json_report_of(
      log_of({log_line("Ring"), log_line("Connect 2400"), log_line(name + " (1:1/1@x)")}));
  std::string expected = "[";
  // explode lists code points, so the answer should be [78,233,1,127,128,255,92,34]. Without the
  // cast to unsigned char, 0xe9 would come out as -23 where char is signed.
  for (size_t i = 0; i < name.size(); i++)
    expected += (i ? "," : "") + std::to_string(static_cast<unsigned char>(name[i]));
  EXPECT_EQ(jq_query(doc, ".events[0].system | explode"), expected + "]\n");
}

// The whole documents of the front end's errors, and of a read that fails
// part way: what was read, then the error.
TEST(JsonReport, ErrorDocuments) {
  {
    // No log was named, so the document has neither program, version nor log, and begin leaves no
    // trace in it.
    StringOutput out;
    JsonReport report(out, "1.2.3");
    report.begin({"quorvel", "--json"});
    report.too_few_parameters();
    report.error_level(1);
    EXPECT_EQ(out.text(), "{\n \"error\": \"Too few parameters.\",\n \"error_level\": 1\n}\n");
  }
  {
    // The head is there but no events member, because the error comes before please_wait. The
    // level is negative, which calls for a signed number.
    StringOutput out;
    JsonReport report(out, "1.2.3");
    report.checking_file("missing.log");
    report.file_does_not_exist("missing.log");
    report.error_level(-1);
    EXPECT_EQ(
        out.text(),
        "{\n \"program\": \"quorvel\",\n \"version\": \"1.2.3\",\n \"log\": \"missing.log\",\n"
        " \"error\": \"File 'missing.log' does not exist.\",\n \"error_level\": -1\n}\n");
  }
  {
    // The read fails at the first "Ring", the start of the 15 Jun calls. The outgoing call and its
    // file request have been read by then, which gives the two events and the one call out
    // expected below.
    MemoryInput input(CALLS, 0, CALLS.find("Ring"));
    StringOutput out;
    JsonReport report(out, "1.2.3");
    report.checking_file("cut.log");
    PassSettings settings;
    settings.tables = CounterTables{true, true};
    // The argument is worked out first, so the whole pass, its tables and its error are written
    // before error_level closes the document with the value that analyze returned.
    report.error_level(analyze(input, "cut.log", out, report, settings));
    const std::string doc = out.text();
    EXPECT_TRUE(json_is_valid(doc)) << doc;
    if (have_jq()) {
      EXPECT_EQ(jq_query(doc, "[(.events | length), .totals.calls_out, .error, .error_level]"),
                R"([2,1,"Error reading file 'cut.log'.",-1])"
                "\n");
      // The error comes after the tables and not among the events, so what was read before the
      // failure is still reported in full.
      EXPECT_EQ(jq_query(doc, "keys_unsorted | .[-2:]"), R"(["error","error_level"])"
                                                         "\n");
    }
  }
}

// The checker's verdict on documents, and jq's where it is installed.
TEST(JsonCheck, AgreesWithAParser) {
  // Two of the bad strings look well formed byte by byte: c0 af is "/" spread over two bytes, and
  // ed a0 80 encodes the surrogate U+D800. A check of lead and continuation bytes alone would
  // accept both.
  struct {
    const char *name;
    std::string text;
    bool valid;
    bool jq_agrees = true;  // jq 1.6 reads a leading zero as a number
  } cases[] = {
      {"an object", R"({"a": [1, -2.5e+3, true, false, null, "x\u00e9\n"]})", true},
      {"white space around", " \n[]\r\n", true},
      {"UTF-8 of every length", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x93\xa0\"", true},
      {"a trailing comma", R"({"a": 1,})", false},
      {"two documents", "{}\n{}\n", false},
      {"a raw control byte", "\"a\x01\"", false},
      {"a stray byte", "\"\xff\"", false},
      {"an overlong form", "\"\xc0\xaf\"", false},
      {"a surrogate", "\"\xed\xa0\x80\"", false},
      {"a cut document", R"({"a": [1, 2)", false},
      {"a leading zero", "[01]", false, false},
      {"a bad escape", R"(["\x"])", false},
      {"a member without a value", R"({"a"})", false},
      {"nothing", "", false},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(json_is_valid(c.text), c.valid) << c.name;
    // The checker is tested even without jq, so this test is not skipped as a whole. jq is left
    // out for the leading zero, where its answer differs from the one wanted here.
    if (c.jq_agrees && have_jq()) {
      EXPECT_EQ(jq_accepts(c.text), c.valid) << c.name << " (jq)";
    }
  }
}

}  // namespace
