/*
 * Routes each bridge command through a fixed table to the database registry or the credential
 * store, and reports every outcome as a Result. dispatch_ordered is the core: it runs
 * CommandTable::run inside a catch-all and turns any exception into an error that names the
 * command. dispatch converts that ordered answer to plain nlohmann::json. dispatch_text parses its
 * arguments from JSON text and writes the ordered answer back as text. The Dispatcher owns both
 * services, is built only through the create overloads, and closes every database when it is
 * destroyed.
 */
#include "dispatch/dispatcher.hpp"

#include <exception>
#include <string>

#include "bridge/data_directory.hpp"
#include "bridge/database_registry.hpp"
#include "dispatch/command_args.hpp"
#include "dispatch/permissions.hpp"
#include "keyring/credential_store.hpp"

namespace kinmap::host {
namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Long enough for a person to answer an unlock prompt, short enough that a store that never
// answers does not leave the page waiting.
constexpr std::chrono::seconds credential_timeout{30};

// nlohmann::json has no conversion from its ordered sibling; rebuild it member by member.
Json to_json(const OrderedJson& value) {
    // Recurses through objects and arrays. Keys land in nlohmann::json's sorted order, so an
    // ordered {"b":1,"a":2} comes back as {"a":2,"b":1}. Null and any other kind of value become
    // null.
    switch (value.type()) {
    case OrderedJson::value_t::object: {
        Json object = Json::object();
        for (const auto& [key, member] : value.items()) object[key] = to_json(member);
        return object;
    }
    case OrderedJson::value_t::array: {
        Json array = Json::array();
        for (const auto& element : value) array.push_back(to_json(element));
        return array;
    }
    // Each scalar keeps its exact kind. An integer 3 stays an integer rather than becoming 3.0,
    // and an unsigned value above the int64 range comes through intact.
    case OrderedJson::value_t::string: return value.get<std::string>();
    case OrderedJson::value_t::boolean: return value.get<bool>();
    case OrderedJson::value_t::number_integer: return value.get<std::int64_t>();
    case OrderedJson::value_t::number_unsigned: return value.get<std::uint64_t>();
    case OrderedJson::value_t::number_float: return value.get<double>();
    default: return nullptr;
    }
}

}  // namespace

class CommandTable {
public:
    static Result<OrderedJson> run(DatabaseRegistry& databases, CredentialStore& credentials, std::string_view command,
                                   const Json& raw_args) {
        // The window is always main_window_label, so this check comes down to whether the command
        // is on the permitted list. It runs before any argument is read, so a refused command is
        // reported even when its arguments are malformed.
        if (!is_command_allowed(main_window_label, command)) {
            return make_error("command " + std::string(command) + " is not allowed for window " +
                              std::string(main_window_label));
        }
        // Every command needs its arguments as a JSON object, and this is checked before any field
        // is read.
        const CommandArgs args(command, raw_args);
        if (auto object = args.check_object(); !object) return object.error();

        if (command == "plugin:sql|load") {
            auto db = args.text("db");
            if (!db) return db.error();
            auto loaded = databases.load(db.value());
            if (!loaded) return loaded.error();
            return OrderedJson(loaded.value());
        }
        // Both commands share the same argument checks. select returns the registry's result
        // unchanged. execute packs its outcome into a two-element array, for example [1, 42] for
        // one row changed with a last insert id of 42.
        if (command == "plugin:sql|execute" || command == "plugin:sql|select") {
            auto db = args.text("db");
            if (!db) return db.error();
            auto query = args.query("query");
            if (!query) return query.error();
            auto values = args.array("values");
            if (!values) return values.error();
            if (command == "plugin:sql|select") return databases.select(db.value(), query.value(), *values.value());
            auto outcome = databases.execute(db.value(), query.value(), *values.value());
            if (!outcome) return outcome.error();
            return OrderedJson::array({outcome->rows_affected, outcome->last_insert_id});
        }
        if (command == "plugin:sql|close") {
            auto db = args.optional_text("db");
            if (!db) return db.error();
            if (auto closed = databases.close(db.value()); !closed) return closed.error();
            return OrderedJson(true);
        }

        // The account is read once for all three keyring commands. A missing account is therefore
        // reported before any check that belongs to one command, such as a missing secret for set.
        auto account = args.text("account");
        if (!account) return account.error();
        if (command == "plugin:keyring|get") {
            auto secret = credentials.get(account.value());
            if (!secret) return secret.error();
            // An account with no secret answers JSON null, which the page can tell apart from an
            // empty-string secret.
            return secret.value() ? OrderedJson(*secret.value()) : OrderedJson(nullptr);
        }
        if (command == "plugin:keyring|set") {
            auto secret = args.text("secret");
            if (!secret) return secret.error();
            if (auto stored = credentials.set(account.value(), secret.value()); !stored) return stored.error();
            return OrderedJson(true);
        }
        if (command == "plugin:keyring|delete") {
            if (auto removed = credentials.remove(account.value()); !removed) return removed.error();
            return OrderedJson(true);
        }
        // Reached only if the permission set names a command this table does not handle.
        return make_error("command " + std::string(command) + " has no handler");
    }
};

// The constructor is private, so the create overloads are the only way to build a Dispatcher.
Dispatcher::Dispatcher(std::unique_ptr<DatabaseRegistry> databases, std::unique_ptr<CredentialStore> credentials)
    : m_databases(std::move(databases)), m_credentials(std::move(credentials)) {}

Dispatcher::~Dispatcher() { close_all(); }

std::unique_ptr<Dispatcher> Dispatcher::create() {
    // Plain new is used because make_unique cannot reach the private constructor.
    return std::unique_ptr<Dispatcher>(new Dispatcher(std::make_unique<DatabaseRegistry>(find_data_directory()),
                                                      create_secret_service_store(credential_timeout)));
}

std::unique_ptr<Dispatcher> Dispatcher::create(std::filesystem::path data_directory) {
    return std::unique_ptr<Dispatcher>(new Dispatcher(std::make_unique<DatabaseRegistry>(std::move(data_directory)),
                                                      create_secret_service_store(credential_timeout)));
}

std::unique_ptr<Dispatcher> Dispatcher::create(std::optional<std::filesystem::path> data_directory,
                                               std::unique_ptr<CredentialStore> credentials) {
    return std::unique_ptr<Dispatcher>(
        new Dispatcher(std::make_unique<DatabaseRegistry>(std::move(data_directory)), std::move(credentials)));
}

// This is the single place the command table runs. Any exception becomes an error such as
// "internal error in plugin:sql|load: <what>" instead of escaping the noexcept function.
Result<OrderedJson> Dispatcher::dispatch_ordered(std::string_view command, const Json& args) noexcept {
    try {
        return CommandTable::run(*m_databases, *m_credentials, command, args);
    } catch (const std::exception& exception) {
        return make_error(std::string("internal error in ") + std::string(command) + ": " + exception.what());
    } catch (...) {
        return make_error(std::string("internal error in ") + std::string(command));
    }
}

Result<Json> Dispatcher::dispatch(std::string_view command, const Json& args) noexcept {
    auto answer = dispatch_ordered(command, args);
    if (!answer) return answer.error();
    // The try covers only the conversion, because dispatch_ordered has already caught anything the
    // command threw.
    try {
        return to_json(answer.value());
    } catch (const std::exception& exception) {
        return make_error(std::string("internal error in ") + std::string(command) + ": " + exception.what());
    }
}

Result<std::string> Dispatcher::dispatch_text(std::string_view command, std::string_view args_json) noexcept {
    try {
        // Empty text means no arguments and becomes {}. Parsing without exceptions marks bad text
        // as discarded, so "{oops" yields the invalid-JSON error rather than a thrown parse error.
        Json args = args_json.empty() ? Json::object() : Json::parse(args_json, nullptr, false);
        if (args.is_discarded()) {
            return make_error("invalid args for command " + std::string(command) + ": the arguments are not valid JSON");
        }
        auto answer = dispatch_ordered(command, args);
        if (!answer) return answer.error();
        // The output is compact and keeps non-ASCII as UTF-8. Invalid UTF-8 in any string is
        // replaced with U+FFFD instead of throwing during the dump.
        return answer.value().dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
    } catch (const std::exception& exception) {
        return make_error(std::string("internal error in ") + std::string(command) + ": " + exception.what());
    }
}

// The destructor also calls this, so an explicit call beforehand means the registry's close_all
// runs twice.
void Dispatcher::close_all() noexcept {
    try {
        m_databases->close_all();
    } catch (...) {
        // Nothing to report to at exit; the connections close with the process.
    }
}

}  // namespace kinmap::host
