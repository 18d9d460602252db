// The manager of the products offered during a setup run. So far only its offers context: a value that the
// offer step of the GUI compares with the one the run flow passes, so that the step goes on only for the
// manager it was meant for.
//
// Threading: the value is set at construction and only read.
#pragma once

#include <cstdint>

namespace plx::offering {

class ProductManager {
 public:
  ProductManager() = default;
  ProductManager(const ProductManager&) = delete;
  ProductManager& operator=(const ProductManager&) = delete;

  std::uint32_t GetOffersContext() const { return offers_context_; }

 private:
  std::uint32_t offers_context_ = 0;
};

}  // namespace plx::offering
