/*
 * Builds the evaluator's script engine: `LoadedScript::load` makes a Duktape heap and installs
 * three host functions as globals (`dnsResolve`, `myIpAddress`, `dnsDomainIs`). It then runs the
 * prelude of standard functions, written in the script language, and then the caller's script. If
 * either fails, the engine's error text goes into `reason` and the heap is dropped. `findProxy`
 * calls the script's global `FindProxyForURL` with url and host on that same heap, keeping the
 * value stack balanced so it can be called again. An engine fatal error ends the process instead
 * of returning.
 */
#include "platform/network/ProxyScriptEvaluatorFunctions.h"

#include <arpa/inet.h>
#include <duktape.h>
#include <netdb.h>
#include <unistd.h>

#include <cstring>

namespace platform::net::proxy_script {

namespace {

// The standard script functions that need no host services, in the script language itself.
// dnsDomainIs is defined here as __dnsDomainIs and asked through proxyScriptDnsDomainIs.
constexpr const char* kProxyScriptPrelude = R"JS(
function isPlainHostName(host) { return host.indexOf('.') < 0; }
function __dnsDomainIs(host, domain) {
  return host.length >= domain.length && host.substring(host.length - domain.length) === domain;
}
function localHostOrDomainIs(host, hostdom) {
  return host === hostdom || (host.indexOf('.') < 0 && hostdom.indexOf(host + '.') === 0);
}
function dnsDomainLevels(host) { return host.split('.').length - 1; }
function isResolvable(host) { return dnsResolve(host) !== null; }
function convertAddr(ip) {
  var p = ip.split('.');
  return (((p[0] & 255) << 24) | ((p[1] & 255) << 16) | ((p[2] & 255) << 8) | (p[3] & 255)) >>> 0;
}
function isInNet(host, pattern, mask) {
  var ip = /^\d+\.\d+\.\d+\.\d+$/.test(host) ? host : dnsResolve(host);
  if (ip === null) return false;
  var m = convertAddr(mask);
  return ((convertAddr(ip) & m) >>> 0) === ((convertAddr(pattern) & m) >>> 0);
}
function shExpMatch(str, shexp) {
  var re = '^' + shexp.replace(/[.+^${}()|[\]\\]/g, '\\$&').replace(/\*/g, '.*').replace(/\?/g, '.') + '$';
  return new RegExp(re).test(str);
}
var __days = ['SUN', 'MON', 'TUE', 'WED', 'THU', 'FRI', 'SAT'];
var __months = ['JAN', 'FEB', 'MAR', 'APR', 'MAY', 'JUN', 'JUL', 'AUG', 'SEP', 'OCT', 'NOV', 'DEC'];
function __now(args) {
  var d = new Date();
  var gmt = args.length > 0 && args[args.length - 1] === 'GMT';
  return { gmt: gmt, day: gmt ? d.getUTCDay() : d.getDay(), date: gmt ? d.getUTCDate() : d.getDate(),
           month: gmt ? d.getUTCMonth() : d.getMonth(), year: gmt ? d.getUTCFullYear() : d.getFullYear(),
           hour: gmt ? d.getUTCHours() : d.getHours(), min: gmt ? d.getUTCMinutes() : d.getMinutes(),
           sec: gmt ? d.getUTCSeconds() : d.getSeconds() };
}
function __inRange(v, lo, hi) { return lo <= hi ? (v >= lo && v <= hi) : (v >= lo || v <= hi); }
function weekdayRange() {
  var n = __now(arguments), a = Array.prototype.slice.call(arguments);
  if (n.gmt) a.pop();
  var lo = __days.indexOf(a[0]), hi = a.length > 1 ? __days.indexOf(a[1]) : lo;
  return lo >= 0 && hi >= 0 && __inRange(n.day, lo, hi);
}
function dateRange() {
  var n = __now(arguments), a = Array.prototype.slice.call(arguments);
  if (n.gmt) a.pop();
  function val(x) {
    if (typeof x === 'string') return { month: __months.indexOf(x) };
    return x > 31 ? { year: x } : { date: x };
  }
  var v = a.map(val);
  function key(o) {
    return (o.year !== undefined ? o.year * 10000 : 0) + (o.month !== undefined ? (o.month + 1) * 100 : 0) +
           (o.date !== undefined ? o.date : 0);
  }
  function cur(o) {
    return (o.year !== undefined ? n.year * 10000 : 0) + (o.month !== undefined ? (n.month + 1) * 100 : 0) +
           (o.date !== undefined ? n.date : 0);
  }
  if (v.length === 1) return cur(v[0]) === key(v[0]);
  var half = v.length / 2, lo = {}, hi = {}, i;
  for (i = 0; i < half; i++) { for (var k in v[i]) lo[k] = v[i][k]; for (var k2 in v[i + half]) hi[k2] = v[i + half][k2]; }
  return __inRange(cur(lo), key(lo), key(hi));
}
function timeRange() {
  var n = __now(arguments), a = Array.prototype.slice.call(arguments);
  if (n.gmt) a.pop();
  var now = n.hour * 3600 + n.min * 60 + n.sec;
  if (a.length === 1) return n.hour === a[0];
  if (a.length === 2) return __inRange(n.hour, a[0], a[1] - 1) || (a[0] === a[1] && n.hour === a[0]);
  if (a.length === 4) return __inRange(now, a[0] * 3600 + a[1] * 60, a[2] * 3600 + a[3] * 60);
  if (a.length === 6) return __inRange(now, a[0] * 3600 + a[1] * 60 + a[2], a[3] * 3600 + a[4] * 60 + a[5]);
  return false;
}
)JS";

// Looks up IPv4 addresses only and returns the first one `getaddrinfo` gives, as dotted text. It
// returns null when the lookup fails, and the prelude's `isResolvable` and `isInNet` test for that
// null. A host that is not a string is looked up by its string form.
duk_ret_t proxyScriptDnsResolve(duk_context* ctx) {
    const char* host = duk_safe_to_string(ctx, 0);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* res = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) {
        duk_push_null(ctx);
        return 1;
    }
    char text[INET_ADDRSTRLEN] = {0};
    // `INET_ADDRSTRLEN` fits any dotted IPv4 address. The text is copied out before `freeaddrinfo`
    // releases `res`, which owns the address.
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr, text, sizeof text);
    freeaddrinfo(res);
    duk_push_string(ctx, text);
    return 1;
}

// Text the engine holds as a plain string (not a symbol) whose bytes are all ASCII, or none.
const char* asciiString(duk_context* ctx, duk_idx_t index, duk_size_t& length) {
    // Symbols are excluded so that only plain strings take the byte-comparison path.
    if (!duk_is_string(ctx, index) || duk_is_symbol(ctx, index)) return nullptr;
    const char* text = duk_get_lstring(ctx, index, &length);
    // Any byte of 0x80 or more makes the text non-ASCII, so null is returned and the caller falls
    // back to the script definition. For example, "example.com" passes unchanged.
    for (duk_size_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80) return nullptr;
    return text;
}

// dnsDomainIs(host, domain): scripts call it for every host rule, and each call of the
// definition in the script language makes a new string of the host's end. For an ASCII host
// and a plain string domain the same answer comes from comparing the bytes: a domain with a
// byte past ASCII ends no ASCII host, as its characters end none. Anything else is answered by
// the definition itself.
duk_ret_t proxyScriptDnsDomainIs(duk_context* ctx) {
    duk_size_t hostLength = 0, domainLength = 0;
    const char* host = asciiString(ctx, 0, hostLength);
    const bool domainIsString = duk_is_string(ctx, 1) && !duk_is_symbol(ctx, 1);
    // The fallback calls the prelude's `__dnsDomainIs` with the same two arguments and returns its
    // result from the top of the stack. `duk_call` is unprotected, so an error thrown there
    // reaches the script as a thrown error.
    if (!host || !domainIsString) {
        duk_get_global_string(ctx, "__dnsDomainIs");
        duk_dup(ctx, 0);
        duk_dup(ctx, 1);
        duk_call(ctx, 2);
        return 1;
    }
    const char* domain = duk_get_lstring(ctx, 1, &domainLength);
    duk_push_boolean(
        ctx, hostLength >= domainLength && std::memcmp(host + hostLength - domainLength, domain, domainLength) == 0);
    return 1;
}

// The machine's own address is not probed: scripts get the loopback address.
duk_ret_t proxyScriptMyIpAddress(duk_context* ctx) {
    duk_push_string(ctx, "127.0.0.1");
    return 1;
}

// The engine cannot go on after a fatal error, so the process exits at once with status 3; `_exit`
// skips destructors and atexit handlers.
void proxyScriptFatal(void*, const char*) { _exit(3); }

}  // namespace

void LoadedScript::DestroyHeap::operator()(duk_hthread* heap) const noexcept { duk_destroy_heap(heap); }

LoadedScript LoadedScript::load(std::string_view script, std::string& reason) {
    LoadedScript out;
    out.heap_.reset(duk_create_heap(nullptr, nullptr, nullptr, nullptr, proxyScriptFatal));
    duk_context* ctx = out.heap_.get();
    if (!ctx) {
        reason = "no memory for the script engine";
        return out;
    }
    // The fixed argument counts make Duktape pad missing arguments with undefined and drop extra
    // ones, so the functions always see 1, 0 and 2 arguments.
    duk_push_c_function(ctx, proxyScriptDnsResolve, 1);
    duk_put_global_string(ctx, "dnsResolve");
    duk_push_c_function(ctx, proxyScriptMyIpAddress, 0);
    duk_put_global_string(ctx, "myIpAddress");
    duk_push_c_function(ctx, proxyScriptDnsDomainIs, 2);
    duk_put_global_string(ctx, "dnsDomainIs");
    // The comma expression pops the prelude's completion value before the script runs. On either
    // failure the error sits on top of the stack, is turned into text, and the heap is dropped so
    // `loaded()` reports false.
    if (duk_peval_string(ctx, kProxyScriptPrelude) != 0 ||
        (duk_pop(ctx), duk_peval_lstring(ctx, script.data(), script.size()) != 0)) {
        reason = duk_safe_to_string(ctx, -1);
        out.heap_.reset();
        return out;
    }
    // Pops the script's completion value, leaving the stack empty for later `findProxy` calls.
    duk_pop(ctx);
    return out;
}

std::optional<std::string> LoadedScript::findProxy(std::string_view url, std::string_view host) {
    duk_context* ctx = heap_.get();
    if (!ctx) return std::nullopt;
    // `duk_get_global_string` pushes a value even when the global is missing (undefined), so the
    // pop is needed in both failure cases.
    if (!duk_get_global_string(ctx, "FindProxyForURL") || !duk_is_function(ctx, -1)) {
        duk_pop(ctx);
        return std::nullopt;
    }
    duk_push_lstring(ctx, url.data(), url.size());
    duk_push_lstring(ctx, host.data(), host.size());
    std::optional<std::string> answer;
    // `duk_pcall` replaces the function and its arguments with one value, either the result or the
    // error, so a single pop balances the stack. A result that is not a string, such as null,
    // gives no answer.
    if (duk_pcall(ctx, 2) == DUK_EXEC_SUCCESS && duk_is_string(ctx, -1)) {
        duk_size_t n = 0;
        const char* s = duk_get_lstring(ctx, -1, &n);
        answer.emplace(s, n);
    }
    duk_pop(ctx);
    return answer;
}

}  // namespace platform::net::proxy_script
