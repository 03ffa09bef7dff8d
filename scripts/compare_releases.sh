#!/usr/bin/env bash
# Compares the dist/ folders of two release runs. Prints nothing more than
# "releases identical" when their SHA256SUMS agree; otherwise names each
# artefact that differs and shows where: diffoscope's report when it is
# installed (Debian package diffoscope), else the first member of the
# archive whose listing or content differs.
#
#   scripts/compare_releases.sh DIST_A DIST_B
set -euo pipefail
a=${1:?first dist folder}
b=${2:?second dist folder}

if cmp -s "$a/SHA256SUMS" "$b/SHA256SUMS"; then
  echo "releases identical:"
  cat "$a/SHA256SUMS"
  exit 0
fi

echo "releases differ:"
diff "$a/SHA256SUMS" "$b/SHA256SUMS" || true
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Unpacks an artefact into a folder, members as files.
unpack() {  # artefact folder
  mkdir -p "$2"
  case $1 in
    *.deb)
      (cd "$2" && ar x "$1")
      for t in "$2"/*.tar.*; do
        mkdir -p "$t.d" && tar -xf "$t" -C "$t.d"
      done
      ;;
    *.zip) unzip -q "$1" -d "$2" ;;
    *.tar.gz) tar -xzf "$1" -C "$2" ;;
  esac
}

# Listing of an archive with times, owners and modes, one member a line.
listing() {
  case $1 in
    *.deb) for m in $(ar t "$1"); do
        echo "== $m"
        case $m in *.tar.*) ar p "$1" "$m" | tar -tv --full-time -f - ;; esac
      done ;;
    *.zip) zipinfo -l "$1" ;;
    *.tar.gz) tar -tv --full-time -zf "$1" ;;
  esac
}

for f in $(cd "$a" && ls); do
  [ "$f" = SHA256SUMS ] && continue
  if cmp -s "$a/$f" "$b/$f"; then
    continue
  fi
  echo
  echo "=== $f differs"
  if command -v diffoscope >/dev/null; then
    diffoscope --text - "$a/$f" "$b/$f" | head -n 200 || true
    continue
  fi
  if ! diff <(listing "$a/$f") <(listing "$b/$f") | head -n 20; then
    echo "(listings above: times, owners, modes or order of members)"
  fi
  unpack "$a/$f" "$scratch/a/$f"
  unpack "$b/$f" "$scratch/b/$f"
  first=$(diff -rq "$scratch/a/$f" "$scratch/b/$f" | head -n 1 || true)
  [ -n "$first" ] && echo "first differing member: $first"
done
exit 1
