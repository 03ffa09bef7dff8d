// Writes a deterministic mailer log of one of several mixes to standard
// output: the same arguments always give the same bytes. The lines follow a
// mailer's fixed columns (flag, date at columns 2-7, time, a four-character
// program tag at columns 18-21, the message from column 23), the dates
// advance day by day, and each mix has the calls a mailer really logs:
// sessions in and out with the remote's EMSI information, null calls, BBS
// callers, failed dials, file requests and transfer summaries.
//
//   quorvel_gen_log MIX[+hs] SIZE [ADDRESSES]
//   quorvel_gen_log collide|collide-plain[+hs] [SESSIONS]
//   quorvel_gen_log dates [DATES]
//
//   hub      a busy hub: sessions both ways with EMSI information and
//            transfer lines, 300 remote systems
//   foreign  half of the lines from a tosser, a BBS and a file scanner
//   dialup   a dial-up node: failed dials, null calls, CRC errors, short
//            sessions, modem initialisation
//   emsi     EMSI data and AKA lists that run to and past 256 characters
//   crlf     the hub with CR LF line ends
//   freq     hub days full of file requests
//   many     the hub with 100,000 remote systems (or ADDRESSES)
//   dense    a dial-up node's day in which nearly every line is one the
//            call tracking looks at: dials and rings, connects, busy
//            lines, carriers lost, CRC lines, timeouts, aborted attempts,
//            and short sessions of an identification line and a transfer
//            summary
//   dense-crlf  the dense log with CR LF line ends
//   nearmiss the hub's calls, each followed by as many lines of a tosser, a
//            BBS and a file scanner whose words nearly match the phrases
//            ("Connecting", "Received message", "Sent to", "Dial tone")
//   collide  SESSIONS sessions (20,000) from distinct addresses that share
//            the low 20 bits of their 32-bit FNV-1a hash
//   collide-plain  the same log with ordinary distinct addresses
//   dates    DATES calls (100,000), each on a date of its own: junk dates
//            of letters and digits in the date's columns, for the memory of
//            the day table
//   binkd    a binkd log: sessions in and out on several PIDs at once, with
//            files both ways, file requests, refused calls, bad passwords,
//            busy addresses and timeouts
//   binkd-mixed  the hub's fixed-column log with binkd's lines among them
//
// "+hs" after the mix's name writes every time with hundredths of a second
// ("07:12:20.14", columns 9-19), which moves the tag to columns 21-24 and
// the message to column 26; the calls are the same as without it.
//
// SIZE is in MiB ("256" or "256m"), or in KiB with a "k" ("10k"). A sized
// mix is cut at exactly that many bytes, so its last line is usually
// incomplete, as in a log that is still being written.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// ---- Random numbers: xorshift64*, one sequence for the log and a separate
// one, seeded from the node's number, for each node's fixed details.

struct Random {
  uint64_t state;
};

uint32_t next_random(Random *r) {
  r->state ^= r->state >> 12;
  r->state ^= r->state << 25;
  r->state ^= r->state >> 27;
  return static_cast<uint32_t>((r->state * 2685821657736338717ull) >> 32);
}

Random rng = {88172645463325252ull};

unsigned pick(unsigned n) { return next_random(&rng) % n; }
unsigned pick_in(unsigned low, unsigned high) { return low + pick(high - low + 1); }
bool chance(unsigned percent) { return pick(100) < percent; }

Random node_random(uint32_t index) {
  uint64_t z = (index + 1) * 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  Random r = {(z ^ (z >> 31)) | 1};
  return r;
}

unsigned node_pick(Random *r, unsigned n) { return next_random(r) % n; }

// ---- Output: a fixed buffer written out a mebibyte at a time, cut at the
// size asked for.

const size_t OUT_ROOM = 1u << 20;
char out_buf[OUT_ROOM + 8192];
size_t out_len = 0;
unsigned long long written = 0;
unsigned long long limit = ~0ull;
bool crlf = false;

bool full() { return written + out_len >= limit; }

void flush_out() {
  size_t n = out_len;
  if (written + n > limit)
    n = static_cast<size_t>(limit - written);
  fwrite(out_buf, 1, n, stdout);
  written += n;
  out_len = 0;
}

void emit(const char *text, size_t len) {
  if (out_len + len > sizeof out_buf)
    flush_out();
  memcpy(out_buf + out_len, text, len);
  out_len += len;
  if (out_len >= OUT_ROOM)
    flush_out();
}

void end_line() { emit(crlf ? "\r\n" : "\n", crlf ? 2 : 1); }

// ---- The clock: real month lengths and weekdays, from Friday 1 Jan 2027.

const char *MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char *WEEKDAYS[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

struct Clock {
  int year, month, day, weekday;  // month 0-11, weekday 0 = Monday
  int hour, minute, second;
};

Clock now = {2027, 0, 1, 4, 0, 0, 0};
bool new_day = true;
unsigned long long seconds_elapsed = 0;

int month_days(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 1 && leap ? 29 : days[month];
}

void tick(unsigned seconds) {
  seconds_elapsed += seconds;
  now.second += static_cast<int>(seconds);
  now.minute += now.second / 60;
  now.second %= 60;
  now.hour += now.minute / 60;
  now.minute %= 60;
  while (now.hour >= 24) {
    now.hour -= 24;
    now.weekday = (now.weekday + 1) % 7;
    new_day = true;
    if (++now.day > month_days(now.year, now.month)) {
      now.day = 1;
      if (++now.month == 12) {
        now.month = 0;
        now.year++;
      }
    }
  }
}

// ---- Lines

const char *MAILER = "BINK";  // the mailer's own tag
const char *TOSSER = "TOSS";
const char *BBS = "BBS1";
const char *SCANNER = "FSCN";

// Times with hundredths of a second: the hundredths come from a sequence of
// their own, so that the log's calls are the same with them as without, and
// they never go back within one second.
bool hundredths = false;
Random hundredths_rng = {0x2545F4914F6CDD1Dull};
unsigned long long hundredths_second = ~0ull;
unsigned last_hundredth = 0;

unsigned next_hundredth() {
  unsigned low = seconds_elapsed == hundredths_second ? last_hundredth : 0;
  hundredths_second = seconds_elapsed;
  last_hundredth = low + node_pick(&hundredths_rng, 100 - low);
  return last_hundredth;
}

unsigned long long lines_written = 0;  // whole lines, for the near-miss mix
unsigned long long near_miss_due = 0;  // near-miss lines owed to the mailer's lines

// The column at which a line's message starts.
size_t message_column() { return hundredths ? 26 : 23; }

// A whole line at the clock's time, which it leaves as it is.
void write_line(char flag, const char *tag, const char *message) {
  char head[40];
  int n;
  if (hundredths)
    n = snprintf(head, sizeof head, "%c %02d %s %02d:%02d:%02d.%02u %s ", flag, now.day,
                 MONTHS[now.month], now.hour, now.minute, now.second, next_hundredth(), tag);
  else
    n = snprintf(head, sizeof head, "%c %02d %s %02d:%02d:%02d %s ", flag, now.day,
                 MONTHS[now.month], now.hour, now.minute, now.second, tag);
  emit(head, static_cast<size_t>(n));
  emit(message, strlen(message));
  end_line();
  lines_written++;
}

void line_text(char flag, const char *tag, const char *message) {
  write_line(flag, tag, message);
  tick(pick(3));
}

void line(char flag, const char *tag, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

void line(char flag, const char *tag, const char *format, ...) {
  char message[1200];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof message, format, args);
  va_end(args);
  line_text(flag, tag, message);
}

void raw_line(const char *text) {
  emit(text, strlen(text));
  end_line();
  lines_written++;
}

// A message being put together piece by piece, for the long ones.
struct Text {
  char s[1200];
  size_t len;
};

void text_add(Text *t, const char *format, ...) __attribute__((format(printf, 2, 3)));

void text_add(Text *t, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int n = vsnprintf(t->s + t->len, sizeof t->s - t->len, format, args);
  va_end(args);
  if (n > 0)
    t->len += static_cast<size_t>(n);
  if (t->len >= sizeof t->s)
    t->len = sizeof t->s - 1;
}

// Cuts the message so that the whole line, with the columns before the
// message, has the given length.
void text_cut_line(Text *t, size_t line_length) {
  size_t n = line_length > message_column() ? line_length - message_column() : 0;
  if (t->len > n) {
    t->len = n;
    t->s[n] = '\0';
  }
}

// ---- Nodes: everything a remote system tells about itself, fixed for each
// node number.

struct Net {
  unsigned zone, net;
  const char *country_code, *area_code;
  const char *location;
};

const Net NETS[] = {
    {2, 5020, "7", "495", "Moscow, Russia"},
    {2, 5030, "7", "812", "Saint Petersburg, Russia"},
    {2, 463, "380", "44", "Kyiv, Ukraine"},
    {2, 490, "372", "6", "Tallinn, Estonia"},
    {2, 220, "358", "9", "Helsinki, Finland"},
    {2, 5100, "371", "67", "Riga, Latvia"},
    {2, 5010, "7", "383", "Novosibirsk, Russia"},
    {2, 450, "375", "17", "Minsk, Belarus"},
    {2, 2432, "49", "30", "Berlin, Germany"},
    {2, 5054, "7", "343", "Yekaterinburg, Russia"},
    {2, 4641, "380", "32", "Lviv, Ukraine"},
    {2, 5080, "7", "846", "Samara, Russia"},
    {2, 420, "420", "2", "Prague, Czech Republic"},
    {2, 5064, "7", "861", "Krasnodar, Russia"},
    {1, 396, "1", "504", "New Orleans, LA"},
    {1, 106, "1", "713", "Houston, TX"},
    {3, 633, "61", "3", "Melbourne, Australia"},
    {2, 469, "380", "48", "Odesa, Ukraine"},
    {2, 5022, "7", "4912", "Ryazan, Russia"},
    {2, 280, "31", "20", "Amsterdam, Netherlands"},
};
const unsigned NET_COUNT = sizeof NETS / sizeof NETS[0];

const char *ADJECTIVES[] = {"Northern", "Quiet", "Blue",     "Old",    "Silver", "Tundra",
                            "Cellar",   "Amber", "Granite",  "Lonely", "Windy",  "Polar",
                            "Green",    "Foggy", "Midnight", "Copper"};
const char *NOUNS[] = {"Lights", "Harbour", "Lagoon",  "Mill",   "Relay", "Door",
                       "Fox",    "Station", "Valley",  "Bridge", "Tower", "Lighthouse",
                       "Forest", "River",   "Archive", "Garden"};
const char *KINDS[] = {"", " BBS", " Point", " Hub", " Station", " Online", "", ""};
// Names in code page 866, as Russian systems send them.
const char *CYRILLIC_NAMES[] = {
    "\x92\xa8\xe5\xa0\xef \x83\xa0\xa2\xa0\xad\xec",              // Tikhaya Gavan'
    "\x91\xa5\xa2\xa5\xe0\xad\xeb\xa9 \x8c\xae\xe1\xe2",          // Severny Most
    "\x91\xe2\xa0\xe0\xa0\xef \x8c\xa5\xab\xec\xad\xa8\xe6\xa0",  // Staraya Mel'nitsa
};
const char *FIRST_NAMES[] = {"Ivan",  "Sergey", "Alexey", "Olga",  "Dmitry", "Juha",
                             "Mikko", "Andrus", "Janis",  "Taras", "Pavel",  "Natalia",
                             "Hans",  "Peter",  "Marek",  "Yuri"};
const char *LAST_NAMES[] = {"Petrov",    "Ivanov", "Smirnov", "Virtanen",  "Tamm",    "Berzins",
                            "Kovalenko", "Novak",  "Schmidt", "Lindqvist", "Sokolov", "Kuznetsov"};
const char *PROGRAMS[] = {"Mailer 3.10/EMSI", "Fernwood 2.41",     "Polaris 1.07/W32",
                          "Kestrel 0.61.3",   "Harbour Mail 2.00", "Mailer 3.08/EMSI"};
const char *MODEM_FLAGS[] = {"CM,XA,V34,V42B", "XA,V32B,V42B", "CM,XX,V34,V42B,ZYX", "XW,V32T,V42B",
                             "MO,XA"};
const char *SPEEDS[] = {"33600/ARQ/V34/LAPM/V42BIS",
                        "31200/ARQ/V34/LAPM/V42BIS",
                        "28800/ARQ/V34",
                        "26400/ARQ/V34/LAPM",
                        "24000/ARQ/V34",
                        "21600/ARQ/V34",
                        "19200/ARQ/V32TERBO",
                        "14400/ARQ/V32BIS/LAPM",
                        "9600/ARQ",
                        "2400"};
const unsigned SPEED_COUNT = sizeof SPEEDS / sizeof SPEEDS[0];
const char *PROTOCOLS[] = {"ZedZap, 8k blocks", "ZModem, 1k blocks", "Hydra, 2k blocks",
                           "DirZap, 8k blocks"};
const char *OTHER_DOMAINS[] = {"othernet", "lightnet", "tundranet"};

unsigned ip_percent = 40;  // of the remote systems, those reached over TCP/IP

struct NodeInfo {
  char address[24];
  char name[64];
  char sysop[48];
  char location[48];
  char phone[32];
  char flags[96];
  const char *program;
  bool ip;
  bool password;
  unsigned akas;
  Random details;  // for the node's further, fixed details
};

// Node numbers 0 to 199,459 give distinct addresses: the number picks the
// net, and the rest of it a node of that net by a step prime to 9973 (from
// a start of the net's own).
void node_address(uint32_t index, char *address, size_t room) {
  const Net *net = &NETS[index % NET_COUNT];
  unsigned node = 1 + (index / NET_COUNT * 7919u + index % NET_COUNT * 613u) % 9973u;
  Random r = node_random(index ^ 0x5bd1e995u);
  unsigned point = node_pick(&r, 6) == 0 ? 1 + node_pick(&r, 120) : 0;
  if (point != 0)
    snprintf(address, room, "%u:%u/%u.%u", net->zone, net->net, node, point);
  else
    snprintf(address, room, "%u:%u/%u", net->zone, net->net, node);
}

void node_info(uint32_t index, NodeInfo *n) {
  Random r = node_random(index);
  const Net *net = &NETS[index % NET_COUNT];
  node_address(index, n->address, sizeof n->address);
  if (node_pick(&r, 8) == 0)
    snprintf(n->name, sizeof n->name, "%s", CYRILLIC_NAMES[node_pick(&r, 3)]);
  else {
    const char *adjective = ADJECTIVES[node_pick(&r, 16)];
    const char *noun = NOUNS[node_pick(&r, 16)];
    snprintf(n->name, sizeof n->name, "%s %s%s", adjective, noun, KINDS[node_pick(&r, 8)]);
  }
  const char *first = FIRST_NAMES[node_pick(&r, 16)];
  snprintf(n->sysop, sizeof n->sysop, "%s %s", first, LAST_NAMES[node_pick(&r, 12)]);
  snprintf(n->location, sizeof n->location, "%s", net->location);
  n->ip = node_pick(&r, 100) < ip_percent;
  if (n->ip) {
    snprintf(n->phone, sizeof n->phone, "000-0-0-0-0");
    snprintf(n->flags, sizeof n->flags, "CM,IBN,INA:f%u.n%u.z%u.example.net", index % 9973 + 1,
             net->net, net->zone);
  } else {
    snprintf(n->phone, sizeof n->phone, "%s-%s-555-%04u", net->country_code, net->area_code,
             node_pick(&r, 10000));
    const char *modem = MODEM_FLAGS[node_pick(&r, 5)];
    snprintf(n->flags, sizeof n->flags, "%s,%s", modem, node_pick(&r, 3) == 0 ? "U,ENC" : "U");
  }
  n->program = PROGRAMS[node_pick(&r, 6)];
  n->password = node_pick(&r, 3) != 0;
  n->akas = node_pick(&r, 3) == 0 ? 1 + node_pick(&r, 4) : 0;
  n->details = r;
}

// One AKA of a node: an address in another network, or a second one in
// FidoNet.
void add_aka(Text *t, Random *r, const char *separator) {
  unsigned kind = node_pick(r, 4);
  if (kind == 0) {
    unsigned net = NETS[node_pick(r, NET_COUNT)].net;
    text_add(t, "%s2:%u/%u@fidonet", separator, net, 1 + node_pick(r, 9000));
    return;
  }
  unsigned zone = 10 + node_pick(r, 90), net = 1 + node_pick(r, 900), node = node_pick(r, 300);
  text_add(t, "%s%u:%u/%u.%u@%s", separator, zone, net, node, node_pick(r, 30),
           OTHER_DOMAINS[kind - 1]);
}

// ---- Files

const char *DAYS[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
const char *FREQ_NAMES[] = {"FILES",    "FILES.LST", "ALLFILES",     "NODELIST",     "NODEDIFF.A65",
                            "NEWFILES", "ABOUT",     "FIDONEWS.F27", "POINTLST.Z12", "SRIF.ZIP"};
const unsigned FREQ_NAME_COUNT = sizeof FREQ_NAMES / sizeof FREQ_NAMES[0];

// A mail bundle: a hex number and the weekday with a digit.
void bundle_name(char *name, size_t room) {
  unsigned number = next_random(&rng);
  const char *day = DAYS[pick(7)];
  snprintf(name, room, "%08X.%s%u", number, day, pick(10));
}

void file_name(char *name, size_t room) {
  switch (pick(6)) {
    case 0: snprintf(name, room, "%08X.PKT", next_random(&rng)); break;
    case 1: snprintf(name, room, "NODEDIFF.A%02u", 1 + pick(99)); break;
    case 2: snprintf(name, room, "%08X.TIC", next_random(&rng)); break;
    default: bundle_name(name, room); break;
  }
}

// ---- The mixes

enum EventKind {
  EV_SESSION_OUT,
  EV_SESSION_IN,
  EV_NULL_OUT,
  EV_NULL_IN,
  EV_BBS_CALLER,
  EV_FAILED_DIAL,
  EV_MODEM_INIT,
  EV_MAILER_IDLE,
  EV_TOSSER,
  EV_BBS_CHATTER,
  EV_FILE_SCAN,
  EV_KINDS
};

struct Mix {
  const char *name;
  unsigned weights[EV_KINDS];  // how often each kind of event comes
  unsigned default_addresses;
  unsigned gap_max;        // most seconds between two events
  unsigned freq_percent;   // incoming sessions that request files
  unsigned freq_max;       // most requests in one session
  unsigned emsi_percent;   // sessions that log EMSI data and long AKA lists
  unsigned files_max;      // most files one way in a session
  unsigned error_percent;  // sessions with CRC errors and resends
  unsigned noise_percent;  // null calls that log line noise
  unsigned ip_percent;     // remote systems reached over TCP/IP
  bool crlf;
  bool grow_addresses;  // the first sessions each meet a new system
  unsigned seed;        // mixes of one seed differ only as their fields say
  bool dense;           // the calls of a dense day (see dense_event)
  bool near_miss;       // each event followed by as many near-miss lines (see near_miss_line)
};

// Weights of the events: sessions out and in, null calls out and in, BBS
// callers, failed dials, modem initialisation, the mailer's idle lines, and
// the tosser's, the BBS's and the file scanner's runs.
// clang-format off
const Mix MIXES[] = {
    // name      out in nout nin bbs fail init idle toss bbs scan   nodes  gap freq fmax emsi files err noise ip crlf  grow   seed   dense near
    {"hub",     {30, 30, 4,  6,  4,  10,  1,   10,  5,   0,  0},  300,   240, 12,  2,   2,   6,    3,  0,    40, false, false, 1,      false, false},
    {"foreign", {15, 15, 2,  3,  4,  5,   1,   5,   70,  80, 40}, 300,   240, 12,  2,   2,   6,    3,  0,    40, false, false, 2,      false, false},
    {"dialup",  {12, 8,  10, 10, 8,  35,  8,   9,   0,   0,  0},  60,    600, 8,   1,   0,   1,    15, 10,   0,  false, false, 3,      false, false},
    {"emsi",    {30, 30, 4,  6,  4,  10,  1,   10,  5,   0,  0},  300,   240, 12,  2,   100, 6,    3,  0,    40, false, false, 4,      false, false},
    // The hub's own log, with CR LF.
    {"crlf",    {30, 30, 4,  6,  4,  10,  1,   10,  5,   0,  0},  300,   240, 12,  2,   2,   6,    3,  0,    40, true,  false, 1,      false, false},
    {"freq",    {30, 30, 4,  6,  4,  10,  1,   10,  5,   0,  0},  300,   240, 85,  6,   2,   6,    3,  0,    40, false, false, 6,      false, false},
    {"many",    {30, 30, 4,  6,  4,  10,  1,   10,  5,   0,  0},  100000, 240, 12, 2,   2,   6,    3,  0,    40, false, true,  7,      false, false},
    // A dial-up node's dense day, and the same with CR LF.
    {"dense",   {14, 10, 12, 12, 6,  40,  0,   0,   0,   0,  0},  60,    90,  8,   1,   0,   2,    15, 0,    0,  false, false, 8,      true, false},
    {"dense-crlf", {14, 10, 12, 12, 6, 40, 0,  0,   0,   0,  0},  60,    90,  8,   1,   0,   2,    15, 0,    0,  true,  false, 8,      true, false},
    // The hub's calls, and as many lines of other programs with near-miss words.
    {"nearmiss", {30, 30, 4,  6,  4,  10,  1,   10,  5,   0,  0},  300,   240, 12,  2,   2,   6,    3,  0,    40, false, false, 1,      false, true},
};
// clang-format on
const unsigned MIX_COUNT = sizeof MIXES / sizeof MIXES[0];

const Mix *mix = &MIXES[0];
unsigned addresses = 300;
unsigned address_step = 1;  // prime to addresses
unsigned sessions_so_far = 0;

unsigned gcd(unsigned a, unsigned b) {
  while (b != 0) {
    unsigned r = a % b;
    a = b;
    b = r;
  }
  return a;
}

// The remote system of the next call: on a hub a few uplinks call far more
// often than the rest. In the "many" mix the first sessions each meet a new
// system, so that all of them appear.
uint32_t pick_node() {
  if (mix->grow_addresses && sessions_so_far < addresses)
    return static_cast<uint32_t>((sessions_so_far * static_cast<unsigned long long>(address_step)) %
                                 addresses);
  if (chance(30))
    return pick(addresses < 8 ? addresses : 8);
  return pick(addresses);
}

void mailer_begin() {
  line('+', MAILER, "begin, Mailer 3.10");
  line(':', MAILER, "Node 2:5020/1600, Quiet Harbour BBS");
  unsigned mail = pick(20);
  line(':', MAILER, "Outbound scanned, %u mail, %u files", mail, pick(40));
}

void day_separator() {
  char text[64];
  snprintf(text, sizeof text, "----------  %s %02d %s %04d, Mailer 3.10", WEEKDAYS[now.weekday],
           now.day, MONTHS[now.month], now.year);
  raw_line(text);
  if (mix->dense) {  // the dense day's mailer starts with the day, and says no more
    line('+', MAILER, "begin, Mailer 3.10");
    return;
  }
  if (chance(60))
    mailer_begin();
}

void modem_init() {
  line('~', MAILER, "Initialising modem");
  line('~', MAILER, "Modem: ATZ");
  line('~', MAILER, "Modem: OK");
  line('~', MAILER, "Modem: AT&F&C1&D2S0=0S7=60X4");
  line('~', MAILER, "Modem: OK");
  if (chance(10)) {
    line('!', MAILER, "Modem does not answer, resetting");
    line('~', MAILER, "Modem: ATZ");
    line('~', MAILER, "Modem: OK");
  }
  line(':', MAILER, "Waiting for calls");
}

void dial(const NodeInfo *n) {
  if (n->ip) {
    line('+', MAILER, "Dialing %s via IP (%s)", n->address, strchr(n->flags, ':') + 1);
    return;
  }
  line('+', MAILER, "Dialing %s (+%s)", n->address, n->phone);
  if (mix->weights[EV_MODEM_INIT] > 2 || chance(20)) {
    char digits[32];
    size_t k = 0;
    for (const char *p = n->phone; *p != '\0' && k + 1 < sizeof digits; p++)
      if (*p != '-')
        digits[k++] = *p;
    digits[k] = '\0';
    line('~', MAILER, "Modem: ATDT%s", digits);
  }
}

void answer() {
  if (mix->weights[EV_MODEM_INIT] > 2 || chance(30))
    line('~', MAILER, "Modem: RING");
  line('+', MAILER, "Ring");
  if (chance(30))
    line('~', MAILER, "Modem: ATA");
}

void connect(bool ip) {
  line('+', MAILER, "Connect %s", ip ? "TCP/IP" : SPEEDS[pick(SPEED_COUNT)]);
}

// Lines that a mailer logs between the connect and the remote's answer.
void handshake(bool ip) {
  if (!ip && chance(25))
    line(':', MAILER, "Modem protocol negotiation filtered");
  if (!ip && chance(60))
    line(':', MAILER, "CRC-%u in use", chance(70) ? 32 : 16);
  if (!ip && chance(mix->error_percent))
    line('!', MAILER, "EMSI packet CRC error, retrying");
  if (chance(4))
    line(':', MAILER, "Intro: \"Welcome to %s\"", NOUNS[pick(16)]);
  if (chance(2))
    line(':', MAILER, "Script login.scr done");
  if (chance(1))
    raw_line("");
}

// The remote's EMSI data as the mailer dumps it: its addresses, protocols,
// and identity, cut by the mailer's log at a chosen length.
void emsi_data_line(const NodeInfo *n, size_t line_length) {
  Text t = {{0}, 0};
  Random r = n->details;
  text_add(&t, "EMSI_DAT: {EMSI}{%s@fidonet", n->address);
  while (t.len + message_column() < line_length + 80)
    add_aka(&t, &r, " ");
  text_add(&t, "}{%s}{8N1,PUA}{ZAP,ZMO,ARC,XMA}{%02X}{%s}{%s}{IDENT}{[%s][%s][%s][%s][9600][%s]}",
           n->password ? "********" : "", next_random(&r) & 0xFF, n->program, n->address, n->name,
           n->location, n->sysop, n->phone, n->flags);
  text_cut_line(&t, line_length);
  line_text('~', MAILER, t.s);
}

void aka_line(const NodeInfo *n, unsigned akas) {
  Text t = {{0}, 0};
  Random r = n->details;
  text_add(&t, "     AKA:");
  for (unsigned i = 0; i < akas; i++)
    add_aka(&t, &r, " ");
  text_cut_line(&t, 1000);
  line_text(':', MAILER, t.s);
}

// The line after the connect that names the remote; with many AKAs some
// mailers list them all in it.
void identification(const NodeInfo *n, bool long_form) {
  if (!long_form) {
    line('*', MAILER, "%s (%s@fidonet)", n->name, n->address);
    return;
  }
  Text t = {{0}, 0};
  Random r = n->details;
  text_add(&t, "%s (%s@fidonet", n->name, n->address);
  unsigned akas = pick_in(8, 30);
  for (unsigned i = 0; i < akas; i++)
    add_aka(&t, &r, ", ");
  text_add(&t, ")");
  line_text('*', MAILER, t.s);
}

void emsi_information(const NodeInfo *n, bool dumps) {
  if (dumps) {
    unsigned c = pick(100);
    size_t length = c < 45 ? pick_in(250, 260) : c < 80 ? pick_in(300, 1000) : pick_in(120, 249);
    emsi_data_line(n, length);
  }
  line(':', MAILER, "   SysOp: %s", n->sysop);
  line(':', MAILER, "Location: %s", n->location);
  line(':', MAILER, "   Phone: %s", n->phone);
  line(':', MAILER, "   Flags: %s", n->flags);
  if (dumps)
    aka_line(n, pick_in(3, 50));
  else if (n->akas > 0)
    aka_line(n, n->akas);
  line(':', MAILER, " Program: %s", n->program);
  line(':', MAILER, "%s session", n->password ? "Password protected" : "Unsecured");
}

struct Transfer {
  unsigned files;
  unsigned long long bytes;
};

// One file each way; name is the file's, or nullptr for a mail bundle or
// other file of the day.
void transfer_file(bool receiving, const char *name, unsigned size, bool ip, Transfer *t) {
  char own_name[32];
  if (name == nullptr) {
    file_name(own_name, sizeof own_name);
    name = own_name;
  }
  unsigned cps = ip ? pick_in(20000, 90000) : pick_in(900, 3400);
  unsigned seconds = 1 + size / cps;
  line('*', MAILER, "%s %s (%ub)", receiving ? "Receiving" : "Sending", name, size);
  if (chance(mix->error_percent)) {
    line('!', MAILER, "CRC error at %u, resending", pick(size));
    if (chance(20))
      line('!', MAILER, "Timeout on %s, retrying", name);
  }
  tick(seconds);
  line('*', MAILER, "%s %s; %ub, %us", receiving ? "Got" : "Sent", name, size, seconds);
  line(':', MAILER, "CPS: %u (%u%%)", cps, 40 + pick(60));
  t->files++;
  t->bytes += size;
}

void file_requests(bool ip, Transfer *sent) {
  unsigned n = pick_in(1, mix->freq_max);
  for (unsigned i = 0; i < n; i++) {
    const char *name = FREQ_NAMES[pick(FREQ_NAME_COUNT)];
    if (chance(10))
      line('*', MAILER, "File Request (%s !secret)", name);
    else
      line('*', MAILER, "File Request (%s)", name);
    if (chance(15)) {
      line('!', MAILER, "Freq: %s not found", name);
      continue;
    }
    if (chance(30))
      line(':', MAILER, "Freq: magic name %s is /fido/files/%s", name, name);
    unsigned size = pick_in(2000, 400000);
    line('*', MAILER, "Sending file %s (%u bytes)", name, size);
    transfer_file(false, name, size, ip, sent);
  }
}

// Files one way in a session: most polls move nothing or a bundle or two.
unsigned file_count() {
  unsigned c = pick(100);
  unsigned n = c < 35 ? 0 : c < 65 ? 1 : c < 80 ? 2 : pick_in(3, 3 + mix->files_max);
  return n < mix->files_max ? n : mix->files_max;
}

void session(bool incoming) {
  NodeInfo n;
  node_info(pick_node(), &n);
  sessions_so_far++;
  if (incoming)
    answer();
  else
    dial(&n);
  tick(pick_in(5, 30));
  connect(n.ip);
  unsigned long long start = seconds_elapsed;
  handshake(n.ip);
  bool dumps = chance(mix->emsi_percent);
  identification(&n, dumps && chance(20));
  emsi_information(&n, dumps);
  line(':', MAILER, "Using %s", PROTOCOLS[pick(4)]);
  Transfer got = {0, 0}, sent = {0, 0};
  if (incoming && chance(mix->freq_percent))
    file_requests(n.ip, &sent);
  unsigned receive = file_count(), send = file_count();
  for (unsigned i = 0; i < receive; i++)
    transfer_file(true, nullptr, pick_in(300, chance(10) ? 2000000 : 120000), n.ip, &got);
  for (unsigned i = 0; i < send; i++)
    transfer_file(false, nullptr, pick_in(300, 90000), n.ip, &sent);
  if (!n.ip && chance(mix->error_percent / 3 + 1)) {
    line('!', MAILER, "Lost Carrier");
    return;
  }
  line('+', MAILER, "Received: %u/%llu Sent: %u/%llu", got.files, got.bytes, sent.files,
       sent.bytes);
  line('+', MAILER, "End of session, %llu seconds", seconds_elapsed - start);
}

// Set by a call that ends with nothing logged after its connect, so that
// the log's next line, whatever it is, decides the call.
bool call_undecided = false;

// A call that connects and ends without a mail session, logged the ways a
// mailer ends one.
void null_call(bool incoming) {
  NodeInfo n;
  node_info(pick_node(), &n);
  if (incoming)
    answer();
  else
    dial(&n);
  tick(pick_in(5, 40));
  connect(n.ip);
  handshake(n.ip);
  if (chance(mix->noise_percent))
    line('!', MAILER,
         "Garbage: \x18\x18"
         "B0100000027fed4\x8d\x8a\x11\x7f");
  switch (pick(13)) {
    case 0: line('+', MAILER, "No Carrier"); break;
    case 1: line('!', MAILER, "Lost Carrier"); break;
    case 2: line('!', MAILER, "Timeout waiting for EMSI"); break;
    case 3: line('!', MAILER, "Too many errors, hanging up"); break;
    case 4: line('+', MAILER, "Keyboard Escape"); break;
    case 5: line('+', MAILER, "Connection attempt aborted"); break;
    case 6: line('+', MAILER, "End of connection attempt"); break;
    case 7: line('+', MAILER, "Seconds: %u, no session", pick_in(5, 60)); break;
    case 8: line('+', MAILER, "Received: 0/0 Sent: 0/0"); break;
    case 9: line('!', MAILER, "Timeout, remote did not answer"); break;
    case 10:  // the mailer hung and was started again
      line('+', MAILER, "begin, Mailer 3.10");
      return;
    case 11:  // the modem dropped the line and nothing was logged
      call_undecided = true;
      return;
    default: line('+', MAILER, "No Carrier"); break;
  }
  if (chance(50))
    line('+', MAILER, "Hanging up, %u seconds online", pick_in(5, 90));
}

void bbs_caller() {
  answer();
  tick(pick_in(5, 30));
  connect(false);
  handshake(false);
  line('+', MAILER, "Spawning BBS");
  const char *first = FIRST_NAMES[pick(16)];
  line('#', BBS, "Caller %s %s on line 1", first, LAST_NAMES[pick(12)]);
  if (chance(50))
    line('#', BBS, "Reading messages in area RU.FIDONET");
  tick(pick_in(60, 3600));
  line('#', BBS, "Caller logged off after %u minutes", 1 + pick(60));
  line('+', MAILER, "BBS returned, errorlevel 0");
}

void failed_dial() {
  NodeInfo n;
  node_info(pick_node(), &n);
  if (n.ip) {
    dial(&n);
    line('!', MAILER, "Connection refused by %s", n.address);
    return;
  }
  dial(&n);
  tick(pick_in(10, 60));
  switch (pick(6)) {
    case 0:
      line('~', MAILER, "Modem: BUSY");
      line('+', MAILER, "Busy");
      break;
    case 1:
      line('~', MAILER, "Modem: NO CARRIER");
      line('+', MAILER, "No Carrier");
      break;
    case 2:
      line('~', MAILER, "Modem: NO DIALTONE");
      line('!', MAILER, "No Dial Tone");
      break;
    case 3: line('+', MAILER, "Timeout"); break;
    case 4:
      line('~', MAILER, "Modem: NO ANSWER");
      line('+', MAILER, "No Answer");
      break;
    default: line('+', MAILER, "Busy"); break;
  }
  line(':', MAILER, "Next call to %s in %u seconds", n.address, pick_in(60, 600));
}

void mailer_idle() {
  switch (pick(5)) {
    case 0: {
      unsigned mail = pick(30), files = pick(50);
      line(':', MAILER, "Outbound: %u mail, %u files, %u KB", mail, files, pick(9000));
      break;
    }
    case 1: line(':', MAILER, "Rescanning outbound"); break;
    case 2: line('~', MAILER, "Event NIGHT started, %u minutes", pick_in(30, 240)); break;
    case 3: line(':', MAILER, "Waiting for calls"); break;
    default: line('+', MAILER, "Nodelist index is up to date"); break;
  }
}

// A tosser that runs after mail came in: its counts use the words
// "Received" and "Sent" without the colon of a transfer summary.
void tosser() {
  NodeInfo n;
  node_info(pick_node(), &n);
  if (chance(5))
    line('+', TOSSER, "begin, Tosser 1.40");
  char bundle[32];
  bundle_name(bundle, sizeof bundle);
  line('#', TOSSER, "Tossing %s from %s", bundle, n.address);
  unsigned msgs = pick(400), areas = 1 + pick(40);
  line('#', TOSSER, "Received %u msgs in %u areas, %u dupes", msgs, areas, pick(4));
  for (unsigned i = 0, k = pick(4); i < k; i++)
    line('#', TOSSER, "Area %s: %u msgs", i % 2 ? "RU.FIDONET" : "SU.GENERAL", pick(50));
  line('#', TOSSER, "Scanning areas for outbound mail");
  line('#', TOSSER, "Sent %u msgs to %s", pick(80), n.address);
  if (chance(30))
    line('#', TOSSER, "Netmail from %s (%s@fidonet) to SysOp", n.sysop, n.address);
  unsigned seconds = pick(9);
  line('#', TOSSER, "Done, %u.%02u seconds", seconds, pick(100));
}

// A BBS on the same machine: its callers, their downloads, and its own
// words for ringing and connecting.
void bbs_chatter() {
  switch (pick(8)) {
    case 0: line('#', BBS, "Ringing line 2..."); break;
    case 1: line('#', BBS, "Caller connected at %s", SPEEDS[pick(SPEED_COUNT)]); break;
    case 2: line('#', BBS, "Connect time: %u min", 1 + pick(90)); break;
    default: break;
  }
  const char *first = FIRST_NAMES[pick(16)];
  const char *last = LAST_NAMES[pick(12)];
  line('#', BBS, "User %s %s logged on, call %u", first, last, pick_in(1000, 99999));
  if (chance(50))
    line('#', BBS, "Download: NEWFILES.ZIP (%u bytes)", pick_in(1000, 900000));
  if (chance(30))
    line('#', BBS, "Upload received: %08X.ZIP", next_random(&rng));
  if (chance(40)) {
    const char *to = FIRST_NAMES[pick(16)];
    line('#', BBS, "Sent mail to %s %s", to, LAST_NAMES[pick(12)]);
  }
  line('#', BBS, "User logged off, time online %u min", 1 + pick(60));
}

// A file scanner that hatches new files and writes its own summary, whose
// "Received:" has no byte count.
void file_scan() {
  line('#', SCANNER, "Scanning /fido/inbound/ for TIC files");
  unsigned files = pick(6);
  for (unsigned i = 0; i < files; i++) {
    unsigned diff = 1 + pick(99);
    line('#', SCANNER, "Hatching NODEDIFF.A%02u into area NODEDIFF for %u links", diff,
         pick_in(3, 40));
  }
  line('#', SCANNER, "Received: %u files, Sent: %u files", files, files * pick_in(1, 9));
  if (chance(30))
    line('#', SCANNER, "Bad TIC %08X.TIC: CRC mismatch", next_random(&rng));
}

// ---- Near-miss lines: other programs' lines whose words begin as the
// phrases do, or share a long prefix with one, without holding any phrase
// ("Connecting", "Received message", "Sent to", "Dial tone", "CR/LF"). Each
// phrase's text is looked for anywhere in a line, so none of these may hold
// one: "Ring buffer" or "Timeouts" would be a hit, "Rinat" or "Time out" is
// not. The words come from a sequence of their own, and the lines take the
// clock's time without moving it, so the mailer's calls are the hub's.

// Programs of their own, apart from the hub's tosser and BBS.
const char *NEAR_TOSSER = "ECHO";
const char *NEAR_BBS = "BBS2";
const char *NEAR_SCANNER = "TICK";

Random near_miss_rng = {0x9E6C63D0676A9A99ull};

unsigned near_pick(unsigned n) { return node_pick(&near_miss_rng, n); }

void near_miss_line() {
  char address[24];
  node_address(near_pick(300), address, sizeof address);
  const char *first = FIRST_NAMES[near_pick(16)];
  const char *last = LAST_NAMES[near_pick(12)];
  const char *area = near_pick(2) ? "RU.FIDONET" : "SU.GENERAL";
  char text[160];
  const char *tag = NEAR_TOSSER;
  switch (near_pick(24)) {
    case 0: snprintf(text, sizeof text, "Received message from %s in %s", first, area); break;
    case 1:
      snprintf(text, sizeof text, "Sent to %u links, %u dupes", near_pick(40), near_pick(5));
      break;
    case 2: snprintf(text, sizeof text, "Connecting to uplink %s", address); break;
    case 3: snprintf(text, sizeof text, "Connection reset by %s, will retry", address); break;
    case 4: snprintf(text, sizeof text, "Connection attempt abandoned for %s", address); break;
    case 5:
      snprintf(text, sizeof text, "CR/LF pairs fixed in %08X.PKT", next_random(&near_miss_rng));
      break;
    case 6:
      snprintf(text, sizeof text, "Seconds:%u for %u msgs", near_pick(60), near_pick(900));
      break;
    case 7: snprintf(text, sizeof text, "began, Tosser 1.40"); break;
    case 8: snprintf(text, sizeof text, "Too many error messages in %s", area); break;
    case 9:
      tag = NEAR_BBS;
      snprintf(text, sizeof text, "User Rinat %s logged on, call %u", last, near_pick(99999));
      break;
    case 10:
      tag = NEAR_BBS;
      snprintf(text, sizeof text, "Dialback call to %s %s queued", first, last);
      break;
    case 11:
      tag = NEAR_BBS;
      snprintf(text, sizeof text, "Dial tone lost on line %u", 1 + near_pick(4));
      break;
    case 12:
      tag = NEAR_BBS;
      snprintf(text, sizeof text, "Spawning door LORD for %s %s", first, last);
      break;
    case 13:
      tag = NEAR_BBS;
      snprintf(text, sizeof text, "Connected at %s on line %u", SPEEDS[near_pick(SPEED_COUNT)],
               1 + near_pick(4));
      break;
    case 14:
      tag = NEAR_BBS;
      snprintf(text, sizeof text, "No Carriage return after login of %s %s", first, last);
      break;
    case 15:
      tag = NEAR_BBS;
      snprintf(text, sizeof text, "Lost connection to %s %s", first, last);
      break;
    case 16:
      tag = NEAR_BBS;
      snprintf(text, sizeof text, "Keyboard Esc pressed by %s %s", first, last);
      break;
    case 17:
      tag = NEAR_BBS;
      snprintf(text, sizeof text, "Time out for %s %s in %u min", first, last, 1 + near_pick(9));
      break;
    case 18:
      tag = NEAR_BBS;
      snprintf(text, sizeof text, "Modem protocol negotiation failed on line %u", 1 + near_pick(4));
      break;
    case 19:
      tag = NEAR_SCANNER;
      snprintf(text, sizeof text, "File Requeued: NODEDIFF.A%02u for %s", 1 + near_pick(99),
               address);
      break;
    case 20:
      tag = NEAR_SCANNER;
      snprintf(text, sizeof text, "File Area NODEDIFF: %u files", near_pick(400));
      break;
    case 21:
      tag = NEAR_SCANNER;
      snprintf(text, sizeof text, "Rights of area %s checked", area);
      break;
    case 22:
      tag = NEAR_SCANNER;
      snprintf(text, sizeof text, "End of connection list, %u links", near_pick(60));
      break;
    default:
      tag = NEAR_SCANNER;
      snprintf(text, sizeof text, "Received %u files, Sent %u files", near_pick(9), near_pick(9));
      break;
  }
  write_line('#', tag, text);
}

// ---- The dense day: a dial-up node whose log holds little but the lines
// that decide calls. Each call is a dial or a ring, most connect, and what
// follows the connect is CRC and negotiation lines and then the line that
// ends the call or names the remote.

void dense_start(const NodeInfo *n, bool incoming) {
  if (incoming)
    line('+', MAILER, "Ring");
  else
    line('+', MAILER, "Dialing %s (+%s)", n->address, n->phone);
  tick(pick_in(5, 30));
  line('+', MAILER, "Connect %s", SPEEDS[pick(SPEED_COUNT)]);
  if (chance(25))
    line(':', MAILER, "Modem protocol negotiation filtered");
  if (chance(80))
    line(':', MAILER, "CRC-%u in use", chance(70) ? 32 : 16);
  if (chance(mix->error_percent))
    line('!', MAILER, "EMSI packet CRC error, retrying");
  if (chance(4))
    line(':', MAILER, "Intro: \"Welcome to %s\"", NOUNS[pick(16)]);
  if (chance(2))
    line(':', MAILER, "Script login.scr done");
}

// A short session: the remote's name, perhaps a file request, a file or
// two with CRC errors and resends, and the transfer summary.
void dense_session(bool incoming) {
  NodeInfo n;
  node_info(pick_node(), &n);
  dense_start(&n, incoming);
  line('*', MAILER, "%s (%s@fidonet)", n.name, n.address);
  unsigned sent_files = 0, sent_bytes = 0;
  if (incoming && chance(mix->freq_percent)) {
    line('*', MAILER, "File Request (%s)", FREQ_NAMES[pick(FREQ_NAME_COUNT)]);
    sent_files++;
    sent_bytes += pick_in(2000, 400000);
  }
  unsigned got_files = pick(mix->files_max + 1), got_bytes = 0;
  for (unsigned i = 0; i < got_files; i++) {
    got_bytes += pick_in(300, 60000);
    if (chance(mix->error_percent))
      line('!', MAILER, "CRC error at %u, resending", pick(got_bytes));
    if (chance(5))
      line('!', MAILER, "Timeout on receive, retrying");
  }
  if (chance(3)) {
    line('!', MAILER, "Lost Carrier");
    return;
  }
  tick(pick_in(5, 120));
  line('+', MAILER, "Received: %u/%u Sent: %u/%u", got_files, got_bytes, sent_files, sent_bytes);
  if (chance(30))
    line('+', MAILER, "Seconds: %u online", pick_in(10, 300));
  line('+', MAILER, "End of connection attempt");
}

// A call that connects and ends before a session.
void dense_null_call(bool incoming) {
  NodeInfo n;
  node_info(pick_node(), &n);
  dense_start(&n, incoming);
  switch (pick(12)) {
    case 0: line('!', MAILER, "Lost Carrier"); break;
    case 1: line('!', MAILER, "Timeout waiting for EMSI"); break;
    case 2: line('!', MAILER, "Too many errors, hanging up"); break;
    case 3: line('+', MAILER, "Keyboard Escape"); break;
    case 4: line('+', MAILER, "Connection attempt aborted"); break;
    case 5: line('+', MAILER, "End of connection attempt"); return;
    case 6: line('+', MAILER, "Seconds: %u, no session", pick_in(5, 60)); break;
    case 7: line('+', MAILER, "Received: 0/0 Sent: 0/0"); break;
    case 8: line('+', MAILER, "begin, Mailer 3.10"); return;  // started again after a hang
    default: line('+', MAILER, "No Carrier"); break;
  }
  if (chance(60))
    line('+', MAILER, "End of connection attempt");
}

// A dial that does not connect: the line is busy, the modem finds no dial
// tone or no carrier, or the wait runs out.
void dense_failed_dial() {
  NodeInfo n;
  node_info(pick_node(), &n);
  line('+', MAILER, "Dialing %s (+%s)", n.address, n.phone);
  tick(pick_in(10, 60));
  switch (pick(10)) {
    case 0: line('+', MAILER, "Busy"); break;
    case 1: line('!', MAILER, "No Dial Tone"); break;
    case 2:
    case 3: line('+', MAILER, "Timeout"); break;
    case 4: line('+', MAILER, "Connection attempt aborted"); break;
    default: line('+', MAILER, "No Carrier"); break;
  }
  if (chance(70))
    line('+', MAILER, "End of connection attempt");
}

void dense_bbs_caller() {
  NodeInfo n;
  node_info(pick_node(), &n);
  dense_start(&n, true);
  line('+', MAILER, "Spawning BBS");
  tick(pick_in(60, 1800));
  if (chance(30))
    line('+', MAILER, "BBS returned, errorlevel 0");
}

void dense_event(unsigned kind) {
  switch (kind) {
    case EV_SESSION_OUT: dense_session(false); break;
    case EV_SESSION_IN: dense_session(true); break;
    case EV_NULL_OUT: dense_null_call(false); break;
    case EV_NULL_IN: dense_null_call(true); break;
    case EV_BBS_CALLER: dense_bbs_caller(); break;
    default: dense_failed_dial(); break;
  }
}

void event() {
  if (new_day) {
    new_day = false;
    day_separator();
  }
  unsigned total = 0;
  for (unsigned k = 0; k < EV_KINDS; k++)
    total += mix->weights[k];
  unsigned long long lines_before = lines_written;
  call_undecided = false;
  unsigned w = pick(total), kind = 0;
  while (w >= mix->weights[kind]) {
    w -= mix->weights[kind];
    kind++;
  }
  if (mix->dense) {
    dense_event(kind);
    tick(pick(mix->gap_max));
    return;
  }
  switch (kind) {
    case EV_SESSION_OUT: session(false); break;
    case EV_SESSION_IN: session(true); break;
    case EV_NULL_OUT: null_call(false); break;
    case EV_NULL_IN: null_call(true); break;
    case EV_BBS_CALLER: bbs_caller(); break;
    case EV_FAILED_DIAL: failed_dial(); break;
    case EV_MODEM_INIT: modem_init(); break;
    case EV_MAILER_IDLE: mailer_idle(); break;
    case EV_TOSSER: tosser(); break;
    case EV_BBS_CHATTER: bbs_chatter(); break;
    default: file_scan(); break;
  }
  // Near-miss lines follow a call only once it is decided: after an
  // undecided one they would decide it, as any line does, and wait for the
  // next event.
  near_miss_due += lines_written - lines_before;
  if (mix->near_miss && !call_undecided)
    for (; near_miss_due > 0; near_miss_due--)
      near_miss_line();
  tick(pick(mix->gap_max));
}

// ---- binkd's log

// binkd writes "M DD Mon HH:MM:SS [PID] message", and runs each session in a
// process of its own, so the sessions' lines interleave. Each session is laid
// out in full when it starts, in a slot, and the slots then give their lines
// one at a time in a random order. The server and the client manager log
// under PIDs of their own ("incoming from", "call to"'s "rc(PID)=0").

struct BinkdLine {
  char mark;
  unsigned pid;
  char text[320];
};

const unsigned BINKD_SLOT_LINES = 64;
const unsigned BINKD_SLOTS = 4;

struct BinkdSession {
  BinkdLine lines[BINKD_SLOT_LINES];
  unsigned count, next;
};

BinkdSession binkd_slots[BINKD_SLOTS];
unsigned binkd_next_pid = 2000;
const unsigned BINKD_SERVER_PID = 1990;
unsigned binkd_client_pid = 1991;
const char *BINKD_HUB = "2:5020/1600@fidonet";

unsigned binkd_pid() {
  binkd_next_pid = binkd_next_pid >= 32760 ? 2000 : binkd_next_pid + 1 + pick(7);
  return binkd_next_pid;
}

void binkd_add(BinkdSession *s, char mark, unsigned pid, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

void binkd_add(BinkdSession *s, char mark, unsigned pid, const char *format, ...) {
  if (s->count == BINKD_SLOT_LINES)
    return;
  BinkdLine *l = &s->lines[s->count++];
  l->mark = mark;
  l->pid = pid;
  va_list args;
  va_start(args, format);
  vsnprintf(l->text, sizeof l->text, format, args);
  va_end(args);
}

void binkd_emit(char mark, unsigned pid, const char *text) {
  char head[48];
  int n = snprintf(head, sizeof head, "%c %02d %s %02d:%02d:%02d [%u] ", mark, now.day,
                   MONTHS[now.month], now.hour, now.minute, now.second, pid);
  emit(head, static_cast<size_t>(n));
  emit(text, strlen(text));
  end_line();
  tick(pick(100) < 90 ? 0 : 1);
}

// The remote's greeting: its SYS, ZYZ, LOC, NDL, TIME and VER, then its
// addresses (an AKA or two now and then).
void binkd_greeting(BinkdSession *s, unsigned pid, const NodeInfo *n, bool busy) {
  binkd_add(s, '-', pid, "SYS %s", n->name);
  binkd_add(s, '-', pid, "ZYZ %s", n->sysop);
  binkd_add(s, '-', pid, "LOC %s", n->location);
  binkd_add(s, '-', pid, "NDL 115200,TCP,BINKP");
  binkd_add(s, '-', pid, "TIME %s, %02d %s %04d %02d:%02d:%02d +0300", WEEKDAYS[now.weekday],
            now.day, MONTHS[now.month], now.year, now.hour, now.minute, now.second);
  binkd_add(s, '-', pid, "VER binkd/1.1a-115/Linux binkp/1.1");
  binkd_add(s, '+', pid, "addr: %s@fidonet%s", n->address, busy ? " (n/a or busy)" : "");
  Random r = n->details;
  for (unsigned k = 0; k < n->akas && k < 2; k++) {
    Text aka = {{0}, 0};
    add_aka(&aka, &r, "");
    binkd_add(s, '+', pid, "addr: %s", aka.s);
  }
}

// A file's path: in the outbound or a file area, now and then one so deep
// that the line runs past 256 characters.
void binkd_path(char *path, size_t room, const char *name) {
  if (chance(2))
    snprintf(path, room,
             "/srv/fido/filebase/archives/by-network/fidonet/zone-2/region-50/net-5020/"
             "echo-areas/nodelists-and-nodediffs/weekly-distribution/"
             "mirrored-from-the-zone-coordinators-file-echo-archive/%04d/%s/%s",
             now.year, MONTHS[now.month], name);
  else if (chance(50))
    snprintf(path, room, "/var/spool/ftn/outb/139c0640.pnt/%s", name);
  else
    snprintf(path, room, "/srv/fido/files/%s", name);
}

// Files both ways and, now and then on an incoming session, a file request
// answered in the same session. Returns the bytes each way in sent and
// received, and the files in sent_files and received_files.
void binkd_transfers(BinkdSession *s, unsigned pid, const char *address, bool incoming,
                     unsigned long long *sent, unsigned long long *received, unsigned *sent_files,
                     unsigned *received_files) {
  unsigned out_files = pick(4), in_files = pick(4);
  char name[40], path[240];
  for (unsigned k = 0; k < out_files; k++) {
    file_name(name, sizeof name);
    binkd_path(path, sizeof path, name);
    unsigned size = pick_in(60, 900000);
    binkd_add(s, '+', pid, "sending %s as %s (%u)", path, name, size);
    binkd_add(s, '+', pid, "sent: %s (%u, %u.00 CPS, %s)", path, size, size, address);
    *sent += size;
    ++*sent_files;
  }
  for (unsigned k = 0; k < in_files; k++) {
    file_name(name, sizeof name);
    unsigned size = pick_in(60, 900000);
    binkd_add(s, '-', pid, "receiving %s (%u byte(s), off 0)", name, size);
    binkd_add(s, '+', pid, "%s -> /var/spool/ftn/inb/%s", name, name);
    binkd_add(s, '+', pid, "rcvd: %s (%u, %u.00 CPS, %s)", name, size, size, address);
    *received += size;
    ++*received_files;
  }
  if (!incoming || !chance(15))
    return;
  unsigned request = next_random(&rng), size = pick_in(11, 60), answer = pick_in(500, 200000);
  binkd_add(s, '-', pid, "receiving %08x.req (%u byte(s), off 0)", request, size);
  binkd_add(s, '+', pid, "%08x.req -> /var/spool/ftn/inb/%08x.req", request, request);
  binkd_add(s, ' ', pid, "got *.req, delayed starting /usr/lib/fido/srif-answer *S");
  binkd_add(s, '+', pid, "rcvd: %08x.req (%u, %u.00 CPS, %s)", request, size, size, address);
  binkd_add(s, '-', pid, "executing `/usr/lib/fido/srif-answer /var/spool/ftn/outb/%08x.srf'",
            request);
  binkd_add(s, '-', pid, "rc=0");
  const char *asked = FREQ_NAMES[pick(FREQ_NAME_COUNT)];
  binkd_add(s, ' ', pid, "parse_response: add file `/srv/fido/files/%s' to queue", asked);
  binkd_add(s, '+', pid, "sending /srv/fido/files/%s as %s (%u)", asked, asked, answer);
  binkd_add(s, '+', pid, "sent: /srv/fido/files/%s (%u, %u.00 CPS, %s)", asked, answer, answer,
            address);
  *sent += answer;
  ++*received_files;
  ++*sent_files;
}

enum BinkdKind {
  BK_OUT_OK,
  BK_IN_OK,
  BK_REFUSED,
  BK_IN_BAD_PASSWORD,
  BK_OUT_BAD_PASSWORD,
  BK_IN_BUSY,
  BK_OUT_BUSY,
  BK_TIMEOUT,
  BK_KINDS
};
// How often each kind of session comes: good sessions both ways, refused
// calls, bad passwords, busy addresses and timeouts.
const unsigned BINKD_WEIGHTS[BK_KINDS] = {30, 30, 15, 3, 2, 3, 3, 4};

void binkd_session(BinkdSession *s) {
  s->count = s->next = 0;
  unsigned w = pick(100), kind = 0;
  while (w >= BINKD_WEIGHTS[kind]) {
    w -= BINKD_WEIGHTS[kind];
    kind++;
  }
  NodeInfo n;
  node_info(pick_node(), &n);
  char address[40];
  snprintf(address, sizeof address, "%s@fidonet", n.address);
  unsigned pid = binkd_pid();
  unsigned host = 1 + pick(250);
  bool incoming = kind == BK_IN_OK || kind == BK_IN_BAD_PASSWORD || kind == BK_IN_BUSY;
  unsigned manager = incoming ? BINKD_SERVER_PID : binkd_client_pid;
  if (incoming) {
    binkd_add(s, '-', manager, "incoming from 192.0.2.%u (%u)", host, pick_in(1024, 65535));
    binkd_add(s, '+', pid, "incoming session with 192.0.2.%u", host);
  } else {
    binkd_add(s, '+', pid, "call to %s", address);
    binkd_add(s, ' ', pid, "trying 192.0.2.%u [192.0.2.%u]:24554...", host, host);
    if (kind == BK_REFUSED) {
      binkd_add(s, '?', pid, "connection to %s failed: Connection refused", address);
      binkd_add(s, ' ', manager, "rc(%u)=0", pid);
      return;
    }
    binkd_add(s, ' ', pid, "connected");
    binkd_add(s, '+', pid, "outgoing session with 192.0.2.%u:24554", host);
    if (kind == BK_TIMEOUT) {
      binkd_add(s, '?', pid, "timeout!");
      binkd_add(s, '+', pid, "done (to %s, failed, S/R: 0/0 (0/0 bytes))", address);
      binkd_add(s, ' ', pid, "session closed, quitting...");
      binkd_add(s, ' ', manager, "rc(%u)=0", pid);
      return;
    }
    binkd_add(s, '-', pid, "OPT CRAM-MD5-%08x%08x%08x%08x", next_random(&rng), next_random(&rng),
              next_random(&rng), next_random(&rng));
    binkd_add(s, '+', pid, "Remote requests MD mode");
  }
  binkd_greeting(s, pid, &n, kind == BK_IN_BUSY);
  binkd_add(s, '-', pid, incoming ? "OPT NDA EXTCMD CRYPT GZ" : "OPT EXTCMD CRYPT GZ");
  if (incoming)
    binkd_add(s, '+', pid, "Remote supports asymmetric ND mode");
  binkd_add(s, '+', pid, "Remote supports EXTCMD mode");
  const char *direction = incoming ? "from" : "to";
  switch (kind) {
    case BK_IN_BAD_PASSWORD:
      binkd_add(s, '?', pid, "`CRAM-MD5-%08x%08x': incorrect password", next_random(&rng),
                next_random(&rng));
      binkd_add(s, '+', pid, "done (from %s, failed, S/R: 0/0 (0/0 bytes))", address);
      break;
    case BK_OUT_BAD_PASSWORD:
      binkd_add(s, '?', pid, "rerror: Bad password");
      binkd_add(s, '+', pid, "done (to %s, failed, S/R: 0/0 (0/0 bytes))", address);
      break;
    case BK_IN_BUSY:
      binkd_add(s, '?', pid, "Secure AKA %s busy, drop the session", address);
      binkd_add(s, '+', pid, "done (?, failed, S/R: 0/0 (0/0 bytes))");
      break;
    case BK_OUT_BUSY:
      binkd_add(s, '?', pid, "got M_BSY: Secure AKA %s busy", BINKD_HUB);
      binkd_add(s, '+', pid, "done (to %s, failed, S/R: 0/0 (0/0 bytes))", address);
      break;
    default: {
      binkd_add(s, '+', pid, "pwd protected session (MD5)");
      binkd_add(s, '-', pid, "session in CRYPT mode");
      unsigned long long sent = 0, received = 0;
      unsigned sent_files = 0, received_files = 0;
      binkd_transfers(s, pid, address, incoming, &sent, &received, &sent_files, &received_files);
      binkd_add(s, '+', pid, "done (%s %s, OK, S/R: %u/%u (%llu/%llu bytes))", direction, address,
                sent_files, received_files, sent, received);
      break;
    }
  }
  binkd_add(s, ' ', pid, "session closed, quitting...");
  binkd_add(s, ' ', manager, "rc(%u)=0", pid);
}

// A start of binkd: the server at the log's start, a poll from cron later.
void binkd_begin(bool server) {
  raw_line("");
  if (server) {
    binkd_emit(' ', BINKD_SERVER_PID, "BEGIN, binkd/1.1a-115/Linux -C -s /etc/binkd/binkd.cfg");
    binkd_emit(' ', BINKD_SERVER_PID, "servmgr started");
    binkd_emit('-', BINKD_SERVER_PID, "servmgr listen on *:24554");
    return;
  }
  binkd_client_pid = binkd_pid();
  binkd_emit(' ', binkd_client_pid, "BEGIN, binkd/1.1a-115/Linux -p /etc/binkd/binkd.cfg");
  binkd_emit(' ', binkd_client_pid, "clientmgr started");
}

// One line of the binkd log: from a running session, a new session in an
// empty slot (after a pause), or now and then a new poll from cron.
void binkd_event() {
  unsigned slot = pick(BINKD_SLOTS);
  BinkdSession *s = &binkd_slots[slot];
  if (s->next == s->count) {
    tick(pick(40));
    if (chance(2)) {
      binkd_begin(false);
      return;
    }
    binkd_session(s);
  }
  const BinkdLine *l = &s->lines[s->next++];
  binkd_emit(l->mark, l->pid, l->text);
}

// The "binkd" log, or "binkd-mixed": the hub's fixed-column log with binkd's
// lines between its events (a system whose old mailer and binkd write one
// log).
void binkd_log(bool mixed) {
  mix = &MIXES[0];
  binkd_begin(true);
  while (!full()) {
    if (mixed && chance(10))
      event();
    else
      binkd_event();
  }
}

// ---- The collision pair

const uint32_t FNV_BASIS = 2166136261u;
const uint32_t FNV_PRIME = 16777619u;
const unsigned SHARED_BITS = 20;
const uint32_t SHARED_MASK = (1u << SHARED_BITS) - 1;

uint32_t fnv1a(const char *s) {
  uint32_t h = FNV_BASIS;
  for (; *s != '\0'; s++)
    h = (h ^ static_cast<unsigned char>(*s)) * FNV_PRIME;
  return h;
}

// The inverse of the prime modulo 2^32, by Newton's iteration.
uint32_t fnv_prime_inverse() {
  uint32_t x = FNV_PRIME;
  for (int i = 0; i < 5; i++)
    x *= 2 - FNV_PRIME * x;
  return x;
}

const unsigned MAX_SESSIONS = 1000000;
const unsigned POINT_LOW = 1000, POINT_COUNT = 9000;  // points 1000-9999
const size_t ADDRESS_ROOM = 24;
char (*collide_addresses)[ADDRESS_ROOM];

// Addresses "2:NET/NODE.POINT" with four-digit nets, nodes and points whose
// hashes share their low 20 bits, found by counting through the candidates.
// The low bits of FNV-1a depend only on the low bits before each step, so
// the state that each four-digit point needs in front of it can be worked
// out backwards once; counting through net and node then finds, for each
// "2:NET/NODE." prefix, the points that complete it to the shared value.
void find_colliding(unsigned count) {
  static int32_t bucket[1u << SHARED_BITS];
  static int32_t next_point[POINT_COUNT];
  const uint32_t inverse = fnv_prime_inverse();
  const uint32_t target = fnv1a("2:5020/1000.1000") & SHARED_MASK;
  memset(bucket, 0xff, sizeof bucket);
  for (unsigned p = 0; p < POINT_COUNT; p++) {
    char digits[8];
    snprintf(digits, sizeof digits, "%04u", POINT_LOW + p);
    uint32_t h = target;
    for (int k = 3; k >= 0; k--)
      h = ((h * inverse) ^ static_cast<unsigned char>(digits[k])) & SHARED_MASK;
    next_point[p] = bucket[h];
    bucket[h] = static_cast<int32_t>(p);
  }
  unsigned found = 0;
  for (unsigned net = 5000; net <= 9999 && found < count; net++) {
    for (unsigned node = 1000; node <= 9999 && found < count; node++) {
      char prefix[24];
      snprintf(prefix, sizeof prefix, "2:%u/%u.", net, node);
      uint32_t h = fnv1a(prefix) & SHARED_MASK;
      for (int32_t p = bucket[h]; p >= 0 && found < count; p = next_point[p])
        snprintf(collide_addresses[found++], ADDRESS_ROOM, "2:%u/%u.%u", net, node,
                 POINT_LOW + static_cast<unsigned>(p));
    }
  }
  for (unsigned i = 0; i < found; i++)
    if ((fnv1a(collide_addresses[i]) & SHARED_MASK) != target) {
      fprintf(stderr, "quorvel_gen_log: %s does not collide\n", collide_addresses[i]);
      exit(1);
    }
  if (found < count) {
    fprintf(stderr, "quorvel_gen_log: only %u colliding addresses\n", found);
    exit(1);
  }
}

// Ordinary distinct addresses of the same form.
void plain_addresses(unsigned count) {
  for (unsigned k = 0; k < count; k++)
    snprintf(collide_addresses[k], ADDRESS_ROOM, "2:%u/%u.%u", 5000 + k / 100,
             1000 + (k * 37) % 9000, 1000 + (k * 7919) % 9000);
}

// One short session per address, each address once.
void collision_log(unsigned count) {
  for (unsigned k = 0; k < count; k++) {
    if (new_day) {
      new_day = false;
      day_separator();
    }
    NodeInfo n;
    node_info(k % 300, &n);
    bool incoming = k % 2 == 0;
    if (incoming)
      line('+', MAILER, "Ring");
    else
      line('+', MAILER, "Dialing %s (+%s)", collide_addresses[k], n.phone);
    line('+', MAILER, "Connect %s", SPEEDS[pick(SPEED_COUNT)]);
    line(':', MAILER, "CRC-32 in use");
    line('*', MAILER, "%s (%s@fidonet)", n.name, collide_addresses[k]);
    line(':', MAILER, "   SysOp: %s", n.sysop);
    line('+', MAILER, "Received: %u/%u Sent: %u/%u", 1, pick_in(300, 90000), 0, 0);
    line('+', MAILER, "End of session, %u seconds", pick_in(20, 400));
    tick(pick(120));
  }
}

// ---- Junk dates: each call on a date of its own

// The date text of the k-th date: six characters in columns 2-7 as a date
// stands, "DD Mon" in form, but of letters and digits counted in base 36, so
// that a million dates are all distinct and none is a real one.
void junk_date(unsigned k, char (&date)[7]) {
  static const char DIGITS[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  char d[5];
  for (int i = 4; i >= 0; i--, k /= 36)
    d[i] = DIGITS[k % 36];
  snprintf(date, sizeof date, "%c%c %c%c%c", d[0], d[1], d[2], d[3], d[4]);
}

void dated_line(const char *date, char flag, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

void dated_line(const char *date, char flag, const char *format, ...) {
  char message[300];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof message, format, args);
  va_end(args);
  char head[40];
  int n = snprintf(head, sizeof head, "%c %s %02d:%02d:%02d %s ", flag, date, now.hour, now.minute,
                   now.second, MAILER);
  emit(head, static_cast<size_t>(n));
  emit(message, strlen(message));
  end_line();
  tick(pick(3));
}

// count dates, each with one short session from one of 300 systems, so
// that the day table has a row per date and the node table stays small.
void dates_log(unsigned count) {
  for (unsigned k = 0; k < count; k++) {
    char date[7];
    junk_date(k, date);
    NodeInfo n;
    node_info(k % 300, &n);
    bool incoming = k % 2 == 0;
    if (incoming)
      dated_line(date, '+', "Ring");
    else
      dated_line(date, '+', "Dialing %s (+%s)", n.address, n.phone);
    dated_line(date, '+', "Connect %s", SPEEDS[pick(SPEED_COUNT)]);
    dated_line(date, '*', "%s (%s@fidonet)", n.name, n.address);
    dated_line(date, '+', "Received: %u/%u Sent: %u/%u", 1, pick_in(300, 90000), 0, 0);
  }
}

int usage() {
  fputs(
      "usage: quorvel_gen_log MIX[+hs] SIZE [ADDRESSES]\n"
      "       quorvel_gen_log collide|collide-plain[+hs] [SESSIONS]\n"
      "       quorvel_gen_log dates [DATES]\n"
      "mixes: hub foreign dialup emsi crlf freq many dense dense-crlf nearmiss binkd binkd-mixed\n"
      "SIZE: MiB (64, 64m) or KiB (10k); +hs: times with hundredths of a second\n",
      stderr);
  return 2;
}

// A log size: a number of MiB, with or without an "m" after it, or of KiB
// with a "k".
bool parse_size(const char *text, unsigned long long *bytes) {
  char *end = nullptr;
  unsigned long long n = strtoull(text, &end, 10);
  if (end == text || n > (1ull << 30))
    return false;
  if (*end == 'k' || *end == 'K')
    *bytes = n << 10;
  else if (*end == 'm' || *end == 'M' || *end == '\0')
    *bytes = n << 20;
  else
    return false;
  return *end == '\0' || end[1] == '\0';
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2)
    return usage();
  char name[32];
  size_t name_length = strlen(argv[1]);
  if (name_length >= sizeof name)
    return usage();
  memcpy(name, argv[1], name_length + 1);
  if (name_length > 3 && strcmp(name + name_length - 3, "+hs") == 0) {
    hundredths = true;
    name[name_length - 3] = '\0';
  }
  bool colliding = strcmp(name, "collide") == 0;
  if (colliding || strcmp(name, "collide-plain") == 0) {
    unsigned long count = argc > 2 ? strtoul(argv[2], nullptr, 10) : 20000;
    if (count > MAX_SESSIONS)
      return usage();
    collide_addresses = static_cast<char(*)[ADDRESS_ROOM]>(
        calloc(count == 0 ? 1 : count, sizeof *collide_addresses));
    if (collide_addresses == nullptr)
      return 1;
    rng.state ^= 0xC011u;
    if (colliding)
      find_colliding(static_cast<unsigned>(count));
    else
      plain_addresses(static_cast<unsigned>(count));
    collision_log(static_cast<unsigned>(count));
    flush_out();
    free(collide_addresses);
    return 0;
  }
  if (strcmp(name, "dates") == 0 && !hundredths) {
    unsigned long count = argc > 2 ? strtoul(argv[2], nullptr, 10) : 100000;
    if (count > MAX_SESSIONS)
      return usage();
    dates_log(static_cast<unsigned>(count));
    flush_out();
    return 0;
  }
  if (argc < 3)
    return usage();
  bool binkd = strcmp(name, "binkd") == 0;
  if (binkd || strcmp(name, "binkd-mixed") == 0) {
    if (!parse_size(argv[2], &limit))
      return usage();
    rng.state ^= binkd ? 0xB1u : 0xB2u;
    binkd_log(!binkd);
    flush_out();
    return 0;
  }
  mix = nullptr;
  for (unsigned i = 0; i < MIX_COUNT; i++)
    if (strcmp(name, MIXES[i].name) == 0) {
      mix = &MIXES[i];
      rng.state ^= mix->seed * 0x9E3779B97F4A7C15ull;
    }
  if (mix == nullptr)
    return usage();
  if (!parse_size(argv[2], &limit))
    return usage();
  addresses =
      argc > 3 ? static_cast<unsigned>(strtoul(argv[3], nullptr, 10)) : mix->default_addresses;
  if (addresses == 0)
    addresses = 1;
  if (addresses > 199460)
    addresses = 199460;  // node_address gives this many distinct ones
  address_step = 40503;
  while (gcd(address_step, addresses) != 1)
    address_step++;
  crlf = mix->crlf;
  ip_percent = mix->ip_percent;
  while (!full())
    event();
  flush_out();
  return 0;
}
