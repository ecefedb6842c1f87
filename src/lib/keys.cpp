// SPDX-License-Identifier: MIT
// Decodes xterm input bytes into key presses and mouse events: the key tables, then the
// recognisers that read them.
#include "keys.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>

#include "escape.hpp"
#include "utf8.hpp"

namespace scrivel {
namespace {

using escape::kEsc;

// No key's sequence is longer; a longer one is dropped rather than held.
constexpr std::size_t kMaxSequence = 32;

struct ByteKey {
  char byte;
  Key key;
};

// Single bytes that are keys of their own rather than characters or Control letters.
constexpr ByteKey kByteKeys[] = {
    {'\x00', Key::Null},
    {'\t', Key::Tab},
    {'\r', Key::Enter},
    {'\x7f', Key::Backspace},
};

struct KeySequence {
  std::string_view bytes;
  Key key;
};

constexpr KeySequence kSequences[] = {
    // Cursor keys, Home and End in normal cursor mode.
    {"\x1b[A", Key::Up},
    {"\x1b[B", Key::Down},
    {"\x1b[C", Key::Right},
    {"\x1b[D", Key::Left},
    {"\x1b[H", Key::Home},
    {"\x1b[F", Key::End},
    // The same in application cursor mode (SS3).
    {"\x1bOA", Key::Up},
    {"\x1bOB", Key::Down},
    {"\x1bOC", Key::Right},
    {"\x1bOD", Key::Left},
    {"\x1bOH", Key::Home},
    {"\x1bOF", Key::End},
    // Editing keypad, VT220 style; 7 and 8 are rxvt's Home and End.
    {"\x1b[1~", Key::Home},
    {"\x1b[2~", Key::Insert},
    {"\x1b[3~", Key::Delete},
    {"\x1b[4~", Key::End},
    {"\x1b[5~", Key::PageUp},
    {"\x1b[6~", Key::PageDown},
    {"\x1b[7~", Key::Home},
    {"\x1b[8~", Key::End},
    // Shift with Tab.
    {"\x1b[Z", Key::BackTab},
    // Function keys: F1 to F4 as SS3, F5 to F12 numbered with gaps at 16 and 22.
    {"\x1bOP", Key::function(1)},
    {"\x1bOQ", Key::function(2)},
    {"\x1bOR", Key::function(3)},
    {"\x1bOS", Key::function(4)},
    {"\x1b[15~", Key::function(5)},
    {"\x1b[17~", Key::function(6)},
    {"\x1b[18~", Key::function(7)},
    {"\x1b[19~", Key::function(8)},
    {"\x1b[20~", Key::function(9)},
    {"\x1b[21~", Key::function(10)},
    {"\x1b[23~", Key::function(11)},
    {"\x1b[24~", Key::function(12)},
    // F1 to F4 as VT220 keyboards and PuTTY send them.
    {"\x1b[11~", Key::function(1)},
    {"\x1b[12~", Key::function(2)},
    {"\x1b[13~", Key::function(3)},
    {"\x1b[14~", Key::function(4)},
};

// Keys with modifiers held; '_' stands for the xterm modifier parameter.
constexpr KeySequence kModifiedTemplates[] = {
    // Cursor keys, Home and End.
    {"\x1b[1;_A", Key::Up},
    {"\x1b[1;_B", Key::Down},
    {"\x1b[1;_C", Key::Right},
    {"\x1b[1;_D", Key::Left},
    {"\x1b[1;_H", Key::Home},
    {"\x1b[1;_F", Key::End},
    // Editing keypad.
    {"\x1b[2;_~", Key::Insert},
    {"\x1b[3;_~", Key::Delete},
    {"\x1b[5;_~", Key::PageUp},
    {"\x1b[6;_~", Key::PageDown},
    // Function keys.
    {"\x1b[1;_P", Key::function(1)},
    {"\x1b[1;_Q", Key::function(2)},
    {"\x1b[1;_R", Key::function(3)},
    {"\x1b[1;_S", Key::function(4)},
    {"\x1b[15;_~", Key::function(5)},
    {"\x1b[17;_~", Key::function(6)},
    {"\x1b[18;_~", Key::function(7)},
    {"\x1b[19;_~", Key::function(8)},
    {"\x1b[20;_~", Key::function(9)},
    {"\x1b[21;_~", Key::function(10)},
    {"\x1b[23;_~", Key::function(11)},
    {"\x1b[24;_~", Key::function(12)},
};

struct ModifierParameter {
  char digit;
  Modifiers modifiers;
};

// xterm sends 1 + (Shift 1, Alt 2, Control 4); our flags are numbered differently.
constexpr ModifierParameter kModifierParameters[] = {
    {'2', Modifiers::Shift},
    {'3', Modifiers::Alt},
    {'4', Modifiers::Shift | Modifiers::Alt},
    {'5', Modifiers::Control},
    {'6', Modifiers::Shift | Modifiers::Control},
    {'7', Modifiers::Alt | Modifiers::Control},
    {'8', Modifiers::Shift | Modifiers::Alt | Modifiers::Control},
};

struct MouseModifier {
  unsigned bit;
  Modifiers modifiers;
};

// Modifier bits of an SGR mouse report's button number.
constexpr MouseModifier kMouseModifiers[] = {
    {4, Modifiers::Shift},
    {8, Modifiers::Alt},
    {16, Modifiers::Control},
};
constexpr unsigned kMouseMotionBit = 32;

struct KnownSequence {
  std::string bytes;
  KeyPress press;
};

// The fixed sequences and every template with every modifier parameter, expanded once.
const std::vector<KnownSequence>& known_sequences() {
  static const std::vector<KnownSequence> table = [] {
    std::vector<KnownSequence> all;
    for (const auto& [bytes, key] : kSequences) all.push_back({std::string(bytes), {key}});
    for (const auto& [bytes, key] : kModifiedTemplates) {
      for (const auto& [digit, modifiers] : kModifierParameters) {
        std::string expanded(bytes);
        expanded[expanded.find('_')] = digit;
        all.push_back({std::move(expanded), {key, modifiers}});
      }
    }
    return all;
  }();
  return table;
}

std::optional<KeyPress> find_sequence(std::string_view bytes) {
  const auto& table = known_sequences();
  const auto it = std::ranges::find(table, bytes, &KnownSequence::bytes);
  if (it == table.end()) return std::nullopt;
  return it->press;
}

// Whether the bytes at hand may still be followed by the rest of a cut sequence.
enum class More { MayCome, Ended };

enum class Answer { Complete, Partial, NotMine };

// What a recogniser makes of the bytes at the front of the input. A complete match without an
// event used bytes that form no key.
struct Match {
  Answer answer = Answer::NotMine;
  std::size_t size = 0;
  std::optional<TerminalEvent> event;
};

constexpr Match kPartial{Answer::Partial, 0, std::nullopt};
constexpr Match kNotMine{Answer::NotMine, 0, std::nullopt};

Match complete(std::size_t size, std::optional<TerminalEvent> event = std::nullopt) {
  return {Answer::Complete, size, std::move(event)};
}

bool in_range(char c, unsigned char low, unsigned char high) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= low && byte <= high;
}

KeyPress character(char32_t c) {
  const bool upper = c >= U'A' && c <= U'Z';
  return {Key::character(c), upper ? Modifiers::Shift : Modifiers::None};
}

KeyPress ascii_key(char c) {
  const auto byte = static_cast<unsigned char>(c);
  const auto named = std::ranges::find(kByteKeys, c, &ByteKey::byte);
  if (named != std::end(kByteKeys)) return {named->key};
  // 0x01 to 0x1A are Control with a to z; 0x1C to 0x1F Control with \ ] ^ _.
  if (byte <= 0x1a) return {Key::character(byte + 0x60), Modifiers::Control};
  if (byte < 0x20) return {Key::character(byte + 0x40), Modifiers::Control};
  return character(byte);
}

// One key that does not start with ESC: a control byte, an ASCII character or a UTF-8 one.
Match recognise_plain(std::string_view s, More more) {
  if (in_range(s[0], 0x00, 0x7f)) return complete(1, ascii_key(s[0]));
  const FrontCharacter front = front_character(s);
  if (front.kind == FrontCharacter::Kind::Whole)
    return complete(front.size, character(front.code_point));
  if (front.kind == FrontCharacter::Kind::Cut && more == More::MayCome) return kPartial;
  // Dropping only the first byte lets a valid character right after it through.
  return complete(1);
}

// ESC < button ; column ; row, then M for a press or motion and m for a release. Columns and
// rows arrive counted from 1.
std::optional<MouseEvent> parse_sgr_mouse(std::string_view sequence) {
  constexpr std::string_view kIntroducer = "\x1b[<";
  if (!sequence.starts_with(kIntroducer)) return std::nullopt;
  const char final_byte = sequence.back();
  if (final_byte != 'M' && final_byte != 'm') return std::nullopt;

  unsigned fields[3] = {};
  const char* at = sequence.data() + kIntroducer.size();
  const char* const end = sequence.data() + sequence.size() - 1;
  for (std::size_t i = 0; i < 3; ++i) {
    if (i > 0 && (at == end || *at++ != ';')) return std::nullopt;
    const auto [next, error] = std::from_chars(at, end, fields[i]);
    if (error != std::errc{}) return std::nullopt;
    at = next;
  }
  const auto [button, column, row] = fields;
  if (at != end || button > 0xff || column == 0 || row == 0 || column > 0x10000 || row > 0x10000) {
    return std::nullopt;
  }

  MouseEvent event;
  unsigned flags = kMouseMotionBit;
  for (const auto& [bit, modifiers] : kMouseModifiers) {
    if (button & bit) event.modifiers |= modifiers;
    flags |= bit;
  }
  event.button = static_cast<std::uint8_t>(button & ~flags);
  event.action = (button & kMouseMotionBit) ? MouseAction::Move
                 : final_byte == 'm'        ? MouseAction::Release
                                            : MouseAction::Press;
  event.column = static_cast<std::uint16_t>(column - 1);
  event.row = static_cast<std::uint16_t>(row - 1);
  return event;
}

// CSI: ESC [, parameter and intermediate bytes, one final byte. Any complete one is used whole,
// known or not, so the next key starts in step.
Match recognise_csi(std::string_view s, More more) {
  const escape::Extent extent = escape::csi(s, 2);
  if (extent.how != escape::End::Here) {
    if (extent.how == escape::End::Beyond && more == More::MayCome) return kPartial;
    // ESC [ with nothing of a sequence after it is Alt with "["; a sequence broken off by a byte
    // that cannot continue it is dropped up to that byte.
    return extent.end == 2 ? kNotMine : complete(extent.end);
  }
  const std::string_view sequence = s.substr(0, extent.end);
  // A sequence too long to hold when cut is no key when whole either, so cut reads decode alike.
  if (sequence.size() > kMaxSequence) return complete(sequence.size());
  if (auto press = find_sequence(sequence)) return complete(sequence.size(), *press);
  if (auto mouse = parse_sgr_mouse(sequence)) return complete(sequence.size(), *mouse);
  return complete(sequence.size());
}

// SS3: ESC O and one final byte.
Match recognise_ss3(std::string_view s, More more) {
  if (s.size() == 2) return more == More::MayCome ? kPartial : kNotMine;
  if (!escape::is_final_byte(s[2])) return kNotMine;
  if (auto press = find_sequence(s.substr(0, 3))) return complete(3, *press);
  return complete(3);
}

// A control sequence opened by the ESC at the front, or not mine.
Match recognise_sequence(std::string_view s, More more) {
  if (s.size() < 2) return kNotMine;
  switch (escape::kind_after_esc(s[1])) {
    case escape::Kind::Csi:
      return recognise_csi(s, more);
    case escape::Kind::Ss3:
      return recognise_ss3(s, more);
    default:
      return kNotMine;
  }
}

// One ESC more in front of a key: the same key with Alt. In front of anything else (bytes that
// form no key, a mouse report) the ESC is Esc on its own.
Match with_alt(Match key) {
  if (key.answer != Answer::Complete) return key;
  if (auto* press = key.event ? std::get_if<KeyPress>(&*key.event) : nullptr) {
    press->modifiers |= Modifiers::Alt;
    ++key.size;
    return key;
  }
  return complete(1, KeyPress{Key::Esc});
}

Match recognise_escape(std::string_view s, More more) {
  if (s.size() == 1) return more == More::MayCome ? kPartial : complete(1, KeyPress{Key::Esc});
  if (s[1] == kEsc) {
    // ESC ESC is Esc, unless the second ESC opens a key's sequence: then it is that key with Alt.
    if (s.size() == 2 && more == More::MayCome) return kPartial;
    Match inner = recognise_sequence(s.substr(1), more);
    if (inner.answer == Answer::NotMine) return complete(2, KeyPress{Key::Esc});
    return with_alt(std::move(inner));
  }
  Match sequence = recognise_sequence(s, more);
  if (sequence.answer != Answer::NotMine) return sequence;
  return with_alt(recognise_plain(s.substr(1), more));
}

Match recognise(std::string_view s, More more) {
  return s[0] == kEsc ? recognise_escape(s, more) : recognise_plain(s, more);
}

// Decodes keys from the front of `s` until it is used up or ends in a cut sequence, which is
// returned.
std::string_view decode_keys(std::string_view s, More more, std::vector<TerminalEvent>& out) {
  while (!s.empty()) {
    Match match = recognise(s, more);
    if (match.answer != Answer::Complete) break;
    if (match.event) out.push_back(std::move(*match.event));
    s.remove_prefix(match.size);
  }
  return s;
}

// The number of bytes at the front of `s` that still belong to a dropped, overlong CSI, and
// whether its end is among them.
std::pair<std::size_t, bool> overlong_tail(std::string_view s) {
  const escape::Extent rest = escape::csi(s, 0);
  return {rest.end, rest.how != escape::End::Beyond};
}

}  // namespace

void KeyDecoder::decode(std::string_view bytes, std::vector<TerminalEvent>& out) {
  pending_.append(bytes);
  std::string_view rest = pending_;
  if (dropping_) {
    const auto [size, ended] = overlong_tail(rest);
    rest.remove_prefix(size);
    dropping_ = !ended;
  }
  // A lone ESC at the end of a read is held like any cut sequence: over a slow link the rest of
  // an arrow key may come in the next read. The reader flushes it as Esc when nothing follows.
  rest = decode_keys(rest, More::MayCome, out);
  // Only an unfinished CSI, perhaps after an ESC that is Esc, grows this long. It can be no key,
  // so the rest of it is dropped as it comes.
  if (rest.size() > kMaxSequence) {
    if (rest[1] == kEsc) out.push_back(KeyPress{Key::Esc});
    dropping_ = true;
    rest = {};
  }
  pending_.erase(0, pending_.size() - rest.size());
}

void KeyDecoder::flush(std::vector<TerminalEvent>& out) {
  decode_keys(pending_, More::Ended, out);
  pending_.clear();
  dropping_ = false;
}

}  // namespace scrivel
