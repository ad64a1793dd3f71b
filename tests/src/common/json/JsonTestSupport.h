#pragma once
// Helpers shared by the JSON codec tests: fixture loading and short builders.
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/TestEnvironment.h"

namespace jsontest {

inline std::string fixtureText(const std::string& name) {
    std::ifstream in(tvapp::test::sourceDir() + "/tests/fixtures/json/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline const char* const kFixtureNames[] = {"config.json",  "news.json",       "user.json",     "report.json",
                                            "weather.json", "large_list.json", "large_epg.json"};

}  // namespace jsontest
