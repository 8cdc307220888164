/*
 * Carries page messages into host commands on WebKitGTK and sends the answers back. on_message
 * packs each message, its reply handle and its JS context into a Job and hands it to a GTask,
 * which runs the handler on a worker thread. reply_on_main is then called on the main thread and
 * turns the worker's Result into a JavaScript string or an error message. The GTask owns the Job
 * and frees it after the reply.
 */
#include "gtk_bridge.hpp"

#include <exception>
#include <memory>
#include <optional>

#include "gobject_ptr.hpp"

namespace kinmap::platform {
namespace {

void unref_reply(WebKitScriptMessageReply* reply) { webkit_script_message_reply_unref(reply); }
using ReplyPtr = UniqueHandle<WebKitScriptMessageReply, unref_reply>;
// A boxed type, not a GObject.
void unref_script(WebKitUserScript* script) { webkit_user_script_unref(script); }
using UserScriptPtr = UniqueHandle<WebKitUserScript, unref_script>;

struct Job {
    MessageHandler invoke;  // a copy, so a job still running at exit never outlives its handler
    std::string message;
    ReplyPtr reply;
    GObjectPtr<JSCContext> context;
    // Empty until the worker stores a result; if it is still empty at reply time, the handler
    // never ran.
    std::optional<Result<std::string>> answer;
};

// Keeps any exception from the handler inside the worker and turns it into error text for the
// page.
Result<std::string> run(const Job& job) noexcept {
    try {
        return job.invoke(job.message);
    } catch (const std::exception& e) {
        return make_error(std::string("the command failed: ") + e.what());
    } catch (...) {
        return make_error("the command failed");
    }
}

void run_on_worker(GTask*, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<Job*>(data);
    job->answer = run(*job);
}

// Main thread: WebKit accepts replies only here.
void reply_on_main(GObject*, GAsyncResult* result, gpointer) {
    auto* job = static_cast<Job*>(g_task_get_task_data(G_TASK(result)));
    // On success, the page receives the handler's text as a JavaScript string. Any error, or no
    // answer at all, rejects with the message instead.
    if (job->answer && job->answer->ok()) {
        GObjectPtr<JSCValue> value(jsc_value_new_string(job->context.get(), job->answer->value().c_str()));
        webkit_script_message_reply_return_value(job->reply.get(), value.get());
    } else {
        const std::string error = job->answer ? job->answer->error().message : "the command did not run";
        webkit_script_message_reply_return_error_message(job->reply.get(), error.c_str());
    }
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    const auto* services = static_cast<const HostServices*>(data);
    try {
        auto job = std::make_unique<Job>(Job{services->invoke, {}, ReplyPtr(webkit_script_message_reply_ref(reply)),
                                             ref_object(jsc_value_get_context(value)), std::nullopt});
        // A message that is not a string reaches the handler as empty text.
        GStringPtr text(jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr);
        job->message = text ? text.get() : "";
        GTask* task = g_task_new(nullptr, nullptr, reply_on_main, nullptr);
        // The task owns the job from here on and deletes it after the reply.
        g_task_set_task_data(task, job.release(), [](gpointer p) { delete static_cast<Job*>(p); });
        g_task_run_in_thread(task, run_on_worker);
        g_object_unref(task);  // the running task keeps its own reference
    } catch (...) {
        webkit_script_message_reply_return_error_message(reply, "the host could not accept the command");
    }
    return TRUE;  // the reply is sent later, from reply_on_main
}

}  // namespace

void install_bridge(WebKitUserContentManager* manager, const HostServices& services) {
    UserScriptPtr script(webkit_user_script_new(
        services.bridge_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        nullptr, nullptr));
    webkit_user_content_manager_add_script(manager, script.get());
    // The handler name registered here must match the signal detail below; both are built from
    // services.message_handler.
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, services.message_handler.c_str(),
                                                                           nullptr);
    const std::string signal = "script-message-with-reply-received::" + services.message_handler;
    // services must outlive the manager, because only its address is kept and every message reads
    // through it.
    g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), const_cast<HostServices*>(&services));
}

}  // namespace kinmap::platform
