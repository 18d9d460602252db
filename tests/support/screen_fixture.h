// A small display for tests that draw: the profile's display of a given size and colour depth, and the
// screen painted with a picture.
//
// Thread safety: use from the test's main thread, after the machine is attached (paint_screen) or while the
// profile is built (small_display).
#pragma once

#include <vector>

#include "platform/gui/gdi/gdi.h"
#include "platform/machine/machine.h"
#include "tests/support/machine_fixture.h"

namespace plx::testing {

inline void small_display(platform::machine_profile& profile, int width, int height, int bits_per_pixel = 32) {
  profile.document["display"]["width"] = width;
  profile.document["display"]["height"] = height;
  profile.document["display"]["bits_per_pixel"] = bits_per_pixel;
}

// Sets every screen pixel to picture(x, y).
template <typename Picture>
void paint_screen(int width, int height, Picture&& picture) {
  std::vector<COLORREF> pixels;
  pixels.reserve(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) pixels.push_back(picture(x, y));
  }
  platform::set_screen_pixels(pixels);
}

// A fresh machine whose small display of depth() bits shows picture().
class small_display_test : public machine_test {
 protected:
  small_display_test(int width, int height) : width_(width), height_(height) {}
  virtual int depth() const { return 32; }
  virtual COLORREF picture(int x, int y) const = 0;
  platform::machine_profile profile() const override {
    platform::machine_profile p;
    small_display(p, width_, height_, depth());
    return p;
  }
  void SetUp() override {
    machine_test::SetUp();
    paint_screen(width_, height_, [this](int x, int y) { return picture(x, y); });
  }

 private:
  int width_;
  int height_;
};

}  // namespace plx::testing
