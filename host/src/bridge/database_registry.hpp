// The registry of open databases: database name (as the page sent it) → pool of connections.
// Load holds the write lock only while storing a pool; execute, select and close hold the read
// lock for their whole run, so a load waits for running statements and they wait for it.
// Any thread.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/connection_pool.hpp"
#include "bridge/statement_runner.hpp"
#include "kinmap/result.hpp"

namespace kinmap::host {

class DatabaseRegistry {
public:
    // data_directory: where relative database paths lead; nothing when it could not be found
    // (every load then fails with "No App config path was found!").
    explicit DatabaseRegistry(std::optional<std::filesystem::path> data_directory, PoolOptions options = {});
    ~DatabaseRegistry();

    // "sqlite:<path>": a relative path is taken inside the data directory (created on the way),
    // an absolute one unchanged. Loading a name again replaces its pool. Answers the name.
    Result<std::string> load(const std::string& name);
    Result<ExecuteOutcome> execute(const std::string& name, std::string_view query, const nlohmann::json& values);
    Result<nlohmann::ordered_json> select(const std::string& name, std::string_view query, const nlohmann::json& values);
    // Closes the named pool, or every registered one when name is absent; entries stay registered
    // and their statements fail with the pool's closed message until the name is loaded again.
    Result<void> close(const std::optional<std::string>& name);
    void close_all() noexcept;

private:
    template <class F>
    auto with_connection(const std::string& name, F&& run) -> decltype(run(static_cast<sqlite3*>(nullptr)));

    const std::optional<std::filesystem::path> m_data_directory;
    const PoolOptions m_options;
    mutable std::shared_mutex m_lock;
    std::map<std::string, std::unique_ptr<ConnectionPool>, std::less<>> m_pools;
};

}  // namespace kinmap::host
