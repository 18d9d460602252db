// Test library: a module implementing an older version of IAnswerModule than the test program expects.
#include "framework/mi/tests/modules/answer_module.h"

#include "framework/mi/implementations.h"
#include "platform/modules/modules.h"

namespace {

class answer_module : public plx::mi::Module<plx::test::IAnswerModule> {
 public:
  unsigned InterfaceVersion() const override { return 2; }
  const char* ImplementationTypeName() const noexcept override { return "plx::test::impl::AnswerModule"; }
  int Answer() const override { return 42; }
};

// The caller takes the pointer and deletes it (a plain pointer crosses the export without a C++ return ABI
// question).
std::shared_ptr<plx::test::IAnswerModule>* CreateAnswerModule() {
  return new std::shared_ptr<plx::test::IAnswerModule>(std::make_shared<answer_module>());
}

PLX_EXPORT("CreateAnswerModule", CreateAnswerModule);

}  // namespace
