// Desktop descriptions for the full-screen tests: monitors and other programs' top-level windows as the
// simulated machine shows them, and the n-th window of the Z order.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include <json/json.h>

#include "platform/windows.h"

namespace plx::testing {

inline Json::Value rect(int l, int t, int r, int b) {
  Json::Value v;
  for (int n : {l, t, r, b}) v.append(n);
  return v;
}

// A window description; the foreground window is the one given as `foreground` of the desktop.
inline Json::Value window(const char* class_name, Json::Value area, LONG style = WS_POPUP) {
  Json::Value w;
  w["class"] = class_name;
  w["rect"] = std::move(area);
  w["style"] = static_cast<Json::Int64>(style);
  return w;
}

// Two monitors side by side, 1920 x 1080 each.
inline Json::Value desktop(std::vector<Json::Value> windows, int foreground = 0) {
  Json::Value d;
  d["monitors"].append(rect(0, 0, 1920, 1080));
  d["monitors"].append(rect(1920, 0, 3840, 1080));
  for (Json::Value& w : windows) d["windows"].append(std::move(w));
  d["foreground"] = foreground;
  return d;
}

inline HWND nth_window(std::size_t n) {
  struct search {
    std::size_t left;
    HWND found = nullptr;
  } s{n};
  EnumWindows(
      [](HWND w, LPARAM p) -> BOOL {
        auto* s = reinterpret_cast<search*>(p);
        if (s->left-- == 0) {
          s->found = w;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&s));
  return s.found;
}

}  // namespace plx::testing
