// The runner of command sequences: a command text of several braced commands becomes a sequence whose steps
// run one after the other, each started by WM_APP+5 posted to the target window and finished by the executor's
// StepDone. A new sequence that loads a page cancels every waiting one that loads a page.
//
// Thread safety: the GUI thread only (steps are serialised through posted messages).
#pragma once

#include <list>
#include <map>
#include <memory>
#include <string>

#include "platform/htmlayout.h"
#include "platform/windows.h"

class PxHtm_Base;
class PxHtm_Command;

// Posted to the target window for each step: wParam as given to Enqueue, lParam the sequence id.
constexpr UINT WM_PX_SEQUENCE_STEP = WM_APP + 5;

class Invoker {
 public:
  // Longer braced parts are cut to this many characters.
  static constexpr std::size_t kMaxPartLength = 10000;

  struct Sequence {
    HWND target = nullptr;
    std::list<std::unique_ptr<PxHtm_Command>> commands;  // still to run, the next first
    std::size_t count = 0;
    int id = 0;
    bool cancelled = false;
  };

  Invoker();
  virtual ~Invoker();
  Invoker(const Invoker&) = delete;
  Invoker& operator=(const Invoker&) = delete;

  // Splits `text` into its braced commands for `element` and `window`, stores the sequence and posts its first
  // step; a null text is ignored.
  void Enqueue(LPCWSTR text, WPARAM wparam, HELEMENT element, PxHtm_Base* window);
  // The executor's report that the step `name` of sequence `id` finished: the next step is posted.
  void StepDone(int id, const std::wstring& name, WPARAM wparam);
  // What the target window runs for WM_PX_SEQUENCE_STEP: the first waiting command of a live sequence, else null.
  PxHtm_Command* NextStep(int id);
  // The waiting sequence `id`, or null.
  const Sequence* FindSequence(int id) const;

  HWND target_window = nullptr;

 protected:
  std::map<int, std::unique_ptr<Sequence>> sequences_;
  int next_sequence_id_ = 0;
};
