// One RAII template for every C handle, parameterised by its release function.
#pragma once

#include <memory>

namespace kinmap {

template <auto Release>
struct ReleaseWith {
    template <class T>
    void operator()(T* handle) const noexcept {
        if (handle) Release(handle);
    }
};

template <class T, auto Release>
using UniqueHandle = std::unique_ptr<T, ReleaseWith<Release>>;

}  // namespace kinmap
