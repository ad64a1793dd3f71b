#pragma once
// NoDestructor<T>: a T built in place and never destroyed, for function-local statics that must
// stay usable while the process exits (a log line written from a static destructor, a worker
// thread still parked, the network thread handing out a shared table). The object lives in the
// static's own storage: nothing is allocated, so nothing is leaked, and no exit-time destructor
// is registered, so nothing is torn down under a thread that still uses it. Initialisation is as
// thread-safe as any function-local static.
//
//   platform::Mutex& registryMutex() {
//       static platform::NoDestructor<platform::Mutex> mutex;
//       return *mutex;
//   }
//
// A class whose constructor is private is built from a maker that can reach it (one of its own
// members), which hands the T over in place:
//
//   static platform::NoDestructor<CredentialStorage> s(std::in_place, [] { return CredentialStorage(); });
#include <new>
#include <type_traits>
#include <utility>

namespace platform {

template <class T>
class NoDestructor {
public:
    // Builds the T from the arguments: with parentheses where T has such a constructor, as an
    // aggregate otherwise.
    template <class... Args>
    explicit NoDestructor(Args&&... args) {
        if constexpr (std::is_constructible_v<T, Args&&...>) {
            new (storage_) T(std::forward<Args>(args)...);
        } else {
            new (storage_) T{std::forward<Args>(args)...};
        }
    }
    // Builds the T as `make` returns it: no copy or move, so no constructor of T is reached here.
    template <class Make>
    NoDestructor(std::in_place_t, Make make) {
        static_assert(std::is_same_v<std::invoke_result_t<Make&>, T>, "the maker returns a T");
        new (storage_) T(make());
    }
    NoDestructor(const NoDestructor&) = delete;
    NoDestructor& operator=(const NoDestructor&) = delete;
    // Leaves the T alone on purpose.
    ~NoDestructor() = default;

    T& operator*() noexcept { return *get(); }
    const T& operator*() const noexcept { return *get(); }
    T* operator->() noexcept { return get(); }
    const T* operator->() const noexcept { return get(); }
    T* get() noexcept { return std::launder(reinterpret_cast<T*>(storage_)); }
    const T* get() const noexcept { return std::launder(reinterpret_cast<const T*>(storage_)); }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace platform
