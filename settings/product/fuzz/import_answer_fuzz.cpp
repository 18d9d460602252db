// Fuzz target: a sibling product's error answer to a settings import, parsed as JSON from arbitrary bytes. The
// reading either accepts null error data or throws plx::exceptions::error, whose code is the answer's own only
// for a well-formed one.
#include <json/json.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "framework/exceptions/exceptions.h"
#include "settings/product/convert/import_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace conv = plx::projects::dorad::settings_convert;
  const char* text = reinterpret_cast<const char*>(data);
  Json::Value error;
  std::string problems;
  const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  if (!reader->parse(text, text + size, &error, &problems)) return 0;
  try {
    conv::RaiseImportError(error);
    if (!error.isNull()) std::abort();
  } catch (const plx::exceptions::error& e) {
    const bool well_formed = error.isObject() && error["code"].isInt() && error["description"].isString();
    if (!well_formed && e.code() != conv::k_import_failed) std::abort();
    if (well_formed && e.code() != error["code"].asInt()) std::abort();
  }
  return 0;
}
