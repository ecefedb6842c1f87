#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# `make install` asks for the packages the programs and the library need and builds nothing of
# the tests; `make view` asks for the same packages without scdoc: what_install_needs.sh
# SOURCE_DIR. The package lists are read as a user without root sees them, with a dpkg that
# knows of no package, so nothing is installed.
set -euo pipefail
source_dir=$1
fakes=$(mktemp -d)
trap 'rm -rf "$fakes"' EXIT
printf '#!/bin/sh\nexit 1\n' >"$fakes/dpkg-query"
printf '#!/bin/sh\necho 1000\n' >"$fakes/id"
chmod +x "$fakes/dpkg-query" "$fakes/id"

failed=0
fail() {
  echo "what_install_needs: $*" >&2
  failed=1
}

# The packages scripts/deps asks for with the given option, one a line, sorted.
asked_for() {
  local out
  out=$(PATH="$fakes:$PATH" "$source_dir/scripts/deps" "$@" 2>&1 || true)
  sed -n 's/^  sudo apt-get install -y //p' <<<"$out" | tr ' ' '\n' | sort
}

view=$(asked_for --view)
install=$(asked_for --install)
everything=$(asked_for)
grep -qx libxxhash-dev <<<"$view" || fail "make view does not ask for xxhash: $view"
[[ "$install" == "$(sort <<<"$view"$'\nscdoc')" ]] ||
  fail "make install asks for more than make view's packages and scdoc: $install"
for test_only in libgtest-dev libvterm-dev tmux valgrind clang-19; do
  grep -qx "$test_only" <<<"$everything" || fail "make test no longer asks for $test_only"
  grep -qx "$test_only" <<<"$install" && fail "make install asks for $test_only"
done

# What make would run, without running it: no test configured, no default build of everything.
plan=$(make -n -C "$source_dir" install BUILD=/nonexistent/build)
grep -q 'scripts/deps --install' <<<"$plan" || fail "make install does not ask for its packages"
grep -q -- '-DBUILD_TESTING=ON' <<<"$plan" && fail "make install configures the tests"
grep -E 'cmake --build' <<<"$plan" | grep -qv -- '--target installed_parts' &&
  fail "make install builds more than is installed"
exit $failed
