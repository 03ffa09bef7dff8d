#!/usr/bin/env bash
# Times quorvel side by side with wc -l, grep -c 'Connect ' and the same
# analysis in awk, on generated logs held in the page cache, each writing
# its output to a file. Runs alternate between the commands; the table shows
# medians, the ratio to grep and the peak resident memory.
#
#   bench/run_bench.sh              # 512 MiB logs, 5 runs each
#   SIZE_MIB=64 RUNS=3 bench/run_bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."

SIZE_MIB=${SIZE_MIB:-512}
RUNS=${RUNS:-5}
BUILD=${BUILD:-build-bench}
DIR=${BENCH_DIR:-/tmp/quorvel-bench}
mkdir -p "$DIR"

command -v /usr/bin/time >/dev/null || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 1; }
cmake -B "$BUILD" -S . -DCMAKE_BUILD_TYPE=Release -DQUORVEL_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j >/dev/null
Q="$BUILD/quorvel"

# The logs: a realistic one with 300 remote systems, one of the same size
# with 100,000, and 300 MB without a single line feed.
gen() {  # file MiB addresses
  [ -f "$DIR/$1" ] && [ "$(stat -c %s "$DIR/$1")" -eq $(($2 * 1048576)) ] && return
  "$BUILD/quorvel_gen_log" "$2" "$3" 5 > "$DIR/$1"
}
gen realistic.log "$SIZE_MIB" 300
gen many.log "$SIZE_MIB" 100000
[ -f "$DIR/nolf.log" ] || head -c 300000000 /dev/zero | tr '\0' 'x' > "$DIR/nolf.log"
for f in realistic.log many.log nolf.log; do cat "$DIR/$f" > /dev/null; done

# Runs one command: prints "seconds peak_kib". Output goes to a file.
measure() {
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f %M -o "$DIR/mem" "$@" > "$DIR/out" 2>/dev/null || true
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000 )) $(tail -n 1 "$DIR/mem")"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

names=(quorvel "wc -l" "grep -c 'Connect '" "awk analysis" "quorvel, 100,000 addresses" "quorvel, 300 MB without LF")
run_one() {
  case $1 in
    0) measure "$Q" "$DIR/realistic.log" ;;
    1) measure wc -l "$DIR/realistic.log" ;;
    2) measure grep -c 'Connect ' "$DIR/realistic.log" ;;
    3) measure awk -f bench/quorvel.awk "$DIR/realistic.log" ;;
    4) measure "$Q" "$DIR/many.log" ;;
    5) measure "$Q" "$DIR/nolf.log" ;;
  esac
}

declare -A times mems
for ((r = 1; r <= RUNS; r++)); do
  for i in 0 1 2 3 4 5; do
    [ "$i" -eq 3 ] && [ "$r" -gt 2 ] && continue  # awk is slow; two runs are plenty
    read -r us kib < <(run_one "$i")
    times[$i]+="$us "
    mems[$i]+="$kib "
  done
done

calc() { awk "BEGIN { print $1 }"; }
med() { tr ' ' '\n' <<<"${times[$1]}" | grep . | median; }
peak() { tr ' ' '\n' <<<"${mems[$1]}" | grep . | sort -n | tail -n 1; }
grep_us=$(med 2)
printf '\n%s MiB realistic log, %s runs each (awk: 2), medians; output written to a file\n\n' "$SIZE_MIB" "$RUNS"
printf '| %-28s | %10s | %9s | %13s | %14s |\n' command "seconds" "MiB/s" "ratio to grep" "peak RSS (KiB)"
printf '|%s|%s|%s|%s|%s|\n' "------------------------------" "------------" "-----------" "---------------" "----------------"
for i in 0 1 2 3 4 5; do
  us=$(med "$i")
  mib=$SIZE_MIB
  [ "$i" -eq 5 ] && mib=286
  printf '| %-28s | %10.3f | %9.0f | %13.2f | %14s |\n' "${names[$i]}" "$(calc "$us / 1000000")" \
    "$(calc "$mib / ($us / 1000000)")" "$(calc "$us / $grep_us")" "$(peak "$i")"
done
q=$(med 0); many=$(med 4)
printf '\ntarget 1, quorvel / grep: %.2f (at most 1.00)\n' "$(calc "$q / $grep_us")"
printf 'target 2, peak RSS of quorvel: %s KiB realistic, %s KiB 100,000 addresses, %s KiB no LF (at most 8192)\n' \
  "$(peak 0)" "$(peak 4)" "$(peak 5)"
printf 'target 3, 100,000 addresses / 300: %.2f (at most 1.50)\n' "$(calc "$many / $q")"
