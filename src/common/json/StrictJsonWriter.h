#pragma once
// The strict codec's writer: dictionaries, arrays, strings, numbers and null as JSON text,
// optionally indented and with sorted keys. Non-finite numbers are refused (JSON has no form
// for them).
#include "src/common/json/StrictJsonBase.h"

namespace common::json {

// Role of objects that stand in JSON for a value of their own choosing.
class StrictJsonProxy {
public:
    virtual ~StrictJsonProxy() = default;
    virtual platform::Value proxyForJson() const = 0;
};

class StrictJsonWriter : public StrictJsonBase {
public:
    // Any value; a string value, absent on failure.
    platform::Value stringWithFragment(const platform::Value& value);
    // A dictionary or an array (or an object whose proxy is one).
    platform::Value stringWithObject(const platform::Value& value);

    bool sortKeys() const noexcept { return sortKeys_; }
    void setSortKeys(bool on) noexcept { sortKeys_ = on; }
    bool humanReadable() const noexcept { return humanReadable_; }
    void setHumanReadable(bool on) noexcept { humanReadable_ = on; }

private:
    bool appendValue(const platform::Value& value, std::string& out);
    bool appendArray(const platform::Array& array, std::string& out);
    bool appendDictionary(const platform::Dictionary& dict, std::string& out);
    void appendString(const std::string& s, std::string& out);
    void appendNumber(const platform::Value& value, std::string& out);
    void appendIndent(std::string& out) const;

    bool sortKeys_ = false;
    bool humanReadable_ = false;
};

}  // namespace common::json
