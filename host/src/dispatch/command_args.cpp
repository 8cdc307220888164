/*
 * Checks a command's JSON arguments member by member and turns each mismatch into an error naming
 * the command and the argument; check_object vets the whole value, and then text, optional_text,
 * query and array each read one member.
 */
#include "dispatch/command_args.hpp"

namespace kinmap::host {
namespace {

// Wording for the second half of messages, as in "expected text, got a number".
std::string_view kind_of(const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return "a boolean";
    case nlohmann::json::value_t::string: return "text";
    case nlohmann::json::value_t::array: return "an array";
    case nlohmann::json::value_t::object: return "an object";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float: return "a number";
    default: return "an unsupported value";
    }
}

}  // namespace

// For key values and command execute this reads "invalid args `values` for command execute:
// missing required array".
Error CommandArgs::invalid(std::string_view key, std::string_view problem) const {
    return make_error("invalid args `" + std::string(key) + "` for command " + std::string(m_command) + ": " +
                      std::string(problem));
}

const nlohmann::json* CommandArgs::member(std::string_view key) const {
    // A null or other non-object arguments value has no members, so every lookup on it reports the
    // member as missing.
    if (!m_args.is_object()) return nullptr;
    const auto found = m_args.find(key);
    return found == m_args.end() ? nullptr : &*found;
}

Result<void> CommandArgs::check_object() const {
    if (m_args.is_object() || m_args.is_null()) return {};
    return make_error("invalid args for command " + std::string(m_command) + ": expected a JSON object, got " +
                      std::string(kind_of(m_args)));
}

Result<std::string> CommandArgs::text(std::string_view key) const {
    const auto* value = member(key);
    if (!value) return invalid(key, "missing required text");
    if (!value->is_string()) return invalid(key, "expected text, got " + std::string(kind_of(*value)));
    const auto& string = value->get_ref<const std::string&>();
    if (string.find('\0') != std::string::npos) return invalid(key, "text must not contain a NUL character");
    return string;
}

Result<std::optional<std::string>> CommandArgs::optional_text(std::string_view key) const {
    const auto* value = member(key);
    // Only absence and null give nothing; any other non-text value still fails through text, with
    // its kind named.
    if (!value || value->is_null()) return std::optional<std::string>();
    auto string = text(key);
    if (!string) return string.error();
    return std::optional<std::string>(std::move(string.value()));
}

Result<std::string> CommandArgs::query(std::string_view key) const {
    const auto* value = member(key);
    // The size is checked before text runs its NUL scan, so a text of 2000000 bytes reads
    // "statement is 2000000 bytes long, more than the limit of 1048576 bytes"; values that are not
    // text fall through to text for their error.
    if (value && value->is_string() && value->get_ref<const std::string&>().size() > max_query_bytes) {
        return invalid(key, "statement is " + std::to_string(value->get_ref<const std::string&>().size()) +
                                " bytes long, more than the limit of " + std::to_string(max_query_bytes) + " bytes");
    }
    return text(key);
}

Result<const nlohmann::json*> CommandArgs::array(std::string_view key) const {
    const auto* value = member(key);
    if (!value) return invalid(key, "missing required array");
    if (!value->is_array()) return invalid(key, "expected an array, got " + std::string(kind_of(*value)));
    // The pointer refers into the arguments held by reference, so it stays valid only while they
    // live.
    return value;
}

}  // namespace kinmap::host
