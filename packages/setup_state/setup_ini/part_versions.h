// The version forms of the program and setup parts in the setup state: older engines recorded a bare build
// number, which becomes a packed version by the edition's release history; the summary lines of
// [product.parts.*] carry the build alone for releases up to 10.3.
//
// Threading: pure functions.
#pragma once

#include <cstdint>

namespace plx::mervik {

// A version that is neither 0 nor -1 and at most 65535, packed with the major and minor of the release that
// carried that build for `edition`; any other version unchanged.
std::int32_t PackBareBuild(std::int32_t version, std::int32_t edition);

// The version as the [product.parts.*] line of the program or setup part writes it: the build alone when the
// release is 10.3 or older (a second-layout major up to 10), else unchanged.
std::uint32_t ProductLineVersion(std::int32_t version);

}  // namespace plx::mervik
