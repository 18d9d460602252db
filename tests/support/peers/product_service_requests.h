// The product service's three settings requests (blob writes, blob reads and the listing of a section) in its
// settings role: handlers of its bus that answer through the settings module's connector for other processes
// (so the same path rules hold as for the settings interface), reached from other processes through its
// primary endpoint, `GetPxServiceEndpoint`, to which the clients' programs resend "plx.pxsm.settings.*".
//
// Threading: the handlers run on the bus's threads; the connector is safe from any thread.
#pragma once

namespace plx::settings::rpc {
class IPropertyRpcConnector;
}

// Starts the primary endpoint and registers the handlers; false when the endpoint cannot be started.
bool serve_settings_requests(plx::settings::rpc::IPropertyRpcConnector& connector);
