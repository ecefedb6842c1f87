// SPDX-License-Identifier: MIT
// The content rules: one pass over a line that turns what must not reach the terminal into
// text, and a word-wise test that lets a line with nothing to turn go through uncopied.
#include "content.hpp"

#include <fmt/format.h>
#include <utf8proc.h>

#include <cstdint>
#include <cstring>
#include <iterator>

#include "row_prefix.hpp"

namespace scrivel_program {
namespace {

constexpr char kEsc = '\x1b';
constexpr char kBackspace = '\b';
constexpr std::string_view kReverseOn = "\x1b[7m";
constexpr std::string_view kReverseOff = "\x1b[27m";
// SGR 0, one byte shorter: reverse video off where it is the only attribute in force.
constexpr std::string_view kAllOff = "\x1b[m";
// OSC 8 with an empty URI: the end of a hyperlink.
constexpr std::string_view kLinkEnd = "\x1b]8;;\x1b\\";

constexpr bool is_printable_ascii(unsigned char byte) {
  return byte >= 0x20 && byte < 0x7f;
}

// Whether every byte of `line` is printable ASCII or a tab, eight bytes a step: a byte with its
// high bit set, one below 0x20 or DEL ends it, and only a word that holds a byte below 0x20
// (perhaps a tab) is looked at byte by byte.
bool is_plain(std::string_view line) {
  constexpr std::uint64_t kOnes = 0x0101010101010101, kHigh = 0x8080808080808080;
  const char* bytes = line.data();
  const std::size_t size = line.size();
  std::size_t at = 0;
  for (; at + 8 <= size; at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes + at, 8);
    const std::uint64_t del = word ^ (kOnes * 0x7f);
    if (((word & kHigh) | ((del - kOnes) & ~del & kHigh)) != 0) return false;
    if ((((word - kOnes * 0x20) & ~word & kHigh)) != 0) {
      for (std::size_t i = at; i < at + 8; ++i) {
        if (bytes[i] < 0x20 && bytes[i] != '\t') return false;
      }
    }
  }
  for (; at < size; ++at) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (!is_printable_ascii(byte) && byte != '\t') return false;
  }
  return true;
}

// The code point of the UTF-8 sequence at `at` and its length, or length 0 when the bytes there
// are no valid sequence (overlong forms, surrogates and code points past U+10FFFF included).
struct Decoded {
  std::int32_t code_point = 0;
  std::size_t length = 0;
};

Decoded decode(std::string_view text, std::size_t at) {
  utf8proc_int32_t code_point = 0;
  const utf8proc_ssize_t length =
      utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + at),
                       static_cast<utf8proc_ssize_t>(text.size() - at), &code_point);
  if (length <= 0) return {};
  return {code_point, static_cast<std::size_t>(length)};
}

constexpr bool is_c1_control(std::int32_t code_point) {
  return code_point >= 0x80 && code_point < 0xa0;
}

// The length of the printable character at `at`: printable ASCII, or a valid UTF-8 sequence of
// no C1 control; 0 for anything else (a tab, a control character, an invalid byte).
std::size_t printable_length(std::string_view text, std::size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  if (byte < 0x80) return is_printable_ascii(byte) ? 1 : 0;
  const Decoded decoded = decode(text, at);
  return is_c1_control(decoded.code_point) ? 0 : decoded.length;
}

// ESC [ params m, the params digits, ";" and ":": the sequence's length, or 0.
std::size_t sgr_length(std::string_view text, std::size_t at) {
  std::size_t end = at + 1;
  if (end >= text.size() || text[end] != '[') return 0;
  for (++end; end < text.size(); ++end) {
    const char c = text[end];
    if (c == 'm') return end + 1 - at;
    if (!(c >= '0' && c <= '9') && c != ';' && c != ':') return 0;
  }
  return 0;
}

// ESC ] 8 ; params ; URI, ended by BEL or ESC \ within the text, the params and the URI of
// printable ASCII without blanks (and no ";" in the params): the sequence's length, or 0.
// `opens` tells a link's start (a URI) from its end (none).
std::size_t hyperlink_length(std::string_view text, std::size_t at, bool& opens) {
  constexpr std::string_view kIntroducer = "\x1b]8;";
  if (text.substr(at, kIntroducer.size()) != kIntroducer) return 0;
  const auto is_uri_byte = [](char c) { return c > 0x20 && c < 0x7f; };
  std::size_t end = at + kIntroducer.size();
  while (end < text.size() && is_uri_byte(text[end]) && text[end] != ';') ++end;
  if (end >= text.size() || text[end] != ';') return 0;
  const std::size_t uri = ++end;
  while (end < text.size() && is_uri_byte(text[end])) ++end;
  opens = end > uri;
  if (end < text.size() && text[end] == '\a') return end + 1 - at;
  if (end + 1 < text.size() && text[end] == kEsc && text[end + 1] == '\\') return end + 2 - at;
  return 0;
}

// The cell that a run of overstrikes makes: the bytes it takes and what it shows. A character
// struck over by itself is bold, one struck over by "_" underlined.
struct Cell {
  std::size_t end = 0;
  std::string_view shown;
  bool bold = false;
  bool underline = false;
};

// The cell whose first character is at `at`, `length` bytes, with a backspace after it.
Cell overstrike_cell(std::string_view text, std::size_t at, std::size_t length) {
  Cell cell;
  bool underscore = false;
  std::string_view last_underscore;
  const auto each_character = [&](auto&& visit) {
    std::size_t position = at, size = length;
    for (;;) {
      visit(text.substr(position, size));
      position += size;
      if (position + 1 >= text.size() || text[position] != kBackspace) break;
      size = printable_length(text, position + 1);
      if (size == 0) break;
      ++position;
    }
    cell.end = position;
  };
  each_character([&](std::string_view c) {
    if (c == "_") {
      underscore = true;
      last_underscore = c;
    } else {
      cell.shown = c;
    }
  });
  if (cell.shown.empty()) cell.shown = last_underscore;
  int times = 0;
  each_character([&](std::string_view c) { times += c == cell.shown ? 1 : 0; });
  cell.bold = times > 1;
  cell.underline = underscore && cell.shown != "_";
  return cell;
}

// The line being built, with the attributes it has turned on: the overstrikes' bold and
// underline, the reverse video of a run of carets, a hyperlink not yet ended.
class Builder {
 public:
  explicit Builder(std::string& out) : out_(out) {}

  // Text shown as it is, with the overstrike attributes given.
  void text(std::string_view bytes, bool bold = false, bool underline = false) {
    end_reverse();
    attributes(bold, underline);
    out_ += bytes;
  }
  // A stand-in for a byte or a character that is not sent: "^[", "<FF>", "<U+009B>".
  void stand_in(std::string_view bytes) {
    attributes(false, false);
    if (!reverse_) out_ += kReverseOn;
    reverse_ = true;
    out_ += bytes;
  }
  // An escape sequence of the input, passed on with the line's own attributes in force.
  void escape(std::string_view bytes) {
    end_reverse();
    attributes(false, false);
    out_ += bytes;
    if (bytes.starts_with("\x1b[") && bytes.ends_with('m')) {
      own_attributes_ = true;
      own_state_.apply(bytes);
    }
  }
  void hyperlink(std::string_view bytes, bool opens) {
    escape(bytes);
    link_open_ = opens;
  }
  // The line's colours and link end with it, so that no row after it shows them.
  void finish() {
    end_reverse();
    attributes(false, false);
    if (!own_state_.at_defaults()) out_ += kAllOff;
    if (link_open_) out_ += kLinkEnd;
  }

 private:
  // Reverse video is the only attribute in force while a stand-in shows (the overstrikes' are
  // off), unless an SGR of the line came before: without one, SGR 0 turns it off as SGR 27 does.
  // A binary input holds a stand-in span every few bytes, and the byte saved is one in ten.
  void end_reverse() {
    if (reverse_) out_ += own_attributes_ ? kReverseOff : kAllOff;
    reverse_ = false;
  }
  // One SGR from the attributes in force to these: 1 and 22 for bold, 4 and 24 for underline.
  void attributes(bool bold, bool underline) {
    if (bold == bold_ && underline == underline_) return;
    out_ += "\x1b[";
    if (bold != bold_) out_ += bold ? "1" : "22";
    if (bold != bold_ && underline != underline_) out_ += ';';
    if (underline != underline_) out_ += underline ? "4" : "24";
    out_ += 'm';
    bold_ = bold;
    underline_ = underline;
  }

  std::string& out_;
  bool bold_ = false;
  bool underline_ = false;
  bool reverse_ = false;
  bool link_open_ = false;
  bool own_attributes_ = false;  // an SGR of the line has passed
  scrivel::SgrState own_state_;  // what the line's own SGR sequences leave in force
};

// "^@" to "^_" for the bytes below 0x20, "^?" for DEL.
std::string_view caret(unsigned char byte, char (&buffer)[2]) {
  buffer[0] = '^';
  buffer[1] = static_cast<char>(byte ^ 0x40);
  return {buffer, 2};
}

}  // namespace

std::string_view display_line(std::string_view raw, const ContentRules& rules,
                              std::string& scratch) {
  if (is_plain(raw)) return raw;
  scratch.clear();
  scratch.reserve(raw.size() + 32);
  Builder line(scratch);
  const std::size_t size = raw.size();
  for (std::size_t at = 0; at < size;) {
    const auto byte = static_cast<unsigned char>(raw[at]);
    // A run of printable ASCII and tabs goes at once, but for a last character that a
    // backspace strikes over.
    if (is_printable_ascii(byte) || byte == '\t') {
      std::size_t end = at + 1;
      while (end < size &&
             (is_printable_ascii(static_cast<unsigned char>(raw[end])) || raw[end] == '\t')) {
        ++end;
      }
      if (end < size && raw[end] == kBackspace && raw[end - 1] != '\t') --end;
      if (end > at) {
        line.text(raw.substr(at, end - at));
        at = end;
        continue;
      }
    }
    if (byte == kEsc) {
      bool opens = false;
      if (const std::size_t length = rules.colour ? sgr_length(raw, at) : 0) {
        line.escape(raw.substr(at, length));
        at += length;
        continue;
      }
      if (const std::size_t length = rules.hyperlinks ? hyperlink_length(raw, at, opens) : 0) {
        line.hyperlink(raw.substr(at, length), opens);
        at += length;
        continue;
      }
    }
    if (const std::size_t length = printable_length(raw, at)) {
      if (at + length + 1 < size && raw[at + length] == kBackspace &&
          printable_length(raw, at + length + 1) != 0) {
        const Cell cell = overstrike_cell(raw, at, length);
        line.text(cell.shown, cell.bold, cell.underline);
        at = cell.end;
      } else {
        line.text(raw.substr(at, length));
        at += length;
      }
      continue;
    }
    if (byte < 0x20 || byte == 0x7f) {
      char buffer[2];
      line.stand_in(caret(byte, buffer));
      ++at;
      continue;
    }
    // A C1 control character, or a byte that starts no valid sequence.
    const Decoded decoded = decode(raw, at);
    char buffer[16];
    if (decoded.length != 0) {
      const auto end = fmt::format_to(buffer, "<U+{:04X}>", decoded.code_point);
      line.stand_in({buffer, static_cast<std::size_t>(end - buffer)});
      at += decoded.length;
    } else {
      const auto end = fmt::format_to(buffer, "<{:02X}>", byte);
      line.stand_in({buffer, static_cast<std::size_t>(end - buffer)});
      ++at;
    }
  }
  line.finish();
  return scratch;
}

std::string printable_name(std::string_view name) {
  std::string shown;
  for (std::size_t at = 0; at < name.size();) {
    const auto byte = static_cast<unsigned char>(name[at]);
    if (const std::size_t length = printable_length(name, at)) {
      shown += name.substr(at, length);
      at += length;
    } else if (byte < 0x20 || byte == 0x7f) {
      char buffer[2];
      shown += caret(byte, buffer);
      ++at;
    } else if (const Decoded decoded = decode(name, at); decoded.length != 0) {
      fmt::format_to(std::back_inserter(shown), "<U+{:04X}>", decoded.code_point);
      at += decoded.length;
    } else {
      fmt::format_to(std::back_inserter(shown), "<{:02X}>", byte);
      ++at;
    }
  }
  return shown;
}

}  // namespace scrivel_program
