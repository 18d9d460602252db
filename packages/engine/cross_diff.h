// The cross diff of the package update: a renamed definitions package built from an installed one through
// a diff that the diff server names by the SHA-256 digests of both packages' signature texts, wrapped in a
// "PLXDiff" container (docs/formats/cross-diff.md).
//
// Threading: the engine's thread.
#pragma once

#include <cstdint>
#include <span>

#include "packages/engine/pkg_engine.h"

namespace plx::mervik {

// The payload of a cross-diff answer: true with `payload` inside `body` when the body starts with the magic
// and the header size 88 and holds the whole payload its length announces; false for anything else.
bool ReadCrossDiffAnswer(std::span<const std::uint8_t> body, std::span<const std::uint8_t>* payload);

// For a package of the targeted mappings whose source package is known: when the target's latest full
// package is not yet valid in the source folder and the source's installed one is, fetches the diff and
// saves the rebuilt package only under the target's latest signature. Every outcome is logged.
void CrossDiff(PkgEngine& engine, const PackageInfo& package);

}  // namespace plx::mervik
