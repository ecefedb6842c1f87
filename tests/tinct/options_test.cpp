// SPDX-License-Identifier: MIT
// tinct's command line: usage errors, the listings, language and tab choices, default width.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tinct_run.hpp"

namespace tinct::testing {
namespace {

using scrivel::testing::exited_with;

// Runs tinct with chosen arguments, environment changes and standard input, then judges it by exit
// status, standard output and standard error. Most tests loop over a table and name the running
// case with SCOPED_TRACE, so a failure points at its row. Language choices are checked by
// comparing whole coloured outputs: one run is the reference and another, reaching the language by
// a different route, must match it byte for byte. The width test also starts tinct under a
// pseudo-terminal, because there the kind of output decides the result.
TEST(Usage, ErrorsNameTheOptionAndWhatIsAllowed) {
  // The message is the text after "tinct: " and may be only its beginning, so the row for an
  // unknown theme can stop before the list of themes.
  struct Case {
    Args args;
    std::string message;
  };
  // Numeric limits are tried just outside each end, such as 0 and 65536 for 1 to 65535. A bad
  // value given to -j is reported under --jobs, while a missing one is reported under the spelling
  // that was typed. An escape byte inside an unknown option must come back as ^[.
  const std::vector<Case> cases = {
      {{"--style=numbers,bogus"},
       "--style: unknown component 'bogus' (allowed: numbers, grid, header, snip, full, plain)"},
      {{"--style="},
       "--style: invalid value '' (allowed: numbers, grid, header, snip, full, plain)"},
      {{"--wrap=word"}, "--wrap: invalid value 'word' (allowed: character, never, auto)"},
      {{"--terminal-width=0"},
       "--terminal-width: invalid value '0' (allowed: a number from 1 to 65535)"},
      {{"--terminal-width=65536"},
       "--terminal-width: invalid value '65536' (allowed: a number from 1 to 65535)"},
      {{"--terminal-width=-5"},
       "--terminal-width: invalid value '-5' (allowed: a number from 1 to 65535)"},
      {{"--terminal-width=8x"},
       "--terminal-width: invalid value '8x' (allowed: a number from 1 to 65535)"},
      {{"--color=sometimes"}, "--color: invalid value 'sometimes' (allowed: auto, always, never)"},
      {{"--paging=always"},
       "--paging=always: tinct does not page; run tinct-scrivel FILE to page a file (allowed: "
       "never, auto)"},
      {{"--paging=maybe"}, "--paging: invalid value 'maybe' (allowed: never, auto)"},
      {{"--line-range=5:2"},
       "--line-range: invalid value '5:2' (allowed: A:B, A:, :B or N, with lines counted from 1)"},
      {{"--line-range=0:2"},
       "--line-range: invalid value '0:2' (allowed: A:B, A:, :B or N, with lines counted from 1)"},
      {{"--line-range=a"},
       "--line-range: invalid value 'a' (allowed: A:B, A:, :B or N, with lines counted from 1)"},
      {{"--tabs=0"}, "--tabs: invalid value '0' (allowed: a number from 1 to 64)"},
      {{"--tabs=65"}, "--tabs: invalid value '65' (allowed: a number from 1 to 64)"},
      {{"--jobs=0"}, "--jobs: invalid value '0' (allowed: a number from 1 to 1024)"},
      {{"-j", "1025"}, "--jobs: invalid value '1025' (allowed: a number from 1 to 1024)"},
      {{"-j"}, "-j: missing value"},
      {{"--bogus"}, "unknown option '--bogus' (see tinct --help)"},
      {{"-x"}, "unknown option '-x' (see tinct --help)"},
      {{"--bo\x1bgus"}, "unknown option '--bo^[gus' (see tinct --help)"},
      {{"--theme"}, "--theme: missing value"},
      {{"-l"}, "-l: missing value"},
      {{"--theme=Nope"}, "--theme: unknown theme 'Nope' (allowed: "},
      {{"--language=nolang"}, "--language: unknown language 'nolang' (see tinct --list-languages)"},
      {{"-l", "nolang"}, "--language: unknown language 'nolang' (see tinct --list-languages)"},
  };
  for (const auto& c : cases) {
    // Each row needs at least one argument, since the first one labels it.
    SCOPED_TRACE(c.args[0]);
    // The file first, so an option at the end can miss its value.
    Args args = {"-"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto run = run_tinct(args, {}, "text\n");
    EXPECT_EQ(run.status, exited_with(2));
    // The input named by "-" is readable, so empty output shows that the options are judged before
    // any of the text is printed.
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("tinct: " + c.message)) << run.err;
    // The message is compared only as a prefix, so the closing line feed needs its own check.
    EXPECT_TRUE(run.err.ends_with("\n"));
  }
}

// Covers values joined with "=", given as the next argument, and attached to a short option, as in
// -j16.
TEST(Usage, AcceptedForms) {
  const std::vector<Args> cases = {
      {"--paging=never"},
      {"--paging=auto"},
      {"--paging", "never"},
      {"--style", "full"},
      {"--terminal-width", "20"},
      {"-lC"},
      {"-l", "c"},
      {"--language=cpp"},
      {"--line-range=:"},
      {"--jobs=1"},
      {"-j", "3"},
      {"-j16"},
      {"--color=never", "--force-colorization"},
      {"--"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0]);
    Args full = args;
    // The file goes last, so the row holding only "--" becomes "-- -", and "-" must still mean
    // standard input there.
    full.push_back("-");
    const auto run = run_tinct(full, {}, "text\n");
    EXPECT_EQ(run.status, exited_with(0)) << run.err;
    // Only the text is looked for, because some rows add decorations or escapes around it.
    EXPECT_NE(run.out.find("text"), std::string::npos);
  }
}

TEST(Usage, HelpAndVersion) {
  const auto help = run_tinct({"--help"});
  EXPECT_EQ(help.status, exited_with(0));
  EXPECT_TRUE(help.out.starts_with("Usage: tinct [OPTIONS] [--] [FILE...]\n"));
  for (const std::string option :
       {"--style", "--wrap", "--terminal-width", "--color", "--force-colorization", "--paging",
        "--theme", "--list-themes", "--language", "--list-languages", "--line-range", "--tabs",
        "--jobs", "--no-cache"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  // The short form must give the same help byte for byte, so the option list above covers it too.
  EXPECT_EQ(run_tinct({"-h"}).out, help.out);
  const auto version = run_tinct({"--version"});
  EXPECT_EQ(version.status, exited_with(0));
  EXPECT_TRUE(version.out.starts_with("tinct ")) << version.out;
}

TEST(Usage, ListsThemesAndLanguages) {
  const auto themes = run_tinct({"--list-themes"});
  EXPECT_EQ(themes.status, exited_with(0));
  // The line feeds on both sides make this match a whole row, not part of a longer theme name.
  EXPECT_NE(themes.out.find("\nBreeze Dark\n"), std::string::npos) << themes.out;
  // A lower bound lets the set of themes grow without a change here.
  EXPECT_GE(rows_of(themes.out).size(), 15u);

  const auto languages = run_tinct({"--list-languages"});
  EXPECT_EQ(languages.status, exited_with(0));
  EXPECT_NE(languages.out.find("\nPython: *.py"), std::string::npos);
  // The closing line feed fixes the full pattern list for C, while the Python row above may go on
  // after *.py.
  EXPECT_NE(languages.out.find("\nC: *.c, *.C, *.h\n"), std::string::npos);
  EXPECT_GE(rows_of(languages.out).size(), 300u);
}

TEST(Usage, DoubleDashMakesTheRestFiles) {
  Scratch scratch;
  const std::string path = scratch.write("--style=plain", "body\n");
  const auto run = run_tinct({"--color=never", "--style=header", "--", path});
  EXPECT_EQ(run.status, exited_with(0)) << run.err;
  // The File: row shows that --style=header, given before the "--", still holds.
  EXPECT_EQ(run.out, "File: " + path + "\nbody\n");
}

TEST(Language, ComesFromTheNameOrTheOption) {
  // Both files get the same bytes, so a difference in output can come only from the name or the
  // option.
  const std::string code = "def f():\n    return 1\n";
  Scratch scratch;
  const std::string py = scratch.write("script.py", code);
  const std::string txt = scratch.write("script.txt", code);
  const auto by_name = run_tinct({"--force-colorization", "--style=plain", py});
  const auto by_option = run_tinct({"--force-colorization", "--style=plain", "-l", "Python", txt});
  const auto by_extension =
      run_tinct({"--force-colorization", "--style=plain", "--language=py", txt});
  const auto none = run_tinct({"--force-colorization", "--style=plain", txt});
  // Without this, the equalities below would also hold if nothing were highlighted at all.
  EXPECT_NE(by_name.out, none.out);
  EXPECT_EQ(by_option.out, by_name.out);
  EXPECT_EQ(by_extension.out, by_name.out);
  EXPECT_EQ(without_sgr(none.out), code);
}

TEST(Language, WithoutATellingNameComesFromTheContent) {
  const std::string script = "#!/bin/sh\necho \"hi $USER\"\n";
  Scratch scratch;
  const std::string path = scratch.write("runme", script);
  const auto forced = run_tinct({"--force-colorization", "--style=plain", "-l", "Bash", path});
  // Makes sure that the reference holds colour, or the comparisons below would prove little.
  EXPECT_NE(without_sgr(forced.out), forced.out);
  EXPECT_EQ(run_tinct({"--force-colorization", "--style=plain", path}).out, forced.out);
  // Standard input has no file name, so only the first line can tell the language.
  EXPECT_EQ(run_tinct({"--force-colorization", "--style=plain", "-"}, {}, script).out, forced.out);

  const auto words = run_tinct({"--force-colorization", "--style=plain", "-"}, {}, "just words\n");
  // Text that names no language gets a reset on each side and no colour.
  EXPECT_EQ(words.out, "\x1b[0mjust words\x1b[0m\n");
}

TEST(Language, TheOptionTakesANameExtensionOrPatternInAnyCase) {
  Scratch scratch;
  const std::string file = scratch.write("plain.txt", "if [ -n \"$x\" ]; then echo 'a'; fi\n");
  // Runs the same file under a given language, so that the short or oddly cased name and the full
  // name can be compared.
  const auto as = [&](const std::string& language) {
    return run_tinct({"--force-colorization", "--style=plain", "-l", language, file});
  };
  const auto none = run_tinct({"--force-colorization", "--style=plain", file}).out;
  struct Case {
    std::string given;
    std::string language;
  };
  const std::vector<Case> cases = {
      {"SH", "Bash"},           {"sh", "Bash"},           {"bash", "Bash"},
      {"cpp", "C++"},           {"CPP", "C++"},           {"Makefile", "Makefile"},
      {"MAKEFILE", "Makefile"}, {"makefile", "Makefile"}, {"PY", "Python"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    const auto run = as(c.given);
    EXPECT_EQ(run.status, exited_with(0)) << run.err;
    EXPECT_EQ(run.out, as(c.language).out);
    // Rejects an option that is accepted but has no effect. For the row pairing Makefile with
    // itself the equality above compares two identical runs, so this check carries it.
    EXPECT_NE(run.out, none);
  }
}

TEST(Language, AnEnvLineWithItsOptionsNamesTheProgram) {
  Scratch scratch;
  const std::string body = "def f(x):\n    return x  # the same\n";
  // The program follows -S with or without a space, the flag -i, or -u with its own value and then
  // an assignment. Taking HOME or PYTHONPATH=/x for the program would miss python3.
  const std::vector<std::string> lines = {
      "#!/usr/bin/env -S python3 -u", "#!/usr/bin/env -Spython3 -u", "#! /usr/bin/env -i python3",
      "#!/usr/bin/env -u HOME PYTHONPATH=/x python3", "#!/usr/bin/env python3"};
  for (const auto& line : lines) {
    SCOPED_TRACE(line);
    // The name has no extension and each pass writes it anew, so the first line alone decides.
    const std::string file = scratch.write("script", line + "\n" + body);
    const auto detected = run_tinct({"--force-colorization", "--style=plain", file});
    EXPECT_EQ(detected.out,
              run_tinct({"--force-colorization", "--style=plain", "-l", "Python", file}).out);
  }
}

// Without --terminal-width: standard output's terminal, COLUMNS, the controlling terminal, 80.
TEST(Width, OptionThenOutputTerminalThenColumnsThenControllingTerminalThenEighty) {
  Scratch scratch;
  const std::string file = scratch.write("x.txt", "x\n");
  // In the last place standard output is a pipe, but the process still has a controlling terminal.
  enum class Where { NoTerminal, OnTerminal, PipedOnTerminal };
  struct Case {
    std::string name;
    Where where;
    EnvChanges env;
    Args args;
    std::size_t width;
  };
  // The sources give 33, 50, 80 and 120, all different, so the measured width tells which one won.
  // A bare COLUMNS stands for the variable being absent, so the environment of the test run cannot
  // leak in.
  const std::vector<Case> cases = {
      {"COLUMNS", Where::NoTerminal, {"COLUMNS=33"}, {}, 33},
      {"nothing", Where::NoTerminal, {"COLUMNS"}, {}, 80},
      {"COLUMNS not a number", Where::NoTerminal, {"COLUMNS=wide"}, {}, 80},
      {"COLUMNS 0", Where::NoTerminal, {"COLUMNS=0"}, {}, 80},
      {"option over COLUMNS", Where::NoTerminal, {"COLUMNS=33"}, {"--terminal-width=50"}, 50},
      {"output terminal over COLUMNS", Where::OnTerminal, {"COLUMNS=33"}, {}, 120},
      {"option over output terminal", Where::OnTerminal, {}, {"--terminal-width=50"}, 50},
      {"controlling terminal", Where::PipedOnTerminal, {"COLUMNS"}, {}, 120},
      {"COLUMNS over controlling terminal", Where::PipedOnTerminal, {"COLUMNS=33"}, {}, 33},
      {"option over controlling terminal", Where::PipedOnTerminal, {}, {"--terminal-width=50"}, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The grid's first row is a rule across the full width, which makes the chosen width
    // measurable. Decorations are forced because some cases write to no terminal, and colour is
    // off so no escapes get into the row.
    Args args = {"--color=never", "--decorations=always", "--style=grid"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(file);
    std::string out;
    if (c.where == Where::NoTerminal) {
      out = run_tinct(args, c.env).out;
    } else {
      scrivel::testing::PtyOptions options;
      options.columns = 120;
      options.env = {"COLUMNS", "NO_COLOR"};
      // The case's changes come after the defaults, so COLUMNS=33 must override the bare COLUMNS
      // placed before it.
      options.env.insert(options.env.end(), c.env.begin(), c.env.end());
      Args argv = {tinct_binary()};
      // The shell takes the tinct path as $0 and the appended arguments as "$@". Piping into cat
      // takes the terminal away from tinct's standard output only.
      if (c.where == Where::PipedOnTerminal)
        argv = {"sh", "-c", "\"$0\" \"$@\" | cat", tinct_binary()};
      argv.insert(argv.end(), args.begin(), args.end());
      scrivel::testing::PtyProcess tinct(argv, options);
      // The output is complete only after the exit, so it is read after this wait.
      ASSERT_TRUE(tinct.wait_exit().has_value());
      out = tinct.output();
    }
    const auto rows = rows_of(out);
    ASSERT_FALSE(rows.empty());
    std::string rule = rows[0];
    // A terminal turns each line feed into CR LF, and the CR left on the row must not count
    // towards its width.
    if (rule.ends_with('\r')) rule.pop_back();
    EXPECT_EQ(display_width(rule), c.width) << rule;
  }
}

}  // namespace
}  // namespace tinct::testing
