#pragma once
// The strict codec's facade: one parser and one writer with a shared depth limit. After a
// failure the facade holds a copy of their error trace; the error-pointer forms hand out the
// trace's last (outermost) error, whose underlying errors lead to the innermost.
#include <memory>
#include <string_view>

#include "src/common/json/StrictJsonBase.h"
#include "src/common/json/StrictJsonParser.h"
#include "src/common/json/StrictJsonWriter.h"

namespace common::json {

class StrictJSON : public StrictJsonBase {
public:
    StrictJSON();

    platform::Value objectWithString(std::string_view text);
    platform::Value objectWithString(std::string_view text, bool allowScalar, platform::ErrorRef* error);
    platform::Value fragmentWithString(std::string_view text, platform::ErrorRef* error);
    platform::Value objectWithString(std::string_view text, platform::ErrorRef* error);

    platform::Value stringWithObject(const platform::Value& value);
    platform::Value stringWithObject(const platform::Value& value, bool allowScalar, platform::ErrorRef* error);
    platform::Value stringWithFragment(const platform::Value& value, platform::ErrorRef* error);
    platform::Value stringWithObject(const platform::Value& value, platform::ErrorRef* error);

    // The parser's limit; setting it sets the writer's too.
    void setMaxDepth(unsigned maxDepth) override;

    bool humanReadable() const noexcept { return writer_.humanReadable(); }
    void setHumanReadable(bool on) noexcept { writer_.setHumanReadable(on); }
    bool sortKeys() const noexcept { return writer_.sortKeys(); }
    void setSortKeys(bool on) noexcept { writer_.setSortKeys(on); }

private:
    platform::Value finish(platform::Value result, const StrictJsonBase& from, platform::ErrorRef* error);

    StrictJsonParser parser_;
    StrictJsonWriter writer_;
};

}  // namespace common::json
