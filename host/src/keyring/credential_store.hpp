// The system's secure credential store, as the keyring commands see it: one secret per account
// under the service "kinmap". Platform backends live in files named for the platform
// (libsecret_store.cpp on Linux).
// Any thread: implementations serialize their calls.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "kinmap/result.hpp"

namespace kinmap::host {

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // The stored secret, or nothing when the account has none.
    virtual Result<std::optional<std::string>> get(const std::string& account) = 0;
    virtual Result<void> set(const std::string& account, const std::string& secret) = 0;
    // Removing an account that has no secret succeeds.
    virtual Result<void> remove(const std::string& account) = 0;
};

inline constexpr const char* credential_service = "kinmap";

// The Secret Service over D-Bus (gnome-keyring, KWallet, KeePassXC). Every call gives up after
// timeout, so a store that never answers (or an unlock prompt nobody sees) cannot hang a command;
// failures read "credential store unavailable: <reason>".
std::unique_ptr<CredentialStore> create_secret_service_store(std::chrono::milliseconds timeout);

}  // namespace kinmap::host
