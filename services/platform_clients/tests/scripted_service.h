// A stand-in of the Kernvit and Vtu services for the tests' peer (peers/platform_service_peer.cpp): it
// serves both interfaces on an endpoint, publishes them in the machine's endpoint mapper, answers every
// procedure from a script and records every call it receives, in order, in a record file.
//
// Script entries read "Procedure=answer,answer,...": each call takes the next answer and the last one
// repeats (no entry: status 0, empty value). An answer is a status ("5"), a status and a value ("0:2",
// "0:id1 id2"; a number for the status procedures, bytes for the others) or "hold": the asynchronous call
// is never answered until the test releases it. A call is recorded as its procedure's name with its
// arguments, e.g. `Vtu_SendProductMessage("","Cancel")`, `Kernvit_WaitStatus(10000)`.
//
// Thread safety: the runtime calls the procedures on its threads; the script, the record and the held
// calls are under one lock.
#pragma once

#include <string>
#include <vector>

#include "platform/rpc/rpc.h"

namespace pxp::testing {

class scripted_service {
 public:
  static scripted_service& instance();

  // One entry "Procedure=answers" (replaces that procedure's answers).
  void script(const std::string& entry);
  // Appends every call to the file, one line each, as it arrives (before it is answered).
  void record_to(const std::string& path);
  // Listens on the endpoint, registers both interfaces (once per process) and publishes them.
  RPC_STATUS serve(const std::wstring& endpoint);
  // Answers the held asynchronous calls (with RPC_S_CALL_FAILED) and forgets the script and the record file.
  void reset();
};

}  // namespace pxp::testing
