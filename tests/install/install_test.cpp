// The installed copy: the man pages render cleanly, and the README shows the host that the
// install test builds.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pty.hpp"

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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    const auto run =
        run_captured({"man", "--warnings", "-l", kPrefix + "/share/man/man1/" + c.page},
                     {"MANWIDTH=80", "MANPAGER=cat", "PAGER=cat", "LANG=C.UTF-8"});
    EXPECT_EQ(run.status, exited_with(0)) << run.err;
    EXPECT_EQ(run.err, "");
    for (const auto& section : c.sections) {
      EXPECT_NE(run.out.find("\n" + section + "\n"), std::string::npos) << section << "\n"
                                                                        << run.out;
    }
  }
}

TEST(InstalledViewer, RunsFromThePrefix) {
  const auto run = run_captured({kPrefix + "/bin/tinct-scrivel"});
  EXPECT_EQ(run.status, exited_with(1));
  EXPECT_EQ(run.err, "Error: FILE argument missing\n");
  EXPECT_EQ(run.out, "");
}

TEST(Readme, ShowsTheHostThatIsBuiltAgainstTheInstalledCopy) {
  const std::string host = read_file(SOURCE_DIR "/tests/install/host/host.cpp");
  const std::string readme = read_file(SOURCE_DIR "/README.md");
  EXPECT_NE(readme.find("```cpp\n" + host + "```\n"), std::string::npos)
      << "README.md should quote tests/install/host/host.cpp whole, in a cpp block";
}

}  // namespace
}  // namespace scrivel::testing
