/*
 * Starts the server, or confirms one account from the command line. run_server opens the data file
 * under an owner-only umask and takes the JWT secret from config, the data file, or a new random
 * one it stores. It builds the auth service, realtime hub and route context, and feeds each store
 * commit's change events to the hub. It then binds the listener and runs the io_context on several
 * threads until SIGINT or SIGTERM. The commit listener is detached after all threads have joined.
 */
#include "server.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/signal_set.hpp>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <thread>
#include <vector>

#include "auth_service.hpp"
#include "crypto.hpp"
#include "jwt.hpp"
#include "listener.hpp"
#include "realtime_hub.hpp"
#include "router.hpp"
#include "server_state.hpp"

namespace kinmap::cloud {

namespace net = boost::asio;

Result<std::unique_ptr<Store>> open_data(const Config& config) {
    const std::filesystem::path path(config.data_path);
    std::error_code ec;
    // An existing folder is not an error; only a failed creation stops the open.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return make_error("cannot create the folder of " + config.data_path + ": " + ec.message());
    // The file holds password hashes and the signing secret: owner-only from the first byte.
    const mode_t previous = umask(077);
    // umask is process-wide, so it is restored at once, and this must run before any other thread
    // creates files.
    auto store = Store::open(config.data_path);
    umask(previous);
    return store;
}

Result<std::string> resolve_jwt_secret(const Config& config, Store& store) {
    if (config.jwt_secret) return *config.jwt_secret;
    auto kept = store.setting("jwt_secret");
    // A read failure is returned rather than replaced by a fresh secret.
    if (!kept) return kept.error();
    if (kept.value()) return **kept;
    // A new secret is stored before use, so later runs sign with the same one.
    const std::string secret = random_hex(32);
    if (auto saved = store.set_setting("jwt_secret", secret); !saved) return saved.error();
    return secret;
}

int run_confirm(const Config& config) {
    auto store = open_data(config);
    if (!store) {
        std::cerr << "kinmap-cloud: " << store.error().message << "\n";
        return 1;
    }
    // The secret is not resolved here, so confirming neither reads nor creates the stored one.
    JwtKey key("unused-for-confirmation");
    AuthService auth(**store, key, AuthSettings{});
    auto confirmed = auth.confirm(*config.confirm_email);
    if (!confirmed) {
        std::cerr << "kinmap-cloud: cannot confirm " << *config.confirm_email << ": " << confirmed.error().message << "\n";
        return 1;
    }
    // A success holding false means no account matched the address; it is reported apart from a
    // store error.
    if (!confirmed.value()) {
        std::cerr << "kinmap-cloud: no account with the e-mail address " << *config.confirm_email << "\n";
        return 1;
    }
    std::cout << "confirmed " << normalize_email(*config.confirm_email) << std::endl;
    return 0;
}

int run_server(const Config& config) {
    auto store = open_data(config);
    if (!store) {
        std::cerr << "kinmap-cloud: " << store.error().message << "\n";
        return 1;
    }
    auto secret = resolve_jwt_secret(config, **store);
    if (!secret) {
        std::cerr << "kinmap-cloud: cannot read or keep the JWT secret: " << secret.error().message << "\n";
        return 1;
    }
    boost::system::error_code ec;
    const auto address = net::ip::make_address(config.listen, ec);
    if (ec) {
        std::cerr << "kinmap-cloud: invalid listen address \"" << config.listen << "\"\n";
        return 1;
    }
    // IPv6 literals are bracketed for use in URLs: "::1" becomes "[::1]".
    const std::string host = address.is_v6() ? "[" + config.listen + "]" : config.listen;

    JwtKey key(secret.value());
    AuthSettings auth_settings;
    auth_settings.issuer = "http://" + host + ":" + std::to_string(config.port) + "/auth/v1";
    auth_settings.sign_up = config.require_confirmation ? SignUpMode::RequireConfirmation : SignUpMode::AutoConfirm;
    AuthService auth(**store, key, auth_settings);
    RealtimeHub hub;
    (*store)->set_commit_listener([&hub](const std::vector<ChangeEvent>& events) { hub.publish(events); });
    RouteContext routes{**store, auth, key, config.anon_key};
    // ServerState holds references to routes and hub, locals that outlive every io.run call below.
    auto state = std::make_shared<ServerState>(routes, hub);
    // Keep the connection budget inside the descriptor limit, with room for the data files.
    rlimit files{};
    // Only a finite limit above 128 lowers the budget, to the limit minus 64. A limit of 256
    // allows 192 connections; a limit of 128 or less leaves the default.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY && files.rlim_cur > 128) {
        state->limits.max_connections = std::min<std::size_t>(state->limits.max_connections, files.rlim_cur - 64);
    }

    // hardware_concurrency may return 0, so at least two threads run.
    const unsigned thread_count = std::max(2u, std::thread::hardware_concurrency());
    net::io_context io(static_cast<int>(thread_count));
    auto listener = Listener::create(io, net::ip::tcp::endpoint(address, config.port), state);
    if (!listener) {
        std::cerr << "kinmap-cloud: " << listener.error().message << "\n";
        return 1;
    }
    // The issuer is rebuilt from the port the listener reports, which may differ from the
    // configured one, before any request is served.
    auth.set_issuer("http://" + host + ":" + std::to_string((*listener)->port()) + "/auth/v1");
    (*listener)->run();

    net::signal_set signals(io, SIGINT, SIGTERM);
    // Either signal stops the server; the error code and signal number are ignored.
    signals.async_wait([&](const boost::system::error_code&, int) {
        // Stop taking work; handlers already running (and their transactions) finish first.
        (*listener)->stop();
        hub.close_all();
        io.stop();
    });

    std::cout << "listening on http://" << host << ":" << (*listener)->port() << "\n";
    std::cout << "anon key: " << config.anon_key << std::endl;

    std::vector<std::thread> threads;
    // The main thread is the last of thread_count runners; the others are joined once io.run
    // returns.
    for (unsigned i = 1; i < thread_count; ++i) threads.emplace_back([&io] { io.run(); });
    io.run();
    for (auto& thread : threads) thread.join();
    (*store)->set_commit_listener(nullptr);
    std::cout << "stopped" << std::endl;
    return 0;
}

}  // namespace kinmap::cloud
