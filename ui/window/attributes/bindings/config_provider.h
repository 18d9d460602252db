// The configuration provider of [RW] bindings and "config:" conditions: an application other than the setup
// binds form elements to its configuration through it. The provider hands out one accessor per request; the
// caller owns it and releases it when the request is done.
//
// Threading: the GUI thread of the window whose elements are bound.
#pragma once

#include <memory>

#include "platform/htmlayout.h"

// One binding of an element (or of a path) to a configuration value.
class ConfigAccessor {
 public:
  virtual ~ConfigAccessor() = default;
  // Stores the element's value in the configuration; false when it could not.
  virtual bool SaveFromElement(HELEMENT element) = 0;
  // Puts the configuration value into the element; 0 or an error code.
  virtual DWORD LoadIntoElement(HELEMENT element) = 0;
  virtual void OnSaveFailed() = 0;
  // 0 when a value is available.
  virtual DWORD GetStatus() = 0;

  // The current value; a string value points into storage the accessor keeps while it lives.
  HL_VALUE value{HL_T_UNDEFINED, 0, 0.0, nullptr};
};

class ConfigProvider {
 public:
  virtual ~ConfigProvider() = default;
  // An accessor for `element` in `context` (null: none); `path` null binds the element's own [RW] value.
  // Null when the provider has nothing for the request.
  virtual std::unique_ptr<ConfigAccessor> CreateAccessor(HELEMENT element, int reserved, LPCWSTR context,
                                                         LPCWSTR path) = 0;
};
