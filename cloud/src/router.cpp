/*
 * Maps each HTTP request to a response for the auth and REST endpoints. route wraps
 * route_unchecked, turns exceptions into 500 answers, and adds CORS headers plus, under /auth/v1/,
 * a version header. route_unchecked answers OPTIONS preflights first. It then requires the apikey
 * header or query parameter to equal the anon key, and scans the route table for a path and verb
 * match. Auth handlers parse a JSON object body and delegate to AuthService. The REST handler
 * checks the method, the schema profile and the token state from identify, passes a RestRequest to
 * handle_rest, and copies its status, body and Content-Range back.
 */
#include "router.hpp"

#include <functional>
#include <vector>

#include "json_limits.hpp"
#include "rest_handler.hpp"
#include "rest_query.hpp"
#include "timestamp.hpp"

namespace kinmap::cloud {

namespace {

// Sent only in preflight answers for allowed origins; a browser refuses to send a request header
// that this list lacks.
constexpr const char* kAllowHeaders =
    "apikey, authorization, x-client-info, content-type, prefer, accept, accept-profile, content-profile, "
    "x-supabase-api-version, x-retry-count, traceparent, tracestate, baggage, range";
// Response headers that browser scripts may read; add_cors sets this for allowed origins only.
constexpr const char* kExposeHeaders = "x-supabase-api-version, content-range, x-sb-error-code, preference-applied";
constexpr const char* kApiVersion = "2024-01-01";

// Mirrors the request's HTTP version and keep-alive. prepare_payload runs last because it derives
// Content-Length from the body just assigned.
HttpResponse json_response(const HttpRequest& request, http::status status, std::string body,
                           const char* content_type = "application/json; charset=utf-8") {
    HttpResponse response{status, request.version()};
    response.set(http::field::content_type, content_type);
    response.keep_alive(request.keep_alive());
    response.body() = std::move(body);
    response.prepare_payload();
    return response;
}

// An empty details or hint becomes JSON null rather than "". The HTTP status is error.status cast
// directly.
HttpResponse rest_error(const HttpRequest& request, const ApiError& error) {
    nlohmann::json body = {{"code", error.code},
                           {"message", error.message},
                           {"details", error.details.empty() ? nlohmann::json(nullptr) : nlohmann::json(error.details)},
                           {"hint", error.hint.empty() ? nlohmann::json(nullptr) : nlohmann::json(error.hint)}};
    auto response = json_response(request, static_cast<http::status>(error.status), body.dump());
    // Only the expired-token error also gets a Bearer challenge header.
    if (error.code == "PGRST303") {
        response.set(http::field::www_authenticate, R"(Bearer error="invalid_token", error_description="JWT expired")");
    }
    return response;
}

// Both the current ({code, message}) and the legacy ({error_code, msg}) auth error shapes.
HttpResponse auth_error_response(const HttpRequest& request, const ApiError& error) {
    nlohmann::json body = {{"code", error.code}, {"error_code", error.code}, {"message", error.message}, {"msg", error.message}};
    auto response = json_response(request, static_cast<http::status>(error.status), body.dump());
    response.set("x-sb-error-code", error.code);
    return response;
}

// An absent header and an empty one both give an empty view. The view points into the request and
// is valid only while the request lives.
std::string_view header(const HttpRequest& request, std::string_view name) {
    auto it = request.find(name);
    return it == request.end() ? std::string_view() : std::string_view(it->value().data(), it->value().size());
}

// Returns everything before the first '?', or the whole target when there is none. query_of gives
// "" both when there is no '?' and when the '?' is last.
std::string_view path_of(std::string_view target) { return target.substr(0, target.find('?')); }
std::string_view query_of(std::string_view target) {
    const auto mark = target.find('?');
    return mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
}

// The first pair with this key wins. An absent key and an empty value both return "", which
// callers treat as not given.
std::string query_param(std::string_view target, std::string_view name) {
    for (auto& [key, value] : split_query(query_of(target))) {
        if (key == name) return value;
    }
    return {};
}

// Only "Bearer " or "bearer " followed by at least one character counts. Any other scheme, or a
// bare "Bearer ", yields "", which identify reports as Missing.
std::string_view bearer_of(const HttpRequest& request) {
    std::string_view value = header(request, "authorization");
    if (value.size() > 7 && (value.substr(0, 7) == "Bearer " || value.substr(0, 7) == "bearer ")) return value.substr(7);
    return {};
}

// The JSON body of an auth request; an empty body is an empty object.
std::optional<nlohmann::json> auth_body(const HttpRequest& request) {
    if (request.body().empty()) return nlohmann::json::object();
    // Parsing with exceptions off returns a discarded value for malformed text instead of throwing
    // into route's catch.
    auto body = nlohmann::json::parse(request.body(), nullptr, false);
    // Arrays, scalars and overly nested objects are all refused; the callers answer each with
    // bad_json.
    if (body.is_discarded() || !body.is_object() || nested_deeper_than(body)) return std::nullopt;
    return body;
}

using Handler = std::function<HttpResponse(const HttpRequest&, RouteContext&)>;

HttpResponse auth_result(const HttpRequest& request, const ApiResult<nlohmann::json>& result) {
    if (!result) return auth_error_response(request, result.error());
    return json_response(request, http::status::ok, result.value().dump());
}

HttpResponse bad_json(const HttpRequest& request) {
    return auth_error_response(request, api_error(400, "bad_json", "Could not parse request body as JSON"));
}

// A user token for the auth endpoints that act on the signed-in user.
std::optional<ApiError> require_user(const Caller& caller) {
    // Expired and invalid tokens get 403. Missing and Anonymous, including the anon key sent as a
    // bearer token, fall to the default 401.
    switch (caller.state) {
    case TokenState::Valid: return std::nullopt;
    case TokenState::Expired: return api_error(403, "bad_jwt", "invalid JWT: unable to parse or verify signature, token has invalid claims: token is expired");
    case TokenState::Invalid: return api_error(403, "bad_jwt", "invalid JWT: unable to parse or verify signature");
    default: return api_error(401, "no_authorization", "This endpoint requires a valid Bearer token");
    }
}

HttpResponse handle_health(const HttpRequest& request, RouteContext&) {
    return json_response(request, http::status::ok,
                         R"({"version":"kinmap-cloud","name":"GoTrue","description":"Kinmap stand-in auth service"})");
}

HttpResponse handle_settings(const HttpRequest& request, RouteContext&) {
    return json_response(request, http::status::ok,
                         R"({"external":{"email":true,"phone":false},"disable_signup":false,"mailer_autoconfirm":true})");
}

HttpResponse handle_signup(const HttpRequest& request, RouteContext& context) {
    auto body = auth_body(request);
    if (!body) return bad_json(request);
    return auth_result(request, context.auth.sign_up(*body));
}

// The grant type comes from the query string, not the body. The body is parsed first, so a
// malformed body is reported as bad_json even when the grant type is unsupported.
HttpResponse handle_token(const HttpRequest& request, RouteContext& context) {
    auto body = auth_body(request);
    if (!body) return bad_json(request);
    const std::string grant = query_param(request.target(), "grant_type");
    if (grant == "password") return auth_result(request, context.auth.sign_in_with_password(*body));
    if (grant == "refresh_token") return auth_result(request, context.auth.refresh(*body));
    return auth_error_response(request, api_error(400, "unsupported_grant_type",
                                                  "unsupported_grant_type: only password and refresh_token are supported"));
}

HttpResponse handle_logout(const HttpRequest& request, RouteContext& context) {
    const Caller caller = identify(bearer_of(request), context);
    if (auto refused = require_user(caller)) return auth_error_response(request, *refused);
    const std::string scope = query_param(request.target(), "scope");
    // An absent scope or "global" means Global. Any other unknown value is refused with 400 before
    // sign_out runs.
    LogoutScope which = LogoutScope::Global;
    if (scope == "local") which = LogoutScope::Local;
    else if (scope == "others") which = LogoutScope::Others;
    else if (!scope.empty() && scope != "global") {
        return auth_error_response(request, api_error(400, "validation_failed", "Unsupported logout scope \"" + scope + "\""));
    }
    auto done = context.auth.sign_out(caller.claims, which);
    if (!done) return auth_error_response(request, done.error());
    HttpResponse response{http::status::no_content, request.version()};
    response.keep_alive(request.keep_alive());
    response.prepare_payload();
    return response;
}

HttpResponse handle_user(const HttpRequest& request, RouteContext& context) {
    const Caller caller = identify(bearer_of(request), context);
    if (auto refused = require_user(caller)) return auth_error_response(request, *refused);
    return auth_result(request, context.auth.current_user(caller.claims));
}

std::optional<RestMethod> rest_method(http::verb verb) {
    switch (verb) {
    case http::verb::get: return RestMethod::Get;
    case http::verb::head: return RestMethod::Head;
    case http::verb::post: return RestMethod::Post;
    case http::verb::patch: return RestMethod::Patch;
    case http::verb::delete_: return RestMethod::Delete;
    default: return std::nullopt;
    }
}

HttpResponse handle_rest_request(const HttpRequest& request, RouteContext& context) {
    // The prefix match guarantees the path is longer than "/rest/v1/", so the name is non-empty.
    // For example, "/rest/v1/notes?select=id" gives "notes"; any further slashes stay in the name.
    const std::string table(path_of(request.target()).substr(std::string_view("/rest/v1/").size()));
    const auto method = rest_method(request.method());
    if (!method) return rest_error(request, api_error(405, "PGRST117", "Unsupported HTTP method"));
    // Reads use accept-profile and writes use content-profile. An absent header or "public"
    // passes; anything else gets 406.
    const std::string_view profile = header(request, *method == RestMethod::Get || *method == RestMethod::Head
                                                         ? "accept-profile" : "content-profile");
    if (!profile.empty() && profile != "public") {
        return rest_error(request, api_error(406, "PGRST106", "The schema must be one of the following: public"));
    }
    // The token is checked only after the method and profile, so those errors come first. A
    // missing token or the anon key yields a 401 naming the table.
    const Caller caller = identify(bearer_of(request), context);
    switch (caller.state) {
    case TokenState::Valid: break;
    case TokenState::Expired: return rest_error(request, api_error(401, "PGRST303", "JWT expired"));
    case TokenState::Invalid: return rest_error(request, api_error(401, "PGRST301", "JWSError JWSInvalidSignature"));
    default: return rest_error(request, api_error(401, "42501", "permission denied for table " + table));
    }
    RestRequest rest;
    rest.method = *method;
    rest.table = table;
    rest.query = std::string(query_of(request.target()));
    rest.body = request.body();
    // Each Prefer field's value becomes its own entry, unsplit. The loop stops at the first
    // following field with another name.
    for (auto it = request.find(http::field::prefer); it != request.end() && it->name() == http::field::prefer; ++it) {
        rest.prefer.emplace_back(it->value());
    }
    rest.accept = std::string(header(request, "accept"));
    rest.caller = caller.user_id;
    auto result = handle_rest(context.store, rest);
    if (!result) return rest_error(request, result.error());
    HttpResponse response{static_cast<http::status>(result->status), request.version()};
    response.keep_alive(request.keep_alive());
    // A Content-Type is set when there is a body or the status is 200. The object media type is
    // chosen whenever Accept mentions it anywhere.
    if (!result->body.empty() || result->status == 200) {
        const bool object = rest.accept.find("application/vnd.pgrst.object+json") != std::string::npos;
        response.set(http::field::content_type, object ? "application/vnd.pgrst.object+json; charset=utf-8"
                                                       : "application/json; charset=utf-8");
    }
    if (result->content_range) response.set(http::field::content_range, *result->content_range);
    // HEAD keeps the status and headers of the same request as a GET but sends no body.
    if (*method != RestMethod::Head) response.body() = std::move(result->body);
    response.prepare_payload();
    return response;
}

// With prefix set, the request path must start with path and be strictly longer; otherwise it must
// be equal. The verb is compared separately, so a known path with a wrong verb can be told apart.
struct Route {
    http::verb verb;
    std::string_view path;
    bool prefix;
    Handler handler;
};

// A function-local static, built once on first use with thread-safe initialization. "/rest/v1/"
// alone matches no entry, because prefix entries need a longer path.
const std::vector<Route>& routes() {
    static const std::vector<Route> table = {
        {http::verb::get, "/auth/v1/health", false, handle_health},
        {http::verb::get, "/auth/v1/settings", false, handle_settings},
        {http::verb::post, "/auth/v1/signup", false, handle_signup},
        {http::verb::post, "/auth/v1/token", false, handle_token},
        {http::verb::post, "/auth/v1/logout", false, handle_logout},
        {http::verb::get, "/auth/v1/user", false, handle_user},
        {http::verb::get, "/rest/v1/", true, handle_rest_request},
        {http::verb::head, "/rest/v1/", true, handle_rest_request},
        {http::verb::post, "/rest/v1/", true, handle_rest_request},
        {http::verb::patch, "/rest/v1/", true, handle_rest_request},
        {http::verb::delete_, "/rest/v1/", true, handle_rest_request},
    };
    return table;
}

// Echoes the exact allowed origin rather than "*", with Vary: Origin so a cache does not reuse
// this response for another origin. Requests without an allowed origin get no CORS headers.
void add_cors(const HttpRequest& request, HttpResponse& response) {
    const std::string_view origin = header(request, "origin");
    if (origin.empty() || !origin_allowed(origin)) return;
    response.set(http::field::access_control_allow_origin, origin);
    response.set(http::field::vary, "Origin");
    response.set(http::field::access_control_expose_headers, kExposeHeaders);
}

HttpResponse route_unchecked(const HttpRequest& request, RouteContext& context) {
    const std::string_view target(request.target().data(), request.target().size());
    // Preflights come before the apikey gate because browsers send them without the custom
    // headers. Any path gets 204, but only an allowed origin gets the allow headers, which the
    // browser may cache for 600 seconds.
    if (request.method() == http::verb::options) {
        HttpResponse response{http::status::no_content, request.version()};
        response.keep_alive(request.keep_alive());
        if (origin_allowed(header(request, "origin"))) {
            response.set(http::field::access_control_allow_methods, "GET, HEAD, POST, PATCH, PUT, DELETE, OPTIONS");
            response.set(http::field::access_control_allow_headers, kAllowHeaders);
            response.set(http::field::access_control_max_age, "600");
        }
        response.prepare_payload();
        return response;
    }
    // The header wins; the query parameter is consulted only when the header is absent or empty.
    const std::string_view apikey = header(request, "apikey");
    const std::string key = apikey.empty() ? query_param(target, "apikey") : std::string(apikey);
    if (key != context.anon_key) {
        return json_response(request, http::status::unauthorized,
                             R"({"message":"Invalid API key","hint":"Double check your Supabase `anon` or `service_role` API key."})");
    }
    const std::string_view path = path_of(target);
    bool path_known = false;
    // path_known records any path match, so DELETE /auth/v1/user gives 405 while GET /nope gives
    // 404. The first entry matching both path and verb handles the request.
    for (const auto& entry : routes()) {
        const bool matches = entry.prefix ? path.size() > entry.path.size() && path.substr(0, entry.path.size()) == entry.path
                                          : path == entry.path;
        if (!matches) continue;
        path_known = true;
        if (entry.verb == request.method()) return entry.handler(request, context);
    }
    if (path_known) return json_response(request, http::status::method_not_allowed, R"({"message":"Method not allowed"})");
    return json_response(request, http::status::not_found, R"({"message":"no Route matched with those values"})");
}

}  // namespace

bool origin_allowed(std::string_view origin) {
    if (origin == "kinmap://localhost") return true;
    for (std::string_view host : {"http://localhost", "http://127.0.0.1", "https://localhost", "https://127.0.0.1"}) {
        if (origin == host) return true;
        if (origin.size() > host.size() + 1 && origin.substr(0, host.size()) == host && origin[host.size()] == ':') {
            const std::string_view port = origin.substr(host.size() + 1);
            if (port.size() <= 5 && port.find_first_not_of("0123456789") == std::string_view::npos) return true;
        }
    }
    return false;
}

// Checks run in order. No token is Missing; the anon key is Anonymous without verification; a
// failed verification is Expired or Invalid by its error code. A verified token lacking a
// non-empty string sub or role "authenticated" is Anonymous, and a non-string session_id is
// Invalid. Only then is the caller Valid, with user_id and claims set.
Caller identify(std::string_view bearer_token, const RouteContext& context) {
    Caller caller;
    if (bearer_token.empty()) return caller;
    if (bearer_token == context.anon_key) {
        caller.state = TokenState::Anonymous;
        return caller;
    }
    auto claims = context.jwt.verify(bearer_token, now_seconds());
    if (!claims) {
        caller.state = claims.error().code == static_cast<int>(JwtFailure::Expired) ? TokenState::Expired : TokenState::Invalid;
        return caller;
    }
    const auto& c = claims.value();
    if (!c.contains("sub") || !c["sub"].is_string() || c["sub"].get<std::string>().empty() ||
        c.value("role", nlohmann::json()) != "authenticated") {
        caller.state = TokenState::Anonymous;
        return caller;
    }
    if (c.contains("session_id") && !c["session_id"].is_string()) {
        caller.state = TokenState::Invalid;
        return caller;
    }
    caller.state = TokenState::Valid;
    caller.user_id = c["sub"].get<std::string>();
    caller.claims = c;
    return caller;
}

HttpResponse route(const HttpRequest& request, RouteContext& context) noexcept {
    try {
        HttpResponse response = route_unchecked(request, context);
        add_cors(request, response);
        const std::string_view path = path_of(std::string_view(request.target().data(), request.target().size()));
        // "/auth/v1/" is nine characters; substr on a shorter path returns it whole, so no length
        // check is needed.
        if (path.substr(0, 9) == "/auth/v1/") response.set("x-supabase-api-version", kApiVersion);
        return response;
    } catch (const std::exception& error) {
        HttpResponse response{http::status::internal_server_error, request.version()};
        response.set(http::field::content_type, "application/json; charset=utf-8");
        response.body() = nlohmann::json{{"code", "XX000"}, {"message", std::string("internal error: ") + error.what()}}.dump();
        response.prepare_payload();
        add_cors(request, response);
        return response;
    } catch (...) {
        HttpResponse response{http::status::internal_server_error, request.version()};
        response.body() = R"({"code":"XX000","message":"internal error"})";
        response.prepare_payload();
        return response;
    }
}

}  // namespace kinmap::cloud
