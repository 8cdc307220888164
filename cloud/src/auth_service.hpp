// Accounts and sessions (/auth/v1): sign-up, password sign-in, refresh-token rotation, sign-out
// and the current user, shaped as the official client expects. Any thread: password hashing runs
// outside the store lock; everything else goes through the Store.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

#include "api_error.hpp"
#include "jwt.hpp"
#include "store.hpp"

namespace kinmap::cloud {

enum class SignUpMode { AutoConfirm, RequireConfirmation };
enum class LogoutScope { Global, Local, Others };

struct AuthSettings {
    std::string issuer;               // "http://host:port/auth/v1"
    std::int64_t token_lifetime = 3600;
    SignUpMode sign_up = SignUpMode::AutoConfirm;
};

class AuthService {
public:
    AuthService(Store& store, const JwtKey& key, AuthSettings settings)
        : m_store(store), m_key(key), m_settings(std::move(settings)) {}

    // 200 with a session (auto-confirm) or the bare user (confirmation required).
    ApiResult<nlohmann::json> sign_up(const nlohmann::json& body);
    ApiResult<nlohmann::json> sign_in_with_password(const nlohmann::json& body);
    ApiResult<nlohmann::json> refresh(const nlohmann::json& body);
    ApiResult<void*> sign_out(const nlohmann::json& claims, LogoutScope scope);
    ApiResult<nlohmann::json> current_user(const nlohmann::json& claims);

    // Set before serving starts (the port may be known only after binding).
    void set_issuer(std::string issuer) { m_settings.issuer = std::move(issuer); }

    // Marks the account confirmed (the `confirm EMAIL` command). False when there is no such account.
    Result<bool> confirm(const std::string& email);

    // An access token for a user row; exposed for tests that need tokens with other lifetimes.
    std::string access_token(const nlohmann::json& user, const std::string& session_id, std::int64_t now,
                             std::int64_t lifetime) const;

private:
    ApiResult<nlohmann::json> issue_session(const std::string& user_id, bool signing_in);

    Store& m_store;
    const JwtKey& m_key;
    AuthSettings m_settings;
};

// "  Ann@Example.COM " -> "ann@example.com".
std::string normalize_email(const std::string& email);

}  // namespace kinmap::cloud
