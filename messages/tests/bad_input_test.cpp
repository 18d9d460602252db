// Malformed bytes end the parse with a failure, never a crash, and keep the fields read before the fault.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "messages/events/offers.pb.h"
#include "messages/submission/sample_lab.pb.h"
#include "plx/framework/gpb/ipm/ipm.pb.h"
#include "wire_bytes.h"

namespace {

using namespace plx::messages::testing;
using com::dorad::ipm::ClientParameters;
using plx::vavovorav::events::proto::Offers;

const struct {
  const char* name;
  const char* tail;  // after a first, well-formed field
} faults[] = {
    {"truncated tag", "90"},
    {"truncated value", "10"},
    {"length past the end", "12 05 61"},
    {"eleven-byte varint", "10 FF FF FF FF FF FF FF FF FF FF 01"},
    {"zero tag", "00 10 02"},
};

TEST(BadInput, ClientParametersKeepsTheFieldsReadBeforeTheFault) {
  for (const auto& f : faults) {
    SCOPED_TRACE(f.name);
    ClientParameters m;
    EXPECT_FALSE(m.ParseFromString(bytes("08 05") + bytes(f.tail)));
    EXPECT_TRUE(m.has_product());
    EXPECT_EQ(m.product(), 5);
  }
}

TEST(BadInput, LiteMessagesKeepTheFieldsReadBeforeTheFault) {
  for (const auto& f : faults) {
    SCOPED_TRACE(f.name);
    // The faults' fields 2 are the plain-data resolution of the reply and the reactivation brand of the
    // offers.
    SbResponse response;
    EXPECT_FALSE(response.ParseFromString(bytes("1A 01 72") + bytes(f.tail)));
    EXPECT_EQ(response.response_data(), "r");

    Offers offers;
    EXPECT_FALSE(offers.ParsePartialFromString(bytes("18 05") + bytes(f.tail)));
    EXPECT_EQ(offers.reactivation_value(), 5);
  }
}

TEST(BadInput, FaultInsideANestedMessageFailsTheWholeParse) {
  SbResponse response;
  EXPECT_FALSE(response.ParseFromString(bytes("12 03 08 01 22")));  // the nested offset has no value
  Offers offers;
  EXPECT_FALSE(offers.ParsePartialFromString(bytes("0A 04 08 01 12 05")));  // key runs past the nested end
}

}  // namespace
