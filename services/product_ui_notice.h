// The notice that asks the product's UI to show a setup run's result: the shutdown-blocker program, started
// under the user's token in every interactive session with "notify_ui <code> <editions>", passes it on.
//
// Threading: any thread.
#pragma once

#include <cstdint>
#include <string>

namespace plx::services {

// The blocker's arguments: "notify_ui ", the code, one blank and the editions value, both in decimal.
std::wstring ProductUiNoticeArguments(std::uint32_t code, std::uint32_t editions);

// Starts `blocker_program` in every user session with the notice's arguments; a session where it cannot
// start is logged and skipped. Throws nothing.
void NotifyProductUi(const std::wstring& blocker_program, std::uint32_t code, std::uint32_t editions);

}  // namespace plx::services
