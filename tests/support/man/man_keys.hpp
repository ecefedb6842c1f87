// SPDX-License-Identifier: MIT
// The key entries of a man page's source (scdoc), so that a test can hold them against the
// tables they describe: in a section, or a subsection of one, every line that opens with a key
// in bold (or an option in italics) and is followed by an indented description.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace scrivel::testing {

struct ManKeyEntry {
  std::vector<std::string> keys;  // "Ctrl-F", "/ Enter"
  std::string option;             // the option in parentheses after the keys, if any
  std::string description;        // the first line of the description, lower case at first
  friend bool operator==(const ManKeyEntry&, const ManKeyEntry&) = default;
};

// A key as the page writes it, without its bold or italic marks: "*/* *Enter*" is "/ Enter".
inline std::string unmarked(std::string_view text) {
  std::string out;
  std::istringstream words{std::string(text)};
  for (std::string word; words >> word;) {
    while (!word.empty() && (word.front() == '*' || word.front() == '_')) word.erase(0, 1);
    while (!word.empty() && (word.back() == '*' || word.back() == '_')) word.pop_back();
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

// The entries of section `section` ("# KEYS"), or of its subsection `subsection`
// ("## KEYS IN THE SEARCH PROMPT"): those before its first subsection when that is empty.
inline std::vector<ManKeyEntry> man_key_entries(const std::string& path, std::string_view section,
                                                std::string_view subsection = {}) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::vector<ManKeyEntry> entries;
  bool in_section = false, in_part = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.starts_with("# ")) {
      in_section = line == section;
      in_part = in_section && subsection.empty();
      continue;
    }
    if (in_section && line.starts_with("## ")) {
      in_part = line == subsection;
      continue;
    }
    if (!in_part || line.empty() || (line[0] != '*' && line[0] != '_')) continue;
    if (i + 1 == lines.size() || !lines[i + 1].starts_with('\t')) continue;
    ManKeyEntry entry;
    std::string_view keys = line;
    if (keys.ends_with(")")) {
      const std::size_t open = keys.rfind(" (");
      entry.option = unmarked(keys.substr(open + 2, keys.size() - open - 3));
      keys = keys.substr(0, open);
    }
    for (std::size_t comma; (comma = keys.find(", ")) != std::string_view::npos;) {
      entry.keys.push_back(unmarked(keys.substr(0, comma)));
      keys.remove_prefix(comma + 2);
    }
    entry.keys.push_back(unmarked(keys));
    entry.description = lines[i + 1].substr(1);
    if (!entry.description.empty()) {
      entry.description[0] = static_cast<char>(std::tolower(entry.description[0]));
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace scrivel::testing
