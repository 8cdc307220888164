// Wires one server run together: the data file, the JWT secret, the auth service, the realtime
// hub, the listener and the I/O threads; stops cleanly on SIGINT/SIGTERM.
// Thread affinity: construct and run() on the main thread; run() blocks until a stop signal.
#pragma once

#include <memory>
#include <string>

#include "config.hpp"
#include "kinmap/result.hpp"
#include "store.hpp"

namespace kinmap::cloud {

// Opens (creating folders and file, owner-only) the data file of `config`.
Result<std::unique_ptr<Store>> open_data(const Config& config);
// The configured secret, else the one kept in the data file, else a new one that is kept there.
Result<std::string> resolve_jwt_secret(const Config& config, Store& store);

// Runs the server until SIGINT or SIGTERM. Returns the process exit status.
int run_server(const Config& config);
// The `confirm EMAIL` command. Returns the process exit status.
int run_confirm(const Config& config);

}  // namespace kinmap::cloud
