// The HTTP edge: one plain function from a request to a response, driven by a table of routes,
// testable without sockets. CORS, the apikey gate and token checks live here; the handlers below
// it never see an unauthenticated caller. Any thread.
#pragma once

#include <boost/beast/http.hpp>

#include <string>

#include "auth_service.hpp"
#include "jwt.hpp"
#include "store.hpp"

namespace kinmap::cloud {

namespace http = boost::beast::http;
using HttpRequest = http::request<http::string_body>;
using HttpResponse = http::response<http::string_body>;

struct RouteContext {
    Store& store;
    AuthService& auth;
    const JwtKey& jwt;
    std::string anon_key;
};

// Never throws: any unexpected failure becomes a 500 with a JSON message.
HttpResponse route(const HttpRequest& request, RouteContext& context) noexcept;

// Whether a browser page from `origin` may call us (local pages and the desktop app).
bool origin_allowed(std::string_view origin);

// The caller named by an Authorization header, or why there is none.
enum class TokenState { Missing, Anonymous, Valid, Expired, Invalid };
struct Caller {
    TokenState state = TokenState::Missing;
    nlohmann::json claims;
    std::string user_id;
};
Caller identify(std::string_view bearer_token, const RouteContext& context);

}  // namespace kinmap::cloud
