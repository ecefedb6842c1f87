// SPDX-License-Identifier: MIT
// A stand-in for tinct and for the editor, steered by files in $FAKE_DIR named after argv[0].
//
// For a program called NAME (the last part of argv[0]) it writes the SigBlk and SigIgn lines of
// its /proc status (the signals it started with blocked and ignored) to NAME.signals, ignores
// the signals listed in NAME.ignore, appends its arguments to NAME.log (each followed by a NUL
// byte, the run closed by a line feed) and its process id to NAME.pid, describes its descriptors in
// NAME.fds, the values of TINCT_ROW_MAP_FD and TINCT_INPUT_FD it was given in NAME.env ("unset"
// for one it was not), what descriptor TINCT_INPUT_FD names holds in NAME.input, and, when
// standard input is a terminal, its mode in NAME.tty, opens the path in
// NAME.open for reading, sleeps for the milliseconds in NAME.sleep, leaves a child holding its
// output open for the milliseconds in NAME.linger (its id in NAME.lingerpid), writes NAME.err to
// standard error and then NAME.out to standard output (and NAME.map to the descriptor
// TINCT_ROW_MAP_FD names), and exits with the number in NAME.status (0 when there is none).
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) std::_Exit(98);
    done += static_cast<std::size_t>(n);
  }
}

std::string kind_of(int fd) {
  struct stat st {
  }, null{};
  if (::fstat(fd, &st) != 0) return "closed";
  if (::isatty(fd)) return "tty";
  if (S_ISCHR(st.st_mode) && ::stat("/dev/null", &null) == 0 && st.st_rdev == null.st_rdev) {
    return "null";
  }
  if (S_ISFIFO(st.st_mode)) return "pipe";
  return "other";
}

// One line per descriptor 0 to 2 ("1 pipe"), then one per further open descriptor ("5 extra").
std::string describe_descriptors() {
  std::string text;
  for (int fd = 0; fd <= 2; ++fd) text += std::to_string(fd) + " " + kind_of(fd) + "\n";
  DIR* listing = ::opendir("/proc/self/fd");
  if (listing == nullptr) return text + "unlisted\n";
  while (const dirent* entry = ::readdir(listing)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    if (fd > 2 && fd != ::dirfd(listing)) text += std::to_string(fd) + " extra\n";
  }
  ::closedir(listing);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const char* dir_value = std::getenv("FAKE_DIR");
  if (dir_value == nullptr || argc < 1) return 99;
  const fs::path dir = dir_value;
  const std::string name = fs::path(argv[0]).filename().string();

  std::string signals;
  std::istringstream proc_status(read_file("/proc/self/status"));
  for (std::string line; std::getline(proc_status, line);) {
    if (line.starts_with("SigBlk:") || line.starts_with("SigIgn:")) signals += line + "\n";
  }
  std::ofstream(dir / (name + ".signals"), std::ios::binary) << signals;

  std::istringstream ignored(read_file(dir / (name + ".ignore")));
  for (int signal = 0; ignored >> signal;) ::signal(signal, SIG_IGN);

  std::string record;
  for (int i = 0; i < argc; ++i) {
    record += argv[i];
    record += '\0';
  }
  record += '\n';
  std::ofstream(dir / (name + ".log"), std::ios::binary | std::ios::app) << record;
  std::ofstream(dir / (name + ".pid"), std::ios::app) << ::getpid() << "\n";
  const std::string descriptors = describe_descriptors();  // before any file of ours is open
  std::ofstream(dir / (name + ".fds"), std::ios::binary) << descriptors;
  std::string handed;
  for (const char* variable : {"TINCT_ROW_MAP_FD", "TINCT_INPUT_FD"}) {
    const char* value = std::getenv(variable);
    handed += std::string(variable) + " " + (value != nullptr ? value : "unset") + "\n";
  }
  std::ofstream(dir / (name + ".env"), std::ios::binary) << handed;
  if (const char* input = std::getenv("TINCT_INPUT_FD")) {
    std::string bytes;
    char block[65536];
    for (ssize_t n; (n = ::pread(std::atoi(input), block, sizeof block,
                                 static_cast<off_t>(bytes.size()))) > 0;) {
      bytes.append(block, static_cast<std::size_t>(n));
    }
    std::ofstream(dir / (name + ".input"), std::ios::binary) << bytes;
  }
  if (termios mode{}; ::tcgetattr(STDIN_FILENO, &mode) == 0) {
    const bool cooked = (mode.c_lflag & ICANON) != 0 && (mode.c_lflag & ECHO) != 0;
    std::ofstream(dir / (name + ".tty"), std::ios::binary) << (cooked ? "cooked" : "raw");
  }

  if (const std::string path = read_file(dir / (name + ".open")); !path.empty()) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd >= 0) ::close(fd);
  }
  if (const std::string pause = read_file(dir / (name + ".sleep")); !pause.empty()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(pause.c_str())));
  }
  if (const std::string linger = read_file(dir / (name + ".linger")); !linger.empty()) {
    const pid_t child = ::fork();
    if (child == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(linger.c_str())));
      std::_Exit(0);
    }
    std::ofstream(dir / (name + ".lingerpid")) << child << "\n";
  }
  write_all(STDERR_FILENO, read_file(dir / (name + ".err")));
  write_all(STDOUT_FILENO, read_file(dir / (name + ".out")));
  if (const char* map = std::getenv("TINCT_ROW_MAP_FD")) {
    write_all(std::atoi(map), read_file(dir / (name + ".map")));
  }
  const std::string status = read_file(dir / (name + ".status"));
  return status.empty() ? 0 : std::atoi(status.c_str());
}
