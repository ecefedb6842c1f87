// SPDX-License-Identifier: MIT
// PCRE2 behind the search: compiling with JIT in UTF mode, and matching the visible text of a
// line without a copy when it holds no escape sequence.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "pattern.hpp"

#include <pcre2.h>
#include <utf8proc.h>

#include <cstring>

#include "line_text.hpp"
#include "utf8.hpp"

namespace scrivel {

struct Pattern::Compiled {
  pcre2_code* code = nullptr;
  pcre2_match_data* data = nullptr;
  // The visible text of the line being matched, and where each of its bytes came from.
  std::string visible;
  std::vector<std::size_t> origin;

  Compiled() = default;
  Compiled(const Compiled&) = delete;
  Compiled& operator=(const Compiled&) = delete;
  ~Compiled() {
    pcre2_match_data_free(data);
    pcre2_code_free(code);
  }

  // The line as the terminal shows it, its escape sequences left out; the line itself when it
  // has none, which is most lines and costs no copy.
  std::string_view visible_text(std::string_view line, bool with_origin) {
    if (std::memchr(line.data(), '\x1b', line.size()) == nullptr) {
      if (with_origin) {
        origin.resize(line.size() + 1);
        for (std::size_t i = 0; i <= line.size(); ++i) origin[i] = i;
      }
      return line;
    }
    visible.clear();
    origin.clear();
    for (std::size_t at = 0; at < line.size();) {
      const Token token = next_token(line, at);
      if (token.kind != TokenKind::Escape) {
        visible.append(line.substr(at, token.end - at));
        if (with_origin) {
          for (std::size_t i = at; i < token.end; ++i) origin.push_back(i);
        }
      }
      at = token.end;
    }
    if (with_origin) origin.push_back(line.size());
    return visible;
  }

  int match(std::string_view text, std::size_t start) const {
    return pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), start, 0, data,
                       nullptr);
  }
};

bool has_capital_letter(std::string_view pattern) {
  for (std::size_t at = 0; at < pattern.size();) {
    utf8proc_int32_t c = 0;
    const utf8proc_ssize_t n =
        utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(pattern.data() + at),
                         static_cast<utf8proc_ssize_t>(pattern.size() - at), &c);
    if (n <= 0) {
      ++at;
      continue;
    }
    at += static_cast<std::size_t>(n);
    if (c == '\\') {
      // The escaped character names a class or a character, not a case.
      if (at < pattern.size()) ++at;
      continue;
    }
    if (utf8proc_isupper(c)) return true;
  }
  return false;
}

Result<Pattern> Pattern::compile(std::string_view text, SearchCase search_case) {
  const bool caseless = search_case == SearchCase::Caseless ||
                        (search_case == SearchCase::Smart && !has_capital_letter(text));
  // Lines need not be valid UTF-8: invalid bytes simply match nothing.
  std::uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;
  if (caseless) options |= PCRE2_CASELESS;
  int error = 0;
  PCRE2_SIZE offset = 0;
  auto compiled = std::make_unique<Compiled>();
  compiled->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), options,
                                 &error, &offset, nullptr);
  if (compiled->code == nullptr) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error, message, sizeof message);
    return fail(Error::of_kind(ErrorKind::InvalidInput, reinterpret_cast<const char*>(message)));
  }
  // Without JIT (a platform that lacks it) the interpreter does the same matching, slower.
  (void)pcre2_jit_compile(compiled->code, PCRE2_JIT_COMPLETE);
  compiled->data = pcre2_match_data_create_from_pattern(compiled->code, nullptr);
  if (compiled->data == nullptr) throw std::bad_alloc();
  return Pattern(std::move(compiled), std::string(text), caseless, search_case);
}

Pattern::Pattern(std::unique_ptr<Compiled> compiled, std::string text, bool caseless,
                 SearchCase search_case)
    : compiled_(std::move(compiled)),
      text_(std::move(text)),
      caseless_(caseless),
      search_case_(search_case) {}
Pattern::Pattern(Pattern&&) noexcept = default;
Pattern& Pattern::operator=(Pattern&&) noexcept = default;
Pattern::~Pattern() = default;

bool Pattern::matches(std::string_view line) const {
  return compiled_->match(compiled_->visible_text(line, false), 0) >= 0;
}

template <typename Visit>
void Pattern::each_match(std::string_view text, Visit visit) const {
  const Compiled& c = *compiled_;
  std::size_t start = 0;
  while (start <= text.size() && c.match(text, start) >= 0) {
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(c.data);
    const std::size_t begin = ovector[0], end = ovector[1];
    if (end > begin) {
      visit(begin, end);
      start = end;
    } else {
      // An empty match: go on after the next character, not inside it.
      start = end < text.size() ? next_character(text, end) : end + 1;
    }
  }
}

void Pattern::marks_in(std::string_view line, std::vector<Mark>& marks) const {
  marks.clear();
  Compiled& c = *compiled_;
  const std::string_view text = c.visible_text(line, true);
  each_match(text, [&](std::size_t begin, std::size_t end) {
    const std::size_t from = c.origin[begin], to = c.origin[end - 1] + 1;
    if (!marks.empty() && marks.back().end >= from) {
      marks.back().end = to;
    } else {
      marks.push_back({from, to});
    }
  });
}

bool Pattern::matches_text(std::string_view text) const {
  return compiled_->match(text, 0) >= 0;
}

void Pattern::marks_in_text(std::string_view text, std::vector<Mark>& marks) const {
  marks.clear();
  each_match(text, [&](std::size_t begin, std::size_t end) {
    if (!marks.empty() && marks.back().end >= begin) {
      marks.back().end = end;
    } else {
      marks.push_back({begin, end});
    }
  });
}

std::optional<std::uint64_t> find_matching_line(const Lines& lines, const Pattern& pattern,
                                                std::uint64_t from, std::uint64_t end,
                                                bool backward, SearchStop* stop) {
  TextScratch scratch;
  return find_matching_line(ContentLines(lines, nullptr), pattern, from, end, backward, scratch,
                            stop);
}

}  // namespace scrivel
