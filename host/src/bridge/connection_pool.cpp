#include "bridge/connection_pool.hpp"

#include "bridge/database_error.hpp"

namespace kinmap::host {

namespace {
constexpr const char* closed_message = "attempted to acquire a connection on a closed pool";
}

ConnectionPool::Lease::~Lease() {
    if (m_pool && m_connection) m_pool->give_back(std::move(m_connection));
}

Result<std::unique_ptr<ConnectionPool>> ConnectionPool::open(std::string path, PoolOptions options) {
    if (options.max_connections == 0) options.max_connections = 1;
    std::unique_ptr<ConnectionPool> pool(new ConnectionPool(std::move(path), options));
    auto first = pool->connect();
    if (!first) return first.error();
    pool->m_idle.push_back(std::move(first.value()));
    pool->m_open = 1;
    return pool;
}

ConnectionPool::~ConnectionPool() { close(); }

Result<std::unique_ptr<sqlite::Database>> ConnectionPool::connect() const {
    auto opened = sqlite::Database::open(m_path, sqlite::OpenMode::ReadWriteCreate);
    if (!opened) return database_error(opened.error());
    auto connection = std::make_unique<sqlite::Database>(std::move(opened.value()));
    sqlite3_busy_timeout(connection->get(), static_cast<int>(m_options.busy_timeout.count()));
    // The first statement reads the file header: a file that is not a database fails here.
    // WAL lets readers run beside one writer on separate connections.
    if (auto wal = connection->exec("PRAGMA journal_mode=WAL"); !wal) return database_error(wal.error());
    return connection;
}

Result<ConnectionPool::Lease> ConnectionPool::acquire() {
    std::unique_lock lock(m_mutex);
    const auto deadline = std::chrono::steady_clock::now() + m_options.acquire_timeout;
    for (;;) {
        if (m_closed) return make_error(closed_message);
        if (!m_idle.empty()) {
            auto connection = std::move(m_idle.back());
            m_idle.pop_back();
            return Lease(this, std::move(connection));
        }
        if (m_open < m_options.max_connections) {
            ++m_open;  // reserve the slot; open outside the lock, which may take a while
            lock.unlock();
            auto connection = connect();
            if (!connection) {
                lock.lock();
                --m_open;
                m_changed.notify_all();
                return connection.error();
            }
            return Lease(this, std::move(connection.value()));
        }
        if (m_changed.wait_until(lock, deadline) == std::cv_status::timeout && m_idle.empty() && !m_closed &&
            m_open >= m_options.max_connections) {
            return make_error("pool timed out while waiting for an open connection");
        }
    }
}

void ConnectionPool::give_back(std::unique_ptr<sqlite::Database> connection) noexcept {
    // No transaction spans calls: a statement that left one open (a lone BEGIN) must not hand it
    // to whichever call takes this connection next.
    if (!sqlite3_get_autocommit(connection->get())) (void)connection->exec("ROLLBACK");
    std::lock_guard lock(m_mutex);
    if (m_closed) {
        connection.reset();
        --m_open;
    } else {
        m_idle.push_back(std::move(connection));
    }
    m_changed.notify_all();
}

void ConnectionPool::close() {
    std::unique_lock lock(m_mutex);
    m_closed = true;
    m_open -= m_idle.size();
    m_idle.clear();
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_open == 0; });
}

bool ConnectionPool::is_closed() const {
    std::lock_guard lock(m_mutex);
    return m_closed;
}

}  // namespace kinmap::host
