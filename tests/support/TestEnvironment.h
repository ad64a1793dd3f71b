#pragma once
#include <string>

namespace tvapp::test {

// Called once from main(): temporary application root, locale and time zone pinned.
void installTestEnvironment();
// The repository root (for fixtures under tests/ and resources/).
std::string sourceDir();
// A fresh empty folder under the process's temporary root.
std::string makeTempDir(const std::string& prefix = "t");

}  // namespace tvapp::test
