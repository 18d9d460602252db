// The event filter of one record format: a black list of event types to drop and a white list of event
// types to keep, each kept type with an optional sampling fraction (divider, remainder) that keeps it only on
// the machines whose sampling key modulo the divider equals the remainder. Built once from the two list
// texts and never changed afterwards.
//
// List grammar (both lists): entries separated by ";", white space allowed around every token; an entry is
// an event specification, decimal numbers joined by "." with an optional trailing "*" (or "*" alone, the
// default); in the white list optionally followed by ":" divider ["," remainder].
//
// Threading: a built filter is immutable and shared between threads without locks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "telemetry/client/tolbin_event.h"

namespace plx::tolbin_data {

struct EventSpecification {
  std::vector<std::uint32_t> numbers;
  bool wildcard = false;
  // The numbers open the type; without wildcard nothing follows them, with it at least one number does.
  bool Matches(const tolbin_client::EventType& type) const;
};

struct Fraction {
  bool rule = false;
  std::int32_t divider = 0;
  std::int32_t remainder = 0;
};

class EventFilter {
 public:
  // plx::exceptions::error "Cannot parse ..." for a syntax error; logged problems do not stop the parse.
  EventFilter(const std::wstring& white, const std::wstring& black);

  bool Keeps(const tolbin_client::EventType& type, std::uint64_t sampling_key) const;

  struct WhiteEntry {
    EventSpecification specification;
    Fraction fraction;
  };
  struct BlackEntry {
    EventSpecification specification;
    bool drop = true;
  };
  const std::vector<WhiteEntry>& White() const { return white_; }
  const Fraction& DefaultFraction() const { return default_fraction_; }
  const std::vector<BlackEntry>& Black() const { return black_; }
  bool DefaultDrop() const { return default_drop_; }

 private:
  friend class ListParser;
  std::vector<WhiteEntry> white_;
  Fraction default_fraction_;
  std::vector<BlackEntry> black_;
  bool default_drop_ = false;
};

}  // namespace plx::tolbin_data
