// A pool of SQLite connections to one database file, so overlapping calls run on separate
// connections and SQLite's file locking orders their writes.
// Any thread. A Lease must be returned (destroyed) before its pool is destroyed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kinmap/result.hpp"
#include "kinmap/sqlite.hpp"

namespace kinmap::host {

struct PoolOptions {
    std::size_t max_connections = 4;
    std::chrono::milliseconds acquire_timeout{30000};
    std::chrono::milliseconds busy_timeout{5000};
};

class ConnectionPool {
public:
    class Lease {
    public:
        Lease(Lease&& other) noexcept = default;
        Lease& operator=(Lease&&) = delete;
        ~Lease();
        sqlite3* get() const { return m_connection->get(); }

    private:
        friend class ConnectionPool;
        Lease(ConnectionPool* pool, std::unique_ptr<sqlite::Database> connection)
            : m_pool(pool), m_connection(std::move(connection)) {}
        ConnectionPool* m_pool;
        std::unique_ptr<sqlite::Database> m_connection;
    };

    // Creates the file when missing and opens the first connection, so a folder that does not
    // exist or a file that is not a database fails here with the database error.
    static Result<std::unique_ptr<ConnectionPool>> open(std::string path, PoolOptions options = {});

    ~ConnectionPool();
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    // An idle connection, a new one while below the limit, or the next one returned. Errors: the
    // pool is closed, the wait timed out, or a new connection failed to open.
    Result<Lease> acquire();

    // Refuses further leases and waits until every leased connection has come back; closes them all.
    void close();
    bool is_closed() const;

private:
    ConnectionPool(std::string path, PoolOptions options) : m_path(std::move(path)), m_options(options) {}
    Result<std::unique_ptr<sqlite::Database>> connect() const;
    void give_back(std::unique_ptr<sqlite::Database> connection) noexcept;

    const std::string m_path;
    const PoolOptions m_options;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::unique_ptr<sqlite::Database>> m_idle;
    std::size_t m_open = 0;  // idle + leased + being opened
    bool m_closed = false;
};

}  // namespace kinmap::host
