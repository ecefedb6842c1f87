// SPDX-License-Identifier: MIT
// Fuzz target for highlighting on several threads: text made of comment and string delimiters,
// brackets and words, in a few languages (JSON and JavaScript among them, whose chunks start
// where a scan of their nesting guesses), cut into chunks as small as a line, must give the runs
// of one thread.
#include <fuzzer/FuzzedDataProvider.h>

#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Theme>

#include <KSyntaxHighlighting/Repository>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "highlight_file.hpp"

namespace {

namespace ksh = KSyntaxHighlighting;

// Loaded once: reading the syntax definitions takes far longer than one input.
struct Highlighting {
  ksh::Repository repository;
  std::array<ksh::Definition, 7> languages = {
      repository.definitionForName("C++"),       repository.definitionForName("Python"),
      repository.definitionForName("JSON"),      repository.definitionForName("Bash"),
      repository.definitionForName("XML"),       repository.definitionForName("Markdown"),
      repository.definitionForName("JavaScript")};
};

const Highlighting& highlighting() {
  static const Highlighting instance;
  return instance;
}

// What the text is made of: the pieces that open and close states in these languages.
constexpr std::array<std::string_view, 36> kPieces = {
    "\n",     "\n",      " ",       "word",  "42",   "/*", "*/", "//",  "#",    "\"",   "'",   "\\",
    "\"\"\"", "{",       "}",       "[",     "]",    "(",  ")",  "<a>", "</a>", "<!--", "-->", "`",
    "$(",     "<<EOF\n", "\nEOF\n", "R\"x(", ")x\"", "*",  ";",  "\t",  "${",   ":",    ",",   "/"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const auto& languages = highlighting().languages;
  const auto& language =
      languages[input.ConsumeIntegralInRange<std::size_t>(0, languages.size() - 1)];
  const unsigned jobs = input.ConsumeIntegralInRange(2u, 8u);
  const std::size_t bytes_per_thread = input.ConsumeIntegralInRange<std::size_t>(1, 256);
  std::string text;
  while (input.remaining_bytes() > 0) {
    text += kPieces[input.ConsumeIntegralInRange<std::size_t>(0, kPieces.size() - 1)];
  }
  const tinct::Text held = tinct::Decoded{.utf8 = std::move(text)};
  const tinct::FileRuns one = tinct::highlight_file(language, held, UINT64_MAX, 1);
  const tinct::FileRuns many =
      tinct::highlight_file(language, held, UINT64_MAX, jobs, bytes_per_thread);
  if (many.starts != one.starts || !(many.runs == one.runs)) std::abort();
  return 0;
}
