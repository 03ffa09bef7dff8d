#!/usr/bin/env bash
# A day of a small binkd network on 127.0.0.1, and quorvel's report of each
# node's log checked against what the day arranged.
#
# usage: network_test.sh QUORVEL
#
# Three nodes, each a real binkd in a temporary folder:
#   hub    2:5020/1600    "Ring of Fire", a server
#   seven  2:5020/1600.7  "Point Seven", a server
#   eight  2:5020/1600.8  "Point Eight", a client with the wrong password
# and two addresses that never give a session: 2:5020/1700 on a port nobody
# listens on, and 2:5020/1800 on a port that accepts and then stays silent.
# Every call is a poll (binkd -p -P ADDR), run to its end, one after another:
#   1. seven calls the hub: seven sends report.zip and a netmail packet, the
#      hub sends nodelist.z26, and seven's file request (FILES.LST and
#      MISSING.ZIP) is answered by srif.sh with FILES.LST alone;
#   2. the hub calls seven with a netmail packet;
#   3. eight calls the hub with a wrong password;
#   4. seven calls 2:5020/1700: refused;
#   5. seven calls the hub while the hub holds seven's address busy;
#   6. seven calls 2:5020/1800: timeout.
# Exit status 77 (skipped) where binkd or perl is missing. With
# FIXTURES_OUT=DIR the logs of some of the steps are written to DIR with the
# folder and ports made neutral, for the tracker's unit tests.
set -u

if [ $# -ne 1 ]; then
  echo "usage: $0 QUORVEL" >&2
  exit 2
fi
quorvel=$1
here=$(cd "$(dirname "$0")" && pwd)

for tool in binkd:binkd perl:perl-base; do
  if ! command -v "${tool%:*}" >/dev/null 2>&1; then
    echo "SKIPPED: ${tool%:*} is not installed (apt-get install ${tool#*:}): the real-binkd test does not run"
    exit 77
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-binkd.XXXXXX")
started=()
cleanup() {
  local pid
  for pid in "${started[@]}"; do
    if kill -0 "$pid" 2>/dev/null; then
      kill "$pid" 2>/dev/null
    fi
    wait "$pid" 2>/dev/null
  done
  if [ -n "${KEEP_WORK:-}" ]; then
    echo "work folder kept: $work"
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT

die() {
  echo "ERROR: $*" >&2
  for log in "$work"/*/binkd.log; do
    [ -f "$log" ] && { echo "--- $log" >&2; cat "$log" >&2; }
  done
  exit 1
}

# --- the arrangement: files and their sizes ---------------------------------
nodelist_size=23456    # hub -> seven, by a .flo in step 1
files_lst_size=3210    # hub -> seven, the answer to the file request
report_zip_size=12345  # seven -> hub, by a .flo in step 1
seven_packet_size=777  # seven -> hub, a netmail .out in step 1
hub_packet_size=1500   # hub -> seven, a netmail .out in step 2
request=$'FILES.LST\r\nMISSING.ZIP\r\n'
request_size=${#request}

mkdir -p "$work/files/hub" "$work/files/seven"
cp "$here/srif.sh" "$work/srif.sh"
head -c "$nodelist_size" /dev/urandom >"$work/files/hub/nodelist.z26"
head -c "$files_lst_size" /dev/urandom >"$work/files/hub/FILES.LST"
head -c "$report_zip_size" /dev/urandom >"$work/files/seven/report.zip"

# --- ports: free ones above 1024, picked at random ------------------------
port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
pick_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 40000))
    if port_free "$port" && [[ " ${picked[*]:-} " != *" $port "* ]]; then
      picked+=("$port")
      echo "$port"
      return
    fi
  done
}

# --- the nodes --------------------------------------------------------------
# make_node NAME ADDR SYSTEM PORT LINK...: a folder with a configuration
# from node.cfg.in and the links (node lines) appended.
make_node() {
  local name=$1 addr=$2 system=$3 port=$4 dir=$work/$1
  shift 4
  mkdir -p "$dir/outb" "$dir/inb" "$dir/inb-ns"
  sed -e "s|@DIR@|$dir|g" -e "s|@ADDR@|$addr|g" -e "s|@NAME@|$system|g" \
    -e "s|@LOCATION@|Connect Street, Loopback|g" -e "s|@SYSOP@|Sysop of $name|g" \
    -e "s|@PORT@|$port|g" -e "s|@SRIF@|$work/srif.sh|g" -e "s|@FILES@|$work/files/$name|g" \
    "$here/node.cfg.in" >"$dir/binkd.cfg"
  printf 'node %s\n' "$@" >>"$dir/binkd.cfg"
}

# start_server NAME PORT: binkd -s on the node's configuration, its pid in
# server_pid; fails (status 1) if it does not listen within 10 s.
start_server() {
  local name=$1 port=$2 tries
  binkd -s "$work/$name/binkd.cfg" >>"$work/$name/stdout" 2>&1 &
  server_pid=$!
  started+=("$server_pid")
  for tries in $(seq 100); do
    if grep -q "listen on 127.0.0.1:$port" "$work/$name/binkd.log" 2>/dev/null; then
      return 0
    fi
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$server_pid" 2>/dev/null
  wait "$server_pid" 2>/dev/null
  return 1
}

setup_network() {
  picked=()
  rm -rf "$work/hub" "$work/seven" "$work/eight"
  hub_port=$(pick_port)
  seven_port=$(pick_port)
  eight_port=$(pick_port)
  refused_port=$(pick_port)
  silent_port=$(pick_port)
  make_node hub 2:5020/1600 "Ring of Fire" "$hub_port" \
    "2:5020/1600.7@fidonet 127.0.0.1:$seven_port sevenpw" \
    "2:5020/1600.8@fidonet 127.0.0.1:$eight_port eightpw"
  make_node seven 2:5020/1600.7 "Point Seven" "$seven_port" \
    "2:5020/1600@fidonet 127.0.0.1:$hub_port sevenpw" \
    "2:5020/1700@fidonet 127.0.0.1:$refused_port -" \
    "2:5020/1800@fidonet 127.0.0.1:$silent_port -"
  make_node eight 2:5020/1600.8 "Point Eight" "$eight_port" \
    "2:5020/1600@fidonet 127.0.0.1:$hub_port wrongpw"
  start_server hub "$hub_port" || return 1
  hub_pid=$server_pid
  start_server seven "$seven_port" || return 1
  seven_pid=$server_pid
}

attempt=0
until setup_network; do
  attempt=$((attempt + 1))
  [ "$attempt" -lt 5 ] || die "binkd did not start listening on the loopback address"
  for pid in ${hub_pid:-} ${seven_pid:-}; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  unset hub_pid seven_pid
done

# --- the calls ---------------------------------------------------------------
# settle NAME...: waits until every process each node's log started has
# ended: as many rc(PID)= lines as session processes ("incoming from" on a
# server, "call to" on a client).
settle() {
  local name log tries children ended
  for name in "$@"; do
    log=$work/$name/binkd.log
    for tries in $(seq 300); do
      children=$(grep -c -E '\] (incoming from|call to) ' "$log" 2>/dev/null)
      ended=$(grep -c -E '\] rc\([0-9]+\)=' "$log" 2>/dev/null)
      [ "${children:-0}" = "${ended:-0}" ] && break
      sleep 0.1
    done
    [ "${children:-0}" = "${ended:-0}" ] || die "$name: a session of binkd did not end"
  done
}

# poll NAME ADDR: node NAME calls ADDR (binkd -p -P), waits for the client to
# quit (60 s at most, then stops it by its pid).
poll() {
  local name=$1 addr=$2 pid tries
  binkd -p -P "$addr" "$work/$name/binkd.cfg" >>"$work/$name/stdout" 2>&1 &
  pid=$!
  started+=("$pid")
  for tries in $(seq 600); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    wait "$pid"
    die "$name: the poll of $addr did not end within 60 s"
  fi
  wait "$pid"
}

# The line counts of each log at the end of a step, for the fixtures.
declare -A lines_at
mark() {
  local name
  for name in hub seven eight; do
    lines_at[$name.$1]=$(cat "$work/$name/binkd.log" 2>/dev/null | wc -l)
  done
}
for name in hub seven eight; do lines_at[$name.start]=0; done

# Binkd-style outbound: 2:5020/1600 is net 0x139c node 0x0640; its point 7
# lives in 139c0640.pnt/00000007.*; 2:5020/1700 is node 0x06a4, 1800 0x0708.
hub_out=$work/hub/outb
seven_out=$work/seven/outb
mkdir -p "$hub_out/139c0640.pnt"

# 1. seven calls the hub: files both ways and a file request.
echo "$work/files/hub/nodelist.z26" >"$hub_out/139c0640.pnt/00000007.flo"
echo "$work/files/seven/report.zip" >"$seven_out/139c0640.flo"
head -c "$seven_packet_size" /dev/zero | tr '\0' 'P' >"$seven_out/139c0640.out"
printf '%s' "$request" >"$seven_out/139c0640.req"
poll seven 2:5020/1600
settle seven hub
mark 1

# 2. the hub calls seven with a netmail packet.
head -c "$hub_packet_size" /dev/zero | tr '\0' 'Q' >"$hub_out/139c0640.pnt/00000007.out"
poll hub 2:5020/1600.7
settle hub seven
mark 2

# 3. eight calls the hub with the wrong password.
poll eight 2:5020/1600
settle eight hub
mark 3

# A call that failed leaves its poll in the outbound, and the next poll of the
# node would make it again: each step below clears the polls it made.
clear_polls() { rm -f "$seven_out/$1".?lo "$seven_out/$1".try "$seven_out/$1".hld; }

# 4. seven calls 2:5020/1700, where nobody listens.
port_free "$refused_port" || die "port $refused_port of 2:5020/1700 is taken"
poll seven 2:5020/1700
settle seven
clear_polls 139c06a4
mark 4

# 5. seven calls the hub while the hub has seven's address busy.
touch "$hub_out/139c0640.pnt/00000007.bsy"
poll seven 2:5020/1600
settle seven hub
rm -f "$hub_out/139c0640.pnt/00000007.bsy"
clear_polls 139c0640
mark 5

# 6. seven calls 2:5020/1800, which accepts the connection and says nothing.
perl -MIO::Socket::INET -e '
  my $s = IO::Socket::INET->new(LocalAddr => "127.0.0.1", LocalPort => $ARGV[0],
    Listen => 1, ReuseAddr => 1) or exit 1;
  my $c = $s->accept; sleep 30;' "$silent_port" &
silent_pid=$!
started+=("$silent_pid")
for tries in $(seq 50); do
  port_free "$silent_port" || break
  sleep 0.1
done
poll seven 2:5020/1800
settle seven
clear_polls 139c0708
kill "$silent_pid" 2>/dev/null
wait "$silent_pid" 2>/dev/null
mark 6

for pid in "$hub_pid" "$seven_pid"; do
  kill "$pid"
  wait "$pid"
done

# --- the expected reports ----------------------------------------------------
header='                  CallsIn   CallsOut   ToBBS   Nulls  Freq'"'"'s  KB/Sent  KB/Rec.'

# The date range: the columns 2-7 of the first and of the last line that holds
# a colon (the last empty when only one does).
date_range() {
  awk 'index($0, ":") { n++; d = substr($0, 3, 6); if (n == 1) first = d; else last = d }
       END { printf "%s to %s", first, last }' "$1"
}

# totals_line LOG IN OUT TOBBS NULLS FREQS SENT RECEIVED
totals_line() {
  printf '%s   %6d     %6d  %6d  %6d  %6u%8uk%8uk' "$(date_range "$1")" "$2" "$3" "$4" "$5" "$6" \
    $(($7 / 1024)) $(($8 / 1024))
}

# table_row ADDRESS SESSIONS CONNECTIONS
table_row() {
  awk -v a="$1" -v n="$2" -v t="$3" 'BEGIN { printf "%-15s - %4d (%4.1f%%)", a, n, n * 100 / t }'
}

# expected_report LOG IN OUT NULLS FREQS SENT RECEIVED, with the session
# lines in the array sessions and the address table's rows (ADDRESS:COUNT)
# in the array rows.
expected_report() {
  local log=$1 in=$2 out=$3 nulls=$4 freqs=$5 sent=$6 received=$7 row
  local connections=$((in + out))
  printf 'Please wait...\n\n'
  [ ${#sessions[@]} -eq 0 ] || printf '%s\n' "${sessions[@]}"
  printf '\n%s\n%s\n\n' "$header" "$(totals_line "$log" "$in" "$out" 0 "$nulls" "$freqs" "$sent" "$received")"
  printf 'Address          Calls (%%) [Total mailer connections: %d]\n' "$connections"
  for row in "${rows[@]}"; do
    printf '%s\n' "$(table_row "${row%:*}" "${row##*:}" "$connections")"
  done
}

# --- the checks ----------------------------------------------------------------
failures=0
check() {
  if [ "$2" == "$3" ]; then
    echo "ok    $1"
  else
    echo "FAIL  $1"
    diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") | sed -n 's/^[<>]/      &/p' |
      sed -e 's/^      </      expected:/' -e 's/^      >/      printed: /'
    failures=$((failures + 1))
  fi
}

# check_log NAME: runs quorvel on the node's log and checks the report, part
# by part and whole, against expected_report's text in $expected.
check_log() {
  local name=$1 log=$work/$1/binkd.log out report status=0
  out=$("$quorvel" "$log") || status=$?
  check "$name: exit status" 0 "$status"
  check "$name: ErrorLevel line" "ErrorLevel = 0" "$(printf '%s\n' "$out" | tail -n 1)"
  report=$(printf '%s\n' "$out" | sed -n '/^Please wait\.\.\.$/,$p' | head -n -2)
  check "$name: session lines" "$(printf '%s\n' "$expected" | sed -n '3,/^$/p' | sed '$d')" \
    "$(printf '%s\n' "$report" | sed -n '3,/^$/p' | sed '$d')"
  check "$name: totals line" "$(printf '%s\n' "$expected" | grep -A1 -F "$header" | tail -n 1)" \
    "$(printf '%s\n' "$report" | grep -A1 -F "$header" | tail -n 1)"
  check "$name: address table" "$(printf '%s\n' "$expected" | sed -n '/^Address /,$p')" \
    "$(printf '%s\n' "$report" | sed -n '/^Address /,$p')"
  check "$name: whole report" "$expected" "$report"
}

# The hub: seven's call (in, files both ways, the file request received), its
# own call to seven (out), eight's call with the wrong password (in, a session
# line, a null) and seven's call while busy (in, no address accepted, a null).
sessions=("Connection from Point Seven (2:5020/1600.7@fidonet) at 127.0.0.1"
  "Connected to Point Seven (2:5020/1600.7@fidonet) at 127.0.0.1:$seven_port"
  "Connection from Point Eight (2:5020/1600.8@fidonet) at 127.0.0.1")
rows=("2:5020/1600.7:2" "2:5020/1600.8:1")
expected=$(expected_report "$work/hub/binkd.log" 3 1 2 1 \
  $((nodelist_size + files_lst_size + hub_packet_size)) \
  $((request_size + report_zip_size + seven_packet_size)))
check_log hub

# Seven: its call to the hub (out), the hub's call (in), the refused call (a
# null), the call to the busy hub (out, a session line, a null) and the call
# that timed out (out, no address, a null). The request it sent counts nothing.
sessions=("Connected to Ring of Fire (2:5020/1600@fidonet) at 127.0.0.1:$hub_port"
  "Connection from Ring of Fire (2:5020/1600@fidonet) at 127.0.0.1"
  "Connected to Ring of Fire (2:5020/1600@fidonet) at 127.0.0.1:$hub_port")
rows=("2:5020/1600:3")
expected=$(expected_report "$work/seven/binkd.log" 1 3 3 0 \
  $((request_size + report_zip_size + seven_packet_size)) \
  $((nodelist_size + files_lst_size + hub_packet_size)))
check_log seven

# Eight: one call out, the hub's address accepted, failed on the password.
sessions=("Connected to Ring of Fire (2:5020/1600@fidonet) at 127.0.0.1:$hub_port")
rows=("2:5020/1600:1")
expected=$(expected_report "$work/eight/binkd.log" 0 1 1 0 0 0)
check_log eight

# --- fixtures --------------------------------------------------------------------
# cut NAME FROM TO: the node's log from the line after step FROM's end to step
# TO's end, with the work folder and the ports made neutral.
cut_log() {
  sed -n "$((lines_at[$1.$2] + 1)),${lines_at[$1.$3]}p" "$work/$1/binkd.log" |
    sed -e "s|$work|/srv/fido|g" -e "s|:$hub_port\\b|:24554|g" -e "s|:$seven_port\\b|:24555|g" \
      -e "s|:$eight_port\\b|:24556|g" -e "s|:$refused_port\\b|:24557|g" \
      -e "s|:$silent_port\\b|:24558|g"
}
if [ -n "${FIXTURES_OUT:-}" ]; then
  mkdir -p "$FIXTURES_OUT"
  cut_log hub start 1 >"$FIXTURES_OUT/freq.log"
  cut_log seven start 2 >"$FIXTURES_OUT/session-ok.log"
  cut_log hub 2 5 >"$FIXTURES_OUT/bad-password-busy.log"
  cut_log seven 3 6 >"$FIXTURES_OUT/refused-busy-timeout.log"
  echo "fixtures written to $FIXTURES_OUT"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
