// Randomness, hashing and password hashing. Any thread (libsodium and OpenSSL are thread-safe
// once initialised; init_crypto() runs once in main before threads start).
#pragma once

#include <string>
#include <string_view>

#include "kinmap/result.hpp"

namespace kinmap::cloud {

Result<void> init_crypto();

// Cryptographically random bytes, as lower-case hex (2 * count characters).
std::string random_hex(std::size_t count);
// A random version-4 UUID in canonical lower-case form.
std::string random_uuid();
// Lower-case hex SHA-256, used to keep refresh tokens out of the data file in clear.
std::string sha256_hex(std::string_view data);

// argon2id with libsodium's interactive limits; the result carries its own salt and parameters.
Result<std::string> hash_password(std::string_view password);
bool verify_password(const std::string& hash, std::string_view password);

}  // namespace kinmap::cloud
