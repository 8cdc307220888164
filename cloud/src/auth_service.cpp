/*
 * Implements a password account service that validates request bodies, works on the users,
 * sessions and refresh_tokens tables through m_store's read and write callbacks, and turns rows
 * into the user object and token answers clients read. Sign-up (when auto-confirmed) and sign-in
 * end in issue_session, which records a session and a hashed refresh token and then signs an
 * access token over the user's claims. Refresh rotates a token by revoking the stored hash and
 * inserting a new one for the same session, sign-out deletes session rows, and current_user
 * accepts a token only while its session row still exists. Refresh tokens are stored only as their
 * sha256_hex, and errors that must reach the client from inside a store callback travel out
 * through a captured std::optional<ApiError>, because the callback itself can return only a
 * storage Error.
 */
#include "auth_service.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

#include "crypto.hpp"
#include "sql_values.hpp"
#include "timestamp.hpp"

namespace kinmap::cloud {

namespace {

// Compared with std::string::size(), so this counts bytes, not characters: two 3-byte UTF-8
// characters already meet the minimum.
constexpr std::size_t kMinPasswordLength = 6;

ApiError auth_error(int status, std::string code, std::string message) {
    return api_error(status, std::move(code), std::move(message));
}

// Any failure of the store itself becomes a 500 carrying the storage message, unlike the 4xx
// answers built for the caller's input.
ApiError storage_failure(const Error& error) { return auth_error(500, "unexpected_failure", "storage error: " + error.message); }

// Requires exactly one '@', neither first nor last, at most 255 bytes and no whitespace; a dot is
// not required, so "a@b" passes while "@b", "a@" and "a@@b" fail.
bool plausible_email(const std::string& email) {
    const auto at = email.find('@');
    return at != std::string::npos && at > 0 && at + 1 < email.size() && email.find('@', at + 1) == std::string::npos &&
           email.size() <= 255 && std::none_of(email.begin(), email.end(), [](unsigned char c) { return std::isspace(c); });
}

// Empty optional when the body is not an object, the key is absent or its value is not a string;
// an empty string is still returned as a value.
std::optional<std::string> string_field(const nlohmann::json& body, const char* name) {
    if (!body.is_object() || !body.contains(name) || !body[name].is_string()) return std::nullopt;
    return body[name].get<std::string>();
}

// The column name is pasted into the SQL text and only the value is bound; this file calls it only
// with the literals "id" and "email". Yields an empty optional when no row matches and the first
// row otherwise.
Result<std::optional<nlohmann::json>> find_user(Connection& db, const std::string& column, const std::string& value) {
    auto rows = query_rows(db, "SELECT * FROM users WHERE " + column + " = ?1", {value});
    if (!rows) return rows.error();
    if (rows->empty()) return std::optional<nlohmann::json>{};
    return std::optional<nlohmann::json>{rows->front()};
}

nlohmann::json user_json(const nlohmann::json& row) {
    // Parsing with exceptions off yields a discarded value on bad text, and that, like any
    // non-object, is replaced by {} so user_metadata is always an object.
    auto metadata = nlohmann::json::parse(row["user_metadata"].get<std::string>(), nullptr, false);
    if (!metadata.is_object()) metadata = nlohmann::json::object();
    const std::string id = row["id"];
    const std::string email = row["email"];
    const nlohmann::json confirmed = row["email_confirmed_at"];
    nlohmann::json identity = {
        {"identity_id", id},
        {"id", id},
        {"user_id", id},
        {"identity_data", {{"email", email}, {"email_verified", !confirmed.is_null()}, {"phone_verified", false}, {"sub", id}}},
        {"provider", "email"},
        {"last_sign_in_at", row["last_sign_in_at"]},
        {"created_at", row["created_at"]},
        {"updated_at", row["updated_at"]},
        {"email", email},
    };
    // The answer always has one email identity, and both email_confirmed_at and confirmed_at carry
    // the same stored confirmation stamp, null while unconfirmed.
    return {
        {"id", id},
        {"aud", "authenticated"},
        {"role", "authenticated"},
        {"email", email},
        {"email_confirmed_at", confirmed},
        {"phone", ""},
        {"confirmation_sent_at", row["confirmation_sent_at"]},
        {"confirmed_at", confirmed},
        {"last_sign_in_at", row["last_sign_in_at"]},
        {"app_metadata", {{"provider", "email"}, {"providers", {"email"}}}},
        {"user_metadata", metadata},
        {"identities", nlohmann::json::array({identity})},
        {"created_at", row["created_at"]},
        {"updated_at", row["updated_at"]},
        {"is_anonymous", false},
    };
}

}  // namespace

// Trims leading and trailing whitespace and lowercases byte by byte, so "  AB@C  " becomes "ab@c";
// sign-up, sign-in and confirm all pass addresses through here, so lookups match the stored form.
std::string normalize_email(const std::string& email) {
    std::size_t begin = 0, end = email.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(email[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(email[end - 1]))) --end;
    std::string out = email.substr(begin, end - begin);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Expects user as built by user_json, since it reads app_metadata and user_metadata from it; exp
// is now + lifetime, e.g. now 1000 and lifetime 3600 give 4600.
std::string AuthService::access_token(const nlohmann::json& user, const std::string& session_id, std::int64_t now,
                                      std::int64_t lifetime) const {
    const nlohmann::json claims = {
        {"iss", m_settings.issuer},
        {"sub", user["id"]},
        {"aud", "authenticated"},
        {"exp", now + lifetime},
        {"iat", now},
        {"email", user["email"]},
        {"phone", ""},
        {"app_metadata", user["app_metadata"]},
        {"user_metadata", user["user_metadata"]},
        {"role", "authenticated"},
        {"aal", "aal1"},
        {"amr", nlohmann::json::array({{{"method", "password"}, {"timestamp", now}}})},
        {"session_id", session_id},
        {"is_anonymous", false},
    };
    return m_key.sign(claims);
}

// Tokens, ids and times are made before the write; claims use seconds, stored rows a millisecond
// timestamp.
ApiResult<nlohmann::json> AuthService::issue_session(const std::string& user_id, bool signing_in) {
    const std::string refresh_token = random_hex(24);
    const std::string session_id = random_uuid();
    const std::int64_t now = now_seconds();
    const std::string stamp = format_timestamp(now_millis());
    // All inserts and the optional sign-in stamp run in one write callback, and the user is read
    // back last so the answer shows the just-written last_sign_in_at.
    auto user_row = m_store.write<nlohmann::json>([&](WriteContext& context) -> Result<nlohmann::json> {
        auto& db = context.db();
        if (signing_in) {
            if (auto r = execute(db, "UPDATE users SET last_sign_in_at = ?1 WHERE id = ?2", {stamp, user_id}); !r) return r.error();
        }
        if (auto r = execute(db, "INSERT INTO sessions (id, user_id, created_at) VALUES (?1, ?2, ?3)", {session_id, user_id, stamp}); !r) {
            return r.error();
        }
        // Only the hash of the refresh token is stored; the plain token exists only in the answer,
        // and refresh looks it up by hashing again.
        if (auto r = execute(db, "INSERT INTO refresh_tokens (token_hash, session_id, created_at) VALUES (?1, ?2, ?3)",
                             {sha256_hex(refresh_token), session_id, stamp});
            !r) {
            return r.error();
        }
        auto user = find_user(db, "id", user_id);
        if (!user) return user.error();
        // A user deleted between the caller's check and this write ends as a storage error, so the
        // caller sees a 500.
        if (!user.value()) return make_error("the account vanished");
        return **user;
    });
    if (!user_row) return storage_failure(user_row.error());
    const nlohmann::json user = user_json(user_row.value());
    return nlohmann::json{
        {"access_token", access_token(user, session_id, now, m_settings.token_lifetime)},
        {"token_type", "bearer"},
        {"expires_in", m_settings.token_lifetime},
        {"expires_at", now + m_settings.token_lifetime},
        {"refresh_token", refresh_token},
        {"user", user},
    };
}

// Checks run in order: missing fields give 400, a malformed address 400, a short password 422;
// data becomes user_metadata only when it is an object.
ApiResult<nlohmann::json> AuthService::sign_up(const nlohmann::json& body) {
    const auto raw_email = string_field(body, "email");
    const auto password = string_field(body, "password");
    if (!raw_email || !password) return auth_error(400, "validation_failed", "Signup requires a valid password");
    const std::string email = normalize_email(*raw_email);
    if (!plausible_email(email)) return auth_error(400, "validation_failed", "Unable to validate email address: invalid format");
    if (password->size() < kMinPasswordLength) {
        return auth_error(422, "weak_password", "Password should be at least 6 characters.");
    }
    nlohmann::json metadata = body.contains("data") && body["data"].is_object() ? body["data"] : nlohmann::json::object();

    // This read refuses a known address before the password is hashed; the same check is repeated
    // inside the write below.
    auto existing = m_store.read<std::optional<nlohmann::json>>([&](Connection& db) { return find_user(db, "email", email); });
    if (!existing) return storage_failure(existing.error());
    if (existing.value()) return auth_error(422, "user_already_exists", "User already registered");

    auto hash = hash_password(*password);
    if (!hash) return auth_error(500, "unexpected_failure", hash.error().message);
    const std::string id = random_uuid();
    const std::string stamp = format_timestamp(now_millis());
    // Auto-confirm stores the stamp in email_confirmed_at and leaves confirmation_sent_at null;
    // any other mode does the reverse.
    const bool confirmed = m_settings.sign_up == SignUpMode::AutoConfirm;
    std::optional<ApiError> conflict;
    auto row = m_store.write<nlohmann::json>([&](WriteContext& context) -> Result<nlohmann::json> {
        auto& db = context.db();
        auto again = find_user(db, "email", email);  // a sign-up of the same address may have raced us
        if (!again) return again.error();
        if (again.value()) {
            conflict = auth_error(422, "user_already_exists", "User already registered");
            // The failing return ends the write; conflict is tested before row below, so the
            // client gets the 422 rather than a 500.
            return make_error("exists");
        }
        auto r = execute(db,
                         "INSERT INTO users (id, email, password_hash, user_metadata, email_confirmed_at, "
                         "confirmation_sent_at, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7)",
                         {id, email, hash.value(), metadata.dump(), confirmed ? nlohmann::json(stamp) : nlohmann::json(nullptr),
                          confirmed ? nlohmann::json(nullptr) : nlohmann::json(stamp), stamp});
        if (!r) return r.error();
        auto user = find_user(db, "id", id);
        if (!user) return user.error();
        return **user;
    });
    if (conflict) return *conflict;
    if (!row) return storage_failure(row.error());
    // An unconfirmed account gets only its user object and no session; a confirmed one is signed
    // in at once.
    if (!confirmed) return user_json(row.value());
    return issue_session(id, true);
}

// Unknown address and wrong password give the same answer; the unconfirmed check comes only after
// the password matched.
ApiResult<nlohmann::json> AuthService::sign_in_with_password(const nlohmann::json& body) {
    const auto raw_email = string_field(body, "email");
    const auto password = string_field(body, "password");
    if (!raw_email || !password) return auth_error(400, "validation_failed", "missing email or phone");
    const std::string email = normalize_email(*raw_email);
    auto user = m_store.read<std::optional<nlohmann::json>>([&](Connection& db) { return find_user(db, "email", email); });
    if (!user) return storage_failure(user.error());
    if (!user.value() || !verify_password((**user)["password_hash"].get<std::string>(), *password)) {
        return auth_error(400, "invalid_credentials", "Invalid login credentials");
    }
    if ((**user)["email_confirmed_at"].is_null()) return auth_error(400, "email_not_confirmed", "Email not confirmed");
    return issue_session((**user)["id"].get<std::string>(), true);
}

ApiResult<nlohmann::json> AuthService::refresh(const nlohmann::json& body) {
    const auto token = string_field(body, "refresh_token");
    // An empty token is refused here as if missing.
    if (!token || token->empty()) return auth_error(400, "validation_failed", "Refresh Token is required");
    const std::string next_token = random_hex(24);
    const std::string stamp = format_timestamp(now_millis());
    std::optional<ApiError> refused;
    // Lookup, revocation and the new token share one write callback, so one token cannot be
    // rotated twice.
    auto found = m_store.write<nlohmann::json>([&](WriteContext& context) -> Result<nlohmann::json> {
        auto& db = context.db();
        // The join on sessions means a token whose session row was deleted by sign-out finds no
        // row and is answered as not found.
        auto rows = query_rows(db,
                               "SELECT r.session_id, r.revoked, s.user_id FROM refresh_tokens r "
                               "JOIN sessions s ON s.id = r.session_id WHERE r.token_hash = ?1",
                               {sha256_hex(*token)});
        if (!rows) return rows.error();
        if (rows->empty()) {
            refused = auth_error(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
            return make_error("refused");
        }
        const auto& row = rows->front();
        // A revoked token is refused rather than rotated again.
        if (row["revoked"].get<int>() != 0) {
            refused = auth_error(400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
            return make_error("refused");
        }
        if (auto r = execute(db, "UPDATE refresh_tokens SET revoked = 1 WHERE token_hash = ?1", {sha256_hex(*token)}); !r) return r.error();
        if (auto r = execute(db, "INSERT INTO refresh_tokens (token_hash, session_id, created_at) VALUES (?1, ?2, ?3)",
                             {sha256_hex(next_token), row["session_id"], stamp});
            !r) {
            return r.error();
        }
        auto user = find_user(db, "id", row["user_id"].get<std::string>());
        if (!user) return user.error();
        if (!user.value()) return make_error("the account vanished");
        // The session id rides out of the callback under an extra key; user_json builds a fresh
        // object, so that key never reaches the answer.
        nlohmann::json out = **user;
        out["__session_id"] = row["session_id"];
        return out;
    });
    if (refused) return *refused;
    if (!found) return storage_failure(found.error());
    // Unlike issue_session, refresh leaves last_sign_in_at untouched and takes now after the
    // write.
    const std::int64_t now = now_seconds();
    const std::string session_id = found.value()["__session_id"];
    const nlohmann::json user = user_json(found.value());
    return nlohmann::json{
        {"access_token", access_token(user, session_id, now, m_settings.token_lifetime)},
        {"token_type", "bearer"},
        {"expires_in", m_settings.token_lifetime},
        {"expires_at", now + m_settings.token_lifetime},
        {"refresh_token", next_token},
        {"user", user},
    };
}

ApiResult<void*> AuthService::sign_out(const nlohmann::json& claims, LogoutScope scope) {
    // Claims lacking sub or session_id give empty strings, which match no stored ids.
    const std::string user_id = claims.value("sub", "");
    const std::string session_id = claims.value("session_id", "");
    auto done = m_store.write<int>([&](WriteContext& context) -> Result<int> {
        // Global deletes every session of the user, Local only the token's own, Others all but the
        // token's own; refresh tokens of deleted sessions then fail at refresh's join.
        switch (scope) {
        case LogoutScope::Global: return execute(context.db(), "DELETE FROM sessions WHERE user_id = ?1", {user_id});
        case LogoutScope::Local:
            return execute(context.db(), "DELETE FROM sessions WHERE user_id = ?1 AND id = ?2", {user_id, session_id});
        case LogoutScope::Others:
            return execute(context.db(), "DELETE FROM sessions WHERE user_id = ?1 AND id <> ?2", {user_id, session_id});
        }
        // Reached only for a scope value outside the three cases, deleting nothing.
        return 0;
    });
    if (!done) return storage_failure(done.error());
    return nullptr;
}

ApiResult<nlohmann::json> AuthService::current_user(const nlohmann::json& claims) {
    const std::string user_id = claims.value("sub", "");
    const std::string session_id = claims.value("session_id", "");
    std::optional<ApiError> refused;
    auto user = m_store.read<std::optional<nlohmann::json>>([&](Connection& db) -> Result<std::optional<nlohmann::json>> {
        // The session must belong to the same user as sub, so a token whose session was signed out
        // is refused with 403.
        auto sessions = query_rows(db, "SELECT id FROM sessions WHERE id = ?1 AND user_id = ?2", {session_id, user_id});
        if (!sessions) return sessions.error();
        if (sessions->empty()) {
            refused = auth_error(403, "session_not_found", "Session from session_id claim in JWT does not exist");
            // Returning an empty optional, not an error, keeps the read successful; refused is
            // checked first below.
            return std::optional<nlohmann::json>{};
        }
        return find_user(db, "id", user_id);
    });
    if (refused) return *refused;
    if (!user) return storage_failure(user.error());
    if (!user.value()) return auth_error(403, "user_not_found", "User from sub claim in JWT does not exist");
    return user_json(**user);
}

// COALESCE keeps an earlier confirmation stamp while updated_at always moves; the result is true
// when at least one row matched the normalized address.
Result<bool> AuthService::confirm(const std::string& email) {
    const std::string stamp = format_timestamp(now_millis());
    return m_store.write<bool>([&](WriteContext& context) -> Result<bool> {
        auto changed = execute(context.db(),
                               "UPDATE users SET email_confirmed_at = COALESCE(email_confirmed_at, ?1), updated_at = ?1 "
                               "WHERE email = ?2",
                               {stamp, normalize_email(email)});
        if (!changed) return changed.error();
        return changed.value() > 0;
    });
}

}  // namespace kinmap::cloud
