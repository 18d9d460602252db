#include "settings/product/convert/import_answer.h"

#include "framework/exceptions/exceptions.h"

namespace plx::projects::dorad::settings_convert {

void RaiseImportError(const Json::Value& error) {
  if (error.isNull()) return;
  if (!error.isObject() || !error["code"].isInt() || !error["description"].isString()) {
    throw exceptions::error(k_import_failed, "Malformed error answer of the settings import");
  }
  throw exceptions::error(error["code"].asInt(), error["description"].asCString());
}

}  // namespace plx::projects::dorad::settings_convert
