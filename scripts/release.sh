#!/usr/bin/env bash
# Makes every release artefact of the commit that is checked out, in dist/:
#
#   quorvel_<version>_amd64.deb   Debian package for x86-64
#   quorvel_<version>_arm64.deb   Debian package for 64-bit ARM
#   quorvel-<version>-win64.zip   quorvel.exe with its README, licence and manual
#   quorvel-<version>.tar.gz      the source, as git archive gives it
#   SHA256SUMS                    their checksums, for sha256sum -c
#
# Every artefact is a pure function of the commit: the build runs on an
# export of the commit (not on the work tree), time stamps come from the
# commit's time (SOURCE_DATE_EPOCH), the build folder's path is mapped away
# in what the compilers write, archive members get fixed times, owners and
# order, and the locale, time zone and umask are fixed. Two runs in two
# folders give the same SHA256SUMS.
#
# Needs: cmake, g++, g++-aarch64-linux-gnu, g++-mingw-w64-x86-64-posix,
# dpkg-dev, zip, unzip, git, groff-base.
# JOBS (environment): parallel build jobs (as many as make takes).
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

fail() { printf 'release.sh: %s\n' "$*" >&2; exit 1; }

git rev-parse --verify -q HEAD >/dev/null || fail "not in a git checkout with a commit"
if [ -n "$(git status --porcelain)" ]; then
  git status --short >&2
  fail "the tree has uncommitted changes; a release is made from a commit only"
fi

version=$(sed -n 's/^project(quorvel VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no project version found in CMakeLists.txt"

SOURCE_DATE_EPOCH=$(git log -1 --format=%ct HEAD)
export SOURCE_DATE_EPOCH
export LC_ALL=C TZ=UTC
umask 022

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-release.XXXXXX")
trap 'rm -rf "$work"' EXIT
dist=$top/dist
rm -rf "$dist"
mkdir -p "$dist"

# The source tarball, and the tree every binary is built from.
tarball=quorvel-$version.tar.gz
git archive --format=tar.gz --prefix="quorvel-$version/" -o "$dist/$tarball" HEAD
tar -xzf "$dist/$tarball" -C "$work"
src=$work/quorvel-$version

# Configures and builds one target in $work/build-NAME, in the release's
# configuration (cmake/release.cmake). The compilers see the source and build
# folders under fixed names, so no path of this machine ends up in a binary.
build() {
  local name=$1
  shift
  local dir=$work/build-$name
  cmake -B "$dir" -S "$src" -C "$src/cmake/release.cmake" \
    -DCMAKE_CXX_FLAGS="-ffile-prefix-map=$src=/usr/src/quorvel-$version -ffile-prefix-map=$dir=." \
    "$@" >"$work/$name.log" 2>&1 || { cat "$work/$name.log" >&2; fail "configure of $name failed"; }
  # shellcheck disable=SC2086 # no JOBS: as many jobs as make takes
  cmake --build "$dir" -j ${JOBS:-} >>"$work/$name.log" 2>&1 || {
    cat "$work/$name.log" >&2
    fail "build of $name failed"
  }
}

package() {  # build name, cpack generator, file it makes
  (cd "$work/build-$1" && cpack -G "$2" >>"$work/$1.log" 2>&1) || {
    cat "$work/$1.log" >&2
    fail "cpack -G $2 in $1 failed"
  }
  [ -f "$work/build-$1/$3" ] || fail "cpack in $1 did not make $3"
}

echo "release.sh: quorvel $version, commit $(git rev-parse --short HEAD), SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH"

build amd64
package amd64 DEB "quorvel_${version}_amd64.deb"
cp "$work/build-amd64/quorvel_${version}_amd64.deb" "$dist/"

build arm64 -DCMAKE_TOOLCHAIN_FILE="$src/cmake/aarch64-linux-gnu.cmake"
package arm64 DEB "quorvel_${version}_arm64.deb"
cp "$work/build-arm64/quorvel_${version}_arm64.deb" "$dist/"

build win64 -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64-x86_64.cmake"
zip_name=quorvel-$version-win64.zip
package win64 ZIP "$zip_name"
# The zip is made again from what CPack packed, with the commit's time on
# every member, modes 0644 (0755 for the program and folders), no owner
# fields, and the members in sorted order.
stage=$work/zip-stage
mkdir -p "$stage"
unzip -q "$work/build-win64/$zip_name" -d "$stage"
find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -exec chmod 0644 {} +
find "$stage" -name '*.exe' -exec chmod 0755 {} +
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
(cd "$stage" && find . -mindepth 1 | sed 's|^\./||' | sort | zip -q -X -D -9 "$dist/$zip_name" -@)

(cd "$dist" && sha256sum -- *.deb *.zip *.tar.gz >SHA256SUMS)
echo "release.sh: wrote $dist:"
(cd "$dist" && cat SHA256SUMS)
