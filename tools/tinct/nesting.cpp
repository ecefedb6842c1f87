// SPDX-License-Identifier: MIT
// The nesting of JSON as KSyntaxHighlighting's definition follows it (objects, a key's value,
// arrays, strings), and of JavaScript as far as braces, templates, substitutions, block
// comments and strings go, byte by byte; and the openers that stand for it.
#include "nesting.hpp"

#include <algorithm>
#include <array>

namespace tinct {
namespace {

// A last line up to this long is written into the prefix as it is.
constexpr std::size_t kShortLine = 1024;
// Nesting deeper than this is not followed further: the prefix would be as long, and it is
// copied at every line.
constexpr std::size_t kMostOpen = 512;

bool is_word_byte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '_' || c == '$';
}

// Words after which a slash starts a regular expression rather than a division.
constexpr std::array<std::string_view, 14> kBeforeExpression = {
    "return", "typeof", "instanceof", "in", "of",   "new",   "delete",
    "void",   "throw",  "case",       "do", "else", "yield", "await"};

}  // namespace

std::optional<Nesting> Nesting::for_language(std::string_view definition) {
  if (definition == "JSON") return Nesting(Language::Json);
  if (definition == "JavaScript") return Nesting(Language::JavaScript);
  return std::nullopt;
}

void Nesting::feed(std::string_view lines) {
  while (!lines.empty() && !lost_) {
    const std::size_t feed = lines.find('\n');
    const std::size_t end = feed == std::string_view::npos ? lines.size() : feed + 1;
    line(lines.substr(0, end));
    lines.remove_prefix(end);
  }
}

void Nesting::line(std::string_view text) {
  before_last_ = open_;
  last_short_ = text.size() <= kShortLine;
  if (last_short_) last_.assign(text);
  if (language_ == Language::Json) {
    json_line(text);
  } else {
    javascript_line(text);
  }
  lost_ = open_.size() > kMostOpen;
}

void Nesting::json_line(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const Open top = open_.empty() ? Open::Comment : open_.back();  // Comment: none in JSON
    if (top == Open::String) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        open_.pop_back();
      }
      continue;
    }
    switch (top) {
      case Open::Object:  // a key, its colon, or the end
        if (c == '"') open_.push_back(Open::String);
        if (c == ':') open_.push_back(Open::Value);
        if (c == '}') open_.pop_back();
        break;
      case Open::Value:
        // The value ends before a comma or a closing brace, which the object then reads.
        if (c == ',' || c == '}') {
          open_.pop_back();
          --i;
          break;
        }
        [[fallthrough]];
      case Open::Array:
        if (top == Open::Array && c == ']') open_.pop_back();
        [[fallthrough]];
      default:  // at the top, only an object or an array opens
        if (c == '{') open_.push_back(Open::Object);
        if (c == '[') open_.push_back(Open::Array);
        if (c == '"' && top != Open::Comment) open_.push_back(Open::String);
        break;
    }
  }
}

void Nesting::javascript_line(std::string_view text) {
  // A string continued from the line before ends on this one, unless it ends with a backslash
  // too.
  const auto string_to = [&](std::size_t i, char quote) {
    for (; i < text.size(); ++i) {
      if (text[i] == '\\') {
        ++i;
      } else if (text[i] == quote || text[i] == '\n') {
        return i;
      }
    }
    return i;
  };
  const auto continued = [&](std::size_t end) {
    std::string_view rest = text.substr(0, end);
    while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r')) rest.remove_suffix(1);
    return rest.ends_with('\\');
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const Open top = open_.empty() ? Open::Object : open_.back();
    const char c = text[i];
    if (top == Open::Comment || top == Open::DocComment) {
      const std::size_t end = text.find("*/", i);
      if (end == std::string_view::npos) return;
      open_.pop_back();
      i = end + 2;
      continue;
    }
    if (top == Open::QuotedString || top == Open::ApostropheString) {
      const std::size_t end = string_to(i, top == Open::QuotedString ? '"' : '\'');
      if (end < text.size() && text[end] != '\n') {
        open_.pop_back();
        i = end + 1;
        regex_allowed_ = false;
        continue;
      }
      if (!continued(end)) open_.pop_back();
      return;
    }
    if (top == Open::Template) {
      if (c == '\\') {
        i += 2;
      } else if (c == '`') {
        open_.pop_back();
        regex_allowed_ = false;
        ++i;
      } else if (c == '$' && i + 1 < text.size() && text[i + 1] == '{') {
        open_.push_back(Open::Substitution);
        regex_allowed_ = true;
        i += 2;
      } else {
        ++i;
      }
      continue;
    }
    // Code, at the top or within braces or a substitution.
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      return;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const std::string_view rest = text.substr(i);
      const bool doc =
          (rest.starts_with("/**") || rest.starts_with("/*!")) && !rest.starts_with("/**/");
      open_.push_back(doc ? Open::DocComment : Open::Comment);
      i += doc ? 3 : 2;
    } else if (c == '/' && regex_allowed_) {
      // A regular expression: to its closing slash on this line, outside a class.
      bool in_class = false;
      for (++i; i < text.size() && text[i] != '\n'; ++i) {
        if (text[i] == '\\') {
          ++i;
        } else if (text[i] == '[') {
          in_class = true;
        } else if (text[i] == ']') {
          in_class = false;
        } else if (text[i] == '/' && !in_class) {
          break;
        }
      }
      ++i;
      while (i < text.size() && is_word_byte(text[i])) ++i;
      regex_allowed_ = false;
    } else if (c == '"' || c == '\'') {
      const std::size_t end = string_to(i + 1, c);
      if (end < text.size() && text[end] == c) {
        i = end + 1;
        regex_allowed_ = false;
        continue;
      }
      if (continued(end)) open_.push_back(c == '"' ? Open::QuotedString : Open::ApostropheString);
      return;
    } else if (c == '`') {
      open_.push_back(Open::Template);
      ++i;
    } else if (c == '{') {
      open_.push_back(Open::Object);
      regex_allowed_ = true;
      ++i;
    } else if (c == '}') {
      if (!open_.empty() && (top == Open::Object || top == Open::Substitution)) open_.pop_back();
      regex_allowed_ = true;
      ++i;
    } else if (is_word_byte(c)) {
      const std::size_t start = i;
      while (i < text.size() && is_word_byte(text[i])) ++i;
      const std::string_view word = text.substr(start, i - start);
      regex_allowed_ = std::find(kBeforeExpression.begin(), kBeforeExpression.end(), word) !=
                       kBeforeExpression.end();
    } else {
      regex_allowed_ = c != ')' && c != ']';
      ++i;
    }
  }
}

std::string Nesting::openers(const std::vector<Open>& open) {
  std::string out;
  for (const Open opened : open) {
    switch (opened) {
      case Open::Object:
        out += '{';
        break;
      case Open::Value:
        out += ':';
        break;
      case Open::Array:
        out += '[';
        break;
      case Open::Template:
        out += '`';
        break;
      case Open::Substitution:
        out += "${";
        break;
      case Open::Comment:
        out += "/*";
        break;
      case Open::DocComment:
        out += "/**";
        break;
      case Open::String:
        out += '"';
        break;
      case Open::QuotedString:
        out += "\"\\";
        break;
      case Open::ApostropheString:
        out += "'\\";
        break;
    }
  }
  return out;
}

std::string Nesting::prefix() const {
  if (lost_) return {};
  std::string out = openers(last_short_ ? before_last_ : open_);
  if (!out.empty()) out += '\n';
  if (last_short_) out += last_;
  return out;
}

}  // namespace tinct
