#include "bridge/database_registry.hpp"

#include <mutex>
#include <utility>

#include "bridge/data_directory.hpp"

namespace kinmap::host {
namespace {

Error not_loaded(std::string_view name) { return make_error("database " + std::string(name) + " not loaded"); }

// The path part of "sqlite:<path>", or nothing when the name is not such a URL. A NUL byte would
// silently cut the path short at the C API, so such a name is refused as well.
std::optional<std::string> path_of(const std::string& name) {
    const auto colon = name.find(':');
    if (colon == std::string::npos || name.compare(0, colon, "sqlite") != 0) return std::nullopt;
    if (name.find('\0') != std::string::npos) return std::nullopt;
    return name.substr(colon + 1);
}

}  // namespace

DatabaseRegistry::DatabaseRegistry(std::optional<std::filesystem::path> data_directory, PoolOptions options)
    : m_data_directory(std::move(data_directory)), m_options(options) {}

DatabaseRegistry::~DatabaseRegistry() { close_all(); }

Result<std::string> DatabaseRegistry::load(const std::string& name) {
    const auto path = path_of(name);
    if (!path) return make_error("invalid connection url: " + name);
    auto directory = ensure_data_directory(m_data_directory);
    if (!directory) return directory.error();
    const std::filesystem::path relative_or_absolute(*path);
    // operator/ keeps an absolute right-hand side as it is.
    const std::filesystem::path target = directory.value() / relative_or_absolute;

    auto pool = ConnectionPool::open(target.string(), m_options);
    if (!pool) return pool.error();

    std::unique_ptr<ConnectionPool> replaced;
    {
        std::unique_lock lock(m_lock);
        auto& slot = m_pools[name];
        replaced = std::exchange(slot, std::move(pool.value()));
    }
    // The replaced pool has no leases (they are taken under the read lock) and closes here,
    // outside the lock.
    return name;
}

template <class F>
auto DatabaseRegistry::with_connection(const std::string& name, F&& run) -> decltype(run(static_cast<sqlite3*>(nullptr))) {
    std::shared_lock lock(m_lock);
    const auto found = m_pools.find(name);
    if (found == m_pools.end()) return not_loaded(name);
    auto lease = found->second->acquire();
    if (!lease) return lease.error();
    return run(lease.value().get());
}

Result<ExecuteOutcome> DatabaseRegistry::execute(const std::string& name, std::string_view query, const nlohmann::json& values) {
    return with_connection(name, [&](sqlite3* connection) { return run_execute(connection, query, values); });
}

Result<nlohmann::ordered_json> DatabaseRegistry::select(const std::string& name, std::string_view query,
                                                        const nlohmann::json& values) {
    return with_connection(name, [&](sqlite3* connection) { return run_select(connection, query, values); });
}

Result<void> DatabaseRegistry::close(const std::optional<std::string>& name) {
    std::shared_lock lock(m_lock);
    if (name) {
        const auto found = m_pools.find(*name);
        if (found == m_pools.end()) return not_loaded(*name);
        found->second->close();
        return {};
    }
    for (auto& [registered, pool] : m_pools) pool->close();
    return {};
}

void DatabaseRegistry::close_all() noexcept { (void)close(std::nullopt); }

}  // namespace kinmap::host
