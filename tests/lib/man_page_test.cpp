// SPDX-License-Identifier: MIT
// The library's man page against the key tables: its lists of the page's keys and of the search
// prompt's name the same keys, in the same order, with the same options and descriptions.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "key_table.hpp"
#include "man_keys.hpp"

namespace {

using scrivel::KeyRow;
using scrivel::Option;
using scrivel::testing::man_key_entries;
using scrivel::testing::ManKeyEntry;

const std::string kPage = std::string(SCRIVEL_DOC_DIR) + "/scrivel.3.scd";

std::string option_name(Option option) {
  switch (option) {
    case Option::Always:
      return "";
    case Option::PageKeys:
      return "page_keys";
    case Option::SidewaysScrolling:
      return "sideways_scrolling";
    case Option::Search:
    case Option::NextMatchKey:
    case Option::PreviousMatchKey:
      return "search";
    case Option::Position:
      return "position";
    case Option::Help:
      return "help";
    case Option::LineKeys:
      return "line_keys";
    case Option::Counts:
      return "counts";
    case Option::Follow:
      return "follow";
  }
  return "?";
}

// The entries a man page gives a table: consecutive rows of one description and one option
// make one. A key the host chooses is named by its option in the record.
std::vector<ManKeyEntry> entries_of(std::span<const KeyRow> table) {
  std::vector<ManKeyEntry> entries;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const KeyRow& row = table[i];
    std::string name(row.name);
    if (row.option == Option::NextMatchKey) name = "next_match_key";
    if (row.option == Option::PreviousMatchKey) name = "previous_match_key";
    if (i > 0 && table[i - 1].description == row.description && table[i - 1].option == row.option) {
      entries.back().keys.push_back(name);
    } else {
      entries.push_back({{name}, option_name(row.option), std::string(row.description)});
    }
  }
  return entries;
}

void expect_documented(const std::vector<ManKeyEntry>& page,
                       const std::vector<ManKeyEntry>& table) {
  ASSERT_EQ(page.size(), table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(table[i].description);
    EXPECT_EQ(page[i].keys, table[i].keys);
    EXPECT_EQ(page[i].option, table[i].option);
    // The page says more than the table's one line, starting with it.
    EXPECT_TRUE(page[i].description.starts_with(table[i].description)) << page[i].description;
  }
}

TEST(ManPage, ListsThePagesKeysAsTheTableHasThem) {
  expect_documented(man_key_entries(kPage, "# KEYS"), entries_of(scrivel::page_keys()));
}

TEST(ManPage, ListsTheSearchPromptsKeysAsTheTableHasThem) {
  expect_documented(man_key_entries(kPage, "# KEYS", "## KEYS IN THE SEARCH PROMPT"),
                    entries_of(scrivel::prompt_keys()));
}

// Every option that turns keys on has its entry under OPTIONS, which says what its keys do.
TEST(ManPage, DescribesEveryOptionThatTurnsKeysOn) {
  std::vector<std::string> described;
  for (const ManKeyEntry& entry : man_key_entries(kPage, "# OPTIONS")) {
    described.insert(described.end(), entry.keys.begin(), entry.keys.end());
  }
  for (const auto table : {scrivel::page_keys(), scrivel::prompt_keys()}) {
    for (const KeyRow& row : table) {
      const std::string name = option_name(row.option);
      if (name.empty()) continue;
      SCOPED_TRACE(name);
      EXPECT_NE(std::ranges::find(described, name), described.end());
    }
  }
  for (const char* name :
       {"next_match_key", "previous_match_key", "host_keys", "taken_keys", "unbound_keys"}) {
    EXPECT_NE(std::ranges::find(described, name), described.end()) << name;
  }
}

}  // namespace
