// Reading a command's arguments: each accessor names the command and the argument in its error,
// so the page learns exactly what was wrong with its call.
// Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kinmap/result.hpp"

namespace kinmap::host {

// The longest statement text a call may send; far above any statement the page writes, low
// enough that a runaway caller cannot make the host parse megabytes of SQL.
inline constexpr std::size_t max_query_bytes = 1024 * 1024;

class CommandArgs {
public:
    CommandArgs(std::string_view command, const nlohmann::json& args) : m_command(command), m_args(args) {}

    // The arguments must be a JSON object (null counts as an empty one).
    Result<void> check_object() const;
    // A text member without NUL characters; NUL would be cut short at the C APIs behind us.
    Result<std::string> text(std::string_view key) const;
    // As text, but absent or null gives nothing.
    Result<std::optional<std::string>> optional_text(std::string_view key) const;
    // The statement text: text of at most max_query_bytes bytes.
    Result<std::string> query(std::string_view key) const;
    // An array member (the statement's parameter values).
    Result<const nlohmann::json*> array(std::string_view key) const;

private:
    Error invalid(std::string_view key, std::string_view problem) const;
    const nlohmann::json* member(std::string_view key) const;

    std::string_view m_command;
    const nlohmann::json& m_args;
};

}  // namespace kinmap::host
