// What a post may carry and how many posts a queue holds: the quota of posted messages per queue and the
// system messages whose parameters carry a pointer, which only synchronous calls (SendMessageW) may pass,
// with the error a refused post sets.
//
// Thread safety: constants only.
#pragma once

#include <cstddef>

#include "platform/base/types.h"

// Posted messages one queue holds at most (Windows' default USERPostMessageLimit): the next post fails with
// ERROR_NOT_ENOUGH_QUOTA.
constexpr std::size_t k_posted_message_limit = 10000;

// A post of a message below WM_USER whose parameters carry a pointer: the poster would free what it points to
// before the receiver reads it.
constexpr DWORD ERROR_MESSAGE_SYNC_ONLY = 1159;

constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_DRAWITEM = 0x002B;
constexpr UINT WM_MEASUREITEM = 0x002C;
constexpr UINT WM_DELETEITEM = 0x002D;
constexpr UINT WM_COMPAREITEM = 0x0039;
constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
constexpr UINT WM_COPYDATA = 0x004A;
constexpr UINT WM_STYLECHANGING = 0x007C;
constexpr UINT WM_STYLECHANGED = 0x007D;
constexpr UINT WM_NCCALCSIZE = 0x0083;
