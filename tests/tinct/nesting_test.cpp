// SPDX-License-Identifier: MIT
// The scan of a text's nesting: at every line start of texts that nest in all the ways JSON and
// JavaScript do, the prefix it writes leaves the highlighter in the state that the lines above
// leave it in, so that a chunk started there meets the pass at once.
#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Theme>

#include <KSyntaxHighlighting/Repository>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "catalog.hpp"
#include "line_highlighter.hpp"
#include "nesting.hpp"
#include "scrivel/lines.hpp"
#include "visible.hpp"

namespace tinct::testing {
namespace {

// The line starts (counted from 1, every `every` lines) where the prefix gives another state.
std::vector<std::size_t> misses(const KSyntaxHighlighting::Definition& definition,
                                std::string_view text, std::size_t every = 1) {
  LineHighlighter truth(definition), guess(definition);
  auto nesting = Nesting::for_language(definition.name().toStdString());
  if (!nesting) return {0};
  std::vector<std::size_t> missed;
  std::size_t line = 0;
  for (std::string_view rest = text; !rest.empty();) {
    const std::size_t before = rest.size();
    truth.highlight(scrivel::take_line(rest));
    nesting->feed(text.substr(text.size() - before, before - rest.size()));
    if (++line % every == 0 && guess.state_after(nesting->prefix()) != truth.state()) {
      missed.push_back(line);
    }
  }
  return missed;
}

struct Case {
  std::string name;
  std::string language;
  std::string text;
};

const std::vector<Case> kCases = {
    {"JSON objects, arrays and values on lines of their own", "JSON",
     "{\n  \"a\": {\n    \"b\": [\n      1,\n      {\n        \"c\": true\n      },\n"
     "      [\n        \"x\"\n      ]\n    ],\n    \"d\":\n      \"e\"\n  },\n  \"f\": null\n}\n"},
    {"JSON strings holding brackets, quotes and escapes", "JSON",
     "{\n  \"{[\\\"\": \"]}\\\\\",\n  \"k\\u00e9\": [\"[\", \"{\\\"}\",\n    {\"x\": \"}\"}\n"
     "  ],\n  \"\\\\\": {\n  }\n}\n"},
    {"JSON at the top an array, and a string over two lines", "JSON",
     "[\n  {\"a\": [1, 2,\n  3]},\n  \"open\n  string\", {\n  \"b\": 1}\n]\n"},
    {"JavaScript functions, objects and blocks", "JavaScript",
     "(function (global) {\n  'use strict';\n  function f(a, b) {\n    const t = {\n"
     "      name: \"n\", size: 3,\n    };\n    if (a) {\n      return t;\n    }\n"
     "    return [a, b].map(function (x) { return x; });\n  }\n  return f\n})(this);\n"},
    {"JavaScript templates with substitutions over lines", "JavaScript",
     "const s = `a ${\n  b + { c: `d ${e}` }.c\n} f\n  g`;\nconst t = `\\` ${'{'}\n`;\nx\n"},
    {"JavaScript comments, doc comments and regular expressions", "JavaScript",
     "/* a { comment\n   over lines */\n/**\n * @param {Element} b\n */\nfunction g(b) {\n"
     "  const r = /[{}]\\/{/g, q = a / b / c;\n  return /}/.test(b) // {\n    || b;\n}\n"},
    {"JavaScript strings continued at the line end", "JavaScript",
     "const a = \"one {\\\n  two\";\nconst b = '{\\\n}\\\n';\nif (a) {\n  b\n}\n"},
};

TEST(Nesting, ItsPrefixGivesTheTrueStateAtEveryLineStart) {
  KSyntaxHighlighting::Repository repository;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto definition = find_language(repository, c.language);
    ASSERT_TRUE(definition.has_value());
    EXPECT_EQ(misses(*definition, c.text), std::vector<std::size_t>{}) << visible(c.text);
  }
}

TEST(Nesting, OnlyJsonAndJavaScriptAreScanned) {
  EXPECT_TRUE(Nesting::for_language("JSON"));
  EXPECT_TRUE(Nesting::for_language("JavaScript"));
  for (const char* other : {"C++", "Python", "XML", "TypeScript", "Markdown"}) {
    EXPECT_FALSE(Nesting::for_language(other)) << other;
  }
}

// A nesting deeper than the scan follows gives no prefix from there on, and costs no more than a
// shallow one.
TEST(Nesting, TooDeepANestingIsLeftToTheEmptyLineStart) {
  auto nesting = Nesting::for_language("JSON");
  ASSERT_TRUE(nesting);
  std::string lines;
  for (int i = 0; i < 100; ++i) lines += "[\n";
  nesting->feed(lines);
  EXPECT_EQ(nesting->prefix(), std::string(99, '[') + "\n[\n");
  for (int i = 0; i < 100000; ++i) nesting->feed("[\n");
  EXPECT_EQ(nesting->prefix(), "");
  nesting->feed(std::string(1000, ']') + "\n");
  EXPECT_EQ(nesting->prefix(), "");
}

// Files of the machine's packages, every so many lines.
TEST(Nesting, ItsPrefixGivesTheTrueStateInRealFiles) {
  KSyntaxHighlighting::Repository repository;
  for (const std::string path : {"/usr/share/javascript/jquery/jquery.js",
                                 "/usr/share/lintian/data/architectures/host.json"}) {
    SCOPED_TRACE(path);
    if (!std::filesystem::exists(path)) continue;
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const auto definition = detect_language(repository, path, bytes.str().substr(0, 4096));
    ASSERT_TRUE(definition.isValid());
    EXPECT_EQ(misses(definition, bytes.str(), 7), std::vector<std::size_t>{});
  }
}

}  // namespace
}  // namespace tinct::testing
