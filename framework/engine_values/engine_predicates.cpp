#include "framework/engine_values/engine_predicates.h"

bool IsFreeEditionProductId(std::int32_t product_id) {
  switch (product_id) {
    case 1:
    case 15:
    case 21:
    case 23:
      return true;
    default:
      return false;
  }
}

bool IsConnectionFailureCode(std::uint32_t code) {
  switch (code) {
    case 0xA105:  // cannot connect to the server
    case 0xA106:  // no internet connection
    case 0xA107:  // HTTP transfer failed
    case 0xA109:  // the HTTP server returned an error
    case 0xA10A:  // host name resolution failed
      return true;
    default:
      break;
  }
  const std::uint32_t family = (code >> 8) & 0xFF;
  return family == 0xA2 || family == 0xA3 || family == 0xA4;
}
