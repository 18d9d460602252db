// This module's state, the thread's current one and the guard, the queries over them, AfxWinInit and
// AfxWinTerm.
#include "platform/mfc/module_states.h"

#include <unordered_map>

#include "platform/mfc/win_threads.h"
#include "platform/mfc/detail/window_class.h"

namespace {

AFX_MODULE_STATE the_module_state;
thread_local AFX_MODULE_STATE* current_state = nullptr;  // null: this module's own
thread_local std::unordered_map<const AFX_MODULE_STATE*, AFX_MODULE_THREAD_STATE> thread_states;

}  // namespace

AFX_MODULE_STATE* AfxGetStaticModuleState() { return &the_module_state; }

AFX_MODULE_STATE* AfxGetModuleState() { return current_state ? current_state : &the_module_state; }

AFX_MODULE_THREAD_STATE* AfxGetModuleThreadState() { return &thread_states[AfxGetModuleState()]; }

void plx::mfc::detail::set_module_state(AFX_MODULE_STATE* state) { current_state = state; }

AFX_MAINTAIN_STATE2::AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* state) : previous_(current_state) {
  current_state = state;
}

AFX_MAINTAIN_STATE2::~AFX_MAINTAIN_STATE2() { current_state = previous_; }

HINSTANCE AfxGetInstanceHandle() { return AfxGetModuleState()->m_hCurrentInstanceHandle; }

HINSTANCE AfxGetResourceHandle() { return AfxGetModuleState()->m_hCurrentResourceHandle; }

void AfxSetResourceHandle(HINSTANCE resource) { AfxGetModuleState()->m_hCurrentResourceHandle = resource; }

CWinApp* AfxGetApp() { return AfxGetModuleState()->m_pCurrentWinApp; }

CWinThread* AfxGetThread() { return AfxGetModuleThreadState()->m_pCurrentWinThread; }

BOOL AfxWinInit(HINSTANCE instance, HINSTANCE, LPWSTR command_line, int show_command) {
  AFX_MODULE_STATE* state = AfxGetModuleState();
  state->m_hCurrentInstanceHandle = instance;
  state->m_hCurrentResourceHandle = instance;
  if (CWinApp* app = state->m_pCurrentWinApp) {
    app->m_hInstance = instance;
    app->m_lpCmdLine = command_line;
    app->m_nCmdShow = show_command;
  }
  return TRUE;
}

void AfxWinTerm() { plx::mfc::detail::unregister_window_class(AfxGetModuleState()); }
