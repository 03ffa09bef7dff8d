#!/usr/bin/env bash
# quorvel's report of each log kept from real binkd runs (fixtures/NAME.log)
# against the report worked out by hand beside it (fixtures/NAME.report): the
# text from "Please wait..." to the last row of the address table.
#
# usage: fixtures_test.sh QUORVEL
set -u
if [ $# -ne 1 ]; then
  echo "usage: $0 QUORVEL" >&2
  exit 2
fi
quorvel=$1
fixtures=$(cd "$(dirname "$0")/fixtures" && pwd)

failures=0
checked=0
for log in "$fixtures"/*.log; do
  name=$(basename "$log" .log)
  expected=$fixtures/$name.report
  if [ ! -f "$expected" ]; then
    echo "FAIL  $name: no $name.report beside the log"
    failures=$((failures + 1))
    continue
  fi
  status=0
  out=$(cd "$fixtures" && "$quorvel" "$name.log") || status=$?
  report=$(printf '%s\n' "$out" | sed -n '/^Please wait\.\.\.$/,$p' | head -n -2)
  closing=$(printf '%s\n' "$out" | tail -n 2)
  checked=$((checked + 1))
  if [ "$status" -eq 0 ] && [ "$closing" == $'\nErrorLevel = 0' ] &&
    [ "$report" == "$(cat "$expected")" ]; then
    echo "ok    $name"
  else
    echo "FAIL  $name (exit status $status)"
    diff "$expected" <(printf '%s\n' "$report") | sed -n 's/^[<>]/      &/p' |
      sed -e 's/^      </      expected:/' -e 's/^      >/      printed: /'
    failures=$((failures + 1))
  fi
done
[ "$checked" -gt 0 ] || { echo "FAIL  no fixture in $fixtures"; exit 1; }
echo "$((checked - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
