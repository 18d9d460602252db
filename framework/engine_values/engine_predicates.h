// Predicates over numbers that other subsystems define: whether a product id is one of the free editions, and
// whether a download result code tells of a failed connection.
//
// Threading: pure functions.
#pragma once

#include <cstdint>

// True for the free products 1, 15, 21 and 23; false for every other id, the unknown -1 included.
bool IsFreeEditionProductId(std::int32_t product_id);

// True for the download results that mean the server could not be reached: cannot connect, no internet
// connection, transfer failed, server error, name resolution failed, and the transport (0xA2xx, 0xA3xx) and
// HTTP status (0xA4xx) families, told apart by bits 8 to 15 alone. A proxy that wants authentication is no
// connection failure.
bool IsConnectionFailureCode(std::uint32_t code);
