/*
 * Holds subscribers as weak references, so the hub never keeps a closed socket alive. publish
 * copies the events once into a shared immutable vector, hands it to every live subscriber under
 * the lock and prunes expired entries. add prunes before appending. close_all shuts down every
 * live subscriber and forgets all of them.
 */
#include "realtime_hub.hpp"

#include <algorithm>

namespace kinmap::cloud {

void RealtimeHub::add(const std::shared_ptr<RealtimeSubscriber>& subscriber) {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_subscribers, [](const auto& weak) { return weak.expired(); });
    m_subscribers.push_back(subscriber);
}

void RealtimeHub::publish(const std::vector<ChangeEvent>& events) {
    auto shared = std::make_shared<const std::vector<ChangeEvent>>(events);
    std::lock_guard lock(m_mutex);
    bool stale = false;
    for (const auto& weak : m_subscribers) {
        if (auto subscriber = weak.lock()) subscriber->deliver(shared);
        else stale = true;
    }
    if (stale) std::erase_if(m_subscribers, [](const auto& weak) { return weak.expired(); });
}

void RealtimeHub::close_all() {
    std::lock_guard lock(m_mutex);
    for (const auto& weak : m_subscribers) {
        if (auto subscriber = weak.lock()) subscriber->shut_down();
    }
    m_subscribers.clear();
}

}  // namespace kinmap::cloud
