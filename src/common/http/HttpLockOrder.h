#pragma once
// The HTTP client's lock order, as ranks for platform::Mutex: a lock is taken only while every
// ranked lock the thread holds ranks lower (checked in debug builds). docs/ARCHITECTURE.md
// ("Lock order") says what each lock guards and why the order is as it is.
namespace common::http::lock_order {

// Widening the shared queue while a proxy script loads: raising the width may start queued
// requests on the spot.
inline constexpr int kProxyScriptQueueWidth = 5;
// One throttling decision at a time for the upload body's reads.
inline constexpr int kUploadRead = 10;
// Applying and storing credentials after a challenge.
inline constexpr int kDelegateAuthentication = 20;
// A request's own lock; never two at once.
inline constexpr int kRequest = 30;
// The session cookies, and the class monitor (defaults, User-Agent); never both at once.
inline constexpr int kSessionCookies = 40;
inline constexpr int kClassMonitor = 40;
// The download cache's lock (the cache reads a request before taking it).
inline constexpr int kDownloadCache = 50;
// Leaves: nothing else is taken while one is held, and no two at once.
inline constexpr int kLeaf = 100;

}  // namespace common::http::lock_order
