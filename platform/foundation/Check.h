#pragma once
// Debug checks for invariants. TVAPP_DCHECK(cond) aborts with the condition's text, file and
// line when cond is false, in debug and sanitizer builds (TVAPP_DCHECK_ON, or NDEBUG unset); in
// release builds the condition is not evaluated. Use it for what the code itself guarantees,
// never for outside input: input gets an error, not an abort.
#if !defined(TVAPP_DCHECK_ON)
#if defined(NDEBUG)
#define TVAPP_DCHECK_ON 0
#else
#define TVAPP_DCHECK_ON 1
#endif
#endif

namespace platform::detail {
[[noreturn]] void dcheckFailed(const char* condition, const char* file, int line) noexcept;
}

#if TVAPP_DCHECK_ON
#define TVAPP_DCHECK(cond) ((cond) ? static_cast<void>(0) : ::platform::detail::dcheckFailed(#cond, __FILE__, __LINE__))
#else
#define TVAPP_DCHECK(cond) static_cast<void>(sizeof(static_cast<bool>(cond)))
#endif
