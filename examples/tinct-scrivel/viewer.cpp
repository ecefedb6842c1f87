// SPDX-License-Identifier: MIT
// The viewer's stages in order: argument, pager, settings read, editor, shutdown.
#include "viewer.hpp"

#include <cstdlib>
#include <string_view>

#include "config.hpp"
#include "file_operand.hpp"
#include "key_handler.hpp"
#include "loader.hpp"
#include "process.hpp"
#include "scrivel/fatal.hpp"
#include "scrivel/pager.hpp"

namespace tinct_scrivel {
namespace {

void open_in_editor(std::string_view file) {
  const char* editor = std::getenv("EDITOR");
  if (editor == nullptr) scrivel::fatal_stop("EDITOR not set");
  // The whole value is one program name: no shell splits it at blanks.
  scrivel::must(run_inheriting_terminal({editor, file_operand(file)}), "Failed to run editor");
}

}  // namespace

scrivel::Result<int> run(std::span<char* const> args) {
  if (args.size() < 2) return scrivel::fail(scrivel::Error::other("FILE argument missing"));
  const std::string_view file = args[1];

  SharedConfig config = make_shared_config();
  scrivel::Pager pager;
  // Next and previous match are / and ? with an empty pattern: n is the viewer's own.
  pager.set_options({.sideways_scrolling = true,
                     .page_keys = true,
                     .search = true,
                     .position = true,
                     .help = true,
                     .host_keys = {{"n", "line numbers off and on"},
                                   {"w", "wrapping off and on"},
                                   {"e", "open the file in $EDITOR"}}});
  pager.on_refresh(Loader{config, file});
  pager.on_keypress(KeyHandler{config});
  if (pager.run()) return EXIT_FAILURE;

  if (read_flag(*config, &Config::open_editor)) open_in_editor(file);
  return EXIT_SUCCESS;
}

}  // namespace tinct_scrivel
