// The user-agent sheet of the engine: the display of each tag, `[hidden]` and `popup` (shown only in the
// popup state) not displayed, `frame` and `include` blocks, the root sized by its content, the default font.
//
// Threading: read once, on first use from any thread; immutable afterwards.
#pragma once

#include "platform/htmlayout/styles/style_sheet.h"

namespace plx::htmlayout {

const style_sheet& user_agent_sheet();

}  // namespace plx::htmlayout
