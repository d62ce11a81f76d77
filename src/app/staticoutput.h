// Static output: every tip of a page printed at once, nothing to pick.
#pragma once

#include <span>
#include <vector>

#include "base/error.h"
#include "pages/alltips.h"
#include "pages/page.h"
#include "term/console.h"
#include "term/io.h"

namespace app {

// Writes every tip's two lines to `out`. When `out` is a terminal and the
// console's input is one too: the console's terminal switched into the
// list mode with the cursor hidden, the lines as one frame of a fresh
// screen writer (sent in parts as it grows), then the terminal restored,
// whatever the writes returned. Otherwise there is no screen to control,
// and the console's terminal is not touched (a pager on the pipe may be
// switching it, or there is none): no cursor, wrap or line-clear sequence,
// each line's text and its line feed, SIGPIPE ignored meanwhile, and a
// reader that closed the pipe ends the output as if it were all written.
// Returns the switch's error (nothing printed) or the first failed
// write's.
base::Status PrintStatic(const std::vector<pages::TipRef>& tips, term::Console& console,
                         term::Writer& out);
// The same for all tips.
base::Status PrintStaticAll(const pages::AllTips& tips, term::Console& console, term::Writer& out);
// The same for the tips `which` of all tips, in that order, each after a
// line with its page's name (bold where colour is drawn).
base::Status PrintFound(const pages::AllTips& tips, std::span<const std::size_t> which,
                        term::Console& console, term::Writer& out);

}  // namespace app
