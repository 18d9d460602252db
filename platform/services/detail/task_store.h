// The Task Scheduler's store (see platform/services/tasks/task_scheduler.h): folders and tasks by their full paths ("\" for
// the root, "\A\B" below it), read from and written to the task files and their TaskCache entries.
//
// Thread safety: any thread; each call reads the store afresh, so concurrent writers see each other's
// finished calls only.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

namespace plx::platform::detail::task_store {

// The full path of `path` (absolute, or relative to the folder `base`); S_OK or
// HRESULT_FROM_WIN32(ERROR_INVALID_NAME).
HRESULT resolve(const std::wstring& base, const wchar_t* path, std::wstring& full);
// The last component of a full path ("\" for the root).
std::wstring name_of(const std::wstring& full);

bool folder_exists(const std::wstring& folder);
bool task_exists(const std::wstring& task);
// The full paths of a folder's tasks (hidden ones only when asked) in the store's order.
std::vector<std::wstring> tasks_of(const std::wstring& folder, bool hidden_too);

HRESULT read_xml(const std::wstring& task, std::wstring& xml);
// S_OK, or the SCHED_E_ error of what makes the text no task's XML (see platform/services/tasks/task_scheduler.h).
HRESULT validate_xml(const std::wstring& xml);
// Whether the (valid) task XML has a boot trigger.
bool has_boot_trigger(const std::wstring& xml);
// The task XML with <Settings><Enabled>false</Enabled>.
std::wstring disabled_xml(const std::wstring& xml);
// A new braced GUID, for a task id or the name of a task registered without one.
std::wstring new_id();

// Creates the folder and the folders above it; HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS) when it exists.
HRESULT create_folder(const std::wstring& folder);
HRESULT delete_folder(const std::wstring& folder);
// Writes the task (the caller validated its XML and decided between creating and updating).
HRESULT write_task(const std::wstring& task, const std::wstring& xml);
HRESULT delete_task(const std::wstring& task);

}  // namespace plx::platform::detail::task_store
