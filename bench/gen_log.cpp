// Writes a deterministic, realistic mailer log of about the given size to
// standard output: outgoing and incoming mail sessions, null calls, BBS
// callers, file requests, transfer summaries, busy dial attempts and lines of
// other programs, with dates that advance through the year.
//
//   quorvel_gen_log MEBIBYTES ADDRESSES [crlf-percent] [seed]
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

unsigned long long rng_state = 88172645463325252ull;

unsigned next_random() {
  rng_state ^= rng_state << 13;
  rng_state ^= rng_state >> 7;
  rng_state ^= rng_state << 17;
  return static_cast<unsigned>(rng_state >> 11);
}

unsigned pick(unsigned n) { return next_random() % n; }

const char *MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char *NAMES[] = {"Northern Lights", "Cellar Door Point", "Tundra Relay",  "Blue Lagoon BBS",
                       "The Fog Hub",     "Quiet Harbour",     "Stardust Node", "Old Mill"};
const char *SPEEDS[] = {"33600/ARQ/V34/LAPM/V42BIS",
                        "28800/ARQ/V34",
                        "14400/ARQ/V32BIS",
                        "9600/ARQ",
                        "2400",
                        "31200/ARQ/V34",
                        "TCP/IP"};
const char *LOCATIONS[] = {"Moscow, Russia", "Kyiv, Ukraine", "Tallinn, Estonia",
                           "Helsinki, Finland", "Riga, Latvia"};
const char *PROGRAMS[] = {"Mailer 3.10/EMSI", "Argus 3.210", "T-Mail 2608", "Qico 0.59.1"};
const char *FILES[] = {"NODEDIFF.A65", "0000FF02.MO1", "FILES.LST",
                       "20614112.PKT", "NEWFILES.ZIP", "FIDONEWS.F27"};

struct Clock {
  int day, month, hour, minute, second;
};

Clock clock_now = {1, 0, 0, 0, 0};
int percent_crlf = 0;
unsigned addresses = 300;
std::string out;

void tick(int seconds) {
  clock_now.second += seconds;
  while (clock_now.second >= 60) {
    clock_now.second -= 60;
    if (++clock_now.minute == 60) {
      clock_now.minute = 0;
      if (++clock_now.hour == 24) {
        clock_now.hour = 0;
        if (++clock_now.day == 29) {
          clock_now.day = 1;
          clock_now.month = (clock_now.month + 1) % 12;
        }
      }
    }
  }
}

void line(char flag, const char *tag, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

void line(char flag, const char *tag, const char *format, ...) {
  char text[512];
  int n =
      snprintf(text, sizeof text, "%c %02d %s %02d:%02d:%02d %s ", flag, clock_now.day,
               MONTHS[clock_now.month], clock_now.hour, clock_now.minute, clock_now.second, tag);
  va_list args;
  va_start(args, format);
  n += vsnprintf(text + n, sizeof text - static_cast<size_t>(n), format, args);
  va_end(args);
  out.append(text, static_cast<size_t>(n));
  out += static_cast<int>(pick(100)) < percent_crlf ? "\r\n" : "\n";
  tick(1 + static_cast<int>(pick(20)));
}

std::string address(unsigned i) {
  char a[64];
  snprintf(a, sizeof a, "%u:%u/%u", 1 + i % 4, 5000 + i / 97 % 900, i % 97 * 10 + i / 87300);
  if (i % 7 == 3)
    snprintf(a + strlen(a), sizeof a - strlen(a), ".%u", 1 + i % 30);
  return a;
}

void session(bool incoming) {
  unsigned who = pick(addresses);
  std::string addr = address(who);
  const char *name = NAMES[who % 8];
  if (incoming)
    line('+', "BINK", "Ring");
  else
    line('+', "BINK", "Dialing %s (+7-495-555-%04u)", addr.c_str(), who % 10000);
  line('+', "BINK", "Connect %s", SPEEDS[pick(7)]);
  if (pick(3) == 0)
    line(':', "BINK", "Modem protocol negotiation filtered");
  line(':', "BINK", "CRC-32 in use");
  line('*', "BINK", "%s (%s@fidonet)", name, addr.c_str());
  // What the remote tells about itself in its EMSI packet.
  line(':', "BINK", "SysOp: Ivan Petrov");
  line(':', "BINK", "Location: %s", LOCATIONS[who % 5]);
  line(':', "BINK", "Phone: +7-495-555-%04u, 33600 baud", who % 10000);
  line(':', "BINK", "Program: %s", PROGRAMS[who % 4]);
  line(':', "BINK", "Flags: XA,V34,V42B,CM,IBN");
  if (who % 3 == 0)
    line(':', "BINK", "AKA: %s@fidonet %u:%u/%u@othernet", address(who + 1).c_str(), 10 + who % 90,
         who % 500, who % 20);
  line(':', "BINK", "%s session, %s", who % 2 ? "Password protected" : "Unsecured",
       incoming ? "inbound" : "outbound");
  line(':', "BINK", "Using ZedZap, 8k blocks, compression on");
  if (pick(6) == 0)
    line('*', "BINK", "File Request (%s)", FILES[pick(6)]);
  unsigned got = pick(4), sent = pick(3);
  unsigned long long got_bytes = 0, sent_bytes = 0;
  for (unsigned i = 0; i < got; i++) {
    unsigned b = 1000 + pick(200000);
    got_bytes += b;
    line('*', "BINK", "Got %s; %ub, %us", FILES[pick(6)], b, 1 + b / 3000);
    line(':', "BINK", "CPS: %u (%u%% efficiency)", 2000 + pick(1500), 60 + pick(40));
  }
  for (unsigned i = 0; i < sent; i++) {
    unsigned b = 1000 + pick(90000);
    sent_bytes += b;
    line('*', "BINK", "Sent %s; %ub, %us", FILES[pick(6)], b, 1 + b / 3000);
    line(':', "BINK", "CPS: %u (%u%% efficiency)", 2000 + pick(1500), 60 + pick(40));
  }
  line('+', "BINK", "Received: %u/%llu Sent: %u/%llu", got, got_bytes, sent, sent_bytes);
  line('+', "BINK", "End of session, %u seconds", 20 + pick(300));
}

void null_call() {
  line('+', "BINK", "Ring");
  line('+', "BINK", "Connect %s", SPEEDS[pick(7)]);
  const char *ends[] = {"No Carrier", "Lost Carrier", "Timeout waiting for remote",
                        "Too many errors, hanging up"};
  line('+', "BINK", "%s", ends[pick(4)]);
}

void bbs_caller() {
  line('+', "BINK", "Ring");
  line('+', "BINK", "Connect %s", SPEEDS[pick(6)]);
  line('+', "BINK", "Spawning BBS");
  line('#', "DOOR", "Caller %u logged on, node 1", pick(500));
  line('#', "DOOR", "Caller logged off after %u minutes", 1 + pick(60));
}

void busy_dial() {
  unsigned who = pick(addresses);
  line('+', "BINK", "Dialing %s (+7-495-555-%04u)", address(who).c_str(), who % 10000);
  line('+', "BINK", pick(2) ? "Busy" : "No dial tone, retry later");
}

void tosser() {
  line('#', "ECHO", "Tossing 0000FF%02u.MO%u", pick(100), pick(10));
  line('#', "ECHO", "%u messages in %u areas, %u dupes", pick(900), 1 + pick(60), pick(5));
  line('#', "ECHO", "Scanning areas for outbound mail");
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    fputs("usage: quorvel_gen_log MEBIBYTES ADDRESSES [crlf-percent] [seed]\n", stderr);
    return 2;
  }
  unsigned long long limit = strtoull(argv[1], nullptr, 10) << 20;
  addresses = static_cast<unsigned>(strtoul(argv[2], nullptr, 10));
  if (addresses == 0)
    addresses = 1;
  if (argc > 3)
    percent_crlf = atoi(argv[3]);
  if (argc > 4)
    rng_state += strtoull(argv[4], nullptr, 10) * 2654435761ull;
  unsigned long long written = 0;
  while (written < limit) {
    unsigned what = pick(100);
    if (what < 30)
      session(false);
    else if (what < 55)
      session(true);
    else if (what < 67)
      null_call();
    else if (what < 75)
      bbs_caller();
    else if (what < 90)
      busy_dial();
    else
      tosser();
    if (out.size() >= (1u << 20) || written + out.size() >= limit) {
      size_t n = out.size();
      if (written + n > limit)
        n = static_cast<size_t>(limit - written);
      fwrite(out.data(), 1, n, stdout);
      written += n;
      out.clear();
    }
  }
  return 0;
}
