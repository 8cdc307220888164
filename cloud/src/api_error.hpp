// Errors the HTTP edge turns into answers: a status plus the body fields clients read
// (PostgREST's {code, message, details, hint}; the auth service's code and message).
#pragma once

#include <string>
#include <utility>
#include <variant>

#include "kinmap/result.hpp"

namespace kinmap::cloud {

struct ApiError {
    int status = 400;
    std::string code;
    std::string message;
    std::string details;
    std::string hint;
};

inline ApiError api_error(int status, std::string code, std::string message, std::string details = {},
                          std::string hint = {}) {
    return ApiError{status, std::move(code), std::move(message), std::move(details), std::move(hint)};
}

// A storage failure inside a request: never shown as a server fault when it is the caller's data
// (constraint violations), otherwise a 500 with SQLite's message.
ApiError from_storage_error(const Error& error, const std::string& table);

template <class T>
class [[nodiscard]] ApiResult {
public:
    ApiResult(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    ApiResult(ApiError error) : m_state(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() & { return std::get<0>(m_state); }
    const T& value() const& { return std::get<0>(m_state); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const ApiError& error() const { return std::get<1>(m_state); }

private:
    std::variant<T, ApiError> m_state;
};

}  // namespace kinmap::cloud
