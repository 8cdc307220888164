// The table endpoints (/rest/v1/<table>): reads, inserts, upserts, updates and deletes for the
// signed-in caller, with the access rules of row-level security. Each request is one transaction.
// Any thread (the Store serialises).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "api_error.hpp"
#include "store.hpp"

namespace kinmap::cloud {

enum class RestMethod { Get, Head, Post, Patch, Delete };

struct RestRequest {
    RestMethod method = RestMethod::Get;
    std::string table;
    std::string query;                 // the raw query string, without '?'
    std::string body;
    std::vector<std::string> prefer;   // every Prefer header value
    std::string accept;
    std::string caller;                // the verified token's user id
};

struct RestResponse {
    int status = 200;
    std::string body;                  // empty for 204 and return=minimal
    std::optional<std::string> content_range;
};

ApiResult<RestResponse> handle_rest(Store& store, const RestRequest& request);

}  // namespace kinmap::cloud
