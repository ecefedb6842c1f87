// SPDX-License-Identifier: MIT
// The descriptors a caller hands tinct through its environment rather than on its command line,
// which other tools rely on as it is: TINCT_ROW_MAP_FD, where the map of the output's rows goes,
// and TINCT_INPUT_FD, which holds the bytes of the one FILE operand. Neither changes anything
// else of a run.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "output.hpp"
#include "read_text.hpp"

namespace tinct {

// A descriptor number in the environment variable `name`: decimal digits alone, no larger than
// an int holds; nothing when it is unset or anything else.
std::optional<int> descriptor_in(const char* name);

// What the environment hands a run with the FILE operands `files`.
struct Handed {
  // TINCT_ROW_MAP_FD, when it names a descriptor open for writing: the map is on. Anything
  // else, and the output goes without a map.
  RowMap map{};
  // TINCT_INPUT_FD, when there is exactly one FILE operand. A number that is not an open
  // descriptor is held (hold_descriptor), so that reading it is the usual read error.
  std::optional<int> input{};
};
Handed handed_from_environment(const std::vector<std::string>& files);

// The FILE operands as tinct reads them: "-" alone when there is none; the one operand's bytes
// from `handed.input` when it is set.
std::vector<Source> sources_of(const std::vector<std::string>& files, const Handed& handed);

// Standard output, with the map of its rows when one was handed over.
Output standard_output(const Handed& handed);

}  // namespace tinct
