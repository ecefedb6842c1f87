#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build tree into a fresh prefix, then builds the example host against that copy
# the ways users do: find_package with the shared and the static library, and pkg-config; and
# the viewer's own sources, as a host author would build them, against the shared library.
set -euo pipefail
# EXTRA_FLAGS go to every compile and link of the hosts.
build_dir=$1 host_source=$2 viewer_source=$3 work=$4 extra_flags=${5:-}

rm -rf "$work"
mkdir -p "$work/hosts"
prefix=$work/prefix
cmake --install "$build_dir" --prefix "$prefix" >/dev/null

# shellcheck disable=SC2206 # the extra flags are meant to split
strict=(-Wall -Wextra -Werror $extra_flags)
for kind in shared static; do
  target=scrivel::scrivel
  # The shared library's host needs none of the library's own dependencies: it is built as if
  # they were not there.
  private_dependencies=(-DCMAKE_DISABLE_FIND_PACKAGE_fmt=ON -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON)
  if [[ $kind == static ]]; then
    target=scrivel::scrivel_static
    private_dependencies=()
  fi
  cmake -S "$host_source" -B "$work/$kind" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DSCRIVEL_TARGET="$target" \
    "${private_dependencies[@]}" -DCMAKE_CXX_FLAGS="${strict[*]}" >/dev/null
  cmake --build "$work/$kind" >/dev/null
  cp "$work/$kind/host" "$work/hosts/find_package-$kind"
done
if readelf -d "$work/hosts/find_package-static" | grep -q 'libscrivel\.so'; then
  echo "the host linked against scrivel::scrivel_static needs libscrivel.so" >&2
  exit 1
fi

export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
# shellcheck disable=SC2046 # the flags are meant to split
g++ -std=c++23 "${strict[@]}" "$host_source/host.cpp" -o "$work/hosts/pkg-config" \
  $(pkg-config --cflags --libs scrivel) -Wl,-rpath,"$(pkg-config --variable=libdir scrivel)"

# The viewer sees only what is installed: a private header of the tree would not be found.
cmake -S "$viewer_source" -B "$work/viewer" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_CXX_FLAGS="${strict[*]}" >/dev/null
cmake --build "$work/viewer" --parallel 2 >/dev/null
cp "$work/viewer/tinct-scrivel" "$work/hosts/tinct-scrivel"
readelf -d "$work/hosts/tinct-scrivel" | grep -q 'libscrivel\.so' || {
  echo "the viewer built against scrivel::scrivel does not load libscrivel.so" >&2
  exit 1
}
