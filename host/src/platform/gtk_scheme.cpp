/*
 * Serves the program's own URL scheme from services.serve. on_request passes each request's path
 * to serve, then either answers with the returned bytes or finishes the request with an error.
 * install_scheme registers the handler and marks the scheme secure and CORS-enabled on the
 * context.
 */
#include "gtk_scheme.hpp"

#include <libsoup/soup.h>

#include <exception>
#include <memory>

#include "gobject_ptr.hpp"

namespace kinmap::platform {
namespace {

void fail(WebKitURISchemeRequest* request, const std::string& message) {
    // Every failure, whatever its cause, reaches WebKit as a not-found I/O error carrying the
    // message.
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

void answer(WebKitURISchemeRequest* request, SchemeReply reply) {
    // The bytes move into the GBytes without a copy; the vector is freed with it.
    auto* owned = new std::vector<unsigned char>(std::move(reply.bytes));
    GBytesPtr bytes(g_bytes_new_with_free_func(owned->data(), owned->size(),
                                               [](gpointer data) { delete static_cast<std::vector<unsigned char>*>(data); },
                                               owned));
    // The length is taken from the GBytes, so it always matches the served bytes; an empty reply
    // gives 0.
    const auto length = static_cast<gint64>(g_bytes_get_size(bytes.get()));
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), length));
    // Every reply that reaches this point answers with status 200; failures go through fail
    // instead.
    webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), reply.content_type.c_str());
    // The content type above drives WebKit's own handling; the header is what fetch() shows.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", reply.content_type.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// noexcept, because an exception must not unwind through WebKit's C callback; each one is turned
// into a failed request instead.
void on_request(WebKitURISchemeRequest* request, gpointer data) noexcept {
    const auto* services = static_cast<const HostServices*>(data);
    try {
        const char* path = webkit_uri_scheme_request_get_path(request);
        // A request without a path is served as the empty path.
        auto reply = services->serve(path ? path : "");
        if (!reply) return fail(request, reply.error().message);
        answer(request, std::move(reply.value()));
    } catch (const std::exception& e) {
        fail(request, std::string("cannot serve the request: ") + e.what());
    } catch (...) {
        fail(request, "cannot serve the request");
    }
}

}  // namespace

void install_scheme(WebKitWebContext* context, const HostServices& services) {
    // The services address is kept with no destroy notify and is read again on every later
    // request.
    webkit_web_context_register_uri_scheme(context, services.scheme.c_str(), on_request,
                                           const_cast<HostServices*>(&services), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, services.scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, services.scheme.c_str());
}

}  // namespace kinmap::platform
