// The packer's side of the executable filter: the forward transform that turns a PE image into the stored
// form that the decode filter (packages/exefilter) restores. It drives the filter's own walks in the
// packer's order (steps 0 up to 10, after planning the relocated-position list of step 9) with a coder
// that stores differences instead of restoring values. Test tooling for the tests and the repository builder.
//
// Threading: no state between calls.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace plx::exetransform {

// The handler kind the stored form records for an x64 unwind handler RVA: 0 any handler, 1 the compiler's
// C++ frame handler (function information follows), 2 or 3 a scope-table handler.
using HandlerKinds = std::function<int(std::uint32_t handler_rva)>;

// Transforms `image` in place with the option bits (masked to bits 0 to 21). Throws std::runtime_error for an
// image the filter refuses, for tables that lead outside the image and for a value the stored form cannot
// hold (a thunk difference of 1, an unwind version other than 1 or 2, a scope count with a high byte).
void TransformPeImage(std::vector<std::uint8_t>& image, std::uint32_t options, const HandlerKinds& kinds = {});

// The transformed image, checked to decode back to `image` byte for byte; throws std::runtime_error otherwise.
std::vector<std::uint8_t> TransformVerified(const std::vector<std::uint8_t>& image, std::uint32_t options,
                                            const HandlerKinds& kinds = {});

}  // namespace plx::exetransform
