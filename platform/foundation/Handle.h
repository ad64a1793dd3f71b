#pragma once
// Owning handles for C resources. A handle frees its resource exactly once, on every path,
// with the library's own destroy function; failure paths become plain returns.
//
//   using StmtHandle = platform::UniqueHandle<sqlite3_stmt, sqlite3_finalize>;
//   StmtHandle stmt(raw);            // sqlite3_finalize(raw) when stmt goes away
//
// Where a library counts references (cairo_reference/cairo_destroy), hold one reference per
// handle and take another with the library's reference function before copying.
//
// ScopeExit runs a step when a scope ends, for flags and counters that must be restored on
// every return (a database's in-use flag, for example).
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
