// Credential store over libsecret. The synchronous calls run their own private main context, so
// they are safe on worker threads; a GCancellable fired by a watchdog bounds each call.
#include <libsecret/secret.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "keyring/credential_store.hpp"
#include "kinmap/unique_handle.hpp"

namespace kinmap::host {
namespace {

using ErrorHandle = UniqueHandle<GError, g_error_free>;
using SecretText = UniqueHandle<gchar, secret_password_free>;
using CancellableHandle = UniqueHandle<GCancellable, g_object_unref>;

const SecretSchema* kinmap_schema() {
    // Matched by attributes only, so items written by other tools under the same attributes count.
    static const SecretSchema schema = {
        "app.kinmap.desktop.Credential",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &schema;
}

// Cancels the call's GCancellable when the deadline passes; joins on destruction.
class Watchdog {
public:
    Watchdog(GCancellable* cancellable, std::chrono::milliseconds timeout)
        : m_thread([this, cancellable, timeout] {
              std::unique_lock lock(m_mutex);
              if (!m_done_cv.wait_for(lock, timeout, [this] { return m_done; })) {
                  m_fired = true;
                  g_cancellable_cancel(cancellable);
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_done_cv.notify_all();
        m_thread.join();
    }
    bool fired() {
        std::lock_guard lock(m_mutex);
        return m_fired;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done_cv;
    bool m_done = false;
    bool m_fired = false;
    std::thread m_thread;  // last: starts after the members it uses
};

class SecretServiceStore final : public CredentialStore {
public:
    explicit SecretServiceStore(std::chrono::milliseconds timeout) : m_timeout(timeout) {}

    Result<std::optional<std::string>> get(const std::string& account) override {
        std::optional<std::string> secret;
        auto ran = call([&](GCancellable* cancellable, GError** error) {
            SecretText found(secret_password_lookup_sync(kinmap_schema(), cancellable, error, "service",
                                                         credential_service, "account", account.c_str(), nullptr));
            if (found) secret = std::string(found.get());
        });
        if (!ran) return ran.error();
        return secret;
    }

    Result<void> set(const std::string& account, const std::string& secret) override {
        const std::string label = std::string("Kinmap: ") + account;
        return call([&](GCancellable* cancellable, GError** error) {
            secret_password_store_sync(kinmap_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                                       cancellable, error, "service", credential_service, "account", account.c_str(),
                                       nullptr);
        });
    }

    Result<void> remove(const std::string& account) override {
        return call([&](GCancellable* cancellable, GError** error) {
            // FALSE without an error only means nothing matched, which is success for a delete.
            secret_password_clear_sync(kinmap_schema(), cancellable, error, "service", credential_service, "account",
                                       account.c_str(), nullptr);
        });
    }

private:
    template <class F>
    Result<void> call(F&& body) {
        std::lock_guard serial(m_serial);
        CancellableHandle cancellable(g_cancellable_new());
        GError* raw_error = nullptr;
        bool timed_out = false;
        {
            Watchdog watchdog(cancellable.get(), m_timeout);
            body(cancellable.get(), &raw_error);
            timed_out = watchdog.fired();
        }
        ErrorHandle error(raw_error);
        if (!error) return {};
        if (timed_out) {
            return make_error("credential store unavailable: no answer within " + std::to_string(m_timeout.count()) + " ms");
        }
        return make_error(std::string("credential store unavailable: ") + error->message);
    }

    const std::chrono::milliseconds m_timeout;
    std::mutex m_serial;  // one call at a time: the Secret Service prompts are not reentrant
};

}  // namespace

std::unique_ptr<CredentialStore> create_secret_service_store(std::chrono::milliseconds timeout) {
    return std::make_unique<SecretServiceStore>(timeout);
}

}  // namespace kinmap::host
