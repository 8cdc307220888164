/*
 * Encodes and decodes unpadded base64url, and builds and checks HS256 tokens with an HMAC-SHA-256
 * keyed by the secret. sign joins a fixed header and the dumped claims with dots and appends the
 * encoded MAC of that text. verify splits a token back into its three parts and recomputes the MAC
 * over the first two. Only then does it parse the claims and check expiry. Each failure carries a
 * JwtFailure value as its Error code.
 */
#include "jwt.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace kinmap::cloud {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Inverse of kAlphabet; -1 for anything else, including '=' padding, which base64url_decode
// therefore rejects.
int decode_char(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

Error failure(JwtFailure kind, std::string message) { return Error{std::move(message), static_cast<int>(kind)}; }
}  // namespace

std::string base64url_encode(std::string_view data) {
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Full three-byte groups become four characters; the tail is handled below without padding, so
    // 2 leftover bytes give 3 characters and 1 gives 2.
    for (; i + 2 < data.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(data[i]) << 16) |
                           (static_cast<unsigned char>(data[i + 1]) << 8) | static_cast<unsigned char>(data[i + 2]);
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
        out.push_back(kAlphabet[v & 63]);
    }
    const std::size_t rest = data.size() - i;
    if (rest == 1) {
        const unsigned v = static_cast<unsigned char>(data[i]) << 16;
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
    } else if (rest == 2) {
        const unsigned v = (static_cast<unsigned char>(data[i]) << 16) | (static_cast<unsigned char>(data[i + 1]) << 8);
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
    }
    return out;
}

Result<std::string> base64url_decode(std::string_view text) {
    // A single leftover character carries only 6 bits, less than a byte, so lengths like 5 can
    // never come from encoding.
    if (text.size() % 4 == 1) return make_error("invalid base64url length");
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        const int v = decode_char(c);
        if (v < 0) return make_error("invalid base64url character");
        buffer = (buffer << 6) | static_cast<unsigned>(v);
        bits += 6;
        // Emits a byte once 8 bits are buffered; bits left over at the end are dropped, as the
        // encoder fills them with zeros.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xff));
        }
    }
    return out;
}

std::string JwtKey::hmac(std::string_view data) const {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), m_secret.data(), static_cast<int>(m_secret.size()),
         reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest, &length);
    return std::string(reinterpret_cast<char*>(digest), length);
}

std::string JwtKey::sign(const nlohmann::json& claims) const {
    // The header never changes, so it is encoded once.
    static const std::string header = base64url_encode(R"({"alg":"HS256","typ":"JWT"})");
    std::string signing_input = header + "." + base64url_encode(claims.dump());
    const std::string signature = base64url_encode(hmac(signing_input));
    return signing_input + "." + signature;
}

Result<nlohmann::json> JwtKey::verify(std::string_view token, std::int64_t now_seconds) const {
    const auto first = token.find('.');
    const auto second = first == std::string_view::npos ? first : token.find('.', first + 1);
    // Exactly two dots: a missing one or a third one is Malformed.
    if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) {
        return failure(JwtFailure::Malformed, "Expected 3 parts in JWT");
    }
    auto header_text = base64url_decode(token.substr(0, first));
    auto payload_text = base64url_decode(token.substr(first + 1, second - first - 1));
    auto signature = base64url_decode(token.substr(second + 1));
    if (!header_text || !payload_text || !signature) return failure(JwtFailure::Malformed, "JWT is not base64url");
    auto header = nlohmann::json::parse(header_text.value(), nullptr, false);
    if (!header.is_object() || header.value("alg", "") != "HS256") {
        return failure(JwtFailure::Malformed, "JWT algorithm is not HS256");
    }
    // The MAC covers the encoded header and payload text as sent, not reparsed JSON; CRYPTO_memcmp
    // takes the same time wherever the bytes differ.
    const std::string expected = hmac(token.substr(0, second));
    if (expected.size() != signature->size() ||
        CRYPTO_memcmp(expected.data(), signature->data(), expected.size()) != 0) {
        return failure(JwtFailure::BadSignature, "JWSError JWSInvalidSignature");
    }
    // The payload is parsed only after the signature matches.
    auto claims = nlohmann::json::parse(payload_text.value(), nullptr, false);
    if (!claims.is_object()) return failure(JwtFailure::Malformed, "JWT payload is not a JSON object");
    if (!claims.contains("exp") || !claims["exp"].is_number()) {
        return failure(JwtFailure::MissingClaims, "JWT has no expiry");
    }
    // An expiry equal to now already counts as expired; exp may be fractional since it is compared
    // as a double.
    if (claims["exp"].get<double>() <= static_cast<double>(now_seconds)) {
        return failure(JwtFailure::Expired, "JWT expired");
    }
    return claims;
}

}  // namespace kinmap::cloud
