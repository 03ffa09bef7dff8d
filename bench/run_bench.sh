#!/usr/bin/env bash
# Times quorvel against grep -c 'Connect ' on generated logs of every mix,
# held in the page cache, on one core: once the logs are made, the script
# pins itself to core CPU (as taskset -c CPU does), so that quorvel, grep and
# the cat of a pipe all run on that core. For each log, in alternating runs:
# quorvel and grep with their output written to a file, and both again
# through a pipe (| cat >/dev/null); with BASELINE, that other build of
# quorvel in the same runs. Each run takes the wall time and the CPU time
# (user + sys of the command's own processes). A run of a small log is a loop
# of many invocations timed as one, and its times are divided by their
# number.
#
# The table shows, for each log, the median wall time of one invocation and
# the median over the runs of the ratio quorvel/grep within a run, of the
# wall and of the CPU time, to a file and through a pipe, worst ratio first;
# with BASELINE, the median ratio of quorvel's times over the baseline's, and
# a check that both print the same reports. Then the targets with pass or
# fail, and the md5 sums of quorvel's reports, so that two builds can be
# shown to print the same reports.
#
#   bench/run_bench.sh                     # 256 MiB logs, 5 runs each
#   SIZE_MIB=64 RUNS=3 bench/run_bench.sh  # a quicker look
#   BASELINE=/path/to/older/quorvel bench/run_bench.sh
#
# Settings (environment):
#   SIZE_MIB   size of the sized logs in MiB (256)
#   RUNS       timed runs of each command (5); the table shows medians
#   BUILD      build folder for this tree, configured as the release is
#              (cmake/release.cmake) (build-bench)
#   QUORVEL    a quorvel binary to time instead of the one built
#   BASELINE   another quorvel binary, timed in the same runs on the same logs
#   BENCH_DIR  folder for the logs and reports (/tmp/quorvel-bench)
#   MIXES      the logs to time, by name (all of them): a mix of the
#              generator, "many-N" (the many mix with N systems), "nolf",
#              "+hs" for times with hundredths, "-10k" or "-1m" after a name
#              for the log cut at that size
#   CPU        the core that every timed command runs on (0)
#   LOOP_MIB   a run reads at least this many MiB of log (256), as a loop of
#              invocations on a small log...
#   LOOP_MAX   ...of at most this many (500)
#   JOBS       parallel build jobs (4)
#   AWK        1 to time the awk version of the analysis on the hub log and
#              check that its report agrees with quorvel's on every log
#   OPTIONS    options given to quorvel before the log in every run ("")
#   BASELINE_OPTIONS  options given to the baseline likewise (""); where the
#              two differ, the reports are not compared: with BASELINE the
#              same build, OPTIONS="--nodes --days" times what the tables cost
#
# Every "+hs" log is also checked against the same log without its
# hundredths of a second, and the near-miss log against the same log with
# its near-miss words replaced: each pair must report alike.
#
# Two runs at once need two BENCH_DIRs. The exit status is 1 if quorvel or
# the baseline failed, if a report differs between a file and a pipe or
# between quorvel and the baseline, if a log with hundredths reported unlike
# the same log without them, if the near-miss words counted, or if the awk
# version disagreed; the targets only print pass or fail.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
tree=$(pwd)

SIZE_MIB=${SIZE_MIB:-256}
RUNS=${RUNS:-5}
BUILD=${BUILD:-build-bench}
DIR=${BENCH_DIR:-/tmp/quorvel-bench}
CPU=${CPU:-0}
LOOP_MIB=${LOOP_MIB:-256}
LOOP_MAX=${LOOP_MAX:-500}
JOBS=${JOBS:-4}
AWK=${AWK:-0}
BASELINE=${BASELINE:-}
OPTIONS=${OPTIONS:-}
BASELINE_OPTIONS=${BASELINE_OPTIONS:-}
read -r -a q_opts <<<"$OPTIONS"
read -r -a b_opts <<<"$BASELINE_OPTIONS"
ALL_MIXES="hub foreign dialup emsi crlf freq many-100000 many-300 nolf dense dense-crlf hub+hs
  nearmiss hub-10k hub-1m collide collide-plain binkd binkd-mixed"
MIXES=$(tr -s ' \n' '  ' <<<"${MIXES:-$ALL_MIXES}" | sed 's/^ //; s/ $//')  # on one line

for tool in /usr/bin/time taskset md5sum cmake; do
  command -v "$tool" >/dev/null || { echo "needs $tool (Debian: time, util-linux, coreutils, cmake)" >&2; exit 1; }
done

# The generator always comes from this tree; quorvel too unless QUORVEL names
# another build.
targets=(quorvel_gen_log)
[ -n "${QUORVEL:-}" ] || targets+=(quorvel)
# quorvel is built as the release's packages are (cmake/release.cmake).
cmake -B "$BUILD" -S . -C cmake/release.cmake >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target "${targets[@]}" >/dev/null
if [ -z "${QUORVEL:-}" ]; then
  pgo="without the profile step"
  [ -f "$BUILD/profile/trained.stamp" ] && pgo="profile-guided"
  echo "timing quorvel as the release builds it (cmake -C cmake/release.cmake): Release, $pgo"
fi
case $BUILD in /*) ;; *) BUILD="$tree/$BUILD" ;; esac
absolute() { case $1 in /*) echo "$1" ;; *) echo "$tree/$1" ;; esac; }
Q=$(absolute "${QUORVEL:-$BUILD/quorvel}")
[ -x "$Q" ] || { echo "no quorvel at $Q" >&2; exit 1; }
if [ -n "$BASELINE" ]; then
  BASELINE=$(absolute "$BASELINE")
  [ -x "$BASELINE" ] || { echo "no baseline quorvel at $BASELINE" >&2; exit 1; }
fi
GEN="$BUILD/quorvel_gen_log"

# Everything runs in the log folder with the logs named by their file
# names, and each quorvel is found on the PATH as "quorvel": its report,
# which echoes the command line, is then the same for any build in any
# folder. The baseline's folder comes first on the PATH of its runs.
mkdir -p "$DIR/bin" "$DIR/baseline"
ln -sf "$Q" "$DIR/bin/quorvel"
[ -z "$BASELINE" ] || ln -sf "$BASELINE" "$DIR/baseline/quorvel"
export PATH="$DIR/bin:$PATH"
cd "$DIR"

# ---- The logs. Each is made again only when the generator's source or its
# arguments have changed.
gen_args() {
  local name=$1 size=$SIZE_MIB hs=""
  if [[ $name == *+hs* ]]; then hs=+hs name=${name/+hs/}; fi
  if [[ $name =~ ^(.+)-([0-9]+[km])$ ]]; then name=${BASH_REMATCH[1]} size=${BASH_REMATCH[2]}; fi
  case $name in
    many-*) echo "many$hs $size ${name#many-}" ;;
    nolf) echo "nolf" ;;
    collide | collide-plain) echo "$name$hs 20000" ;;
    *) echo "$name$hs $size" ;;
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

# From here on, everything runs on the one core.
taskset -cp "$CPU" $$ > /dev/null

# Invocations in one run: enough for the run to read LOOP_MIB MiB of log.
declare -A count
for mix in $MIXES; do
  bytes=$(stat -c %s "$mix.log")
  n=$(((LOOP_MIB << 20) / (bytes > 0 ? bytes : 1)))
  ((n >= 1)) || n=1
  ((n <= LOOP_MAX)) || n=$LOOP_MAX
  count[$mix]=$n
done

# ---- The reports and the peak memory, from one run of each command before
# the timing (which also brings the programs themselves into the cache).
# quorvel's report through a pipe must be the same as to a file, and the
# baseline's the same as quorvel's.
declare -A rss same_pipe same_base
MEM="$DIR/mem"
failed=0
peak_rss() {  # key: takes the peak that /usr/bin/time wrote to MEM
  local key=$1 kib
  kib=$(tail -n 1 "$MEM")
  if [ -z "${rss[$key]:-}" ] || [ "$kib" -gt "${rss[$key]}" ]; then rss[$key]=$kib; fi
}
first_run() {  # mix who bin-dir options...
  local mix=$1 who=$2 bin=$3 status=0
  shift 3
  PATH=$bin:$PATH /usr/bin/time -f %M -o "$MEM" quorvel "$@" "$mix.log" > "$who-$mix.txt" \
    2>/dev/null || status=$?
  peak_rss "$mix $who"
  PATH=$bin:$PATH /usr/bin/time -f %M -o "$MEM" quorvel "$@" "$mix.log" 2>/dev/null |
    cat > "$who-$mix.pipe.txt" || status=$?
  peak_rss "$mix $who"
  if [ "$status" -ne 0 ]; then
    echo "warning: $who on $mix.log exited with $status" >&2
    failed=1
  fi
  if cmp -s "$who-$mix.txt" "$who-$mix.pipe.txt"; then same_pipe[$mix $who]=1; else
    same_pipe[$mix $who]=0
    failed=1
  fi
  rm -f "$who-$mix.pipe.txt"
}
echo "reports and peak memory" >&2
for mix in $MIXES; do
  first_run "$mix" report "$DIR/bin" ${q_opts[@]+"${q_opts[@]}"}
  if [ -n "$BASELINE" ]; then
    first_run "$mix" baseline "$DIR/baseline" ${b_opts[@]+"${b_opts[@]}"}
    if [ "$OPTIONS" != "$BASELINE_OPTIONS" ] || cmp -s "report-$mix.txt" "baseline-$mix.txt"; then
      same_base[$mix]=1
    else
      same_base[$mix]=0
      failed=1
    fi
  fi
  grep -c 'Connect ' "$mix.log" > "grep-$mix.txt" || true  # 1 when it counts nothing
done

# ---- Timing. One run: COUNT invocations of a command in a subshell, whose
# `times` then gives the CPU time of the command's processes alone (not the
# cat of the pipe). Its wall and CPU microseconds, per invocation, are added
# to the lists wall[key] and cpu[key], one entry a run.
declare -A wall cpu
CPU_FILE="$DIR/cpu"
repeat() {  # count output bin-dir command...; invocation i writes output.i, or with "-" standard output
  local n=$1 out=$2 i status=0
  PATH=$3:$PATH
  shift 3
  if [ "$out" = - ]; then
    for ((i = 0; i < n; i++)); do "$@" || status=$?; done
  else
    for ((i = 0; i < n; i++)); do "$@" > "$out.$i" || status=$?; done
  fi
  times >&3
  return "$status"
}
seconds_us() {  # 1m2.345s -> 62345000
  local t=${1%s} whole fraction
  whole=${t#*m} fraction=${t#*.}000000
  echo $((${t%%m*} * 60000000 + ${whole%.*} * 1000000 + 10#${fraction:0:6}))
}
measure() {  # key output mix bin-dir command...; output is a file, or "pipe"
  local key=$1 out=$2 mix=$3 bin=$4 t0 t1 status=0 user sys
  shift 4
  local n=${count[$mix]}
  # Each invocation writes a file of its own, made new: a redirect onto the
  # report of the run before would time the shell's truncation of it (the
  # kernel frees its pages, waiting for those still being written back),
  # which is no work of the command's. The files go after the run, untimed.
  [ "$out" = pipe ] || rm -f "$out".*
  t0=${EPOCHREALTIME/./}
  if [ "$out" = pipe ]; then
    (repeat "$n" - "$bin" "$@") 3> "$CPU_FILE" 2>/dev/null | cat > /dev/null || status=$?
  else
    (repeat "$n" "$out" "$bin" "$@") 3> "$CPU_FILE" 2>/dev/null || status=$?
  fi
  t1=${EPOCHREALTIME/./}
  if [ "$out" != pipe ]; then
    mv "$out.$((n - 1))" "$out"
    rm -f "$out".*
  fi
  # grep -c exits with 1 when it counts nothing (the log without a line feed).
  if [ "$status" -ne 0 ] && { [ "$1" != grep ] || [ "$status" -ne 1 ]; }; then
    echo "warning: $key ($*) exited with $status" >&2
    failed=1
  fi
  read -r user sys < <(sed -n 2p "$CPU_FILE")
  user=$(seconds_us "$user") sys=$(seconds_us "$sys")
  wall[$key]+="$(((t1 - t0) / n)) "
  cpu[$key]+="$(((user + sys) / n)) "
}

run_mix() {  # mix run-number
  local mix=$1 log=$1.log
  local steps=(qf gf qp gp)
  [ -z "$BASELINE" ] || steps+=(bf bp)
  if [ $(($2 % 2)) -eq 0 ]; then
    local reversed=()
    for ((i = ${#steps[@]} - 1; i >= 0; i--)); do reversed+=("${steps[i]}"); done
    steps=("${reversed[@]}")
  fi
  # The log back into the page cache, untimed: memory pressure, or a kernel
  # that pages out what it has not seen used for a while, may have dropped
  # pages of it since its last run, and the first step of the run would pay
  # for reading them from disk again (quorvel to a file, in the odd runs).
  cat "$log" > /dev/null
  for step in "${steps[@]}"; do
    case $step in
      qf) measure "$mix qf" "timed-$mix.txt" "$mix" "$DIR/bin" quorvel ${q_opts[@]+"${q_opts[@]}"} "$log" ;;
      gf) measure "$mix gf" timed-grep.txt "$mix" "$DIR/bin" grep -c 'Connect ' "$log" ;;
      qp) measure "$mix qp" pipe "$mix" "$DIR/bin" quorvel ${q_opts[@]+"${q_opts[@]}"} "$log" ;;
      gp) measure "$mix gp" pipe "$mix" "$DIR/bin" grep -c 'Connect ' "$log" ;;
      bf) measure "$mix bf" "timed-baseline-$mix.txt" "$mix" "$DIR/baseline" quorvel ${b_opts[@]+"${b_opts[@]}"} "$log" ;;
      bp) measure "$mix bp" pipe "$mix" "$DIR/baseline" quorvel ${b_opts[@]+"${b_opts[@]}"} "$log" ;;
    esac
  done
}

load_before=$(cut -d ' ' -f 1-3 /proc/loadavg)
for ((r = 1; r <= RUNS; r++)); do
  echo "run $r of $RUNS" >&2
  for mix in $MIXES; do run_mix "$mix" "$r"; done
done
load_after=$(cut -d ' ' -f 1-3 /proc/loadavg)

if [ "$AWK" = 1 ] && [[ " $MIXES " == *" hub "* ]]; then
  echo "awk version" >&2
  count[awk]=1
  for ((r = 1; r <= 2; r++)); do
    measure "awk" awk-hub.txt awk "$DIR/bin" awk -f "$tree/bench/quorvel.awk" hub.log
  done
fi

# ---- The table
median() { tr ' ' '\n' <<<"$1" | grep . | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
calc() { awk "BEGIN { printf \"$1\", $2 }"; }
# The median of the ratios a[i]/b[i] of two lists of one entry a run (of the
# pairs of lists given, pooled).
ratio() {  # list-a list-b [list-a list-b]
  local out=""
  while [ $# -ge 2 ]; do
    out+=$(paste -d ' ' <(tr ' ' '\n' <<<"$1" | grep .) <(tr ' ' '\n' <<<"$2" | grep .) |
      awk '$2 > 0 { printf "%.6f ", $1 / $2 }')
    shift 2
  done
  if [ -z "$out" ]; then echo "-"; else calc %.2f "$(median "$out")"; fi
}
small() { [[ $1 =~ -[0-9]+k$ || $1 =~ -[0-9]+m$ ]]; }

# The collide pair is a few MB of sessions, timed against each other for the
# address tally; it is shown below the others, and left out of the worst, as
# are the small logs, whose ratios are those of start-up.
rows=() pair_rows=()
worst=0 worst_name="" worst_cpu=0 worst_cpu_name="" small_worst=0 small_name="" peak=0 peak_name=""
small_rows=()
base_head="" base_rule=""
if [ -n "$BASELINE" ]; then
  base_head=$(printf ' %9s | %9s |' "wall/base" "CPU/base")
  base_rule="----------:|----------:|"
fi
for mix in $MIXES; do
  qf=$(median "${wall[$mix qf]}") gf=$(median "${wall[$mix gf]}")
  wf=$(ratio "${wall[$mix qf]}" "${wall[$mix gf]}") wp=$(ratio "${wall[$mix qp]}" "${wall[$mix gp]}")
  cf=$(ratio "${cpu[$mix qf]}" "${cpu[$mix gf]}") cp=$(ratio "${cpu[$mix qp]}" "${cpu[$mix gp]}")
  kib=${rss["$mix report"]}
  if [ "$kib" -gt "$peak" ]; then peak=$kib peak_name=$mix; fi
  base=""
  if [ -n "$BASELINE" ]; then
    bw=$(ratio "${wall[$mix qf]}" "${wall[$mix bf]}" "${wall[$mix qp]}" "${wall[$mix bp]}")
    bc=$(ratio "${cpu[$mix qf]}" "${cpu[$mix bf]}" "${cpu[$mix qp]}" "${cpu[$mix bp]}")
    base=$(printf ' %9s | %9s |' "$bw" "$bc")
  fi
  row=$(printf '| %-13s | %9.5f | %9.5f | %9s | %9s | %9s | %9s |%s %8s |' "$mix" \
    "$(calc %.6f "$qf / 1000000")" "$(calc %.6f "$gf / 1000000")" "$wf" "$wp" "$cf" "$cp" \
    "$base" "$kib")
  case $mix in
    collide | collide-plain)
      pair_rows+=("$row")
      continue
      ;;
  esac
  key=$(printf '%s\n' "$wf" "$wp" "$cf" "$cp" | grep -v '^-$' | sort -g | tail -n 1)
  rows+=("${key:-0} $row")
  wk=$(printf '%s\n' "$wf" "$wp" | grep -v '^-$' | sort -g | tail -n 1)
  ck=$(printf '%s\n' "$cf" "$cp" | grep -v '^-$' | sort -g | tail -n 1)
  [ "$wk" = "$wf" ] && wm="report to a file" || wm="through a pipe"
  [ "$ck" = "$cf" ] && cm="report to a file" || cm="through a pipe"
  wk=${wk:-0} ck=${ck:-0}
  if small "$mix"; then
    if awk "BEGIN { exit !($wk > $small_worst) }"; then small_worst=$wk small_name="$mix, $wm"; fi
    small_rows+=("$mix $wk $wm")
    continue
  fi
  if awk "BEGIN { exit !($wk > $worst) }"; then worst=$wk worst_name="$mix, $wm"; fi
  if awk "BEGIN { exit !($ck > $worst_cpu) }"; then worst_cpu=$ck worst_cpu_name="$mix, $cm"; fi
done

printf '\n%s MiB logs (no LF: 300 MB; collide pair: 20,000 sessions), %s runs, medians; ' \
  "$SIZE_MIB" "$RUNS"
printf 'all on core %s of %s\n' "$CPU" "$(nproc --all)"
printf 'load average %s before, %s after\nquorvel:  %s\n' "$load_before" "$load_after" "$Q"
[ -z "$BASELINE" ] || printf 'baseline: %s\n' "$BASELINE"
printf 'invocations a run:'
for mix in $MIXES; do [ "${count[$mix]}" -eq 1 ] || printf ' %s %s,' "$mix" "${count[$mix]}"; done
printf ' the other logs 1\n'
echo "wall s: one invocation's wall time, report to a file; ratios: quorvel's time over grep's"
echo "(or the baseline's, to a file and through a pipe pooled), median of the runs' ratios"
echo
printf '| %-13s | %9s | %9s | %9s | %9s | %9s | %9s |%s %8s |\n' mix "quorvel s" "grep s" \
  "wall file" "wall pipe" "CPU file" "CPU pipe" "$base_head" "RSS KiB"
echo "|---------------|----------:|----------:|----------:|----------:|----------:|----------:|$base_rule---------:|"
if [ ${#rows[@]} -gt 0 ]; then printf '%s\n' "${rows[@]}" | sort -k1,1gr | cut -d ' ' -f 2-; fi
if [ ${#pair_rows[@]} -gt 0 ]; then printf '%s\n' "${pair_rows[@]}"; fi
if [ "$AWK" = 1 ] && [ -n "${wall[awk]:-}" ]; then
  printf '| %-13s | %9.5f | %9s | %9s | %9s | %9s | %9s |%s %8s |\n' "awk, hub" \
    "$(calc %.6f "$(median "${wall[awk]}") / 1000000")" "" \
    "$(calc %.2f "$(median "${wall[awk]}") / $(median "${wall[hub gf]}")")" "" \
    "$(calc %.2f "$(median "${cpu[awk]}") / $(median "${cpu[hub gf]}")")" "" \
    "${base_head:+$(printf ' %9s | %9s |' "" "")}" ""
fi

verdict() { awk "BEGIN { exit !($1) }" && echo pass || echo FAIL; }
has() { [[ " $MIXES " == *" $1 "* ]]; }
qmed() { median "${wall[$1 qf]}"; }
echo
if [ -n "$worst_name" ]; then
  printf 'worst wall ratio to grep:        %5.2f (%s; target <= 1.00): %s\n' "$worst" \
    "$worst_name" "$(verdict "$worst <= 1.00")"
  printf 'worst CPU ratio to grep:         %5.2f (%s)\n' "$worst_cpu" "$worst_cpu_name"
fi
if [ -n "$small_name" ]; then
  printf 'worst wall ratio, small logs:    %5.2f (%s)\n' "$small_worst" "$small_name"
fi
# A log of 10 KB takes no longer than grep on it, one of 1 MB at most 0.8 of
# grep's time (start-up included).
for entry in "${small_rows[@]}"; do
  read -r mix wk wm <<<"$entry"
  case $mix in
    *-10k) target=1.00 ;;
    *-1m) target=0.80 ;;
    *) continue ;;
  esac
  printf '%-32s %5.2f (%s; target <= %s): %s\n' "wall ratio, $mix:" "$wk" "$wm" "$target" \
    "$(verdict "$wk <= $target")"
done
printf 'peak RSS of quorvel:             %5s KiB (%s; target <= 8192): %s\n' "$peak" "$peak_name" \
  "$(verdict "$peak <= 8192")"
if has many-100000 && has many-300; then
  a=$(calc %.2f "$(qmed many-100000) / $(qmed many-300)")
  printf '100,000 addresses / 300:         %5s (target <= 1.50): %s\n' "$a" "$(verdict "$a <= 1.50")"
fi
if has collide && has collide-plain; then
  c=$(calc %.2f "$(qmed collide) / $(qmed collide-plain)")
  printf 'colliding / ordinary addresses:  %5s (target <= 1.50): %s\n' "$c" "$(verdict "$c <= 1.50")"
fi

echo
echo "md5 of quorvel's reports (run in $DIR as: quorvel MIX.log):"
differ=0
for mix in $MIXES; do
  sum=$(md5sum < "report-$mix.txt" | cut -d ' ' -f 1)
  note=""
  [ "${same_pipe[$mix report]}" = 1 ] || note+="  (report through a pipe differs!)"
  if ! cmp -s "report-$mix.txt" "timed-$mix.txt"; then
    note+="  (a timed run's report differs!)"
    failed=1
  fi
  if [ -n "$BASELINE" ] && ! cmp -s "baseline-$mix.txt" "timed-baseline-$mix.txt"; then
    note+="  (a timed run of the baseline printed another report!)"
    failed=1
  fi
  if [ -n "$BASELINE" ] && [ "${same_base[$mix]}" != 1 ]; then
    note+="  (baseline's differs: $(md5sum < "baseline-$mix.txt" | cut -d ' ' -f 1))"
    differ=$((differ + 1))
  fi
  printf '%s  %s%s\n' "$sum" "$mix" "$note"
done
if [ -n "$BASELINE" ]; then
  n=$(wc -w <<<"$MIXES")
  if [ "$differ" -eq 0 ]; then
    echo "baseline's reports: the same as quorvel's on all $n logs"
  else
    echo "baseline's reports: DIFFERENT from quorvel's on $differ of $n logs"
  fi
fi

# A log with hundredths of a second on its times reports as the same log
# without them: each line's first piece of 256 characters, as the log has
# it, loses its ".hh" (and a longer line then goes on after the character
# that piece lost). Both logs end at their last line feed.
hs_mixes=""
for mix in $MIXES; do [[ $mix == *+hs* ]] && hs_mixes+=" $mix"; done
if [ -n "$hs_mixes" ]; then
  echo
  echo "logs with hundredths against the same logs without them:"
  for mix in $hs_mixes; do
    mkdir -p with-hs without-hs
    keep=$(stat -c %s "$mix.log")
    if [ "$(tail -c 1 "$mix.log" | wc -l)" -eq 0 ]; then  # a last line without its line feed
      keep=$((keep - $(tail -n 1 "$mix.log" | wc -c)))
    fi
    head -c "$keep" "$mix.log" > "with-hs/$mix.log"
    awk '{
      piece = substr($0, 1, 256); rest = substr($0, 257)
      if (piece ~ /^.........[0-9][0-9]:[0-9][0-9]:[0-9][0-9][.][0-9][0-9] /) {
        piece = substr(piece, 1, 17) substr(piece, 21)
        if (rest != "" && rest != "\r") { print piece; print substr(rest, 2); next }
      }
      print piece rest
    }' "with-hs/$mix.log" > "without-hs/$mix.log"
    (cd with-hs && quorvel "$mix.log" > report.txt) || true
    (cd without-hs && quorvel "$mix.log" > report.txt) || true
    if cmp -s with-hs/report.txt without-hs/report.txt; then
      echo "  $mix: same ($(wc -l < with-hs/report.txt) lines)"
    else
      echo "  $mix: DIFFERENT"
      failed=1
    fi
  done
fi

# The near-miss log reports as the same log with the words of its other
# programs' lines (tags ECHO, BBS2 and TICK) replaced by "quiet": those
# words nearly match the phrases and must count for nothing.
if has nearmiss; then
  echo
  echo "near-miss log against the same log with its near-miss words replaced:"
  mkdir -p near-miss-quiet
  awk '{ tag = substr($0, 19, 4) }
    tag == "ECHO" || tag == "BBS2" || tag == "TICK" { print substr($0, 1, 23) "quiet"; next }
    { print }' nearmiss.log > near-miss-quiet/nearmiss.log
  (cd near-miss-quiet && quorvel ${q_opts[@]+"${q_opts[@]}"} nearmiss.log > report.txt) || true
  if cmp -s report-nearmiss.txt near-miss-quiet/report.txt; then
    echo "  nearmiss: same ($(wc -l < report-nearmiss.txt) lines)"
  else
    echo "  nearmiss: DIFFERENT"
    failed=1
  fi
fi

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
