#pragma once
// Where the overlay, menu, image view and screen tests draw their pictures for a person to look
// at: <build>/snapshots/common-ext-screens/<name>.png (the test binary lives in <build>/tests).
#include <filesystem>
#include <string>

namespace tvapp::test {

inline std::string extSnapshotPath(const std::string& name) {
    namespace fs = std::filesystem;
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    const fs::path folder = exe.parent_path().parent_path() / "snapshots" / "common-ext-screens";
    fs::create_directories(folder);
    return (folder / (name + ".png")).string();
}

}  // namespace tvapp::test
