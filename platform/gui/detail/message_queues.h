// The message queues of this process's threads, shared by the message files and the windows: each thread
// that made one has posted messages, messages other threads sent it (waiting for their answer), a quit flag,
// the kinds of input new since the thread last looked, and a kernel event that is set whenever something
// arrives, so that a wait on it and on kernel objects wakes for either.
//
// Thread safety: every function may be called from any thread; the queues share one lock, taken inside.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gui/messages/window_messages.h"

namespace plx::platform::detail {

class object;
struct message_queue;

// A message another thread sent; its sender waits until `done`, or (with `callback`, SendMessageCallbackW)
// goes on and has the callback run in its thread once the answer is there.
struct sent_message {
  HWND window = nullptr;
  UINT message = 0;
  WPARAM wparam = 0;
  LPARAM lparam = 0;
  LRESULT result = 0;  // written before `done` is set
  std::atomic<bool> done{false};
  std::shared_ptr<message_queue> sender;
  void (*callback)(HWND, UINT, ULONG_PTR, LRESULT) = nullptr;
  ULONG_PTR callback_data = 0;
  std::function<void()> task;  // set: run on the thread in place of a window procedure (run_on_thread)
};

// An answered SendMessageCallbackW whose callback waits for its sender's thread to take its messages.
struct answered_callback {
  void (*callback)(HWND, UINT, ULONG_PTR, LRESULT) = nullptr;
  HWND window = nullptr;
  UINT message = 0;
  ULONG_PTR data = 0;
  LRESULT result = 0;
};

// What a retrieval accepts: `window` NULL for any message, (HWND)-1 for thread messages only, else that
// window's; `first`..`last` a range of message values (both 0: any).
struct message_filter {
  HWND window = nullptr;
  UINT first = 0;
  UINT last = 0;
  bool accepts(HWND target, UINT message) const;
  bool thread_messages_only() const { return window == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)); }
};

// A timer of the queue's thread; `due` on the machine's millisecond clock.
struct queue_timer {
  HWND window = nullptr;  // NULL: a thread timer
  UINT_PTR id = 0;
  UINT period = 0;
  LPARAM proc = 0;  // its TIMERPROC, 0 for none
  ULONGLONG due = 0;
  bool announced = false;  // its elapse was marked QS_TIMER input
};

struct message_queue {
  DWORD thread = 0;
  std::shared_ptr<object> wake;  // an auto-reset event of the machine, held without a handle
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<sent_message>> sent;
  std::deque<answered_callback> callbacks;
  // When the thread last took its messages (the machine's tick), for IsHungAppWindow.
  std::atomic<ULONGLONG> last_look{0};
  bool quit = false;
  int quit_code = 0;
  UINT new_input = 0;  // QS_* kinds that arrived since the thread last looked at them
  bool ended = false;  // its thread ended: nothing more is queued
  std::deque<queue_timer> timers;
  UINT_PTR last_thread_timer_id = 0;
};

// The calling thread's queue, made on first use (nullptr with the last error set when no event can be made).
std::shared_ptr<message_queue> calling_thread_queue();
// The queue of a thread of this process, or nullptr when it has none.
std::shared_ptr<message_queue> thread_queue(DWORD thread);
// Marks `kinds` (QS_*) new in the thread's queue, when it has one, and sets its event (a window of it became
// invalid: QS_PAINT).
void wake_thread(DWORD thread, UINT kinds);
void wake_queue(const message_queue& queue);

enum class post_result { posted, ended, full };
// Appends a posted message (`first`: puts it before the others, as TranslateMessage's characters come
// next); `full` when the queue holds k_posted_message_limit already.
post_result post_to_queue(message_queue& queue, const MSG& msg, bool first = false);
void set_quit(message_queue& queue, int exit_code);
// The first posted message the filter accepts, else WM_QUIT when the quit flag is set; removed (the quit
// flag cleared) when `remove`. False when there is neither.
bool take_posted(message_queue& queue, const message_filter& filter, bool remove, MSG& out);
// Whether posted messages (or WM_QUIT) or sent messages wait in the queue.
bool has_posted(message_queue& queue);
// The thread took its messages now.
void note_look(message_queue& queue);
bool has_sent(message_queue& queue);
// The kinds new since the thread last looked; `look` clears the kinds it names (the thread looked at them).
UINT new_input(message_queue& queue);
void look(message_queue& queue, UINT kinds);

// A message from the calling thread (`sender`, its queue) to `window`, not yet queued.
std::shared_ptr<sent_message> make_sent_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                                std::shared_ptr<message_queue> sender);
// Queues a sent message for the queue's thread; false when that thread ended.
bool queue_sent_message(message_queue& target, const std::shared_ptr<sent_message>& message);
// Runs the messages other threads sent to the calling thread's queue and answers their senders, then the
// callbacks of its own SendMessageCallbackW calls that were answered; true when any ran.
bool run_sent_messages(message_queue& queue);
// Completes a sent message with `result` and wakes its sender.
void answer_sent_message(const std::shared_ptr<sent_message>& message, LRESULT result);

// Waits until one of `handles` is signalled, the queue's event is set or one of its timers elapses: WAIT_OBJECT_0 + i for a handle,
// WAIT_OBJECT_0 + count for the queue, WAIT_TIMEOUT or WAIT_FAILED (last error set), as
// WaitForMultipleObjects answers.
DWORD wait_for_queue(message_queue& queue, DWORD count, const HANDLE* handles, DWORD milliseconds);

// Adds or restarts (same window and id) a timer due `period` from now; a thread timer with `id` 0 gets a new
// id. Answers the timer's id.
UINT_PTR set_queue_timer(message_queue& queue, HWND window, UINT_PTR id, UINT period, LPARAM proc);
bool kill_queue_timer(message_queue& queue, HWND window, UINT_PTR id);
// The elapsed timer the filter accepts that was due first, as its WM_TIMER; re-armed when `remove`.
bool take_timer(message_queue& queue, const message_filter& filter, bool remove, MSG& out);
// Whether an elapsed timer waits.
bool has_elapsed_timer(message_queue& queue);
// Whether the thread has the timer (window, id) with procedure `proc`.
bool has_timer_proc(message_queue& queue, HWND window, UINT_PTR id, LPARAM proc);
// Test tooling: a copy of the queue's timers.
std::vector<queue_timer> queue_timers(message_queue& queue);

// Drops the messages posted to `window` and its timers from its thread's queue.
void drop_window_messages(DWORD thread, HWND window);
// Forgets the calling thread's queue: messages sent to it answer 0, later posts to it fail.
void retire_calling_thread_queue();

// Runs `task` on `thread` of this process as that thread takes its sent messages (at once when it is the
// calling thread); false when the thread has no queue or did not finish it within `machine_milliseconds`.
// A task that did not finish in time may still run or end later: it must own what it uses.
bool run_on_thread(DWORD thread, std::function<void()> task, DWORD machine_milliseconds);

}  // namespace plx::platform::detail
