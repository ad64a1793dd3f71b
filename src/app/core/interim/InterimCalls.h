#pragma once
// Stand-in for the framework's logout sharer until its own module lands.
// Every stand-in records the calls made on it here and stores or logs no token or key.
//
// Main thread only, as every caller of these classes: there is no lock.
#include <string>
#include <string_view>
#include <vector>

namespace app::core::interim {

class InterimCalls {
public:
    // Appends "Class.operation" (with a plain argument where it helps a test).
    static void record(std::string call);
    static const std::vector<std::string>& calls();
    static bool contains(std::string_view call);

    // Forgets every call.
    static void resetForTesting();
};

// Registers the stand-ins looked up by class name (none now).
void registerInterimClasses();

}  // namespace app::core::interim
