#include "platform/foundation/LoadedLibrary.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace {

using platform::LoadedFunctions;
using platform::LoadedLibrary;

// Three of zlib's functions, loaded from zlib itself: a real library the program does not link.
struct ZFunctions {
    TVAPP_LOADED_FUNCTION(zlibVersion)
    TVAPP_LOADED_FUNCTION(zlibCompileFlags)
    TVAPP_LOADED_FUNCTION(crc32)
};

// The table loaded from `soname`, its middle function looked up as `middleName`.
LoadedFunctions<ZFunctions> loadZ(const std::string& soname, const char* middleName) {
    LoadedFunctions<ZFunctions> load;
    const LoadedLibrary library = LoadedLibrary::load(soname, load.whyNot);
    load.loaded = bool(library);
    load.find(library, "zlibVersion", load.functions.zlibVersion);
    load.find(library, middleName, load.functions.zlibCompileFlags);
    load.find(library, "crc32", load.functions.crc32);
    return load;
}

LoadedFunctions<ZFunctions> loadZWithAFunctionMissing() { return loadZ("libz.so.1", "zlibCompileFlagsMissing"); }

}  // namespace

// A table of a library's functions is loaded when the library and every function in it are
// found, and then each can be called; any one missing, wherever it falls in the table, and the
// table cannot be loaded, with the first thing missing named as the reason.
TEST(LoadedLibrary, ATableLoadsOnlyWithEveryFunctionInIt) {
    const struct {
        const char* name;
        const char* soname;
        const char* middleName;
        const char* whyNot;  // null: loaded
    } cases[] = {
        {"every function found", "libz.so.1", "zlibCompileFlags", nullptr},
        {"one missing before the last", "libz.so.1", "zlibCompileFlagsMissing", "zlibCompileFlagsMissing"},
        {"the library missing", "libz-missing.so.1", "zlibCompileFlags", "libz-missing.so.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LoadedFunctions<ZFunctions> load = loadZ(c.soname, c.middleName);
        EXPECT_EQ(load.loaded, c.whyNot == nullptr);
        if (c.whyNot) {
            EXPECT_NE(load.whyNot.find(c.whyNot), std::string::npos) << load.whyNot;
            continue;
        }
        EXPECT_EQ(std::string(load.functions.zlibVersion()), zlibVersion());
        EXPECT_EQ(load.functions.zlibCompileFlags(), zlibCompileFlags());
        EXPECT_EQ(load.functions.crc32(0, reinterpret_cast<const Bytef*>("abc"), 3), 0x352441c2u);
    }
    std::string whyNot;
    EXPECT_EQ((platform::loadedFunctions<ZFunctions, loadZWithAFunctionMissing>(&whyNot)), nullptr);
    EXPECT_NE(whyNot.find("zlibCompileFlagsMissing"), std::string::npos) << whyNot;
}
