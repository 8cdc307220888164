/*
 * Serves the table REST endpoints. handle_rest looks up the table, parses the query and select
 * list, then dispatches by method to read, insert or upsert, update, or delete. Reads go through
 * store.read. Writes run inside one store transaction via in_transaction, which also records a
 * ChangeEvent per affected row of realtime tables on the WriteContext. Inserts, upserts and
 * updates refuse a user_id other than the caller with a row-level security error. Storage failures
 * map to HTTP status and error codes by SQLite result code.
 */
#include "rest_handler.hpp"

#include <set>

#include "json_limits.hpp"
#include "rest_query.hpp"
#include "rest_sql.hpp"
#include "sql_values.hpp"
#include "tables.hpp"

namespace kinmap::cloud {

namespace {

// Flags from Prefer headers, all off by default, so responses carry no body unless
// return=representation is given.
struct Preferences {
    bool representation = false;
    bool merge_duplicates = false;
    bool ignore_duplicates = false;
    bool missing_default = false;
};

// Splits each Prefer header on commas and trims spaces and tabs, e.g. "return=representation,
// resolution=merge-duplicates" sets two flags. For return= the later item wins, so
// "return=representation,return=minimal" ends with no body. Unknown items are ignored.
Preferences parse_prefer(const std::vector<std::string>& headers) {
    Preferences p;
    for (const auto& header : headers) {
        std::size_t start = 0;
        // Uses <= so the item after the last comma is read; start then moves past the end and the
        // loop stops.
        while (start <= header.size()) {
            auto end = header.find(',', start);
            if (end == std::string::npos) end = header.size();
            std::string item = header.substr(start, end - start);
            item.erase(0, item.find_first_not_of(" \t"));
            item.erase(item.find_last_not_of(" \t") + 1);
            if (item == "return=representation") p.representation = true;
            else if (item == "return=minimal" || item == "return=headers-only") p.representation = false;
            else if (item == "resolution=merge-duplicates") p.merge_duplicates = true;
            else if (item == "resolution=ignore-duplicates") p.ignore_duplicates = true;
            else if (item == "missing=default") p.missing_default = true;
            start = end + 1;
        }
    }
    return p;
}

// A plain substring test, so the media type counts anywhere in an Accept list.
bool wants_object(const std::string& accept) {
    return accept.find("application/vnd.pgrst.object+json") != std::string::npos;
}

ApiError rls_violation(const Table& table) {
    return api_error(403, "42501", "new row violates row-level security policy for table \"" + table.name + "\"");
}

ApiError not_single(std::size_t count) {
    return api_error(406, "PGRST116", "Cannot coerce the result to a single JSON object",
                     "The result contains " + std::to_string(count) + " rows");
}

// Equality on every key column, e.g. key {a, b} gives "a = ? AND b = ?"; key_params supplies
// values in the same order, with null for a missing key.
std::string key_where(const Table& table) {
    std::string sql;
    for (std::size_t i = 0; i < table.key.size(); ++i) sql += (i ? " AND " : "") + table.key[i] + " = ?";
    return sql;
}

std::vector<nlohmann::json> key_params(const Table& table, const nlohmann::json& row) {
    std::vector<nlohmann::json> params;
    for (const auto& k : table.key) params.push_back(row.contains(k) ? row[k] : nlohmann::json(nullptr));
    return params;
}

// Lists every column in table order, so rows read back carry all columns.
std::string select_all_sql(const Table& table) {
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < table.columns.size(); ++i) sql += (i ? ", " : "") + table.columns[i].name;
    return sql + " FROM " + table.name;
}

// The answer body for the rows a request returns: an array, or one object when asked for.
ApiResult<RestResponse> answer_rows(int status, const Table& table, const std::vector<SelectItem>& select,
                                    const std::vector<nlohmann::json>& rows, bool object, bool with_body) {
    // Single-object mode requires exactly one row even when no body is sent, answering 406
    // otherwise; with_body false yields just the status.
    RestResponse response;
    response.status = status;
    if (object) {
        if (rows.size() != 1) return not_single(rows.size());
        if (with_body) response.body = project(table, select, rows.front()).dump();
        return response;
    }
    if (with_body) {
        nlohmann::json array = nlohmann::json::array();
        for (const auto& row : rows) array.push_back(project(table, select, row));
        response.body = array.dump();
    }
    return response;
}

// Each event takes its timestamp from context.stamp() at the moment it is made.
ChangeEvent make_event(const Table& table, std::string type, WriteContext& context, const std::string& caller,
                       nlohmann::json record, nlohmann::json old_record) {
    return ChangeEvent{table.name, std::move(type), caller, context.stamp(), std::move(record), std::move(old_record)};
}

// Runs `fn` inside one store transaction, converting between the two error kinds: an ApiError
// rolls back as surely as a storage error does.
ApiResult<RestResponse> in_transaction(Store& store, const Table& table,
                                       const std::function<ApiResult<RestResponse>(WriteContext&)>& fn) {
    // fn's ApiError is set aside and a plain error is returned so the store rolls back. Afterwards
    // the saved ApiError takes priority over the converted storage error, keeping its own status
    // and code.
    std::optional<ApiError> api_failure;
    auto result = store.write<RestResponse>([&](WriteContext& context) -> Result<RestResponse> {
        auto outcome = fn(context);
        if (!outcome) {
            api_failure = outcome.error();
            return make_error(outcome.error().message);
        }
        return std::move(outcome.value());
    });
    if (api_failure) return *api_failure;
    if (!result) return from_storage_error(result.error(), table.name);
    return std::move(result.value());
}

// ---- GET / HEAD ---------------------------------------------------------------------------------

ApiResult<RestResponse> handle_read(Store& store, const Table& table, const RestRequest& request,
                                    const RestQuery& query, const std::vector<SelectItem>& select) {
    auto where = build_where(table, query.filters, request.caller);
    if (!where) return where.error();
    auto tail = build_order_limit(table, query);
    if (!tail) return tail.error();
    // WHERE parameters come before the order and limit parameters, matching the order of their
    // placeholders in the text.
    std::string sql = select_all_sql(table) + " WHERE " + where->text + tail->text;
    std::vector<nlohmann::json> params = where->params;
    params.insert(params.end(), tail->params.begin(), tail->params.end());
    auto rows = store.read<std::vector<nlohmann::json>>(
        [&](Connection& db) { return query_rows(db, sql, params); });
    if (!rows) return from_storage_error(rows.error(), table.name);
    auto response = answer_rows(200, table, select, rows.value(), wants_object(request.accept),
                                request.method != RestMethod::Head);
    if (response) {
        const auto count = rows->size();
        const auto first = query.offset.value_or(0);
        response->content_range = count == 0 ? std::string("*/*")
                                             : std::to_string(first) + "-" + std::to_string(first + count - 1) + "/*";
    }
    return response;
}

// ---- POST: insert and upsert --------------------------------------------------------------------

ApiResult<std::vector<nlohmann::json>> body_rows(const std::string& body) {
    // Accepts one object or an array of objects; an empty array yields no rows.
    auto parsed = nlohmann::json::parse(body, nullptr, false);
    if (parsed.is_discarded()) return api_error(400, "PGRST102", "Empty or invalid json");
    if (nested_deeper_than(parsed)) return api_error(400, "PGRST102", "Empty or invalid json", "nested too deeply");
    if (parsed.is_object()) return std::vector<nlohmann::json>{std::move(parsed)};
    if (!parsed.is_array()) return api_error(400, "PGRST102", "Empty or invalid json", "expected an object or an array");
    std::vector<nlohmann::json> rows;
    for (auto& row : parsed) {
        if (!row.is_object()) return api_error(400, "PGRST102", "Empty or invalid json", "every array element must be an object");
        rows.push_back(std::move(row));
    }
    return rows;
}

ApiError no_such_column(const Table& table, const std::string& column) {
    return api_error(400, "PGRST204",
                     "Could not find the '" + column + "' column of '" + table.name + "' in the schema cache");
}

ApiResult<RestResponse> handle_insert(Store& store, const Table& table, const RestRequest& request,
                                      const RestQuery& query, const std::vector<SelectItem>& select) {
    const Preferences prefer = parse_prefer(request.prefer);
    auto rows = body_rows(request.body);
    if (!rows) return rows.error();

    // The columns the request writes: columns= when given, else every key the rows carry.
    std::vector<const Column*> written;
    // written keeps first-seen order without duplicates, and an unknown column fails the request
    // before the transaction starts.
    std::set<std::string> seen;
    auto add_column = [&](const std::string& name) -> std::optional<ApiError> {
        const Column* column = table.column(name);
        if (!column) return no_such_column(table, name);
        if (seen.insert(name).second) written.push_back(column);
        return std::nullopt;
    };
    // With columns= given, body keys outside that list are not written. Without it, the union of
    // keys over all rows is used, so a row lacking a key that another row has gets null for it
    // unless missing=default.
    if (query.columns) {
        for (const auto& name : *query.columns) {
            if (auto failure = add_column(name)) return *failure;
        }
    } else {
        for (const auto& row : rows.value()) {
            for (const auto& item : row.items()) {
                if (auto failure = add_column(item.key())) return *failure;
            }
        }
    }

    const bool upsert = prefer.merge_duplicates || prefer.ignore_duplicates;
    // For an upsert, on_conflict must name exactly the table's key columns, in any order; when it
    // is absent the key is used.
    if (upsert && !query.on_conflict.empty()) {
        const std::set<std::string> wanted(query.on_conflict.begin(), query.on_conflict.end());
        const std::set<std::string> key(table.key.begin(), table.key.end());
        if (wanted != key) {
            return api_error(400, "42P10", "there is no unique or exclusion constraint matching the ON CONFLICT specification");
        }
    }

    return in_transaction(store, table, [&](WriteContext& context) -> ApiResult<RestResponse> {
        std::vector<nlohmann::json> results;
        bool any_insert = false;
        // Finds an existing row by the key values of the incoming row.
        const std::string find_sql = select_all_sql(table) + " WHERE " + key_where(table);
        for (const auto& row : rows.value()) {
            // The full new row: written columns from the body, the rest from defaults.
            nlohmann::json values = nlohmann::json::object();
            for (const Column* column : written) {
                // A written column missing from this row becomes null, or is skipped with
                // missing=default, so table defaults apply on insert and the old value stays on
                // update.
                nlohmann::json raw = nullptr;
                if (row.contains(column->name)) raw = row[column->name];
                else if (prefer.missing_default) continue;
                auto converted = body_value(table, *column, raw);
                if (!converted) return converted.error();
                values[column->name] = std::move(converted.value());
            }
            if (table.stamps_updated_at) values["updated_at"] = context.stamp();
            // The new row's user_id must equal the caller; a row without user_id is refused as
            // well.
            if (!values.contains("user_id") || values["user_id"] != request.caller) return rls_violation(table);

            auto existing = query_rows(context.db(), find_sql, key_params(table, values));
            if (!existing) return from_storage_error(existing.error(), table.name);
            if (!existing->empty()) {
                const nlohmann::json& old_row = existing->front();
                // An existing row owned by someone else is refused before the duplicate handling,
                // even for ignore-duplicates.
                if (old_row["user_id"] != request.caller) return rls_violation(table);
                if (!upsert) {
                    std::string key_names, key_values;
                    for (std::size_t i = 0; i < table.key.size(); ++i) {
                        key_names += (i ? ", " : "") + table.key[i];
                        const auto& v = values[table.key[i]];
                        // Builds the detail text, e.g. key (id, day) with values 3 and "mon" gives
                        // "Key (id, day)=(3, mon) already exists."
                        key_values += (i ? ", " : "") + (v.is_string() ? v.get<std::string>() : v.dump());
                    }
                    return api_error(409, "23505",
                                     "duplicate key value violates unique constraint \"" + table.name + "_pkey\"",
                                     "Key (" + key_names + ")=(" + key_values + ") already exists.");
                }
                // ignore-duplicates skips the row entirely: no write, no event, and no entry in
                // the returned rows.
                if (prefer.ignore_duplicates) continue;
                // Sets every prepared value and matches on the old row's key, so merging values
                // into old_row gives exactly what was written.
                auto [sql, params] = build_update(table, values);
                sql += " WHERE " + key_where(table);
                for (auto& k : key_params(table, old_row)) params.push_back(std::move(k));
                if (auto r = execute(context.db(), sql, params); !r) return from_storage_error(r.error(), table.name);
                nlohmann::json new_row = old_row;
                for (const auto& item : values.items()) new_row[item.key()] = item.value();
                if (table.realtime) context.events().push_back(make_event(table, "UPDATE", context, request.caller, new_row, old_row));
                results.push_back(std::move(new_row));
                continue;
            }
            // A fresh row: column defaults for what the request does not write.
            nlohmann::json new_row = nlohmann::json::object();
            // Columns the request does not set take created_at from the stamp or the column
            // default. A not-null column still null fails the request, which rolls back earlier
            // rows.
            for (const auto& column : table.columns) {
                if (values.contains(column.name)) new_row[column.name] = values[column.name];
                else if (column.name == "created_at") new_row[column.name] = context.stamp();
                else new_row[column.name] = column.default_value;
                if (column.not_null && new_row[column.name].is_null()) {
                    return api_error(400, "23502", "null value in column \"" + column.name + "\" of relation \"" +
                                                       table.name + "\" violates not-null constraint");
                }
            }
            std::string sql = "INSERT INTO " + table.name + " (";
            std::string marks;
            std::vector<nlohmann::json> params;
            for (std::size_t i = 0; i < table.columns.size(); ++i) {
                sql += (i ? ", " : "") + table.columns[i].name;
                marks += i ? ", ?" : "?";
                params.push_back(new_row[table.columns[i].name]);
            }
            sql += ") VALUES (" + marks + ")";
            if (auto r = execute(context.db(), sql, params); !r) return from_storage_error(r.error(), table.name);
            any_insert = true;
            if (table.realtime) context.events().push_back(make_event(table, "INSERT", context, request.caller, new_row, nlohmann::json::object()));
            results.push_back(std::move(new_row));
        }
        // 200 only when an upsert touched existing rows and inserted none; otherwise 201,
        // including for an empty array.
        const int status = (upsert && !any_insert && !results.empty()) ? 200 : 201;
        // Object mode applies only when a representation is requested, since a minimal response
        // has no rows to coerce.
        auto response = answer_rows(status, table, select, results, wants_object(request.accept) && prefer.representation,
                                    prefer.representation);
        if (response) response->content_range = "*/*";
        return response;
    });
}

// ---- PATCH and DELETE -------------------------------------------------------------------------

ApiResult<RestResponse> handle_update(Store& store, const Table& table, const RestRequest& request,
                                      const RestQuery& query, const std::vector<SelectItem>& select) {
    const Preferences prefer = parse_prefer(request.prefer);
    auto body = nlohmann::json::parse(request.body, nullptr, false);
    // PATCH takes one object. Every key must be a known column, each value is converted per
    // column, and nulls are refused for not-null columns, all before any write.
    if (body.is_discarded() || !body.is_object() || nested_deeper_than(body)) {
        return api_error(400, "PGRST102", "Empty or invalid json");
    }
    nlohmann::json values = nlohmann::json::object();
    for (const auto& item : body.items()) {
        const Column* column = table.column(item.key());
        if (!column) return no_such_column(table, item.key());
        auto converted = body_value(table, *column, item.value());
        if (!converted) return converted.error();
        if (column->not_null && converted->is_null()) {
            return api_error(400, "23502", "null value in column \"" + column->name + "\" of relation \"" + table.name +
                                               "\" violates not-null constraint");
        }
        values[column->name] = std::move(converted.value());
    }
    // user_id may only be set to the caller's own id.
    if (values.contains("user_id") && values["user_id"] != request.caller) return rls_violation(table);
    auto where = build_where(table, query.filters, request.caller);
    if (!where) return where.error();
    const bool object = wants_object(request.accept);

    return in_transaction(store, table, [&](WriteContext& context) -> ApiResult<RestResponse> {
        // Matching rows are read first. Returned rows and events are then built by merging the set
        // values into each old row, not by reading the rows again.
        auto old_rows = query_rows(context.db(), select_all_sql(table) + " WHERE " + where->text, where->params);
        if (!old_rows) return from_storage_error(old_rows.error(), table.name);
        std::vector<nlohmann::json> results;
        // An empty body or no matching rows writes nothing and returns an empty result, with 200
        // or 204 by preference.
        if (!values.empty() && !old_rows->empty()) {
            nlohmann::json set = values;
            if (table.stamps_updated_at) set["updated_at"] = context.stamp();
            auto [sql, params] = build_update(table, set);
            sql += " WHERE " + where->text;
            params.insert(params.end(), where->params.begin(), where->params.end());
            if (auto r = execute(context.db(), sql, params); !r) return from_storage_error(r.error(), table.name);
            for (const auto& old_row : old_rows.value()) {
                nlohmann::json new_row = old_row;
                for (const auto& item : set.items()) new_row[item.key()] = item.value();
                if (table.realtime) context.events().push_back(make_event(table, "UPDATE", context, request.caller, new_row, old_row));
                results.push_back(std::move(new_row));
            }
        }
        // A 406 from object mode rolls the update back, because the error passes through
        // in_transaction.
        return answer_rows(prefer.representation ? 200 : 204, table, select, results, object, prefer.representation);
    });
}

ApiResult<RestResponse> handle_delete(Store& store, const Table& table, const RestRequest& request,
                                      const RestQuery& query, const std::vector<SelectItem>& select) {
    const Preferences prefer = parse_prefer(request.prefer);
    auto where = build_where(table, query.filters, request.caller);
    if (!where) return where.error();
    const bool object = wants_object(request.accept);
    return in_transaction(store, table, [&](WriteContext& context) -> ApiResult<RestResponse> {
        // Rows are read before deletion; they form the returned body and the old_record of DELETE
        // events.
        auto old_rows = query_rows(context.db(), select_all_sql(table) + " WHERE " + where->text, where->params);
        if (!old_rows) return from_storage_error(old_rows.error(), table.name);
        if (!old_rows->empty()) {
            if (auto r = execute(context.db(), "DELETE FROM " + table.name + " WHERE " + where->text, where->params); !r) {
                return from_storage_error(r.error(), table.name);
            }
            if (table.realtime) {
                for (const auto& old_row : old_rows.value()) {
                    context.events().push_back(make_event(table, "DELETE", context, request.caller,
                                                          nlohmann::json::object(), old_row));
                }
            }
        }
        return answer_rows(prefer.representation ? 200 : 204, table, select, old_rows.value(), object,
                           prefer.representation);
    });
}

}  // namespace

// Maps SQLite result codes: primary key or unique violations to 409, not-null violations to 400,
// busy or locked to 503 so clients may retry, and anything else to 500 with the storage message.
ApiError from_storage_error(const Error& error, const std::string& table) {
    switch (error.code) {
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_UNIQUE:
        return api_error(409, "23505", "duplicate key value violates unique constraint \"" + table + "_pkey\"", error.message);
    case SQLITE_CONSTRAINT_NOTNULL:
        return api_error(400, "23502", "null value violates not-null constraint", error.message);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return api_error(503, "PGRST003", "the data file is busy, try again", error.message);
    default:
        return api_error(500, "XX000", "storage error: " + error.message);
    }
}

ApiResult<RestResponse> handle_rest(Store& store, const RestRequest& request) {
    // Unknown tables give 404. A bad query or select list also fails before any storage access.
    const Table* table = find_table(request.table);
    if (!table) {
        return api_error(404, "PGRST205", "Could not find the table 'public." + request.table + "' in the schema cache");
    }
    auto query = parse_rest_query(request.query);
    if (!query) return query.error();
    auto select = resolve_select(*table, query->select);
    if (!select) return select.error();
    switch (request.method) {
    case RestMethod::Get:
    case RestMethod::Head: return handle_read(store, *table, request, query.value(), select.value());
    case RestMethod::Post: return handle_insert(store, *table, request, query.value(), select.value());
    case RestMethod::Patch: return handle_update(store, *table, request, query.value(), select.value());
    case RestMethod::Delete: return handle_delete(store, *table, request, query.value(), select.value());
    }
    // Any method the switch does not return for is answered with 405.
    return api_error(405, "PGRST117", "Unsupported HTTP method");
}

}  // namespace kinmap::cloud
