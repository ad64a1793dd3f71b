#pragma once
// WeatherIndex: the life indices of a city, as the forecast reply's "index" object holds them.
// Each of the twelve texts is read from the reply key of the same name; a missing key, JSON null
// or a value that is neither text nor a number leaves it absent.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace app::weather {

class WeatherIndex;
using WeatherIndexRef = std::shared_ptr<WeatherIndex>;

class WeatherIndex final : public platform::Object {
public:
    using Text = std::optional<std::string>;

    // The reply keys, in the order of the fields below.
    static constexpr std::array<std::string_view, 12> kKeys = {"index",    "index_d",  "index_uv",  "index_tr",
                                                               "index_xc", "index_co", "index_cl",  "index_ls",
                                                               "index_ag", "index48",  "index48_d", "index48_uv"};

    static WeatherIndexRef create() { return std::make_shared<WeatherIndex>(); }
    // From one reply object; anything that is not a dictionary gives a record with no texts.
    static WeatherIndexRef initWithDictionary(const platform::Value& dict);

    // The text under one of kKeys; absent for any other name.
    Text valueForKey(std::string_view key) const;

    Text index, index_d, index_uv, index_tr, index_xc, index_co, index_cl, index_ls, index_ag, index48, index48_d,
        index48_uv;

    std::string className() const override { return "WeatherIndex"; }
};

}  // namespace app::weather
