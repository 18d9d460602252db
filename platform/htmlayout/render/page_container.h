// The layout engine's container: fonts measured and text drawn by the machine's text engine (its DejaVu-only
// fontconfig configuration, so boxes are equal on every machine), backgrounds, solid borders and list
// markers drawn with cairo, the client rectangle and DPI of the view, and PNG images by URL.
//
// Threading: one container per view, used on the view's thread; drawing goes to the cairo context passed
// as the engine's device context.
#pragma once

#include <cairo.h>
#include <litehtml.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace plx::htmlayout::render {

class page_container : public litehtml::document_container {
 public:
  page_container() = default;
  ~page_container();
  page_container(const page_container&) = delete;
  page_container& operator=(const page_container&) = delete;

  void set_client(int width, int height, unsigned dpi) {
    width_ = width;
    height_ = height;
    dpi_ = dpi;
  }
  // An image's PNG bytes for `url`; other formats are not drawn.
  void set_image(const std::string& url, const std::string& png_bytes);

  litehtml::uint_ptr create_font(const litehtml::tchar_t* face, int size, int weight, litehtml::font_style italic,
                                 unsigned int decoration, litehtml::font_metrics* fm) override;
  void delete_font(litehtml::uint_ptr font) override;
  int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr font) override;
  void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr font,
                 litehtml::web_color color, const litehtml::position& pos) override;
  int pt_to_px(int pt) const override { return static_cast<int>(pt * static_cast<int>(dpi_) / 72); }
  int get_default_font_size() const override { return 12; }
  const litehtml::tchar_t* get_default_font_name() const override { return "DejaVu Sans"; }
  void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override;
  void load_image(const litehtml::tchar_t*, const litehtml::tchar_t*, bool) override {}
  void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* base, litehtml::size& sz) override;
  void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override;
  void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders, const litehtml::position& pos,
                    bool root) override;
  void set_caption(const litehtml::tchar_t*) override {}
  void set_base_url(const litehtml::tchar_t*) override {}
  void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
  void on_anchor_click(const litehtml::tchar_t*, const litehtml::element::ptr&) override {}
  void set_cursor(const litehtml::tchar_t*) override {}
  void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override;
  // The mirror carries resolved styles only: nothing is imported.
  void import_css(litehtml::tstring&, const litehtml::tstring&, litehtml::tstring&) override {}
  void set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool, bool) override;
  void del_clip() override;
  void get_client_rect(litehtml::position& client) const override { client = {0, 0, width_, height_}; }
  std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t*, const litehtml::string_map&,
                                                    const std::shared_ptr<litehtml::document>&) override {
    return nullptr;
  }
  void get_media_features(litehtml::media_features& media) const override;
  void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override {
    language = "en";
    culture.clear();
  }

 private:
  void begin(cairo_t* cr) const;  // saves and applies the clips
  cairo_surface_t* image(const std::string& url) const;

  int width_ = 0;
  int height_ = 0;
  unsigned dpi_ = 96;
  std::vector<litehtml::position> clips_;
  std::map<std::string, cairo_surface_t*> images_;
};

}  // namespace plx::htmlayout::render
