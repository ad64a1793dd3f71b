#pragma once
// What stands at a path, told without following a link, for tests that check that an entry
// of the file system stayed as it was (or went where it should).
#include <string>

namespace tvapp::test {

// "nothing", "a file of <bytes>", "a folder of <name> <name>..." (each told in turn), "a fifo",
// "a link to <target>", or "something else".
std::string describeEntry(const std::string& path);

}  // namespace tvapp::test
