#!/usr/bin/env bash
# Times quorvel against grep -c 'Connect ' on generated logs of every mix,
# held in the page cache. For each log, in alternating runs: quorvel and grep
# with their output written to a file, both again through a pipe
# (| cat >/dev/null), and quorvel pinned to one core. Prints one table of
# medians and ratios with quorvel's peak resident memory, the targets with
# pass or fail, and the checksums of quorvel's reports, so that two builds
# can be shown to print the same reports.
#
#   bench/run_bench.sh                     # 256 MiB logs, 5 runs each
#   SIZE_MIB=64 RUNS=3 bench/run_bench.sh  # a quicker look
#
# Settings (environment):
#   SIZE_MIB   size of the sized logs in MiB (256)
#   RUNS       timed runs of each command (5); the table shows medians
#   BUILD      build folder for the Release copy of this tree (build-bench)
#   QUORVEL    a quorvel binary to time instead of the one built, e.g. an
#              older build, to compare the two on the same logs
#   BENCH_DIR  folder for the logs and reports (/tmp/quorvel-bench)
#   MIXES      the logs to time, by name (all of them)
#   CPU        the core for the one-core runs (0)
#   JOBS       parallel build jobs (6)
#   AWK        1 to time the awk version of the analysis on the hub log and
#              check that its report agrees with quorvel's on every log
#
# Two runs at once need two BENCH_DIRs. The exit status is 1 if quorvel
# failed or the awk version disagreed; the targets only print pass or fail.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
tree=$(pwd)

SIZE_MIB=${SIZE_MIB:-256}
RUNS=${RUNS:-5}
BUILD=${BUILD:-build-bench}
DIR=${BENCH_DIR:-/tmp/quorvel-bench}
CPU=${CPU:-0}
JOBS=${JOBS:-6}
AWK=${AWK:-0}
ALL_MIXES="hub foreign dialup emsi crlf freq many-100000 many-300 nolf collide collide-plain"
MIXES=${MIXES:-$ALL_MIXES}

for tool in /usr/bin/time taskset md5sum cmake; do
  command -v "$tool" >/dev/null || { echo "needs $tool (Debian: time, util-linux, coreutils, cmake)" >&2; exit 1; }
done

# The generator always comes from this tree; quorvel too unless QUORVEL names
# another build.
targets=(quorvel_gen_log)
[ -n "${QUORVEL:-}" ] || targets+=(quorvel)
cmake -B "$BUILD" -S . -DCMAKE_BUILD_TYPE=Release -DQUORVEL_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target "${targets[@]}" >/dev/null
case $BUILD in /*) ;; *) BUILD="$tree/$BUILD" ;; esac
Q=${QUORVEL:-$BUILD/quorvel}
case $Q in /*) ;; *) Q="$tree/$Q" ;; esac
[ -x "$Q" ] || { echo "no quorvel at $Q" >&2; exit 1; }
GEN="$BUILD/quorvel_gen_log"

# Everything runs in the log folder with the logs named by their file
# names, and quorvel is found on the PATH as "quorvel": its report, which
# echoes the command line, is then the same for any build in any folder.
mkdir -p "$DIR/bin"
ln -sf "$Q" "$DIR/bin/quorvel"
export PATH="$DIR/bin:$PATH"
cd "$DIR"

# ---- The logs. Each is made again only when the generator's source or its
# arguments have changed.
gen_args() {
  case $1 in
    many-100000) echo "many $SIZE_MIB 100000" ;;
    many-300) echo "many $SIZE_MIB 300" ;;
    nolf) echo "nolf" ;;
    collide | collide-plain) echo "$1 20000" ;;
    *) echo "$1 $SIZE_MIB" ;;
  esac
}
source_sum=$(md5sum < "$tree/bench/gen_log.cpp")
for mix in $MIXES; do
  args=$(gen_args "$mix")
  stamp="$source_sum $args"
  if [ -f "$mix.log" ] && [ "$(cat "$mix.stamp" 2>/dev/null)" = "$stamp" ]; then
    continue
  fi
  echo "generating $mix.log ($args)" >&2
  rm -f "$mix.stamp"
  if [ "$mix" = nolf ]; then
    head -c 300000000 /dev/zero | tr '\0' 'x' > "$mix.log"  # 300 MB, not a single line feed
  else
    # shellcheck disable=SC2086
    "$GEN" $args > "$mix.log"
  fi
  echo "$stamp" > "$mix.stamp"
done
for mix in $MIXES; do cat "$mix.log" > /dev/null; done  # into the page cache

# ---- Timing. One run of a command: its wall-clock microseconds go to
# times[key], its peak RSS in KiB to rss[key]. "file" writes the output to
# the given file, "pipe" sends it through cat.
declare -A times rss
MEM="$DIR/mem"
failed=0
measure() {  # key mode command...
  local key=$1 mode=$2 t0 t1 status=0
  shift 2
  t0=${EPOCHREALTIME/./}
  if [ "$mode" = pipe ]; then
    /usr/bin/time -f %M -o "$MEM" "$@" 2>/dev/null | cat > /dev/null || status=$?
  else
    /usr/bin/time -f %M -o "$MEM" "$@" > "$mode" 2>/dev/null || status=$?
  fi
  t1=${EPOCHREALTIME/./}
  # grep -c exits with 1 when it counts nothing (the log without a line feed).
  if [ "$status" -ne 0 ] && [ "$1" != grep ]; then
    echo "warning: $* exited with $status" >&2
    failed=1
  fi
  times[$key]+="$((t1 - t0)) "
  local kib
  kib=$(tail -n 1 "$MEM")
  if [ -z "${rss[$key]:-}" ] || [ "$kib" -gt "${rss[$key]}" ]; then rss[$key]=$kib; fi
}

run_mix() {  # mix run-number
  local mix=$1 log=$1.log
  local steps=(qf gf qp gp q1)
  if [ $(($2 % 2)) -eq 0 ]; then steps=(q1 gp qp gf qf); fi
  for step in "${steps[@]}"; do
    case $step in
      qf) measure "$mix qf" "report-$mix.txt" quorvel "$log" ;;
      gf) measure "$mix gf" "grep-$mix.txt" grep -c 'Connect ' "$log" ;;
      qp) measure "$mix qp" pipe quorvel "$log" ;;
      gp) measure "$mix gp" pipe grep -c 'Connect ' "$log" ;;
      q1) measure "$mix q1" "report-$mix.one-core.txt" taskset -c "$CPU" quorvel "$log" ;;
    esac
  done
}

load_before=$(cut -d ' ' -f 1-3 /proc/loadavg)
for ((r = 1; r <= RUNS; r++)); do
  echo "run $r of $RUNS" >&2
  for mix in $MIXES; do run_mix "$mix" "$r"; done
done
load_after=$(cut -d ' ' -f 1-3 /proc/loadavg)

if [ "$AWK" = 1 ]; then
  echo "awk version" >&2
  for ((r = 1; r <= 2; r++)); do
    measure "awk" "awk-hub.txt" awk -f "$tree/bench/quorvel.awk" hub.log
  done
fi

# ---- The table
median() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
med() { median "${times[$1]}"; }
calc() { awk "BEGIN { printf \"$1\", $2 }"; }

# The collide pair is a few MB of sessions, timed against each other for the
# address tally; its ratios to grep are shown but left out of the worst.
rows=() pair_rows=()
worst=0 worst_name="" peak=0 peak_name=""
for mix in $MIXES; do
  qf=$(med "$mix qf") gf=$(med "$mix gf") qp=$(med "$mix qp") gp=$(med "$mix gp") q1=$(med "$mix q1")
  rf=$(calc %.2f "$qf / $gf") rp=$(calc %.2f "$qp / $gp") r1=$(calc %.2f "$q1 / $gf")
  kib=${rss["$mix qf"]}
  for k in qp q1; do
    if [ "${rss["$mix $k"]}" -gt "$kib" ]; then kib=${rss["$mix $k"]}; fi
  done
  key=$(calc %.4f "($qf / $gf > $qp / $gp) ? $qf / $gf : $qp / $gp")
  row=$(printf '| %-13s | %10.3f | %8.3f | %13s | %18s | %14s | %14s |' "$mix" \
    "$(calc %.6f "$qf / 1000000")" "$(calc %.6f "$gf / 1000000")" "$rf" "$rp" "$r1" "$kib")
  if [ "$kib" -gt "$peak" ]; then peak=$kib peak_name=$mix; fi
  case $mix in
    collide | collide-plain)
      pair_rows+=("$row")
      continue
      ;;
  esac
  rows+=("$key $row")
  if awk "BEGIN { exit !($key > $worst) }"; then
    worst=$key
    if awk "BEGIN { exit !($qf / $gf >= $qp / $gp) }"; then
      worst_name="$mix, report to a file"
    else
      worst_name="$mix, through a pipe"
    fi
  fi
done

printf '\n%s MiB logs (no LF: 300 MB; collide pair: 20,000 sessions), %s runs, medians; %s cores,\n' \
  "$SIZE_MIB" "$RUNS" "$(nproc)"
printf 'load average %s before, %s after; quorvel: %s\n\n' "$load_before" "$load_after" "$Q"
printf '| %-13s | %10s | %8s | %13s | %18s | %14s | %14s |\n' mix "quorvel s" "grep s" \
  "ratio to file" "ratio through pipe" "one-core ratio" "peak RSS (KiB)"
echo '|---------------|-----------:|---------:|--------------:|-------------------:|---------------:|---------------:|'
if [ ${#rows[@]} -gt 0 ]; then printf '%s\n' "${rows[@]}" | sort -k1,1gr | cut -d ' ' -f 2-; fi
if [ ${#pair_rows[@]} -gt 0 ]; then printf '%s\n' "${pair_rows[@]}"; fi
if [ "$AWK" = 1 ]; then
  printf '| %-13s | %10.3f | %8s | %13s | %18s | %14s | %14s |\n' "awk, hub" \
    "$(calc %.6f "$(med awk) / 1000000")" "" \
    "$(calc %.2f "$(med awk) / $(med "hub gf")")" "" "" "${rss[awk]}"
fi

verdict() { awk "BEGIN { exit !($1) }" && echo pass || echo FAIL; }
has() { [[ " $MIXES " == *" $1 "* ]]; }
echo
if [ -n "$worst_name" ]; then
  printf 'worst ratio to grep:             %5.2f (%s; target <= 0.80): %s\n' "$worst" \
    "$worst_name" "$(verdict "$worst <= 0.80")"
fi
printf 'peak RSS of quorvel:             %5s KiB (%s; target <= 8192): %s\n' "$peak" "$peak_name" \
  "$(verdict "$peak <= 8192")"
if has many-100000 && has many-300; then
  a=$(calc %.2f "$(med "many-100000 qf") / $(med "many-300 qf")")
  printf '100,000 addresses / 300:         %5s (target <= 1.50): %s\n' "$a" "$(verdict "$a <= 1.50")"
fi
if has collide && has collide-plain; then
  c=$(calc %.2f "$(med "collide qf") / $(med "collide-plain qf")")
  printf 'colliding / ordinary addresses:  %5s (target <= 1.50): %s\n' "$c" "$(verdict "$c <= 1.50")"
fi

echo
echo "md5 of quorvel's reports (run in $DIR as: quorvel MIX.log):"
for mix in $MIXES; do
  sum=$(md5sum < "report-$mix.txt" | cut -d ' ' -f 1)
  note=""
  cmp -s "report-$mix.txt" "report-$mix.one-core.txt" || note="  (one-core report differs!)"
  printf '%s  %s%s\n' "$sum" "$mix" "$note"
done

# The awk version's report is quorvel's from "Please wait..." to the address
# table.
if [ "$AWK" = 1 ]; then
  echo
  echo "awk version against quorvel's reports:"
  for mix in $MIXES; do
    [ "$mix" = nolf ] && continue
    awk -f "$tree/bench/quorvel.awk" "$mix.log" > "awk-$mix.txt" || true
    if sed -n '/^Please wait\.\.\.$/,$p' "report-$mix.txt" | head -n -2 |
      cmp -s - <(tail -n +2 "awk-$mix.txt"); then
      echo "  $mix: same"
    else
      echo "  $mix: DIFFERENT"
      failed=1
    fi
  done
fi
exit "$failed"
