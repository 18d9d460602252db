/*
 * Defines both process-wide values with their defaults from before start-up.
 */
#include "ui/resources_urls/ui_language.h"

std::atomic<std::uint16_t> UiLanguageId{1033};
std::atomic<bool> SetupHostedFlag{false};
