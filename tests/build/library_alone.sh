#!/bin/sh
# SPDX-License-Identifier: MIT
# Configures the source tree SOURCE with SCRIVEL_PROGRAMS off into WORK, where neither
# KSyntaxHighlighting nor Qt may be looked for, and builds the shared library alone: nothing
# of tinct or the viewer (targets, man pages, packages, tests) is configured.
# Usage: library_alone.sh SOURCE WORK [JOBS]
set -eu
source=$1
work=$2
jobs=${3:-2}
rm -rf "$work"
fail() {
  echo "library_alone: $*" >&2
  exit 1
}
cmake -S "$source" -B "$work" -DSCRIVEL_PROGRAMS=OFF -DBUILD_TESTING=ON -DSCRIVEL_FUZZ_SMOKE=OFF \
  -DSCRIVEL_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_DISABLE_FIND_PACKAGE_KF5SyntaxHighlighting=ON -DCMAKE_DISABLE_FIND_PACKAGE_Qt5=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_Qt5Core=ON >"$work.log" 2>&1 || { cat "$work.log"; fail "configure failed"; }
if grep -Eq '^(KF5|Qt5)[A-Za-z]*_DIR:' "$work/CMakeCache.txt"; then
  fail "KSyntaxHighlighting or Qt was looked for"
fi
# Nothing of the programs: no component to install or package, no man page, no tests.
grep -q '^set(CPACK_COMPONENTS_ALL "library;development")' "$work/CPackConfig.cmake" ||
  fail "the packages are not the library's alone"
if cmake --build "$work" --target list_install_components | grep -q programs; then
  fail "the programs have an install component"
fi
if grep -Eq 'tinct(-scrivel)?\.1' "$work/doc/Makefile"; then fail "a program's man page is built"; fi
if grep -Eq 'subdirs\("(tinct|viewer|install|reliability)"\)' "$work/tests/CTestTestfile.cmake"; then
  fail "the programs' tests are configured"
fi
if cmake --build "$work" --target help | grep -Eq '^\.\.\. (tinct|tinct-scrivel|view_programs)$'; then
  fail "a target of tinct or the viewer was configured"
fi
cmake --build "$work" --target scrivel -j "$jobs" >>"$work.log" 2>&1 || { cat "$work.log"; fail "build failed"; }
test -e "$work/src/lib/libscrivel.so" || fail "no libscrivel.so"
rm -rf "$work" "$work.log"
