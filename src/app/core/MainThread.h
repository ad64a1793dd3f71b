#pragma once
// The application's thread rule: screens, the store (Dao, DBCache, BQueue and the records kept
// in it), the registry G and the module singletons it holds are used from the main thread
// only, without locks. An entry point that relies on it says so with
// TVAPP_DCHECK_MAIN_THREAD(), checked in debug and sanitizer builds.
#include "platform/foundation/Check.h"
#include "platform/foundation/RunLoop.h"

#define TVAPP_DCHECK_MAIN_THREAD() TVAPP_DCHECK(::platform::RunLoop::isMainThread())
