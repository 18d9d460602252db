// A request handler of this process's bus for tests of typed request senders: it keeps the typed input it
// received and answers with what the test's function makes.
//
// Threading: the handler runs on the bus's thread of the request; the test reads `received` after the send.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "framework/serialization/holders/data.h"
#include "routing/client/client.h"

namespace plx::testing {

// Answers `path` with `answer()`, keeping the input (expected to be an In holder) in `received`; the routing
// parameters are expected to be empty.
template <class In>
event_routing::cookie_ptr answer_typed_request(const char* path, std::function<event_routing::data_ptr()> answer,
                                               In& received) {
  return event_routing::RegisterRequestHandler(
      path, [answer, &received](const std::string&, const event_routing::const_data_ptr& input,
                                event_routing::data_ptr& output, event_routing::data_ptr&,
                                const event_routing::routing_parameters& parameters) {
        EXPECT_TRUE(parameters.empty());
        auto* data = serialization::DataAs<serialization::ConcreteData<In>>(*input);
        EXPECT_NE(data, nullptr) << "input of type " << input->GetData().GetTypeName();
        if (data) received = data->Value();
        output = answer();
        return true;
      });
}

}  // namespace plx::testing
