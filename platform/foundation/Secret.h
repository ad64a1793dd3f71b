#pragma once
// A secret text (password, token, key, session id). Its description and printed form are
// "<redacted>", so it never reaches a log or a "%@" by accident; reveal() hands out the text
// where it is really needed. The bytes are wiped when the object goes away.
#include <iosfwd>
#include <memory>
#include <string>

#include "platform/foundation/Object.h"

namespace platform {

class Secret;
using SecretRef = std::shared_ptr<Secret>;

class Secret final : public Object {
public:
    Secret() = default;
    explicit Secret(std::string text) : text_(std::move(text)) {}
    Secret(const Secret& o) : Object(o), text_(o.text_) {}
    Secret& operator=(const Secret& o);
    ~Secret() override;

    static SecretRef make(std::string text);

    const std::string& reveal() const noexcept { return text_; }
    bool empty() const noexcept { return text_.empty(); }

    std::string className() const override { return "Secret"; }
    std::string description() const override { return "<redacted>"; }
    // Equal texts (compared in time independent of where they differ).
    bool isEqual(const Object& other) const override;

private:
    std::string text_;
};

std::ostream& operator<<(std::ostream& os, const Secret& s);

}  // namespace platform
