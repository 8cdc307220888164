// Fans committed changes out to every open realtime socket; each socket decides on its own strand
// which of them its channels may see. Any thread.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "store.hpp"

namespace kinmap::cloud {

class RealtimeSubscriber {
public:
    virtual ~RealtimeSubscriber() = default;
    // Called with the hub's lock held: must only post work, never block.
    virtual void deliver(std::shared_ptr<const std::vector<ChangeEvent>> events) = 0;
    virtual void shut_down() = 0;
};

class RealtimeHub {
public:
    void add(const std::shared_ptr<RealtimeSubscriber>& subscriber);
    void publish(const std::vector<ChangeEvent>& events);
    // Closes every socket (server shutdown).
    void close_all();

private:
    std::mutex m_mutex;
    std::vector<std::weak_ptr<RealtimeSubscriber>> m_subscribers;
};

}  // namespace kinmap::cloud
