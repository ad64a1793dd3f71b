/*
 * Builds and describes errors made of a domain, a code and a user-info dictionary that is always
 * frozen before the error holds it, so the error cannot change after creation.
 * localizedDescription and underlyingError read well-known keys from that dictionary, with a
 * generic text when no description string is there. description and isEqual work from the domain,
 * the code and the whole dictionary.
 */
#include "platform/foundation/Error.h"

#include <string_view>

#include "platform/foundation/Check.h"

namespace platform {

Error::Error(std::string domain, long code, DictRef userInfo)
    : domain_(std::move(domain)), code_(code), userInfo_(std::move(userInfo)) {
    // The constructor is private and both make overloads hand it a dictionary, so this only guards
    // that rule.
    TVAPP_DCHECK(userInfo_ != nullptr);
}

ErrorRef Error::make(std::string domain, long code, DictRef userInfo) {
    // The error keeps its own frozen copy, so later changes by the caller do not reach it; a
    // dictionary handed over already frozen is kept as it is.
    if (!userInfo) userInfo = Dictionary::make(false);
    else if (userInfo->isMutable()) userInfo = userInfo->copy();
    return ErrorRef(new Error(std::move(domain), code, std::move(userInfo)));
}

ErrorRef Error::make(std::string domain, long code, std::string description, ErrorRef underlying) {
    // Built mutable so the entries can be set, then frozen below; nothing else holds it, so no
    // copy is needed.
    DictRef info = Dictionary::make(true);
    info->set(kLocalizedDescriptionKey, Value(std::move(description)));
    if (underlying) info->set(kUnderlyingErrorKey, Value(std::move(underlying)));
    info->setImmutable();
    return ErrorRef(new Error(std::move(domain), code, std::move(info)));
}

std::string Error::localizedDescription() const {
    const Value* given = userInfo_->find(kLocalizedDescriptionKey);
    // Only a string counts; any other value under the key falls through, so domain "X" with code 3
    // gives "The operation couldn’t be completed. (X error 3.)".
    if (given && given->isString()) return given->str();
    std::string text = "The operation couldn\u2019t be completed. (";
    text += domain_;
    text += " error ";
    text += std::to_string(code_);
    text += ".)";
    return text;
}

ErrorRef Error::underlyingError() const {
    const Value* v = userInfo_->find(kUnderlyingErrorKey);
    // Null when the key is absent.
    return v ? v->as<Error>() : nullptr;
}

// Error Domain=<domain> Code=<code> "<localized description>" UserInfo={key=value, ...}
// (the user info part only when there is any).
std::string Error::description() const {
    std::string text = "Error Domain=";
    text += domain_;
    text += " Code=";
    text += std::to_string(code_);
    text += " \"";
    text += localizedDescription();
    text += "\"";
    // The UserInfo part is left out for an empty dictionary, so an error made with no info prints
    // only domain, code and description.
    if (!userInfo_->empty()) {
        text += " UserInfo={";
        bool first = true;
        for (const auto& e : *userInfo_) {
            if (!first) text += ", ";
            first = false;
            text += e.key;
            text += '=';
            text += e.value.description();
        }
        text += '}';
    }
    return text;
}

bool Error::isEqual(const Object& other) const {
    if (this == &other) return true;
    auto* o = dynamic_cast<const Error*>(&other);
    // Two distinct errors are equal when code, domain and user info all match; the cheap fields
    // are compared before the dictionary.
    return o && o->code_ == code_ && o->domain_ == domain_ && userInfo_->isEqual(*o->userInfo_);
}

}  // namespace platform
