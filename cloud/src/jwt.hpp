// HS256 JSON Web Tokens: signing access tokens and checking the ones clients send back.
// Any thread: a JwtKey is immutable after construction.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

#include "kinmap/result.hpp"

namespace kinmap::cloud {

std::string base64url_encode(std::string_view data);
// Empty optional-like failure is reported as an Error (bad alphabet or length).
Result<std::string> base64url_decode(std::string_view text);

enum class JwtFailure { Malformed = 1, BadSignature = 2, Expired = 3, MissingClaims = 4 };

class JwtKey {
public:
    explicit JwtKey(std::string secret) : m_secret(std::move(secret)) {}

    std::string sign(const nlohmann::json& claims) const;
    // Checks form, algorithm, signature and expiry against `now_seconds`. The Error's code is a
    // JwtFailure so callers can answer "JWT expired" apart from a bad signature.
    Result<nlohmann::json> verify(std::string_view token, std::int64_t now_seconds) const;

private:
    std::string hmac(std::string_view data) const;
    std::string m_secret;
};

}  // namespace kinmap::cloud
