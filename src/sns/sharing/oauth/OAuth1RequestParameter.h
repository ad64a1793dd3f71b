#pragma once
// One request parameter (query or form pair) as the signature sees it: name and value, each
// percent-encoded on the way out.
#include <string>

namespace sns::sharing::oauth {

class OAuth1RequestParameter {
public:
    OAuth1RequestParameter(std::string name, std::string value) : name_(std::move(name)), value_(std::move(value)) {}
    static OAuth1RequestParameter requestParameterWithName(std::string name, std::string value) {
        return OAuth1RequestParameter(std::move(name), std::move(value));
    }

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& value() const { return value_; }
    void setValue(std::string value) { value_ = std::move(value); }

    std::string URLEncodedName() const;
    std::string URLEncodedValue() const;
    // "name=value", both encoded.
    std::string URLEncodedNameValuePair() const;

private:
    std::string name_;
    std::string value_;
};

}  // namespace sns::sharing::oauth
