#pragma once
// stringWithFormat: with "%@" (a Value's description) beside the printf conversions the
// texts use: %d %i %u %x %X %o %c %s %f %F %e %E %g %G %a %A with flags (- + space 0 #),
// width, precision ("*" and ".*" take the next argument's intValue, "*N$" a named one),
// length modifiers (hh h l ll q z j t L), positional arguments ("%2$@") and %%.
// Arguments are Values: %d/%i read intValue (%ld, %lld, %qd, %zd: longLongValue; %hd, %hhd
// narrowed); %u %x %X %o read unsignedLongLongValue masked to the length (plain: 32 bits);
// floating conversions read doubleValue; %c the intValue as a byte (%lc, %C: a character).
// %s writes the bytes of a string value (other kinds: their description; absent "(null)"),
// width and precision counting bytes; %@ writes the description, width and precision counting
// UTF-16 units. Embedded NULs are kept. A missing argument formats as absent; an unknown
// conversion (and %n) is copied through as written and takes no argument. Widths and
// precisions are capped at 2^20.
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
