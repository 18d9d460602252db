// The handler of the bus-wide enumeration drifton "event_routing.enumerate_handlers": the drifton carries an
// endpoint_list from process to process, and each process appends once, under the name of the endpoint
// through which the drifton reached it, its handler lists in the order event, request, drifton.
//
// Threading: the handler runs on the drifton's sending thread; it reads the routings' lists and keeps no
// state.
#pragma once

#include <string>

#include "routing/interfaces.h"

namespace plx::event_routing::enumerate_handlers {

inline constexpr const char* k_enumeration_drifton = "event_routing.enumerate_handlers";

// The list in the output (else in the input; else a new empty one) with this process's entry appended to
// the output, unless an entry of the receiving endpoint's name is there already. data_type_not_registered
// when endpoint_list is not registered, unexpected_data_type for data of another type.
void DriftonHandler(const std::string& path, const const_data_ptr& input, data_ptr& output, data_ptr& error,
                    const routing_parameters& parameters);

}  // namespace plx::event_routing::enumerate_handlers
