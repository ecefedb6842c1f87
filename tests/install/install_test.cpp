// SPDX-License-Identifier: MIT
// The installed copy: the man pages render cleanly and agree with the programs' --help, the
// programs run from the prefix, and the README shows the host that the install test builds.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pty.hpp"
#include "screen.hpp"

namespace scrivel::testing {
namespace {

const std::string kPrefix = INSTALL_WORK "/prefix";

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The installed page NAME.SECTION as `man -l` shows it, `width` columns wide, groff's warnings
// on stderr.
CapturedRun render_man_page(const std::string& page, int width) {
  const std::string section = page.substr(page.rfind('.') + 1);
  const std::string path = kPrefix + "/share/man/man" + section + "/" + page + ".gz";
  // man-db's seccomp sandbox cannot be set up in some containers; the page is ours anyway.
  return run_captured({"man", "--warnings", "-l", path},
                      {"MANWIDTH=" + std::to_string(width), "MANPAGER=cat", "PAGER=cat",
                       "LANG=C.UTF-8", "MAN_DISABLE_SECCOMP=1"});
}

TEST(ManPages, RenderWithoutWarningsAndHaveTheirSections) {
  struct Case {
    std::string page;
    std::vector<std::string> sections;
  };
  const std::vector<Case> cases = {
      {"tinct.1",
       {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "ENVIRONMENT", "EXIT STATUS", "EXAMPLES"}},
      {"tinct-scrivel.1",
       {"NAME", "SYNOPSIS", "DESCRIPTION", "KEYS", "ENVIRONMENT", "EXIT STATUS", "EXAMPLES"}},
      {"scrivel.1",
       {"NAME", "SYNOPSIS", "DESCRIPTION", "WHAT THE TERMINAL SHOWS", "OPTIONS", "KEYS",
        "ENVIRONMENT", "EXIT STATUS", "EXAMPLES"}},
      {"scrivel.3",
       {"NAME", "SYNOPSIS", "DESCRIPTION", "THE PAGER", "THE HANDLE", "THE LINE STORE", "CALLBACKS",
        "RUN", "KEYS", "WHAT IS WRITTEN TO THE TERMINAL", "THREADS AND SIGNALS", "ERRORS",
        "EXAMPLES"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    const auto run = render_man_page(c.page, 80);
    EXPECT_EQ(run.status, exited_with(0)) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("scrivel " SCRIVEL_VERSION), std::string::npos) << "release in footer";
    for (const auto& section : c.sections) {
      EXPECT_NE(run.out.find("\n" + section + "\n"), std::string::npos) << section << "\n"
                                                                        << run.out;
    }
  }
}

// The option names on the entry lines of an option list: "-l" and "--language" from
// "-l NAME, --language=NAME".
std::set<std::string> option_names(const std::vector<std::string>& entries) {
  std::set<std::string> names;
  for (const auto& entry : entries) {
    std::istringstream words(entry);
    for (std::string word; words >> word;) {
      word = word.substr(0, word.find_first_of("=,"));
      if (word.size() >= 2 && word[0] == '-' && word.find_first_not_of('-') != std::string::npos) {
        names.insert(word);
      }
    }
  }
  return names;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The OPTIONS section of the installed page of `program` names the options of its --help.
void expect_page_documents_help(const std::string& program, const std::string& page) {
  const auto help = run_captured({kPrefix + "/bin/" + program, "--help"});
  ASSERT_EQ(help.status, exited_with(0)) << help.err;
  const auto man = render_man_page(page, 200);
  ASSERT_EQ(man.status, exited_with(0)) << man.err;

  // Help: an entry is a line that starts with two blanks and a dash, up to the wide gap before
  // its description.
  std::vector<std::string> help_entries;
  for (const auto& line : lines_of(help.out)) {
    if (line.starts_with("  -")) help_entries.push_back(line.substr(0, line.find("   ", 2)));
  }
  // Man page: an entry is a line of the OPTIONS section indented to the first level.
  std::vector<std::string> man_entries;
  bool in_options = false;
  for (const auto& line : lines_of(man.out)) {
    if (!line.empty() && line[0] != ' ') in_options = line == "OPTIONS";
    if (in_options && line.starts_with("       -")) man_entries.push_back(line);
  }

  const auto from_help = option_names(help_entries);
  EXPECT_GE(from_help.size(), 10u) << help.out;
  EXPECT_EQ(option_names(man_entries), from_help);
}

TEST(TinctManPage, DocumentsTheOptionsThatHelpLists) {
  expect_page_documents_help("tinct", "tinct.1");
}

TEST(PagerManPage, DocumentsTheOptionsThatHelpLists) {
  expect_page_documents_help("scrivel", "scrivel.1");
}

// The host in the library page's examples compiles against the installed headers as printed.
TEST(LibraryManPage, ExampleCompilesAgainstTheInstalledHeaders) {
  const auto man = render_man_page("scrivel.3", 200);
  ASSERT_EQ(man.status, exited_with(0)) << man.err;
  // The example is the first indented block that opens with an #include, up to its "}" line.
  std::string code;
  std::size_t indent = std::string::npos;
  for (const auto& line : lines_of(man.out.substr(man.out.find("\nEXAMPLES\n")))) {
    if (indent == std::string::npos && line.find("#include") != std::string::npos) {
      indent = line.find('#');
    }
    if (indent == std::string::npos) continue;
    code += line.size() > indent ? line.substr(indent) : "";
    code += "\n";
    if (line.size() > indent && line.substr(indent) == "}") break;
  }
  ASSERT_TRUE(code.ends_with("}\n")) << man.out;

  const std::string source = INSTALL_WORK "/man_example.cpp";
  std::ofstream(source) << code;
  const auto compiled = run_captured({"g++", "-std=c++23", "-fsyntax-only", "-Wall", "-Wextra",
                                      "-Werror", "-I", kPrefix + "/include", source});
  EXPECT_EQ(compiled.status, exited_with(0)) << compiled.err << code;
}

TEST(InstalledViewer, RunsFromThePrefix) {
  const auto run = run_captured({kPrefix + "/bin/tinct-scrivel"});
  EXPECT_EQ(run.status, exited_with(1));
  EXPECT_EQ(run.err, "Error: FILE argument missing\n");
  EXPECT_EQ(run.out, "");
}

// The installed viewer, and the viewer's sources built against the installed shared library as
// a host author would build them (build_hosts.sh): both show a file through the installed tinct.
TEST(InstalledViewer, ShowsAFileThroughTheInstalledTinct) {
  std::ofstream(INSTALL_WORK "/hello.txt") << "hello\nworld\n";
  const std::pair<const char*, std::string> viewers[] = {
      {"installed", kPrefix + "/bin/tinct-scrivel"},
      {"built from its sources against the shared library", INSTALL_WORK "/hosts/tinct-scrivel"},
  };
  for (const auto& [name, program] : viewers) {
    SCOPED_TRACE(name);
    PtyOptions options;
    options.rows = 7;
    options.columns = 30;
    options.env = {"PATH=" + kPrefix + "/bin:/usr/bin:/bin", "TERM=xterm-256color",
                   "TINCT_CACHE=off"};
    options.working_directory = INSTALL_WORK;
    PtyProcess viewer({program, "hello.txt"}, options);

    const std::vector<std::string> page = {
        "─────┬────────────────────────",
        "     │ File: hello.txt",
        "─────┼────────────────────────",
        "   1 │ hello",
        "   2 │ world",
        "",
        "─────┴────────────────────────",
    };
    const auto painted = [&](std::string_view out) {
      VtermScreen screen(options.rows, options.columns);
      screen.feed(out);
      return screen.rows();
    };
    viewer.read_until([&](std::string_view out) { return painted(out) == page; });
    EXPECT_EQ(painted(viewer.output()), page);
    viewer.send("q");
    EXPECT_EQ(viewer.wait_exit(), exited_with(0));
  }
}

TEST(InstalledPager, RunsFromThePrefix) {
  const auto version = run_captured({kPrefix + "/bin/scrivel", "--version"});
  EXPECT_EQ(version.status, exited_with(0));
  EXPECT_EQ(version.out, "scrivel " SCRIVEL_VERSION "\n");
  // Into a pipe it copies, like cat.
  const auto copied = run_captured({kPrefix + "/bin/scrivel"}, {}, "as\x1b[1mit is\n");
  EXPECT_EQ(copied.status, exited_with(0));
  EXPECT_EQ(copied.out, "as\x1b[1mit is\n");
}

TEST(Readme, ShowsTheHostThatIsBuiltAgainstTheInstalledCopy) {
  const std::string host = read_file(SOURCE_DIR "/tests/install/host/host.cpp");
  const std::string readme = read_file(SOURCE_DIR "/README.md");
  EXPECT_NE(readme.find("```cpp\n" + host + "```\n"), std::string::npos)
      << "README.md should quote tests/install/host/host.cpp whole, in a cpp block";
}

}  // namespace
}  // namespace scrivel::testing
