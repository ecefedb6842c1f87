// SPDX-License-Identifier: MIT
// The library's face as installed: the public headers, each whole on its own; the symbols the
// shared library exports, which are the documented interface and nothing else; and what the
// pkg-config file asks of a host.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "pty.hpp"

namespace scrivel::testing {
namespace {

// Checks an installed copy from the outside, by running the tools a host's build would use on the
// prefix: g++ on the headers, nm on the shared library and pkg-config on its metadata. Each test
// first requires the tool to exit with 0, then compares what it printed with lists kept here. A
// change to the public interface therefore has to be made in these lists too.
const std::string kPrefix = INSTALL_WORK "/prefix";

TEST(InstalledHeaders, AreThePublicOnesAndEachCompilesOnItsOwn) {
  const std::set<std::string> expected = {
      "error.hpp",      "events.hpp",       "feed.hpp",       "growing_mapping.hpp",
      "line_split.hpp", "mapped_array.hpp", "line_store.hpp", "lines.hpp",
      "options.hpp",    "pager.hpp",        "place.hpp",      "terminal.hpp"};
  std::set<std::string> installed;
  // The directory is read one level deep and in no fixed order; the sets make the order
  // irrelevant, and comparing them whole catches a missing header as well as an extra one.
  for (const auto& entry : std::filesystem::directory_iterator(kPrefix + "/include/scrivel")) {
    installed.insert(entry.path().filename().string());
  }
  EXPECT_EQ(installed, expected);
  for (const auto& header : installed) {
    SCOPED_TRACE(header);
    // The source is the empty /dev/null, so the header pulled in by -include is all there is to
    // compile, and an include it lacks shows as an error. -x c++ is needed because /dev/null has
    // no suffix to tell the language by.
    const auto compiled = run_captured({"g++", "-std=c++23", "-fsyntax-only", "-Wall", "-Wextra",
                                        "-Werror", "-I", kPrefix + "/include", "-x", "c++",
                                        "-include", "scrivel/" + header, "/dev/null"});
    EXPECT_EQ(compiled.status, exited_with(0)) << compiled.err;
  }
}

// The names scrivel(3) documents: its classes, whose members they all are, and its free
// functions.
constexpr std::string_view kPublicNames[] = {
    "scrivel::Pager::",
    "scrivel::PagerHandle::",
    "scrivel::Feed::",
    "scrivel::Lines::",
    "scrivel::GrowingMapping::",
    "scrivel::Error::",
    "scrivel::Key::",
    "scrivel::real_terminal()",
    "scrivel::suspend_now()",
    "scrivel::give_terminal_back()",
    "scrivel::key_list(scrivel::PagerOptions const&)",
    "scrivel::format_key_list[abi:cxx11](",
    "scrivel::to_string(scrivel::ErrorKind)",
    "scrivel::error_kind_of_errno(int)",
    "scrivel::diagnostic[abi:cxx11](scrivel::Error const&)",
    "scrivel::render_multiline[abi:cxx11](scrivel::Error const&)",
};

// The demangled names of the symbols the installed shared library defines for others.
std::vector<std::string> exported_symbols() {
  const auto nm = run_captured(
      {"nm", "--dynamic", "--defined-only", "--demangle", kPrefix + "/lib/libscrivel.so"});
  // Not an ASSERT, which can't be used in a function that returns a value.
  EXPECT_EQ(nm.status, exited_with(0)) << nm.err;
  std::vector<std::string> names;
  std::istringstream lines(nm.out);
  // A row is address, type and name. Undefined symbols have no address and would shift the fields,
  // hence --defined-only above. Demangled names can contain blanks, so getline takes the rest of
  // the row, with the blank before the name still on it.
  for (std::string address, type, name; lines >> address >> type && std::getline(lines, name);) {
    names.push_back(name.substr(name.find_first_not_of(' ')));
  }
  return names;
}

TEST(SharedLibrary, ExportsTheDocumentedInterfaceAndNothingElse) {
  const auto symbols = exported_symbols();
  for (const auto& symbol : symbols) {
    SCOPED_TRACE(symbol);
    // Entries ending in "::" admit every member of the class, while "vtable for scrivel::Pager"
    // would match none, as the comparison is from the start of the symbol.
    EXPECT_TRUE(std::ranges::any_of(kPublicNames, [&](std::string_view name) {
      return symbol.starts_with(name);
    })) << "exported, and not a documented name";
    // The function's own name, without its parameters, which may name any type.
    const std::string_view name = std::string_view(symbol).substr(0, symbol.find('('));
    // A documented prefix alone would let through a member with an internal type nested in its
    // name. "scrivel::Feed::append(std::string)" is cut to "scrivel::Feed::append" and passes.
    for (const std::string_view internal :
         {"InputReader", "KeyDecoder", "Pattern", "PagerState",
          "detail::", "fmt::", "std::", "utf8::", "scrivel::tty::"}) {
      EXPECT_EQ(name.find(internal), std::string_view::npos) << "an internal name: " << internal;
    }
  }
  // What a host calls is all there.
  for (const std::string_view entry :
       {"scrivel::Pager::run()", "scrivel::Pager::on_refresh(", "scrivel::Pager::set_options(",
        "scrivel::PagerHandle::append(", "scrivel::PagerHandle::terminal_width() const",
        "scrivel::Pager::feed()", "scrivel::Pager::read_from(int)", "scrivel::Feed::append(",
        "scrivel::PagerHandle::filter_file(", "scrivel::Feed::post(",
        "scrivel::PagerHandle::run_every(", "scrivel::Lines::reserve(", "scrivel::real_terminal()",
        "scrivel::suspend_now()", "scrivel::give_terminal_back()", "scrivel::key_list(",
        "scrivel::diagnostic"}) {
    // The loop above passes on an empty list, so this one also proves that nm listed something.
    // Entries that stop at "(" accept any parameters.
    EXPECT_TRUE(std::ranges::any_of(
        symbols, [&](const std::string& symbol) { return symbol.starts_with(entry); }))
        << entry << " is not exported";
  }
}

TEST(PkgConfigFile, GivesAHostOnlyTheIncludeDirectoryAndTheStaticLibrariesOnlyWhenStatic) {
  const EnvChanges env = {"PKG_CONFIG_PATH=" + kPrefix + "/lib/pkgconfig"};
  const auto cflags = run_captured({"pkg-config", "--cflags", "scrivel"}, env);
  ASSERT_EQ(cflags.status, exited_with(0)) << cflags.err;
  std::istringstream flags(cflags.out);
  for (std::string flag; flags >> flag;) EXPECT_TRUE(flag.starts_with("-I")) << flag;

  const auto libs = run_captured({"pkg-config", "--libs", "scrivel"}, env);
  ASSERT_EQ(libs.status, exited_with(0)) << libs.err;
  // Nothing may follow the library itself: "-L/p/lib -lscrivel" passes, "-lscrivel -lfmt" does
  // not. The blank before the newline is part of pkg-config's output.
  EXPECT_TRUE(libs.out.ends_with(" -lscrivel \n")) << libs.out;
  const auto static_libs = run_captured({"pkg-config", "--static", "--libs", "scrivel"}, env);
  ASSERT_EQ(static_libs.status, exited_with(0)) << static_libs.err;
  for (const std::string library : {"-lfmt", "-lutf8proc", "-lpcre2-8"}) {
    EXPECT_NE(static_libs.out.find(" " + library), std::string::npos) << static_libs.out;
  }
}

}  // namespace
}  // namespace scrivel::testing
