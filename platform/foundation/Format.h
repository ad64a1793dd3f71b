#pragma once
// stringWithFormat: with "%@" (a Value's description) beside the printf conversions the
// texts use: %d %i %ld %lld %u %lu %llu %x %X %o %c %s %f %e %g (flags, width, precision,
// "*" taking an argument) and %%. Arguments are Values: "%d" reads intValue, "%s" and "%@"
// read text (%s: the text of a string value, "(null)" for absent), "%c" the intValue as a byte.
// A missing argument formats as absent; an unknown conversion is copied through as written.
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace platform {

std::string format(std::string_view fmt, std::initializer_list<Value> args);
std::string formatArgs(std::string_view fmt, const Value* args, size_t count);

template <class... A>
std::string fmt(std::string_view f, const A&... a) {
    return format(f, {Value(a)...});
}

}  // namespace platform
