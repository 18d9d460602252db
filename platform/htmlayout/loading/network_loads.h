// The engine's own loads of http and https resources for a view: each runs its transfer on a worker thread of
// its own, whose result is handed to the view's thread by a message posted to the view's window and taken
// there by the load's number. A view holds its loads in flight (with references on their elements); when the
// view goes, its loads go with it: their workers are told to stop, and a result that still comes finds no
// load and is dropped with the worker's own state.
//
// Threading: start and take on the view's thread; the workers touch only their own shared state.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/htmlayout/loading/http_transfer.h"
#include "platform/htmlayout/tree/view.h"

namespace plx::htmlayout {

// What a load is for, kept until it completes: the element the data is for and the element that asked
// (references held by the load), the frame nesting it was found at, and the resource budget of the load
// that started it, so that pages on the network pulling in pages end as those in memory do.
struct network_load {
  std::wstring url;
  UINT kind = 0;
  element* target = nullptr;
  element* initiator = nullptr;
  std::size_t nesting = 0;
  std::shared_ptr<std::size_t> budget;
  bool requested = false;  // HTMLayoutRequestElementData's, not a resource of a document
};

// A finished load, taken from its view: the caller now owns the references on its elements.
struct finished_load {
  network_load load;
  transfer_result result;
};

// The view's loads in flight (view::network_loads).
struct network_table;

// Starts loading `load.url` (an http or https URL) for `v`, taking over the load's references.
void start_network_load(view& v, network_load load);
// The finished load that `message` (a message of the view's window) hands over; nothing for any other
// message or for a load the view no longer has.
std::optional<finished_load> take_finished_load(view& v, UINT message, LPARAM lparam);
// Worker threads still running (tests wait for 0 after a view went away mid-load).
std::size_t network_workers_running();

}  // namespace plx::htmlayout
