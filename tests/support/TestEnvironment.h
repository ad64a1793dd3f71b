#pragma once
#include <string>

namespace tvapp::test {

// Called once from main(): a temporary root "tvapp-test-XXXXXX" in the system temporary folder
// (removed at exit) that is also TMPDIR from then on, for this process and the programs it
// starts; the application root inside it; the repository's resources/ as the bundle; an empty
// folder as the media picker's library; TZ=UTC.
void installTestEnvironment();
// The repository root (for fixtures under tests/ and resources/).
std::string sourceDir();
// The fixture backend's files (tools/fixture-backend/fixtures in the repository).
std::string fixtureDir();
// A fresh empty folder under the process's temporary root.
std::string makeTempDir(const std::string& prefix = "t");
// Puts a picture a test drew where a person looks for it: <build>/snapshots/<group>/<name>.
// The copy lands whole (parallel runs may write the same picture); false when it could not.
bool publishSnapshot(const std::string& drawnPath, const std::string& group, const std::string& name);

// Gives one test its own fresh, empty application root (caches, documents, preferences,
// keychain, tmp) and a fresh standard user defaults; restores the previous root when it goes.
class TempAppRoot {
public:
    TempAppRoot();
    ~TempAppRoot();
    TempAppRoot(const TempAppRoot&) = delete;
    TempAppRoot& operator=(const TempAppRoot&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string previous_;
};

}  // namespace tvapp::test
