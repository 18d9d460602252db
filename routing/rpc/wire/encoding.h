// The argument and result layouts of the transport's procedures in the runtime's encoding, shared by the
// client and the server stubs: an event is path, type, bytes, parameters; a request adds nothing sent for
// its out triples; a drifton sends its output and error triples in as well. Out triples come back as text
// and bytes.
//
// Threading: plain values.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/rpc/rpc.h"
#include "routing/rpc/wire/interfaces.h"

namespace plx::event_routing::rpc::wire::detail {

using platform::rpc::wire_reader;
using platform::rpc::wire_writer;

struct freed {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using owned = std::unique_ptr<T, freed>;

inline void put_triple(wire_writer& out, const char* type, const unsigned char* bytes, std::uint32_t count) {
  out.put_string(type);
  out.put_bytes(bytes, count);
}

// An in triple as read by the server, owning its memory.
struct read_triple {
  owned<char> type;
  owned<unsigned char> bytes;
  std::uint32_t count = 0;
  void read(wire_reader& in) {
    type.reset(in.get_string());
    bytes.reset(in.get_bytes(count));
  }
};

// An out triple as filled by the server routine; freed unless handed on.
struct out_triple {
  char* type = nullptr;
  unsigned char* bytes = nullptr;
  std::uint32_t count = 0;
  out_triple() = default;
  out_triple(const out_triple&) = delete;
  out_triple& operator=(const out_triple&) = delete;
  ~out_triple() {
    std::free(type);
    std::free(bytes);
  }
  void write(wire_writer& out) const { put_triple(out, type, bytes, count); }
};

inline void read_out(wire_reader& in, char** type, unsigned char** bytes, std::uint32_t* count) {
  owned<char> t(in.get_string());
  std::uint32_t n = 0;
  owned<unsigned char> b(in.get_bytes(n));
  *type = t.release();
  *bytes = b.release();
  *count = n;
}

inline void put_event(wire_writer& out, const event_arguments& a) {
  out.put_string(a.path);
  put_triple(out, a.type, a.bytes, a.count);
  out.put_bytes(a.parameters, a.parameter_count);
}

inline void put_request(wire_writer& out, const request_arguments& a) {
  out.put_string(a.path);
  put_triple(out, a.type, a.bytes, a.count);
  out.put_bytes(a.parameters, a.parameter_count);
}

inline void put_drifton(wire_writer& out, const drifton_arguments& a) {
  out.put_string(a.path);
  put_triple(out, a.type, a.bytes, a.count);
  put_triple(out, a.out_type, a.out_bytes, a.out_count);
  put_triple(out, a.error_type, a.error_bytes, a.error_count);
  out.put_bytes(a.parameters, a.parameter_count);
}

struct read_event {
  owned<char> path;
  read_triple data;
  owned<unsigned char> parameters;
  std::uint32_t parameter_count = 0;
  void read(wire_reader& in) {
    path.reset(in.get_string());
    data.read(in);
    parameters.reset(in.get_bytes(parameter_count));
  }
  event_arguments view() const {
    return {path.get(), data.type.get(), data.bytes.get(), data.count, parameters.get(), parameter_count};
  }
};

struct read_request {
  read_event message;
  out_triple output;
  out_triple error;
  void read(wire_reader& in) { message.read(in); }
  request_arguments view() {
    const event_arguments m = message.view();
    return {m.path,        m.type,        m.bytes,        m.count,        &output.type,   &output.bytes,
            &output.count, &error.type,   &error.bytes,   &error.count,   m.parameters,   m.parameter_count};
  }
  void write(wire_writer& out) const {
    output.write(out);
    error.write(out);
  }
};

struct read_drifton {
  owned<char> path;
  read_triple data;
  read_triple output_in;
  read_triple error_in;
  owned<unsigned char> parameters;
  std::uint32_t parameter_count = 0;
  out_triple output;
  out_triple error;
  void read(wire_reader& in) {
    path.reset(in.get_string());
    data.read(in);
    output_in.read(in);
    error_in.read(in);
    parameters.reset(in.get_bytes(parameter_count));
  }
  drifton_arguments view() {
    return {path.get(),          data.type.get(),      data.bytes.get(),      data.count,
            output_in.type.get(), output_in.bytes.get(), output_in.count,      &output.type,
            &output.bytes,       &output.count,        error_in.type.get(),   error_in.bytes.get(),
            error_in.count,      &error.type,          &error.bytes,          &error.count,
            parameters.get(),    parameter_count};
  }
  void write(wire_writer& out) const {
    output.write(out);
    error.write(out);
  }
};

}  // namespace plx::event_routing::rpc::wire::detail
