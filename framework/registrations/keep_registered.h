// Registration cookies: a registration lasts exactly as long as its cookie, and releasing the last shared
// reference to the cookie ends it. `make_reg_cookie` turns a function into a cookie that runs it once, from
// its destructor.
//
// Thread safety: a cookie's last release may happen on any thread; the function runs there.
#pragma once

#include <memory>
#include <utility>

#include "framework/mi/implementations.h"
#include "framework/mi/interfaces.h"

namespace plx::tasklib {

class keep_registered : public virtual mi::IExportable, public InterfaceBase {
 public:
  static constexpr const char* type_name = "plx::tasklib::keep_registered";
  static constexpr unsigned interface_version = 1;
};

template <class F>
std::shared_ptr<keep_registered> make_reg_cookie(F function) {
  class keep_registered_type final : public mi::Exportable<keep_registered> {
   public:
    explicit keep_registered_type(F f) : function_(std::move(f)) {}
    keep_registered_type(const keep_registered_type&) = delete;
    keep_registered_type& operator=(const keep_registered_type&) = delete;
    ~keep_registered_type() override { function_(); }

    unsigned InterfaceVersion() const override { return keep_registered::interface_version; }
    const char* ImplementationTypeName() const noexcept override {
      return "plx::tasklib::make_reg_cookie::keep_registered_type";
    }

   private:
    F function_;
  };
  return std::make_shared<keep_registered_type>(std::move(function));
}

}  // namespace plx::tasklib
