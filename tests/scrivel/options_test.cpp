// SPDX-License-Identifier: MIT
// The pager program's options from SCRIVEL and the command line, as tables of what each gives.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "options.hpp"
#include "usage.hpp"

namespace scrivel_program {
namespace {

using Args = std::vector<std::string_view>;

// Passes the environment string first and the arguments second, as parse_options takes them. The
// arguments leave out the program's own name. What comes back holds either Options or a
// UsageError, so each test asserts has_value() before it reads one or the other.
std::expected<Options, UsageError> parse(std::string_view environment, const Args& args) {
  return parse_options(environment, args);
}

// Starts from default Options and lets `change` set what a row is about, so a row names only the
// fields that differ from the defaults. The whole struct is compared afterwards, which also
// catches a field that a word set by mistake. The parameter is a plain function pointer, so only
// lambdas without captures convert to it.
Options with(void (*change)(Options&)) {
  Options options;
  change(options);
  return options;
}

// Later words and letters override earlier ones: "-Ii" ends as Smart because the i is read after
// the I. In "-NS+N" the letters N and S go on, then the + inside the cluster puts N back, which
// leaves only chop_long_lines.
TEST(ProgramOptions, WhatEachWordSets) {
  const struct {
    const char* name;
    std::string_view environment;
    Args args;
    Options expected;
  } cases[] = {
      {"nothing", "", {}, Options{}},
      {"one file", "", {"notes.txt"}, with([](Options& o) { o.files = {"notes.txt"}; })},
      {"- is a file", "", {"-", "b"}, with([](Options& o) {
         o.files = {"-", "b"};
       })},
      {"-S", "", {"-S"}, with([](Options& o) { o.chop_long_lines = true; })},
      {"-N", "", {"-N"}, with([](Options& o) { o.line_numbers = true; })},
      {"-R is the default", "", {"-R"}, Options{}},
      {"clustered -FRX", "", {"-FRX"}, with([](Options& o) {
         // Only F and X leave a trace here. R is read as well, but it stands for the default and
         // changes no field.
         o.quit_if_one_screen = true;
         o.no_alternate_screen = true;
       })},
      {"clustered -RS and -N apart", "", {"-RS", "-N", "f"}, with([](Options& o) {
         o.chop_long_lines = true;
         o.line_numbers = true;
         o.files = {"f"};
       })},
      {"-i", "", {"-i"}, with([](Options& o) { o.search_case = SearchCase::Smart; })},
      {"-I", "", {"-I"}, with([](Options& o) { o.search_case = SearchCase::Caseless; })},
      {"-I then -i", "", {"-Ii"}, with([](Options& o) { o.search_case = SearchCase::Smart; })},
      {"long names",
       "",
       {"--chop-long-lines", "--LINE-NUMBERS", "--quit-if-one-screen", "--no-init",
        "--IGNORE-CASE"},
       with([](Options& o) {
         o.chop_long_lines = true;
         o.line_numbers = true;
         o.quit_if_one_screen = true;
         o.no_alternate_screen = true;
         // The capitals matter in this row: --IGNORE-CASE gives Caseless, as -I does, where -i
         // gives Smart.
         o.search_case = SearchCase::Caseless;
       })},
      {"--mouse --hyperlinks", "", {"--mouse", "--hyperlinks"}, with([](Options& o) {
         o.mouse = true;
         o.hyperlinks = true;
       })},
      {"--help", "", {"--help"}, with([](Options& o) { o.action = Action::Help; })},
      {"-?", "", {"-?"}, with([](Options& o) { o.action = Action::Help; })},
      {"--version", "", {"--version"}, with([](Options& o) { o.action = Action::Version; })},
      {"-V", "", {"-V"}, with([](Options& o) { o.action = Action::Version; })},
      {"+N", "", {"+42", "f"}, with([](Options& o) {
         o.start = {.at = Start::At::Line, .line = 42};
         o.files = {"f"};
       })},
      {"+0 is the first line", "", {"+0"}, with([](Options& o) {
         o.start = {.at = Start::At::Line, .line = 1};
       })},
      {"+/pattern", "", {"+/fo+ bar"}, with([](Options& o) {
         // All that follows "+/" in the argument is the pattern, with its blank and its own plus
         // sign.
         o.start = {.at = Start::At::Match, .pattern = "fo+ bar"};
       })},
      {"+G", "", {"+G"}, with([](Options& o) { o.start = {.at = Start::At::End}; })},
      {"+F", "", {"+F"}, with([](Options& o) { o.start = {.at = Start::At::Follow}; })},
      {"the last start command wins", "", {"+10", "+G"}, with([](Options& o) {
         // The second start command replaces the first one whole: the expected start is a fresh
         // one that holds End and nothing of the 10.
         o.start = {.at = Start::At::End};
       })},
      {"-- ends the options", "", {"-N", "--", "-S", "--help"}, with([](Options& o) {
         // The "--" itself is not kept as a file, and --help after it is a file name that leaves
         // the action alone.
         o.line_numbers = true;
         o.files = {"-S", "--help"};
       })},
      {"the first FILE ends the options", "", {"a", "-N", "+3"}, with([](Options& o) {
         o.files = {"a", "-N", "+3"};
       })},
      {"-+ puts one letter back", "", {"-N", "-+N"}, Options{}},
      {"-+ in a cluster", "", {"-NS+N"}, with([](Options& o) { o.chop_long_lines = true; })},
  };
  // A failed ASSERT leaves the test at once, so the value is never read from a result that holds
  // an error. The error's message is printed in that case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = parse(c.environment, c.args);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().message;
    EXPECT_EQ(*parsed, c.expected);
  }
}

// The environment is applied before the arguments, so the command line can override or undo what
// it set. Its words follow looser rules than arguments do: letters need no dash in front.
TEST(ProgramOptions, TheEnvironmentComesFirstAsLessReadsLess) {
  const struct {
    const char* name;
    std::string_view environment;
    Args args;
    Options expected;
  } cases[] = {
      {"FRX without a dash", "FRX", {}, with([](Options& o) {
         o.quit_if_one_screen = true;
         o.no_alternate_screen = true;
       })},
      {"-FRX with one", "-FRX", {}, with([](Options& o) {
         o.quit_if_one_screen = true;
         o.no_alternate_screen = true;
       })},
      {"words apart, blanks around", "  -F\t-N  --mouse ", {}, with([](Options& o) {
         // Spaces and tabs both part the words, and a run of them at either end yields no empty
         // word.
         o.quit_if_one_screen = true;
         o.line_numbers = true;
         o.mouse = true;
       })},
      {"a lone dash sets nothing", "- -- S", {}, with([](Options& o) {
         // Unlike on the command line, "--" does not end the options here: the S after it still
         // counts.
         o.chop_long_lines = true;
       })},
      {"a start command", "+G", {}, with([](Options& o) { o.start = {.at = Start::At::End}; })},
      {"the command line wins", "-N +G", {"-+N", "+5"}, with([](Options& o) {
         o.start = {.at = Start::At::Line, .line = 5};
       })},
      {"the command line's -I over -i", "i", {"-I"}, with([](Options& o) {
         o.search_case = SearchCase::Caseless;
       })},
      {"a word of SCRIVEL is never a FILE", "N", {"f"}, with([](Options& o) {
         // The environment's N is read as a letter without its dash. Only the arguments can add to
         // the files.
         o.line_numbers = true;
         o.files = {"f"};
       })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = parse(c.environment, c.args);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().message;
    EXPECT_EQ(*parsed, c.expected);
  }
}

TEST(ProgramOptions, MistakesAreOneLineEach) {
  const struct {
    const char* name;
    std::string_view environment;
    Args args;
    // The text without the "scrivel: " that the program puts before it when it prints the mistake.
    std::string message;
  } cases[] = {
      {"unknown letter", "", {"-z"}, "unknown option '-z'"},
      {"unknown letter in a cluster", "", {"-NzS"}, "unknown option '-z'"},
      {"unknown long option", "", {"--wrap"}, "unknown option '--wrap'"},
      {"a value for a switch", "", {"--mouse=yes"}, "option '--mouse' takes no value"},
      {"unknown letter in SCRIVEL", "Nz", {}, "unknown option '-z' in SCRIVEL"},
      {"unknown long option in SCRIVEL", "--nope", {}, "unknown option '--nope' in SCRIVEL"},
      {"-+ alone", "", {"-+"}, "'-+' names no option"},
      {"unknown start command",
       "",
       {"+x"},
       "unknown start command '+x' (allowed: +N, +/PATTERN, +G, +F)"},
      {"a line number too big",
       "",
       {"+99999999999999999999"},
       "unknown start command '+99999999999999999999' (allowed: +N, +/PATTERN, +G, +F)"},
      {"+ alone", "", {"+"}, "unknown start command '+' (allowed: +N, +/PATTERN, +G, +F)"},
      {"+/ without a pattern", "", {"+/"}, "'+/' needs a pattern"},
      {"a pattern of invalid UTF-8", "", {"+/a\xff"}, "the pattern of '+/' is not valid UTF-8"},
      {"a control character is shown, not sent", "", {"-\x1b"}, "unknown option '-\\x1B'"},
      {"the environment's mistake first", "Q", {"-z"}, "unknown option '-Q' in SCRIVEL"},
  };
  // One mistake gives one message, and the whole text is compared. A bad letter is named alone
  // with a dash, wherever it stood: "-NzS" and the environment's "Nz" both complain of '-z'. The
  // twenty nines are more than 64 bits can hold, and are refused instead of being cut down to some
  // largest line.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = parse(c.environment, c.args);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error().message, c.message);
  }
}

// Walks the table from option_help(), so an option added to the table but absent from the help
// text fails here.
TEST(ProgramOptions, TheHelpListsEveryOptionOfTheTable) {
  const std::string help = help_text();
  for (const OptionHelp& option : option_help()) {
    SCOPED_TRACE(std::string(option.name));
    EXPECT_NE(help.find("--" + std::string(option.name)), std::string::npos);
    // A letter of 0 marks an option that has only its long name. The others must appear in the
    // form "-N, --".
    if (option.letter != 0) {
      EXPECT_NE(help.find(std::string("-") + option.letter + ", --"), std::string::npos);
    }
  }
  // The help begins with the usage text, so the two cannot drift apart in what they share.
  EXPECT_TRUE(help_text().starts_with(usage_text()));
  EXPECT_TRUE(usage_text().starts_with("Usage: scrivel [OPTIONS] [FILE...]\n"));
  EXPECT_EQ(version_text(), "scrivel " SCRIVEL_VERSION "\n");
}

// Reads a completion file whole from the source tree. A file that does not open is reported but
// does not stop the test: the text is then empty, and the word checks that follow fail too.
std::string completion(const std::string& file) {
  std::ifstream in(SOURCE_DIR "/completions/" + file);
  EXPECT_TRUE(in) << file;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Whether `word` stands in `text` between blanks, quotes or braces.
bool has_word(const std::string& text, const std::string& word) {
  // The dash is left out on purpose: a short name must not be found inside a longer one that goes
  // on with a dash, as "--line" would be in "--line-numbers".
  constexpr std::string_view kApart = " \t\n'\"{},[";
  // An occurrence with the wrong neighbours does not settle it. The search goes on one character
  // further, so a proper word later in the text is still found.
  for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    // The start and the end of the text count as separators, and testing them first keeps the
    // index inside the string.
    const bool before = at == 0 || kApart.find(text[at - 1]) != std::string_view::npos;
    const std::size_t end = at + word.size();
    const bool after = end == text.size() || kApart.find(text[end]) != std::string_view::npos;
    if (before && after) return true;
  }
  return false;
}

// The shells' completions are written out by hand: each must know every option of the table.
TEST(ProgramOptions, EveryShellCompletesEveryOption) {
  const std::string bash = completion("scrivel"), zsh = completion("_scrivel"),
                    fish = completion("scrivel.fish");
  for (const OptionHelp& option : option_help()) {
    const std::string name(option.name);
    SCOPED_TRACE(name);
    EXPECT_TRUE(has_word(bash, "--" + name));
    EXPECT_TRUE(has_word(zsh, "--" + name));
    // The fish file is searched for the bare name and, below, the bare letter, without the dashes
    // that the other two shells' files have.
    EXPECT_TRUE(has_word(fish, name));
    if (option.letter == 0) continue;
    const std::string letter(1, option.letter);
    // A "-?" word would be a glob to bash, which has --help for it; zsh quotes it.
    if (option.letter != '?') {
      EXPECT_TRUE(has_word(bash, "-" + letter));
      EXPECT_TRUE(has_word(zsh, "-" + letter));
    } else {
      // In the file this reads as a dash, a backslash and a question mark.
      EXPECT_TRUE(has_word(zsh, "-\\?"));
    }
    EXPECT_TRUE(has_word(fish, letter));
  }
}

}  // namespace
}  // namespace scrivel_program
