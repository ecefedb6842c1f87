// SPDX-License-Identifier: MIT
// The viewer's man page lists its keys as its key list does: the pager's with the viewer's
// options, then the viewer's own, in order, each description starting as the list's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "man_keys.hpp"
#include "scrivel/options.hpp"
#include "viewer.hpp"

namespace {

TEST(ManPage, ListsTheKeysOfTheViewersKeyList) {
  const auto page = scrivel::testing::man_key_entries(
      std::string(SCRIVEL_DOC_DIR) + "/tinct-scrivel.1.scd", "# KEYS");
  const std::vector<scrivel::KeyHelp> list = scrivel::key_list(tinct_scrivel::pager_options());
  ASSERT_EQ(page.size(), list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(list[i].keys);
    std::vector<std::string> keys;
    for (std::string_view rest = list[i].keys;;) {
      const std::size_t comma = rest.find(", ");
      keys.emplace_back(rest.substr(0, comma));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 2);
    }
    EXPECT_EQ(page[i].keys, keys);
    EXPECT_EQ(page[i].option, "");
    EXPECT_TRUE(page[i].description.starts_with(list[i].action)) << page[i].description;
  }
}

}  // namespace
