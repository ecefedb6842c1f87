#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian packages of `make deb` as a user meets them: what dpkg-deb says of each, their
# files against the install rules, apt's verdict on their dependencies, the programs and the
# library page from an unpacked copy, the README's host built against the development package,
# and lintian's findings where lintian is installed.
set -euo pipefail
build_dir=$(realpath "$1") source_dir=$(realpath "$2")
packages=$build_dir/packages work=$build_dir/package-test
rm -rf "$work" && mkdir -p "$work"

fail() {
  echo "check_packages: $*" >&2
  exit 1
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
soname_version=${version%.*}
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
tinct=$packages/tinct_${version}-1_$arch.deb
pager=$packages/scrivel_${version}-1_$arch.deb
library=$packages/libscrivel${soname_version}_${version}-1_$arch.deb
development=$packages/libscrivel-dev_${version}-1_$arch.deb

# Exactly the four packages, each with its fields.
[[ $(find "$packages" -name '*.deb' | sort) == "$(printf '%s\n' "$library" "$development" "$tinct" "$pager" | sort)" ]] ||
  fail "expected tinct, scrivel, libscrivel$soname_version and libscrivel-dev $version in $packages, found:
$(ls "$packages")"
field() { dpkg-deb --field "$1" "$2"; }
expect_in_field() {  # DEB FIELD TEXT
  [[ $(field "$1" "$2") == *"$3"* ]] || fail "$(basename "$1"): $2 lacks '$3': $(field "$1" "$2")"
}
for deb in "$tinct" "$pager" "$library" "$development"; do
  dpkg-deb --info "$deb" >/dev/null || fail "dpkg-deb cannot read $deb"
  for name in Maintainer Description Section Priority Installed-Size; do
    [[ -n $(field "$deb" "$name") ]] || fail "$(basename "$deb") has no $name"
  done
done
expect_in_field "$tinct" Depends libkf5syntaxhighlighting5
expect_in_field "$tinct" Depends libc6
expect_in_field "$library" Depends libstdc++6
expect_in_field "$development" Depends "libscrivel$soname_version (= $version-1)"
expect_in_field "$pager" Depends libc6
# The programs link the static library.
[[ $(field "$tinct" Depends) != *libscrivel* ]] || fail "tinct depends on libscrivel"
[[ $(field "$pager" Depends) != *libscrivel* ]] || fail "scrivel depends on libscrivel"
# The pager needs nothing of the highlighter.
[[ $(field "$pager" Depends) != *syntaxhighlighting* ]] || fail "scrivel depends on KSyntaxHighlighting"

# Together the packages hold what the install rules install, each file once, plus each
# package's copyright, changelog and lintian overrides.
DESTDIR=$work/staged cmake --install "$build_dir" >/dev/null
(cd "$work/staged" && find . ! -type d | sort) >"$work/installed"
for deb in "$tinct" "$pager" "$library" "$development"; do
  dpkg-deb --contents "$deb" >"$work/$(field "$deb" Package).contents"
  awk '$1 !~ /^d/ { print $6 }' "$work/$(field "$deb" Package).contents"
done | grep -v -E '^\./usr/share/(doc|lintian)/' | sort >"$work/packaged"
diff -u "$work/installed" "$work/packaged" ||
  fail "the packages' files differ from the install rules' (- installed only, + packaged only)"
for deb in "$tinct" "$pager" "$library" "$development"; do
  package=$(field "$deb" Package)
  for file in copyright changelog.Debian.gz; do
    grep -q " \./usr/share/doc/$package/$file\$" "$work/$package.contents" ||
      fail "$package has no /usr/share/doc/$package/$file"
  done
done

# apt can satisfy every dependency on this system.
apt-get install --simulate --no-install-recommends "$tinct" "$pager" "$library" "$development" \
  >"$work/apt.log" 2>&1 || fail "apt cannot install the packages: $(cat "$work/apt.log")"

root=$work/root
for deb in "$tinct" "$pager" "$library" "$development"; do dpkg --extract "$deb" "$root"; done

# The unpacked programs: colour arrives, and the viewer's usage error is as documented.
printf 'int main() { return 0; }\n' >"$work/hello.c"
highlighted=$("$root/usr/bin/tinct" --color=always --style=plain "$work/hello.c")
[[ $highlighted == *$'\e['*m*main* ]] || fail "tinct printed no colour: $highlighted"
status=0
viewer_error=$("$root/usr/bin/tinct-scrivel" 2>&1 </dev/null) || status=$?
[[ $status == 1 && $viewer_error == "Error: FILE argument missing" ]] ||
  fail "tinct-scrivel without FILE: status $status, '$viewer_error'"
# The pager copies like cat into a pipe, and says what is wrong with a file it cannot read.
status=0
copied=$(printf 'one\ntwo\n' | "$root/usr/bin/scrivel" - "$work/nosuch" 2>"$work/pager.err") || status=$?
[[ $status == 1 && $copied == $'one\ntwo' &&
  $(cat "$work/pager.err") == "scrivel: $work/nosuch: No such file or directory" ]] ||
  fail "scrivel into a pipe: status $status, '$copied', '$(cat "$work/pager.err")'"
for page in man3/scrivel.3 man1/scrivel.1; do
  man_warnings=$(MANWIDTH=80 MAN_DISABLE_SECCOMP=1 man --warnings -l \
    "$root/usr/share/man/$page.gz" 2>&1 >/dev/null)
  [[ -z $man_warnings ]] || fail "$page from the package: $man_warnings"
done

# The README's host against the development package: CMake with the shared and the static
# library, and pkg-config.
libdir=$root/usr/lib/$multiarch
host_source=$source_dir/tests/install/host
for kind in shared static; do
  target=scrivel::scrivel
  # The shared library's host needs none of the library's own dependencies.
  private_dependencies=(-DCMAKE_DISABLE_FIND_PACKAGE_fmt=ON -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON)
  if [[ $kind == static ]]; then
    target=scrivel::scrivel_static
    private_dependencies=()
  fi
  cmake -S "$host_source" -B "$work/host-$kind" -Dscrivel_DIR="$libdir/cmake/scrivel" \
    -DSCRIVEL_TARGET=$target "${private_dependencies[@]}" \
    -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror" >"$work/host.log" 2>&1 &&
    cmake --build "$work/host-$kind" >>"$work/host.log" 2>&1 ||
    fail "the $kind host does not build against the package: $(cat "$work/host.log")"
done
export PKG_CONFIG_PATH=$libdir/pkgconfig
cflags=$(pkg-config --cflags scrivel)
! tr ' ' '\n' <<<"$cflags" | grep -q -v -e '^-I' -e '^$' ||
  fail "pkg-config --cflags scrivel gives a host more than include directories: $cflags"
# shellcheck disable=SC2046 # the flags are meant to split
g++ -std=c++23 -Wall -Wextra -Werror "$host_source/host.cpp" -o "$work/host-pkg-config" \
  $(pkg-config --cflags --libs scrivel) || fail "the host does not build with pkg-config"
for host in "$work/host-shared/host" "$work/host-pkg-config"; do
  LD_LIBRARY_PATH=$libdir ldd "$host" >"$work/ldd"
  grep -q "libscrivel.so.$soname_version => $libdir/" "$work/ldd" ||
    fail "$host does not load the packaged libscrivel.so.$soname_version"
done
readelf -d "$work/host-static/host" >"$work/readelf"
! grep -q 'libscrivel\.so' "$work/readelf" ||
  fail "the host linked with scrivel::scrivel_static needs libscrivel.so"

# Every package says, in the machine-readable format, that our files are under the MIT licence.
for deb in "$tinct" "$pager" "$library" "$development"; do
  copyright=$root/usr/share/doc/$(field "$deb" Package)/copyright
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    "$copyright" && grep -qx 'License: MIT' "$copyright" ||
    fail "$(basename "$deb"): its copyright file does not name the MIT licence in DEP-5 form"
done

if command -v lintian >/dev/null; then
  status=0
  findings=$(lintian --display-info --pedantic --fail-on error,warning \
    "$tinct" "$pager" "$library" "$development" 2>&1) || status=$?
  findings=$(grep -v 'running with root privileges' <<<"$findings" || true)
  # Of the informational and pedantic findings, only those about the licence fail the check.
  licence_findings=$(grep -E -i 'copyright|licen[cs]e|dep5' <<<"$findings" || true)
  grep -E '^[EW]: ' <<<"$findings" || true
  ((status == 0)) || fail "lintian finds errors or warnings (above)"
  [[ -z $licence_findings ]] || fail "lintian on the licence: $licence_findings"
else
  echo "check_packages: lintian is not installed; its checks are skipped"
fi
echo "check_packages: $(basename "$tinct"), $(basename "$pager"), $(basename "$library"), $(basename "$development"): ok"
