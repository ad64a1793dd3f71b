#pragma once
// Ref<T>: a reference to an object that counts its holders itself (an intrusive count), one
// pointer wide. T provides retain() and release() (const, noexcept); release() frees the
// object with its last holder. The surface is std::shared_ptr's as callers use it: ->, *,
// get(), bool, comparisons (also with nullptr), reset, copy and move, derived to base, and
// staticCast / dynamicCast in place of the standard pointer casts.
//
// A Ref converts to a std::shared_ptr of the same object or a base (for code that keeps
// objects as ObjectRef): the shared pointer holds one count of its own until it goes.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ext/atomicity.h>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/foundation/Check.h"

namespace platform {

// A holder count. While the process has one thread it needs no atomic operation (as the
// standard library's own reference counts).
class RefCount {
public:
    void add() const noexcept {
        if (__gnu_cxx::__is_single_threaded())
            n_.store(n_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        else n_.fetch_add(1, std::memory_order_relaxed);
    }
    // True when the last holder went.
    bool drop() const noexcept {
        if (__gnu_cxx::__is_single_threaded()) {
            const uint32_t left = n_.load(std::memory_order_relaxed) - 1;
            n_.store(left, std::memory_order_relaxed);
            return left == 0;
        }
        return n_.fetch_sub(1, std::memory_order_acq_rel) == 1;
    }
    uint32_t holders() const noexcept { return n_.load(std::memory_order_relaxed); }
    // Adds a holder to a count that has one (one at zero stays there, its object freed or
    // never held); true when it added.
    bool addIfHeld() const noexcept {
        uint32_t n = n_.load(std::memory_order_relaxed);
        do {
            if (n == 0) return false;
        } while (!n_.compare_exchange_weak(n, n + 1, std::memory_order_relaxed));
        return true;
    }

private:
    mutable std::atomic<uint32_t> n_{0};
};

template <class T>
class Ref {
public:
    struct Adopt {
        explicit Adopt() = default;
    };

    Ref() noexcept = default;
    Ref(std::nullptr_t) noexcept {}
    // Counts one more holder of `p`.
    explicit Ref(T* p) noexcept : p_(p) {
        if (p_) p_->retain();
    }
    // Takes over a count the caller already holds.
    Ref(T* p, Adopt) noexcept : p_(p) {}
    Ref(const Ref& o) noexcept : Ref(o.p_) {}
    Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& o) noexcept : Ref(o.get()) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(Ref<U>&& o) noexcept : p_(o.detach()) {}
    // The object of a shared pointer that came from a Ref (see the conversion below), which
    // holds a count of its own. One made otherwise (std::make_shared) would be counted twice
    // and freed by both: a debug check refuses it.
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const std::shared_ptr<U>& o) noexcept : Ref(o.get()) {
        TVAPP_DCHECK(!p_ || p_->holders() > 1);
    }
    ~Ref() {
        if (p_) p_->release();
    }
    Ref& operator=(const Ref& o) noexcept {
        if (this != &o) Ref(o).swap(*this);
        return *this;
    }
    Ref& operator=(Ref&& o) noexcept {
        Ref(std::move(o)).swap(*this);
        return *this;
    }
    Ref& operator=(std::nullptr_t) noexcept {
        reset();
        return *this;
    }

    T* get() const noexcept { return p_; }
    T& operator*() const noexcept { return *p_; }
    T* operator->() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    void reset() noexcept { Ref().swap(*this); }
    void reset(T* p) noexcept { Ref(p).swap(*this); }
    void swap(Ref& o) noexcept { std::swap(p_, o.p_); }
    // Lets go of the object without counting down; the caller takes over the count.
    T* detach() noexcept { return std::exchange(p_, nullptr); }

    // The shared pointer shares a block holding the count (through an untyped pointer), so
    // it leaves an object's own weak self-reference alone: an object whose memory is freed
    // without running its destructor (a piece of a decoded document) keeps nothing to free.
    template <class U, class = std::enable_if_t<std::is_convertible_v<T*, U*>>>
    operator std::shared_ptr<U>() const noexcept {
        if (!p_) return nullptr;
        p_->retain();
        T* p = p_;
        std::shared_ptr<void> hold(static_cast<void*>(const_cast<std::remove_cv_t<T>*>(p)),
                                   [p](void*) { p->release(); });
        return std::shared_ptr<U>(std::move(hold), static_cast<U*>(p));
    }

private:
    T* p_ = nullptr;
};

template <class T, class U>
bool operator==(const Ref<T>& a, const Ref<U>& b) noexcept {
    return a.get() == b.get();
}
template <class T>
bool operator==(const Ref<T>& a, std::nullptr_t) noexcept {
    return !a;
}
template <class T, class U>
bool operator==(const Ref<T>& a, const std::shared_ptr<U>& b) noexcept {
    return a.get() == b.get();
}

template <class T, class U>
Ref<T> staticCast(const Ref<U>& r) noexcept {
    return Ref<T>(static_cast<T*>(r.get()));
}
template <class T, class U>
Ref<T> dynamicCast(const Ref<U>& r) noexcept {
    return Ref<T>(dynamic_cast<T*>(r.get()));
}

// A new object of type T held by a Ref (as std::make_shared for shared pointers).
template <class T, class... Args>
Ref<T> makeRef(Args&&... args) {
    return Ref<T>(new T(std::forward<Args>(args)...));
}

}  // namespace platform

template <class T>
struct std::hash<platform::Ref<T>> {
    size_t operator()(const platform::Ref<T>& r) const noexcept { return std::hash<T*>()(r.get()); }
};
