// The command dispatcher: the one place where a bridge command from the page (or the stdio
// bridge) becomes a call into the database bridge or the credential store, and the one noexcept
// filter that turns every failure into the error text the page receives.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kinmap/result.hpp"

namespace kinmap::host {

class DatabaseRegistry;
class CredentialStore;

// Any thread: dispatch may run on several worker threads at once.
class Dispatcher {
public:
    // data_directory: the host data directory (see data_directory.hpp); it is created on first load.
    static std::unique_ptr<Dispatcher> create();  // resolves the data directory as the host does
    // For tests and tools that keep their databases elsewhere.
    static std::unique_ptr<Dispatcher> create(std::filesystem::path data_directory);
    // Full control: no data directory (every load fails with "No App config path was found!")
    // and the credential store of the caller's choice.
    static std::unique_ptr<Dispatcher> create(std::optional<std::filesystem::path> data_directory,
                                              std::unique_ptr<CredentialStore> credentials);

    ~Dispatcher();
    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;

    // Runs one bridge command for window "main". Never throws: any failure or exception comes back
    // as the error text the page receives.
    // Note: nlohmann::json keeps object members sorted by name, so the rows of a select lose their
    // column order here; dispatch_text keeps it.
    Result<nlohmann::json> dispatch(std::string_view command, const nlohmann::json& args) noexcept;

    // The same, with the arguments and the answer as JSON text. Select rows keep their columns in
    // result order, as the page expects; prefer this where the answer is handed on as text.
    Result<std::string> dispatch_text(std::string_view command, std::string_view args_json) noexcept;

    // The same as dispatch, with select rows in column order.
    Result<nlohmann::ordered_json> dispatch_ordered(std::string_view command, const nlohmann::json& args) noexcept;

    // Closes every registered database; called once when the program ends.
    void close_all() noexcept;

private:
    Dispatcher(std::unique_ptr<DatabaseRegistry> databases, std::unique_ptr<CredentialStore> credentials);

    std::unique_ptr<DatabaseRegistry> m_databases;
    std::unique_ptr<CredentialStore> m_credentials;
};

}  // namespace kinmap::host
