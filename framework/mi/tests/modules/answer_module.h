// Test tooling: the interface of a module implemented in a test library (answer_module.dll), so that a
// module's accessor in the test program meets an implementation in another module file.
#pragma once

#include <memory>

#include "framework/mi/interfaces.h"

namespace plx::test {

class IAnswerModule : public mi::IModule {
 public:
  static constexpr const char* type_name = "plx::test::IAnswerModule";
  static constexpr unsigned interface_version = 3;
  static void on_missing_instance() {}
  virtual int Answer() const = 0;
};

// Exported by the library as "CreateAnswerModule": the library's module, which implements version 2.
using create_answer_module = std::shared_ptr<IAnswerModule>* (*)();

}  // namespace plx::test
