// The output buffer over file descriptor 1: bytes pile up until a flush writes them all.
#include <unistd.h>

#include <cerrno>
#include <string>

#include "terminal/system.hpp"
#include "terminal/terminal.hpp"

namespace scrivel::terminal {
namespace {

// Process-wide, as standard output is: every record of the real terminal writes into this one.
std::string& buffer() {
  static std::string bytes;
  return bytes;
}

}  // namespace

void put(std::string_view bytes) {
  buffer().append(bytes);
}

Status flush() {
  std::string& bytes = buffer();
  std::string_view rest = bytes;
  Status result;
  while (!rest.empty()) {
    const ssize_t n = system_calls().write(STDOUT_FILENO, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result = fail_errno();
      break;
    }
    if (n == 0) {
      result = fail(Error::of_kind(ErrorKind::Other, "failed to write whole buffer"));
      break;
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  // What could not be written is dropped: a later flush must not resend half a screen.
  bytes.clear();
  return result;
}

}  // namespace scrivel::terminal
