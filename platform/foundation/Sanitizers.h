#pragma once
// Which sanitizer this translation unit is built with, whichever compiler says it: GCC defines
// __SANITIZE_THREAD__ and __SANITIZE_ADDRESS__, clang answers __has_feature(...).
#if defined(__SANITIZE_THREAD__)
#define TVAPP_THREAD_SANITIZER 1
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TVAPP_ADDRESS_SANITIZER 1
#endif
#if defined(__has_feature)
#if __has_feature(thread_sanitizer) && !defined(TVAPP_THREAD_SANITIZER)
#define TVAPP_THREAD_SANITIZER 1
#endif
#if __has_feature(address_sanitizer) && !defined(TVAPP_ADDRESS_SANITIZER)
#define TVAPP_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef TVAPP_THREAD_SANITIZER
#define TVAPP_THREAD_SANITIZER 0
#endif
#ifndef TVAPP_ADDRESS_SANITIZER
#define TVAPP_ADDRESS_SANITIZER 0
#endif
