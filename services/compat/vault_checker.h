// The actively used password vault: the product UI's instance in this session is asked for the vault's
// state, then for its cards and its notes, until one answer shows the vault in use. Only the counts are
// logged, never a card's or a note's content.
//
// Threading: the checker's worker thread; each request waits for its answer.
#pragma once

#include <memory>

#include "services/compat/comp_issue_checker.h"

namespace plx::compat {

std::shared_ptr<CompIssueChecker> MakeVaultChecker();

}  // namespace plx::compat
