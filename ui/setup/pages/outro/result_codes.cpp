/*
 * Two switches over the engine's result code supply the name printed in the failure line and
 * decide between the page's connection and general failure texts.
 */
#include "ui/setup/pages/outro/result_codes.h"

#include "framework/engine_values/engine_predicates.h"

// The result is a string literal, never null, so it can go straight to a "%s" and needs no
// freeing.
const char* ResultCodeName(std::uint32_t code) {
  switch (code) {
    case 0: return "AE_SUCCESS";
    case 0xA001: return "AE_SIGNATURE_INVALID";
    case 0xA002: return "AE_BROKEN_PACKAGE";
    case 0xA004: return "AE_ALREADY_RUNNING";
    case 0xA006: return "AE_PACKAGE_MISMATCH";
    case 0xA104: return "AE_CANCELLED";
    case 0xA10B: return "AE_DLDWRAPPER_SYSTEM";
    case 0xA10C: return "AE_INVALID_PRODUCT_INFO";
    default: return "AE_UNKNOWN";
  }
}

bool IsResultConnectionFailure(std::uint32_t code) {
  switch (code) {
    case 0xABE2:
    case 0xABEC:
    case 0xAFCB:
    case 0xAFCF:
      return true;
    default:
      return IsConnectionFailureCode(code);
  }
}
