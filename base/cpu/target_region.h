// Code compiled for an instruction-set extension: PLX_TARGET_BEGIN("avx") ... PLX_TARGET_END() around one
// variant's routines, after the includes of code that must stay portable. g++ takes a target pragma, clang
// an attribute pushed onto every function declared in the region.
//
// Threading: compile-time only.
#pragma once

#define PLX_DETAIL_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define PLX_TARGET_BEGIN(features) \
  PLX_DETAIL_PRAGMA(clang attribute push(__attribute__((target(features))), apply_to = function))
#define PLX_TARGET_END() PLX_DETAIL_PRAGMA(clang attribute pop)
#else
#define PLX_TARGET_BEGIN(features) PLX_DETAIL_PRAGMA(GCC push_options) PLX_DETAIL_PRAGMA(GCC target(features))
#define PLX_TARGET_END() PLX_DETAIL_PRAGMA(GCC pop_options)
#endif
