// Placeholder until the event loop lands.
#include "scrivel/pager.hpp"

namespace scrivel {

void Pager::run() {}
Status Pager::redraw() { return {}; }
Status Pager::cleanup() { return {}; }

}  // namespace scrivel
