/*
 * Thin wrappers over OpenSSL and libsodium; init_crypto must succeed before the libsodium calls
 * here are used.
 */
#include "crypto.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sodium.h>

#include <vector>

namespace kinmap::cloud {

Result<void> init_crypto() {
    if (sodium_init() < 0) return make_error("libsodium could not be initialised");
    return {};
}

std::string random_hex(std::size_t count) {
    std::vector<unsigned char> bytes(count);
    if (RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) {
        // Either way the buffer ends up filled, so random_hex reports no failure.
        randombytes_buf(bytes.data(), count);  // OpenSSL's pool failed; libsodium reads the OS.
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(count * 2);
    for (unsigned char b : bytes) {
        // High nibble first: byte 0x3c gives "3" then "c".
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

std::string random_uuid() {
    std::string hex = random_hex(16);
    // Character 12 is the first hex digit of the third group, marking version 4.
    hex[12] = '4';
    static constexpr char variant[] = "89ab";
    // Keeps the low two bits of the digit and picks from four options so the top two bits read 10:
    // digit e (14) gives 14 & 3 = 2, so 'a'.
    hex[16] = variant[(hex[16] >= 'a' ? hex[16] - 'a' + 10 : hex[16] - '0') & 3];
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) +
           "-" + hex.substr(20);
}

std::string sha256_hex(std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(digits[digest[i] >> 4]);
        out.push_back(digits[digest[i] & 15]);
    }
    return out;
}

Result<std::string> hash_password(std::string_view password) {
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        // Every nonzero return is reported with this one message.
        return make_error("password hashing ran out of memory");
    }
    return std::string(out);
}

bool verify_password(const std::string& hash, std::string_view password) {
    // False both for a wrong password and for a hash string libsodium cannot parse.
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

}  // namespace kinmap::cloud
