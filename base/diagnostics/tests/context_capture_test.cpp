#include <gtest/gtest.h>

#include "base/diagnostics/reports.h"
#include "tests/support/machine_fixture.h"

namespace plx::exceptions::dump {
namespace {

class context_capture_test : public plx::testing::machine_test {};

// This program is built with frame pointers, so the chain the capture walks is the real one.
struct frame_facts {
  DWORD64 frame;
  DWORD64 parent_frame;
  DWORD64 return_address;         // where this function's caller resumes
  DWORD64 parent_return_address;  // where the caller's caller resumes
};

__attribute__((noinline)) frame_facts capture_here(unsigned frames, CONTEXT* context) {
  *context = capture_context(frames);
  void* const* parent = static_cast<void* const*>(*static_cast<void* const*>(__builtin_frame_address(0)));
  return {reinterpret_cast<DWORD64>(__builtin_frame_address(0)), reinterpret_cast<DWORD64>(parent),
          reinterpret_cast<DWORD64>(__builtin_return_address(0)), reinterpret_cast<DWORD64>(parent[1])};
}

TEST_F(context_capture_test, three_frames_reach_the_caller_of_the_capture) {
  CONTEXT context{};
  const frame_facts facts = capture_here(3, &context);
  // The frame of the capture's caller, and the point where that caller's caller resumes.
  EXPECT_EQ(context.Rbp, facts.frame);
  EXPECT_EQ(context.Rip, facts.return_address);
  EXPECT_EQ(context.ContextFlags & CONTEXT_FULL, CONTEXT_FULL);
}

TEST_F(context_capture_test, each_further_frame_moves_one_caller_up) {
  CONTEXT context{};
  const frame_facts facts = capture_here(4, &context);
  EXPECT_EQ(context.Rbp, facts.parent_frame);
  EXPECT_EQ(context.Rip, facts.parent_return_address);
}

TEST_F(context_capture_test, two_frames_or_fewer_keep_the_capture_itself) {
  for (unsigned frames : {0u, 1u, 2u}) {
    SCOPED_TRACE(frames);
    CONTEXT context{};
    const frame_facts facts = capture_here(frames, &context);
    // The capture's own frame lies below (deeper than) its caller's.
    EXPECT_NE(context.Rbp, 0u);
    EXPECT_LT(context.Rbp, facts.frame);
  }
}

TEST_F(context_capture_test, a_walk_past_the_outermost_frame_ends_quietly) {
  CONTEXT context{};
  const frame_facts facts = capture_here(100000, &context);
  // It stopped wherever the chain ended (a null, unreadable or misaligned frame pointer), beyond the frames
  // of this test.
  EXPECT_NE(context.Rbp, facts.frame);
  EXPECT_NE(context.Rbp, facts.parent_frame);
  EXPECT_NE(context.Rip, facts.return_address);
}

}  // namespace
}  // namespace plx::exceptions::dump
