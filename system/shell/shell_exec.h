// Starting a program or opening a document through the desktop shell, so that it runs as the desktop's user
// and not elevated. `shell_exec` holds no state; its factory makes new ones for callers that take the
// interface (the setup GUI opens web links with it).
//
// Thread safety: any thread; each call initialises COM for itself.
#pragma once

#include <memory>
#include <string>

#include "platform/processes/processes.h"
#include "platform/shell/shell_objects.h"

namespace plx::systools {

class shell_exec_intf {
 public:
  virtual ~shell_exec_intf() = default;
  virtual HRESULT execute(const std::wstring& file, const std::wstring& parameters, const std::wstring& directory,
                          const std::wstring& operation) = 0;
};

class shell_exec : public shell_exec_intf {
 public:
  class factory {
   public:
    virtual ~factory() = default;
    virtual std::shared_ptr<shell_exec_intf> create();
  };

  HRESULT execute(const std::wstring& file, const std::wstring& parameters, const std::wstring& directory,
                  const std::wstring& operation) override;
};

// The HRESULT of the first failing step of the shell-object chain (E_FAIL when an object is missing), else
// that of the shell's ShellExecute; the started program may come to the front. Throws only when the text
// cannot be allocated.
HRESULT ShellExecuteThroughDesktop(const std::wstring& file, const std::wstring& parameters,
                                   const std::wstring& directory, const std::wstring& operation);

namespace detail {
// The chain of shell objects with COM already initialised on the thread; `allow_foreground` lets the started
// program come to the front.
HRESULT shell_execute_chain(const std::wstring& file, const std::wstring& parameters, const std::wstring& directory,
                            const std::wstring& operation, bool allow_foreground);
}  // namespace detail

}  // namespace plx::systools
