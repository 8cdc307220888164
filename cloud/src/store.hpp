// The server's SQLite file: accounts, sessions, settings and the four data tables.
// Thread affinity: any thread; every use goes through read()/write(), which hold one lock, so the
// single connection is never used by two threads at once.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kinmap/result.hpp"
#include "kinmap/sqlite.hpp"
#include "sql_values.hpp"
#include "timestamp.hpp"

namespace kinmap::cloud {

// A committed change to a row, as realtime sends it.
struct ChangeEvent {
    std::string table;
    std::string type;  // INSERT, UPDATE or DELETE
    std::string user_id;
    std::string commit_timestamp;
    nlohmann::json record;      // {} for DELETE
    nlohmann::json old_record;  // {} for INSERT
};

// What a write sees: the connection, the request's single stamp and the events to send once the
// transaction commits.
class WriteContext {
public:
    WriteContext(Connection& db, StampClock& clock) : m_db(db), m_clock(clock) {}

    Connection& db() { return m_db; }
    // The same stamp for every row of the request; taken on first use.
    const std::string& stamp();
    bool stamped() const { return m_stamp.has_value(); }
    std::vector<ChangeEvent>& events() { return m_events; }

private:
    Connection& m_db;
    StampClock& m_clock;
    std::optional<std::string> m_stamp;
    std::vector<ChangeEvent> m_events;
};

class Store {
public:
    using CommitListener = std::function<void(const std::vector<ChangeEvent>&)>;

    static Result<std::unique_ptr<Store>> open(const std::string& path);

    // Runs `fn` in one transaction; commits when it returns a value, rolls back on an error.
    // The listener sees the events after the commit, still under the lock, so events leave in
    // commit order.
    template <class T>
    Result<T> write(const std::function<Result<T>(WriteContext&)>& fn) {
        std::lock_guard lock(m_mutex);
        if (auto begun = m_db.exec("BEGIN IMMEDIATE"); !begun) return begun.error();
        const std::int64_t before = m_clock.last();
        WriteContext context(m_connection, m_clock);
        Result<T> result = fn(context);
        if (result && context.stamped()) {
            if (auto saved = save_last_stamp(); !saved) result = saved.error();
        }
        if (!result) {
            (void)m_db.exec("ROLLBACK");
            m_clock.reset(before);
            return result;
        }
        if (auto committed = m_db.exec("COMMIT"); !committed) {
            (void)m_db.exec("ROLLBACK");
            m_clock.reset(before);
            return committed.error();
        }
        if (m_listener && !context.events().empty()) m_listener(context.events());
        return result;
    }

    template <class T>
    Result<T> read(const std::function<Result<T>(Connection&)>& fn) {
        std::lock_guard lock(m_mutex);
        return fn(m_connection);
    }

    void set_commit_listener(CommitListener listener) {
        std::lock_guard lock(m_mutex);
        m_listener = std::move(listener);
    }

    // A value of the settings table (the JWT secret, the last stamp), if present.
    Result<std::optional<std::string>> setting(const std::string& key);
    Result<void> set_setting(const std::string& key, const std::string& value);

private:
    Store(sqlite::Database db, std::int64_t last_stamp) : m_db(std::move(db)), m_connection(m_db), m_clock(last_stamp) {}
    Result<void> save_last_stamp();

    std::mutex m_mutex;
    sqlite::Database m_db;
    Connection m_connection;  // after m_db: destroyed first, finalising its statements before the close
    StampClock m_clock;
    CommitListener m_listener;
};

}  // namespace kinmap::cloud
