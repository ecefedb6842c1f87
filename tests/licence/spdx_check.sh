#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every source, header, script, CMake and man-page file of ours names its licence in its first
# lines: spdx_check.sh SOURCE_DIR. Data (fuzz seeds, test fixtures, package metadata) is not
# checked, nor the pkg-config and CMake package templates, which are installed as they are.
set -euo pipefail
cd "$1"

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  files=$(git ls-files --cached --others --exclude-standard)
else
  files=$(find . -path ./.git -prune -o -path './build*' -prune -o -type f -print | sed 's|^\./||')
fi

ours() {
  grep -E '\.(cpp|hpp|h|c|py|sh|cmake|scd|fish)$|(^|/)(CMakeLists\.txt|Makefile)$|^completions/|^scripts/|^\.ci/' |
    grep -v -E '^fuzz/corpus/|/fixtures/|^cmake/package/|^cmake/scrivel(\.pc|Config\.cmake)\.in$'
}

missing=$(ours <<<"$files" | while read -r file; do
  [[ -f $file ]] || continue
  head -n 3 "$file" | grep -q 'SPDX-License-Identifier: MIT' || echo "$file"
done)
if [[ -n $missing ]]; then
  echo "spdx_check: these files do not name their licence (SPDX-License-Identifier: MIT):" >&2
  echo "$missing" >&2
  exit 1
fi
echo "spdx_check: $(ours <<<"$files" | wc -l) files name the MIT licence"
