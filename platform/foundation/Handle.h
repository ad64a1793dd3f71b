#pragma once
// Owning handles for C resources. A handle frees its resource exactly once, on every path,
// with the library's own destroy function; failure paths become plain returns.
//
//   using StmtHandle = platform::UniqueHandle<sqlite3_stmt, sqlite3_finalize>;
//   StmtHandle stmt(raw);            // sqlite3_finalize(raw) when stmt goes away
//
// Where a library counts references and the code shares an object (cairo_surface_reference
// and cairo_surface_destroy), RefHandle holds one reference and takes another for each copy.
//
// UniqueFd owns a file descriptor. ScopeExit runs a step when a scope ends, for flags and
// counters that must be restored on every return (a database's in-use flag, for example).
#include <memory>
#include <type_traits>
#include <utility>

namespace platform {

// Deleter calling Destroy(p) for a non-null p. The destroy function's result, if any, is
// dropped: a resource that fails to close is still gone from our side.
template <auto Destroy>
struct CallDestroy {
    template <class T>
    void operator()(T* p) const noexcept {
        if (p != nullptr) {
            static_cast<void>(Destroy(p));
        }
    }
};

template <class T, auto Destroy>
using UniqueHandle = std::unique_ptr<T, CallDestroy<Destroy>>;

// A handle whose destroy function takes the address of the pointer (curl_slist_free_all takes
// the pointer, but some libraries want T** to null it): wrap such a function in a lambda.

// One counted reference to a library object: Unref(p) when the handle goes, Ref(p) for each
// copy. adopt() takes over a reference the caller already holds (what create functions hand
// back); share() takes a new one.
template <class T, auto Ref, auto Unref>
class RefHandle {
public:
    RefHandle() noexcept = default;
    static RefHandle adopt(T* p) noexcept { return RefHandle(p); }
    static RefHandle share(T* p) noexcept {
        if (p != nullptr) {
            static_cast<void>(Ref(p));
        }
        return RefHandle(p);
    }
    RefHandle(const RefHandle& other) noexcept : RefHandle(share(other.p_)) {}
    RefHandle(RefHandle&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    RefHandle& operator=(RefHandle other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    ~RefHandle() { reset(); }

    T* get() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    // Drops this handle's reference now.
    void reset() noexcept {
        if (T* p = std::exchange(p_, nullptr)) {
            static_cast<void>(Unref(p));
        }
    }
    // Hands the reference to the caller.
    [[nodiscard]] T* release() noexcept { return std::exchange(p_, nullptr); }

private:
    explicit RefHandle(T* p) noexcept : p_(p) {}
    T* p_ = nullptr;
};

// An owned file descriptor; -1 when empty.
class UniqueFd {
public:
    UniqueFd() noexcept = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            static_cast<void>(close());
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    // Closes, keeping errno as it was: a failed call's errno outlives the handle.
    ~UniqueFd();

    int get() const noexcept { return fd_; }
    bool valid() const noexcept { return fd_ >= 0; }
    [[nodiscard]] int release() noexcept { return std::exchange(fd_, -1); }
    // Closes now (a file's last write error shows here); 0, or the errno of a failed close.
    // The descriptor is gone either way.
    [[nodiscard]] int close() noexcept;

private:
    int fd_ = -1;
};

template <class F>
class [[nodiscard]] ScopeExit {
public:
    explicit ScopeExit(F f) noexcept(std::is_nothrow_move_constructible_v<F>) : f_(std::move(f)) {}
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    ~ScopeExit() {
        if (armed_) {
            f_();
        }
    }
    // The step will not run (the work it undoes was kept).
    void release() noexcept { armed_ = false; }

private:
    F f_;
    bool armed_ = true;
};

template <class F>
ScopeExit(F) -> ScopeExit<F>;

}  // namespace platform
