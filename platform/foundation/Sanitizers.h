#pragma once
// Whether this translation unit is built with ThreadSanitizer, whichever compiler says it: GCC
// defines __SANITIZE_THREAD__, clang answers __has_feature(thread_sanitizer).
#if defined(__SANITIZE_THREAD__)
#define TVAPP_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TVAPP_THREAD_SANITIZER 1
#endif
#endif
#ifndef TVAPP_THREAD_SANITIZER
#define TVAPP_THREAD_SANITIZER 0
#endif
