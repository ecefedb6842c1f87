// SPDX-License-Identifier: MIT
// PCRE2 in UTF mode behind `&`, compiled with JIT where the platform has it.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "line_filter.hpp"

#include <pcre2.h>

#include <algorithm>
#include <new>

#include "rows.hpp"

namespace scrivel_program {
namespace {

// A capital letter outside an escape (\S and \W are no capitals).
bool has_capital(std::string_view pattern) {
  for (std::size_t at = 0; at < pattern.size(); ++at) {
    if (pattern[at] == '\\') {
      ++at;
      continue;
    }
    if (pattern[at] >= 'A' && pattern[at] <= 'Z') return true;
  }
  return false;
}

}  // namespace

struct LineFilter::Compiled {
  pcre2_code* code = nullptr;
  pcre2_match_data* data = nullptr;
  Compiled() = default;
  Compiled(const Compiled&) = delete;
  Compiled& operator=(const Compiled&) = delete;
  ~Compiled() {
    pcre2_match_data_free(data);
    pcre2_code_free(code);
  }
};

LineFilter::LineFilter(std::unique_ptr<Compiled> compiled, bool invert)
    : compiled_(std::move(compiled)), invert_(invert) {}
LineFilter::LineFilter(LineFilter&&) noexcept = default;
LineFilter& LineFilter::operator=(LineFilter&&) noexcept = default;
LineFilter::~LineFilter() = default;

scrivel::Result<LineFilter> LineFilter::compile(std::string_view pattern, bool invert,
                                                scrivel::SearchCase search_case) {
  std::uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
  const bool caseless = search_case == scrivel::SearchCase::Caseless ||
                        (search_case == scrivel::SearchCase::Smart && !has_capital(pattern));
  if (caseless) options |= PCRE2_CASELESS;
  int error = 0;
  PCRE2_SIZE offset = 0;
  auto compiled = std::make_unique<Compiled>();
  compiled->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                 options, &error, &offset, nullptr);
  if (compiled->code == nullptr) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error, message, sizeof message);
    return scrivel::fail(scrivel::Error::of_kind(scrivel::ErrorKind::InvalidInput,
                                                 reinterpret_cast<const char*>(message)));
  }
  (void)pcre2_jit_compile(compiled->code, PCRE2_JIT_COMPLETE);
  compiled->data = pcre2_match_data_create_from_pattern(compiled->code, nullptr);
  if (compiled->data == nullptr) throw std::bad_alloc();
  return LineFilter(std::move(compiled), invert);
}

bool LineFilter::shows(std::string_view line) {
  const std::string_view text = visible_text(line, scratch_);
  const int found = pcre2_match(compiled_->code, reinterpret_cast<PCRE2_SPTR>(text.data()),
                                text.size(), 0, 0, compiled_->data, nullptr);
  return (found >= 0) != invert_;
}

}  // namespace scrivel_program
