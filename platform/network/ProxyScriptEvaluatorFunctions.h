#pragma once
// In the evaluator process: the script language's standard functions and a script loaded with
// them. Not for callers (they use ProxyScript.h).
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct duk_hthread;

namespace platform::net::proxy_script {

// A script engine heap with the standard functions and one script loaded.
class LoadedScript {
public:
    LoadedScript() = default;
    // Empty when the script does not load (it does not compile, or its top level throws); then
    // `reason` says why, as the engine does ("SyntaxError: ...", "RangeError: const limit").
    static LoadedScript load(std::string_view script, std::string& reason);
    bool loaded() const { return heap_ != nullptr; }
    // FindProxyForURL's answer; none when there is none (nothing loaded, no such function, it
    // throws or answers no text).
    std::optional<std::string> findProxy(std::string_view url, std::string_view host);

private:
    struct DestroyHeap {
        void operator()(duk_hthread* heap) const noexcept;
    };
    std::unique_ptr<duk_hthread, DestroyHeap> heap_;
};

}  // namespace platform::net::proxy_script
