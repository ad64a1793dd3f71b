/*
 * Keeps a secret's bytes from lingering or leaking: assignment and destruction zero the old buffer
 * before it is replaced or freed, equality looks at every byte, and streaming prints only a
 * placeholder.
 */
#include "platform/foundation/Secret.h"

#include <ostream>

namespace platform {

namespace {
void wipe(std::string& s) {
    // Overwrite the whole buffer through a volatile pointer so the stores are not elided.
    volatile char* p = s.data();
    // Runs to capacity(), not size(), so bytes left past the end by an earlier, longer value are
    // zeroed too.
    for (size_t i = 0; i < s.capacity(); ++i) p[i] = 0;
    s.clear();
}
}  // namespace

Secret& Secret::operator=(const Secret& o) {
    if (this != &o) {
        wipe(text_);
        text_ = o.text_;
    }
    return *this;
}

Secret::~Secret() { wipe(text_); }

SecretRef Secret::make(std::string text) { return std::make_shared<Secret>(std::move(text)); }

bool Secret::isEqual(const Object& other) const {
    const auto* o = dynamic_cast<const Secret*>(&other);
    if (!o) return false;
    if (o->text_.size() != text_.size()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < text_.size(); ++i) diff |= static_cast<unsigned char>(text_[i] ^ o->text_[i]);
    return diff == 0;
}

std::ostream& operator<<(std::ostream& os, const Secret&) { return os << "<redacted>"; }

}  // namespace platform
