// The C++ layer over the HTML engine's C interface (platform/htmlayout.h): `htmlayout::event_handler`, whose
// virtual operations receive an element's or a window's events by group, `htmlayout::behavior`, a named
// handler on the process-wide chain that pages name in their CSS, a small element wrapper, and the
// form-submission behaviour "form_ex".
//
// Threading: handlers run on the thread of the window whose elements they serve. Behaviours join and leave
// the chain from any thread (per-element behaviours come and go with their elements on GUI threads): the
// constructor, the destructor and `find` take the chain's lock.
#pragma once

#include <mutex>
#include <string>

#include "platform/htmlayout.h"

namespace htmlayout {

// Events by group. The operations stand in the order the framework's table gives them; each answers TRUE
// to end the event's route.
class event_handler {
 public:
  explicit event_handler(UINT subscription) : subscription_(subscription) {}
  virtual ~event_handler() = default;
  event_handler(const event_handler&) = delete;
  event_handler& operator=(const event_handler&) = delete;

  virtual void detached(HELEMENT) {}
  virtual void attached(HELEMENT) {}
  // The object to attach to `element`: this one, or a new one for a factory.
  virtual event_handler* instance(HELEMENT) { return this; }
  virtual BOOL handle_mouse(HELEMENT, HL_MOUSE_PARAMS&) { return FALSE; }
  virtual BOOL handle_key(HELEMENT, HL_KEY_PARAMS&) { return FALSE; }
  virtual BOOL handle_focus(HELEMENT, HL_FOCUS_PARAMS&) { return FALSE; }
  // The unnamed timer and a timer by id; answering FALSE ends the timer.
  virtual BOOL handle_timer(HELEMENT) { return FALSE; }
  virtual BOOL handle_timer(HELEMENT element, HL_TIMER_PARAMS& params) {
    return params.id == 0 ? handle_timer(element) : FALSE;
  }
  virtual void handle_size(HELEMENT) {}
  virtual BOOL handle_scroll(HELEMENT, HL_SCROLL_PARAMS&) { return FALSE; }
  virtual BOOL handle_draw(HELEMENT, HL_DRAW_PARAMS&) { return FALSE; }
  virtual BOOL handle_method_call(HELEMENT, HL_METHOD_PARAMS&) { return FALSE; }
  virtual BOOL handle_script_call(HELEMENT, HL_SCRIPT_CALL_PARAMS&) { return FALSE; }
  virtual BOOL handle_event(HELEMENT, HL_BEHAVIOR_EVENT_PARAMS&) { return FALSE; }
  virtual BOOL handle_data_arrived(HELEMENT, HL_DATA_ARRIVED_PARAMS&) { return FALSE; }

  UINT subscription() const { return subscription_; }

  // The engine's procedure for handlers attached with `this` as the tag.
  static BOOL CALLBACK element_proc(LPVOID tag, HELEMENT element, UINT group, LPVOID params) {
    auto* self = static_cast<event_handler*>(tag);
    switch (group) {
      case HANDLE_INITIALIZATION:
        if (static_cast<HL_INIT_PARAMS*>(params)->code == BEHAVIOR_DETACH) self->detached(element);
        else self->attached(element);
        return TRUE;
      case HANDLE_MOUSE: return self->handle_mouse(element, *static_cast<HL_MOUSE_PARAMS*>(params));
      case HANDLE_KEY: return self->handle_key(element, *static_cast<HL_KEY_PARAMS*>(params));
      case HANDLE_FOCUS: return self->handle_focus(element, *static_cast<HL_FOCUS_PARAMS*>(params));
      case HANDLE_TIMER: return self->handle_timer(element, *static_cast<HL_TIMER_PARAMS*>(params));
      case HANDLE_SIZE: self->handle_size(element); return FALSE;
      case HANDLE_SCROLL: return self->handle_scroll(element, *static_cast<HL_SCROLL_PARAMS*>(params));
      case HANDLE_DRAW: return self->handle_draw(element, *static_cast<HL_DRAW_PARAMS*>(params));
      case HANDLE_DATA_ARRIVED:
        return self->handle_data_arrived(element, *static_cast<HL_DATA_ARRIVED_PARAMS*>(params));
      case HANDLE_BEHAVIOR_EVENT:
        return self->handle_event(element, *static_cast<HL_BEHAVIOR_EVENT_PARAMS*>(params));
      case HANDLE_METHOD_CALL: {
        auto* method = static_cast<HL_METHOD_PARAMS*>(params);
        if (method->method == SCRIPT_CALL)
          return self->handle_script_call(element, *reinterpret_cast<HL_SCRIPT_CALL_PARAMS*>(method));
        return self->handle_method_call(element, *method);
      }
      default: return FALSE;
    }
  }

 private:
  UINT subscription_;
};

// A named behaviour: its constructor makes it the head of the process-wide chain (the old head becomes its
// successor); a page's CSS names it and the window's attach-behaviour answer hands it to the engine.
class behavior : public event_handler {
 public:
  behavior(UINT subscription, const char* name) : event_handler(subscription), name(name) {
    const std::lock_guard<std::mutex> guard(chain_lock());
    next = head();
    head() = this;
  }
  // A behaviour that goes takes itself off the chain, so that no lookup meets it afterwards.
  ~behavior() override {
    const std::lock_guard<std::mutex> guard(chain_lock());
    for (behavior** at = &head(); *at; at = &(*at)->next)
      if (*at == this) {
        *at = next;
        break;
      }
  }

  // The head of the chain of every behaviour constructed in the process (read it while no behaviour comes
  // or goes).
  static behavior*& head() {
    static behavior* first = nullptr;
    return first;
  }
  // The first behaviour on the chain named exactly `name`, or null.
  static behavior* find(const char* wanted) {
    const std::lock_guard<std::mutex> guard(chain_lock());
    for (behavior* b = head(); b; b = b->next)
      if (wanted && std::string(b->name) == wanted) return b;
    return nullptr;
  }

  const char* name;          // not copied
  behavior* next = nullptr;  // the chain's link; an application may move its behaviours into a list of its own

 private:
  static std::mutex& chain_lock() {
    static std::mutex lock;
    return lock;
  }
};

// A small wrapper of an element handle: it uses the handle while it holds it.
class dom_element {
 public:
  dom_element() = default;
  explicit dom_element(HELEMENT e) : e_(e) {
    if (e_) HTMLayout_UseElement(e_);
  }
  dom_element(const dom_element& o) : dom_element(o.e_) {}
  dom_element& operator=(const dom_element& o) {
    if (this != &o) {
      dom_element copy(o);
      std::swap(e_, copy.e_);
    }
    return *this;
  }
  ~dom_element() {
    if (e_) HTMLayout_UnuseElement(e_);
  }

  HELEMENT get() const { return e_; }
  explicit operator bool() const { return e_ != nullptr; }
  std::wstring attribute(const char* name) const {
    LPCWSTR value = nullptr;
    HTMLayoutGetAttributeByName(e_, name, &value);
    return value ? value : L"";
  }
  void set_attribute(const char* name, LPCWSTR value) const { HTMLayoutSetAttributeByName(e_, name, value); }
  UINT state() const {
    UINT s = 0;
    HTMLayoutGetElementState(e_, &s);
    return s;
  }
  dom_element parent() const {
    HELEMENT p = nullptr;
    HTMLayoutGetParentElement(e_, &p);
    return dom_element(p);
  }

 private:
  HELEMENT e_ = nullptr;
};

// The form-submission behaviour the framework registers as "form_ex"; no page uses it, and it handles
// nothing.
class form_ex : public behavior {
 public:
  form_ex() : behavior(HANDLE_BEHAVIOR_EVENT, "form_ex") {}
};

}  // namespace htmlayout
