# The same analysis as quorvel, written in awk, for the benchmark: dates, the
# call tracking, the counters, the byte counts, the session and file request
# lines and the address table. Lines are cut as quorvel cuts them: a line of
# more than 256 characters is read as pieces of 256 with the character after
# each piece lost, a CR before the LF is dropped, and what follows the last
# LF counts only in whole pieces of 256. Control characters from the log are
# printed as "?".
#
#   LC_ALL=C awk -f bench/quorvel.awk LOG
function has(s) { return index(line, s) > 0 }
function count_after(key,    at, rest, word, slash) {
  at = index(line, key)
  if (at == 0) return 0
  rest = substr(line, at + length(key))
  sub(/^ +/, "", rest)
  word = rest
  sub(/ .*/, "", word)
  slash = index(word, "/")
  if (slash == 0) return 0
  return substr(word, slash + 1) + 0
}
function safe(s) { gsub(unsafe, "?", s); return s }
# One line of the log: the record without its LF; terminated is 0 for the
# characters after the last LF.
function take(record, terminated) {
  if (terminated) {
    sub(/\r$/, "", record)
    while (length(record) > 256) { process(substr(record, 1, 256)); record = substr(record, 258) }
    process(record)
  } else {
    while (length(record) >= 256) { process(substr(record, 1, 256)); record = substr(record, 258) }
  }
}
BEGIN {
  printf "\nPlease wait...\n"; dir = 0; connected = 0
  unsafe = "[\001-\010\012-\037\177]"
}
# Each record is taken when the next one shows that a LF ended it.
NR > 1 { take(held, 1) }
{ held = $0 }
function process(piece) {
  line = piece
  if (index(line, ":") > 0) {
    if (!dated) { first = substr(line, 3, 6); dated = 1 } else last = substr(line, 3, 6)
  }
  if (length(line) >= 18) line = substr(line, 1, 18) "BINK" substr(line, 23)
  if (connected) {
    ends = has("No Carrier") + has("Keyboard Escape") + has("Lost Carrier") + has("BINK begin")
    if (ends) { nulls += ends; connected = 0; dir = 0 }
    else if (!(has("CRC") || has("Modem protocol negotiation filtered") || has("BINK Intro") ||
               has("BINK Script") || line == "")) {
      connected = 0
      if (has("Received: ") || has("Seconds: ") || has("Timeout") || has("Too many errors") ||
          has("Dialing") || has("Connection attempt aborted")) nulls++
      else if (!(has("Spawning BBS") || has("End of connection attempt"))) {
        printf "\n%s%s at %s", dir == 1 ? "Connection from " : "Connected to ", safe(substr(line, 24)), safe(info)
        if (has("@") && (open = index(line, "(")) > 0) {
          addr = substr(line, open + 1)
          if ((at = index(addr, "@")) > 0) addr = substr(addr, 1, at - 1)
          addr = substr(addr, 1, 19)
          if (!(addr in calls)) order[++naddr] = addr
          calls[addr]++
        }
      }
      dir = 0
    }
  }
  if (has("Ring")) dir = 1
  if (has("Dialing")) dir = 2
  if (has("Connect ")) { connected = 1; if (dir == 1) calls_in++; else calls_out++; info = substr(line, 32) }
  if (has("File Request")) {
    freqs++
    if (length(line) >= 36) line = substr(line, 1, 36) "(" substr(line, 38)
    name = substr(line, 38); sub(/\).*/, "", name)
    printf "\n \300\304 File Request of %s", safe(name)
  }
  if (has("Received:")) { received += count_after("Received:"); sent += count_after("Sent:") }
  if (has("Spawning BBS")) to_bbs++
}
END {
  if (NR > 0) {
    last_byte = ""
    if (FILENAME != "" && FILENAME != "-") {
      command = "tail -c 1 '" FILENAME "' | od -An -tx1"
      command | getline last_byte
      close(command)
    }
    take(held, FILENAME == "" || FILENAME == "-" || last_byte ~ /0a/)
  }
  printf "\n\n                  CallsIn   CallsOut   ToBBS   Nulls  Freq's  KB/Sent  KB/Rec."
  first = safe(first); last = safe(last)
  printf "\n%s to %s   %6d     %6d  %6d  %6d  %6u%8uk%8uk", first, last, calls_in, calls_out,
         to_bbs, nulls, freqs, int(sent / 1024), int(received / 1024)
  total = calls_in - to_bbs + calls_out
  printf "\n\nAddress          Calls (%%) [Total mailer connections: %d]", total
  for (i = 1; i <= naddr; i++) {
    a = order[i]
    printf "\n%s%s - %4d (%4.1f%%)", safe(a), substr("                    ", 1, length(a) <= 15 ? 15 - length(a) : 20), calls[a], calls[a] * 100 / total
  }
  printf "\n"
}
