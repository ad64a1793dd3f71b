// The media picker with a phone's pictures and videos, as the window shows it (each burst of
// main-loop work drawn at 640 x 960 after it, as the desktop window draws; ScreenFrames):
//  1. an item chosen for a report, as a person files one: the report's list screen, its
//     picker, a tap on the item's thumbnail, until the compose form shows it (the report's
//     save and the form's preview included): a 300 MB movie (the small sample clip padded to
//     size: the copy's cost), real 1080p and 4K H.264 movies made with the ffmpeg command
//     (the first frame's cost) and a 48 MP photo (the JPEG's cost); beside each, the same
//     item saved in the delegate's call on the main loop, as the form did before (the peer);
//  2. a folder of 2,000 pictures opened: from presenting the picker until the folder is listed
//     and the thumbnails near the first screen are made;
//     for each, the longest main-loop turn (one pass of the loop: its work, or the drawing
//     after it), and the wait a tap would have had: a probe posted to the main loop every
//     millisecond from another thread, its p99 and longest, against the 100 ms goal (the 4K
//     movie has none);
//  3. memory: the peak resident set beyond the program's own while the grid over big photos (a
//     20 MP and a 48 MP JPEG, an 8000 x 8000 PNG) opens, against the smallest of those
//     photos as one bitmap; and while the 48 MP one is chosen and saved (savePhotoFromMediaInfo,
//     then the form's preview), against one bitmap of it (192 MB), with the resident set once
//     it is saved;
//  4. memory: the peak resident set beyond the program's own while the grid over progressive
//     JPEGs of 20, 24 and 48 MP (made with the jpegtran command) and the crafted files of the
//     fuzzers' corpus opens: each such decode holds every coefficient of its photo, and they
//     take turns, so the grid holds one at a time, against one large decode's budget
//     (kLargeWorkingBytes), beside the largest decode's coefficients alone and the two largest at
//     once;
//  5. the same grid on one processor (the child pinned to it, as taskset does, so that the main
//     loop shares it with the grid's workers): a tap's wait (the probe of 1) from the picker's
//     presenting until every tile has ended, against the 100 ms goal; and, on the machine's
//     processors, its 48 MP photo chosen as soon as the folder is listed, while the tiles before
//     it decode: how long until the delegate has saved it;
//  6. the crafted files (a HEIF grid of one tile listed 65,025 times, MP4s whose sample tables or
//     fragment runs claim 40 M samples): how long after the picker is presented each one's tile
//     is refused, in a folder of its own against the 1 s goal, and in the progressive folder.
// Each measurement runs in a child process of its own (this program again, --child=...), over
// pictures and movies the parent makes in a temporary folder first. Figures are printed against
// their goals at the end, and beside them a grid thumbnail of the 48 MP photo made from the
// reduced decode and from the whole photo decoded and scaled, in this process.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/BenchChild.h"
#include "bench/support/BenchMachine.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CGImage.h"
#include "platform/ui/ImagePickerLibraryViewController.h"
#include "platform/ui/PhotoLibraryFolder.h"
#include "platform/ui/PictureDecoding.h"
#include "platform/ui/ScreenFrames.h"
#include "platform/ui/StringDrawing.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImagePickerController.h"
#include "platform/ui/UIWindow.h"
#include "src/app/core/BackendSettings.h"
#include "src/app/report/ReportUtils.h"
#include "src/app/report/screens/ReportEditViewController.h"
#include "src/app/report/screens/ReportUploadViewController.h"
#include "src/common/ext/XUINavigationController.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using platform::RunLoop;
using platform::ui::Automation;
using platform::ui::ImagePickerLibraryViewController;
using platform::ui::UIImage;
using platform::ui::UIImagePickerController;

constexpr double kTurnGoalMs = 100;
constexpr double kBitmapBytesPerPixel = 4;
constexpr int kFolderPictures = 2000;
constexpr uint64_t kMovieBytes = 300ull << 20;
constexpr int kPreviewSide = 200;  // the compose form's preview: 100 points at two pixels a point

using bench_support::monotonicMs;

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<size_t>(std::ceil(p * static_cast<double>(values.size()))) - 1;
    return values[std::min(at, values.size() - 1)];
}

// ---------------------------------------------------------------------------------------------
// The fixtures (made by the parent)

// A photo-like picture: soft colour fields, and grain where `grain` is set (JPEG's worst).
platform::ui::UIImageRef photoLike(int width, int height, bool grain) {
    auto image = platform::ui::CGImage::createUncleared(width, height);
    if (!image) return nullptr;
    uint32_t noise = 2463534242u;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image->mutableData() + image->bytesPerRow() * static_cast<size_t>(y));
        for (int x = 0; x < width; ++x) {
            noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
            const int n = grain ? static_cast<int>(noise & 15) - 8 : 0;
            auto channel = [&](double wave) {
                return static_cast<uint32_t>(std::clamp(static_cast<int>(128 + 100 * wave) + n, 0, 255));
            };
            const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
            row[x] = 0xFF000000u | channel(std::sin(6 * u + 2 * v)) << 16 | channel(std::cos(5 * v - 3 * u)) << 8 |
                     channel(std::sin(9 * u * v));
        }
    }
    return UIImage::imageWithCGImage(image);
}

bool writeFile(const std::string& path, const std::string& bytes) {
    return platform::FileUtil::writeFileAtomically(path, bytes);
}

// The fixture clip followed by a free box of pseudo-random bytes, `size` bytes in all.
bool writeLargeMovie(const std::string& path, uint64_t size) {
    std::string clip;
    if (!platform::FileUtil::readFile(std::string(TVAPP_FIXTURE_DIR) + "/clip.mp4", clip)) return false;
    std::ofstream out(path, std::ios::binary);
    out << clip;
    const uint64_t box = size - clip.size();
    const char header[8] = {static_cast<char>(box >> 24),
                            static_cast<char>(box >> 16),
                            static_cast<char>(box >> 8),
                            static_cast<char>(box),
                            'f',
                            'r',
                            'e',
                            'e'};
    out.write(header, 8);
    std::vector<uint64_t> block(1 << 17);
    uint64_t state = 88172645463325252ull;
    for (uint64_t left = box - 8; left > 0;) {
        for (auto& word : block) word = (state ^= state << 13, state ^= state >> 7, state ^= state << 17);
        const uint64_t n = std::min<uint64_t>(left, block.size() * 8);
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
        left -= n;
    }
    return static_cast<bool>(out);
}

// Runs the command (found on PATH) with stdin from /dev/null; true when it exits with 0.
bool runCommand(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "bench_picker: the %s command is not available\n", argv[0]);
        return false;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A phone's movie: `seconds` of H.264 (High profile, 4:2:0, 30 frames a second) at the size,
// a moving test picture with sensor-like grain, made with the ffmpeg command.
bool writeRealMovie(const std::string& path, int width, int height, int seconds) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    return runCommand({"ffmpeg",     "-hide_banner",
                       "-loglevel",  "error",
                       "-nostdin",   "-y",
                       "-f",         "lavfi",
                       "-i",         "testsrc2=size=" + size + ":rate=30:duration=" + std::to_string(seconds),
                       "-vf",        "noise=alls=10:allf=t",
                       "-c:v",       "libx264",
                       "-profile:v", "high",
                       "-preset",    "veryfast",
                       "-crf",       "20",
                       "-pix_fmt",   "yuv420p",
                       path});
}

// The JPEG made progressive by the jpegtran command (its coefficients as they are: 4:2:0 here),
// as photo programs export.
bool writeProgressive(const std::string& from, const std::string& to) {
    return runCommand({"jpegtran", "-progressive", "-outfile", to, from});
}

// The photos of the progressive grid's folder: name, size.
struct ProgressivePhoto {
    const char* name;
    int width, height;
};
const ProgressivePhoto kProgressivePhotos[] = {
    {"camera-20mp-progressive.jpg", 5472, 3648},
    {"camera-24mp-progressive.jpg", 6000, 4000},
    {"phone-48mp-progressive.jpg", 8000, 6000},
};

// Files crafted to cost the grid much, copied from the fuzzers' corpus into the progressive
// grid's folder: each tile is to be refused within kCraftedRefusalGoalMs, and the grid's peak
// over the whole folder stays within one large decode's budget.
struct CraftedFile {
    const char* corpus;  // under fuzz/corpus
    const char* what;    // for the summary
};
const CraftedFile kCraftedGridFiles[] = {
    {"picture/grid-of-one-tile-listed-65025-times.heic", "a HEIF grid of one tile listed 65,025 times"},
    {"movie/many-samples.mp4", "an MP4 whose sample tables claim 40 M samples"},
    {"movie/many-fragment-samples.mp4", "an MP4 whose fragment runs claim 40 M samples"},
};
constexpr double kCraftedRefusalGoalMs = 1000;

std::string craftedName(const CraftedFile& file) { return fs::path(file.corpus).filename().string(); }

// The folders of one item each that a report is filed from, and the rest; a folder of each
// crafted file alone.
struct Fixtures {
    std::string root, movieFolder, hdFolder, uhdFolder, photoFolder, bigFolder, manyFolder, progressiveFolder;
    std::vector<std::string> craftedFolders;  // as kCraftedGridFiles
};

// The 20, 24 and 48 MP photos made progressive, and the crafted files, each also in a folder of
// its own.
bool makeProgressiveFolder(Fixtures& f) {
    const std::string baseline = f.root + "/baseline-24mp.jpg";
    if (!writeFile(baseline, platform::ui::UIImageJPEGRepresentation(photoLike(6000, 4000, true), 0.9))) return false;
    const std::string sources[] = {f.bigFolder + "/camera-20mp.jpg", baseline, f.bigFolder + "/phone-48mp.jpg"};
    for (size_t i = 0; i < std::size(kProgressivePhotos); ++i)
        if (!writeProgressive(sources[i], f.progressiveFolder + "/" + kProgressivePhotos[i].name)) return false;
    std::error_code removed;
    fs::remove(baseline, removed);
    for (const CraftedFile& file : kCraftedGridFiles) {
        const std::string from = std::string(TVAPP_FUZZ_CORPUS_DIR) + "/" + file.corpus;
        const std::string alone = f.root + "/crafted-" + fs::path(file.corpus).stem().string();
        std::error_code failed;
        fs::create_directories(alone, failed);
        for (const std::string& folder : {alone, f.progressiveFolder})
            if (!failed) fs::copy_file(from, folder + "/" + craftedName(file), failed);
        if (failed) return false;
        f.craftedFolders.push_back(alone);
    }
    return true;
}

bool makeFixtures(Fixtures& f) {
    std::string root = (fs::temp_directory_path() / "tvapp-bench-picker-XXXXXX").string();
    if (!::mkdtemp(root.data())) return false;
    f.root = root;
    f.movieFolder = root + "/movie", f.hdFolder = root + "/hd", f.uhdFolder = root + "/uhd";
    f.photoFolder = root + "/photo", f.bigFolder = root + "/big", f.manyFolder = root + "/many";
    f.progressiveFolder = root + "/progressive";
    for (const auto& folder :
         {f.movieFolder, f.hdFolder, f.uhdFolder, f.photoFolder, f.bigFolder, f.manyFolder, f.progressiveFolder})
        fs::create_directories(folder);
    if (!writeLargeMovie(f.movieFolder + "/holiday.mp4", kMovieBytes)) return false;
    if (!writeRealMovie(f.hdFolder + "/street-1080p.mp4", 1920, 1080, 3)) return false;
    if (!writeRealMovie(f.uhdFolder + "/street-4k.mp4", 3840, 2160, 3)) return false;
    const struct {
        const char* name;
        int width, height;
    } big[] = {{"camera-20mp.jpg", 5472, 3648}, {"phone-48mp.jpg", 8000, 6000}};
    for (const auto& photo : big)
        if (!writeFile(f.bigFolder + "/" + photo.name,
                       platform::ui::UIImageJPEGRepresentation(photoLike(photo.width, photo.height, true), 0.9)))
            return false;
    std::error_code copied;
    fs::copy_file(f.bigFolder + "/phone-48mp.jpg", f.photoFolder + "/phone-48mp.jpg", copied);
    if (copied) return false;
    if (!writeFile(f.bigFolder + "/scan-8000.png",
                   platform::ui::UIImagePNGRepresentation(photoLike(8000, 8000, false))))
        return false;
    if (!makeProgressiveFolder(f)) return false;
    // Eight phone-screen photos, each 250 times over.
    for (int i = 0; i < 8; ++i) {
        const std::string bytes = platform::ui::UIImageJPEGRepresentation(photoLike(1280 + 8 * i, 960, true), 0.8);
        for (int copy = i; copy < kFolderPictures; copy += 8) {
            char name[32];
            std::snprintf(name, sizeof name, "/IMG_%04d.jpg", copy);
            if (!writeFile(f.manyFolder + name, bytes)) return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The child: the picker in a window, measured from inside

// "VmHWM" or "VmRSS" of this process, in MB (10^6 bytes).
double statusMb(const char* field) { return bench_support::statusKb(field) * 1024 / 1e6; }

// The peak resident set starts again from the present one.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// What the report's compose screen did with what the picker handed it, in the delegate's call
// on the main loop: the save functions, then the preview from the saved file; and closes the
// picker. The peer of the report's own screens.
class ReportLikeDelegate final : public platform::Object, public platform::ui::UIImagePickerControllerDelegate {
public:
    void imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController& picker,
                                                            const platform::Value& info) override {
        std::optional<std::string> preview;
        if (info[platform::ui::UIImagePickerControllerMediaType].str() == platform::ui::kUTTypeImage) {
            preview = app::report::ReportUtils::savePhotoFromMediaInfo(info);
        } else if (auto video = app::report::ReportUtils::saveVideoFromMediaInfo(info)) {
            preview = app::report::ReportUtils::thumbnailPathOfVideo(*video);
        }
        if (preview) shown = UIImage::reducedImageWithContentsOfFile(*preview, kPreviewSide);
        saved = preview.has_value();
        picker.dismissViewControllerAnimated(false);
        done = true;
    }
    void imagePickerControllerDidCancel(UIImagePickerController& picker) override {
        picker.dismissViewControllerAnimated(false);
    }
    platform::ui::UIImageRef shown;
    bool saved = false;
    bool done = false;
};

class PickerWindow {
public:
    PickerWindow() {
        presenter_ = platform::ui::UIViewController::create();
        window_ = Automation::showRootViewController(presenter_);
        frames_ = std::make_unique<platform::ui::ScreenFrames>(2, [](const platform::ui::CGImage&) {});
    }

    std::shared_ptr<ImagePickerLibraryViewController> present(const std::string& folder) {
        platform::ui::PhotoLibraryFolder::setPath(folder);
        picker_ = UIImagePickerController::create();
        picker_->setMediaTypes({platform::ui::kUTTypeMovie, platform::ui::kUTTypeImage});
        picker_->setVideoMaximumDuration(180);
        picker_->setDelegate(delegate);
        presenter_->presentViewController(picker_, false);
        return std::dynamic_pointer_cast<ImagePickerLibraryViewController>(picker_->topViewController());
    }

    void closePicker() { picker_.reset(); }
    platform::ui::ScreenFrames& frames() { return *frames_; }

    std::shared_ptr<ReportLikeDelegate> delegate = std::make_shared<ReportLikeDelegate>();

private:
    platform::ui::UIViewControllerRef presenter_;
    std::shared_ptr<platform::ui::UIWindow> window_;
    std::unique_ptr<platform::ui::ScreenFrames> frames_;
    std::shared_ptr<UIImagePickerController> picker_;
};

// A pass of the main loop shorter than this found nothing to do (or next to nothing): the loop
// then sleeps for kIdleSleep, under the probes' millisecond.
constexpr double kIdlePassMs = 0.05;
constexpr auto kIdleSleep = std::chrono::microseconds(200);

// The main loop run pass by pass until `done`, each pass timed, while another thread posts a
// probe every millisecond whose wait is the time a tap would have waited. Prints the figures
// as "turns NAME max p99 count" (the p99 of the passes that did work, 0.1 ms or more: the
// others only looked) and "waits NAME max p99 count", and the time it took.
bool measureLoop(const char* name, platform::ui::ScreenFrames& frames, const std::function<bool()>& done) {
    std::vector<double> turns, waits;  // main thread only: the probes run there
    std::atomic<bool> probing{true};
    std::thread probe([&] {
        while (probing) {
            const double sent = monotonicMs();
            RunLoop::main().post([&, sent] {
                frames.ownWorkChangedNothing();
                waits.push_back(monotonicMs() - sent);
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const double start = monotonicMs();
    double doneAt = 0;
    while (monotonicMs() - start < 60000 && (doneAt == 0 || monotonicMs() - doneAt < 200)) {
        const double before = monotonicMs();
        RunLoop::main().runOnce(RunLoop::kDefaultMode, 0);
        turns.push_back(monotonicMs() - before);
        // A pass that found nothing to do sleeps a moment, as the window's loop sleeps until work
        // comes: a loop that spins takes the processor from the workers on one processor.
        if (turns.back() < kIdlePassMs) std::this_thread::sleep_for(kIdleSleep);
        if (doneAt == 0 && done()) doneAt = monotonicMs();
    }
    probing = false;
    probe.join();
    RunLoop::main().drain();
    std::vector<double> working;
    std::copy_if(turns.begin(), turns.end(), std::back_inserter(working), [](double ms) { return ms >= 0.1; });
    std::printf("turns %s %.3f %.3f %zu\n", name, percentile(turns, 1), percentile(working, 0.99), working.size());
    std::printf("waits %s %.3f %.3f %zu\n", name, percentile(waits, 1), percentile(waits, 0.99), waits.size());
    std::printf("elapsed %s %.1f\n", name, doneAt > 0 ? doneAt - start : -1);
    return doneAt > 0;
}

// The first text drawn loads the fonts: before anything is measured.
void loadFonts() {
    platform::ui::UIGraphicsBeginImageContext({160, 40});
    platform::ui::string_drawing::drawAtPoint("照片 Photos 12:00", {0, 0}, platform::ui::UIFont::systemFontOfSize(14));
    platform::ui::UIGraphicsEndImageContext();
}

bool settle(const std::function<bool()>& cond) { return RunLoop::main().runUntil(cond, 60); }

// The loop run for a while with nothing asked of it (the window draws its first frame).
void idle(double seconds) {
    (void)RunLoop::main().runUntil([] { return false; }, seconds);
}

// The folder's one item chosen, saved by the delegate's call on the main loop.
int childMainLoopSave(const std::string& folder) {
    PickerWindow window;
    auto page = window.present(folder);
    if (!page || !settle([&] { return !page->isLoading() && page->thumbnailAtIndex(0); })) return 1;
    idle(0.5);
    // The tap is the first turn measured.
    RunLoop::main().post([&] { (void)Automation::tapView(page->cellAtIndex(0)); });
    const bool ok =
        measureLoop("choice", window.frames(), [&] { return window.delegate->done && !page->isChoosing(); });
    return ok && window.delegate->saved ? 0 : 1;
}

// The folder's one item chosen for a report as a person files one: the report's list screen
// ("My Reports", in the module's navigation), its picker of the library, a tap on the item,
// until the compose form shows it with its media.
int childForm(const std::string& folder) {
    // Nothing listens there: the form's category request fails at once, off the loopback.
    platform::UserDefaults::standardUserDefaults()->setObject(app::core::kApiBaseURLKey,
                                                              "http://127.0.0.1:9/tarn/api2");
    platform::ui::PhotoLibraryFolder::setPath(folder);
    auto list = app::report::ReportUploadViewController::create();
    auto window = Automation::showRootViewController(common::ext::XUINavigationController::create(list));
    platform::ui::ScreenFrames frames(2, [](const platform::ui::CGImage&) {});
    // As the media sheet's "Select from lib" does.
    auto picker = app::report::ReportEditViewController::createImagePickerWithSourceType(
        platform::ui::UIImagePickerControllerSourceTypePhotoLibrary, false);
    picker->setDelegate(list);
    list->presentViewController(picker, false);
    auto page = std::dynamic_pointer_cast<ImagePickerLibraryViewController>(picker->topViewController());
    if (!page || !settle([&] { return !page->isLoading() && page->thumbnailAtIndex(0); })) return 1;
    const bool movie = page->items().front().isMovie;
    idle(0.5);
    RunLoop::main().post([&] { (void)Automation::tapView(page->cellAtIndex(0)); });
    auto shown = [&] {
        const auto& form = list->composeScreen();
        return form && form->isViewLoaded() && form->view()->window() && form->imagePath() &&
               (!movie || form->videoPath()) && !picker->presentingViewController();
    };
    const bool ok = measureLoop("choice", frames, shown);
    return ok ? 0 : 1;
}

int childFolder(const std::string& folder) {
    PickerWindow window;
    idle(0.5);
    std::shared_ptr<ImagePickerLibraryViewController> page;
    RunLoop::main().post([&] { page = window.present(folder); });
    const bool ok =
        measureLoop("folder", window.frames(), [&] { return page && !page->isLoading() && !page->items().empty(); });
    std::printf("items %zu\n", page ? page->items().size() : 0);
    return ok ? 0 : 1;
}

int childMemory(const std::string& folder) {
    PickerWindow window;
    idle(0.5);
    const double base = statusMb("VmRSS:");
    resetPeak();
    auto page = window.present(folder);
    if (!page || !settle([&] { return !page->isLoading() && !page->items().empty(); })) return 1;
    std::printf("memory base %.1f\n", base);
    std::printf("memory grid_peak %.1f\n", statusMb("VmHWM:") - base);
    size_t chosen = page->items().size();
    for (size_t i = 0; i < page->items().size(); ++i)
        if (page->items()[i].path.find("48mp") != std::string::npos) chosen = i;
    if (chosen == page->items().size() || !page->cellAtIndex(chosen)) return 1;
    idle(0.5);
    const double gridRss = statusMb("VmRSS:");
    resetPeak();
    RunLoop::main().post([&] { (void)Automation::tapView(page->cellAtIndex(chosen)); });
    if (!measureLoop("photo", window.frames(), [&] { return window.delegate->done && !page->isChoosing(); }) ||
        !window.delegate->saved)
        return 1;
    window.delegate->shown.reset();
    page.reset();
    window.closePicker();
    idle(0.5);
    std::printf("memory choose_peak %.1f\n", statusMb("VmHWM:") - gridRss);
    std::printf("memory after_save %.1f\n", statusMb("VmRSS:") - base);
    return 0;
}

// The grid alone: its peak, how many of its photos show a picture, and when each tile ended
// from the picker's presenting, and how: "tile NAME ms HOW" (0: its picture; 1: it cannot be
// opened; 2: too large).
int childGridMemory(const std::string& folder) {
    PickerWindow window;
    idle(0.5);
    const double base = statusMb("VmRSS:");
    resetPeak();
    const double start = monotonicMs();
    auto page = window.present(folder);
    std::vector<double> endedMs;
    auto ended = [&](size_t i) {
        return page->thumbnailAtIndex(i) || page->cannotOpenItemAtIndex(i) || page->tooLargeItemAtIndex(i);
    };
    auto allEnded = [&] {
        if (!page || page->items().empty()) return false;  // still listed
        endedMs.resize(page->items().size(), -1);
        for (size_t i = 0; i < endedMs.size(); ++i)
            if (endedMs[i] < 0 && ended(i)) endedMs[i] = monotonicMs() - start;
        return !page->isLoading() && std::none_of(endedMs.begin(), endedMs.end(), [](double ms) { return ms < 0; });
    };
    if (!page || !settle(allEnded)) return 1;
    size_t shown = 0;
    for (size_t i = 0; i < page->items().size(); ++i) {
        shown += page->thumbnailAtIndex(i) ? 1 : 0;
        const int how = page->thumbnailAtIndex(i) ? 0 : page->cannotOpenItemAtIndex(i) ? 1 : 2;
        std::printf("tile %s %.1f %d\n", fs::path(page->items()[i].path).filename().c_str(), endedMs[i], how);
    }
    std::printf("memory base %.1f\n", base);
    std::printf("memory grid_peak %.1f\n", statusMb("VmHWM:") - base);
    std::printf("tiles shown %zu %zu\n", shown, page->items().size());
    return 0;
}

// This process and every thread it starts from now on on one processor, the last it may use (as
// taskset would): the main loop shares it with the grid's workers, as on a phone or a busy
// machine.
bool pinToOneProcessor() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
    int last = -1;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) last = cpu;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(last, &one);
    return last >= 0 && ::sched_setaffinity(0, sizeof one, &one) == 0;
}

// The grid over the progressive JPEGs on one processor: the waits of a tap while its tiles
// decode, from the picker's presenting until every tile has ended.
int childGridTaps(const std::string& folder) {
    PickerWindow window;
    idle(0.5);
    std::shared_ptr<ImagePickerLibraryViewController> page;
    RunLoop::main().post([&] { page = window.present(folder); });
    auto allEnded = [&] {
        if (!page || page->isLoading() || page->items().empty()) return false;
        for (size_t i = 0; i < page->items().size(); ++i)
            if (!page->thumbnailAtIndex(i) && !page->cannotOpenItemAtIndex(i) && !page->tooLargeItemAtIndex(i))
                return false;
        return true;
    };
    return measureLoop("gridtaps", window.frames(), allEnded) ? 0 : 1;
}

// The grid over the progressive JPEGs, its largest photo chosen as soon as it is listed, while
// the tiles before it decode: how long after the tap the delegate has the photo ("choice ms").
int childGridChoice(const std::string& folder) {
    PickerWindow window;
    idle(0.5);
    auto page = window.present(folder);
    if (!page || !settle([&] { return !page->items().empty() && page->cellAtIndex(page->items().size() - 1); }))
        return 1;
    size_t chosen = page->items().size();
    for (size_t i = 0; i < page->items().size(); ++i)
        if (page->items()[i].path.find("48mp") != std::string::npos) chosen = i;
    if (chosen == page->items().size()) return 1;
    const double tapped = monotonicMs();
    if (!Automation::tapView(page->cellAtIndex(chosen)) ||
        !settle([&] { return window.delegate->done && !page->isChoosing(); }))
        return 1;
    std::printf("choice ms %.1f\n", monotonicMs() - tapped);
    return window.delegate->saved ? 0 : 1;
}

int runChild(const std::string& mode, const std::string& folder) {
    // Before any thread starts, so that each is pinned too.
    if (mode == "gridtaps" && !pinToOneProcessor()) return 1;
    RunLoop::main();  // this thread is the main thread
    platform::Bundle::setResourcesDirectory(TVAPP_RESOURCES_DIR);
    loadFonts();
    int status = 1;
    if (mode == "form") status = childForm(folder);
    else if (mode == "mainloop") status = childMainLoopSave(folder);
    else if (mode == "folder") status = childFolder(folder);
    else if (mode == "memory") status = childMemory(folder);
    else if (mode == "gridmemory") status = childGridMemory(folder);
    else if (mode == "gridtaps") status = childGridTaps(folder);
    else if (mode == "gridchoice") status = childGridChoice(folder);
    std::fflush(stdout);
    // Straight out: the measurement is taken.
    std::_Exit(status);
}

// ---------------------------------------------------------------------------------------------
// The parent: the fixtures, the children, the figures

struct ChildRun {
    bool ok = false;
    std::map<std::string, std::vector<double>> figures;  // "turns movie" -> max, p99, count
};

ChildRun runChildProcess(const std::string& mode, const std::string& folder, const std::string& dataDir) {
    ChildRun run;
    const bench_support::ChildOutput child =
        bench_support::runThisProgram({"--child=" + mode, "--folder=" + folder}, dataDir);
    run.ok = child.ok;
    const std::string& output = child.output;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string kind, name;
        words >> kind >> name;
        for (double value = 0; words >> value;) run.figures[kind + " " + name].push_back(value);
    }
    return run;
}

Fixtures fixtures;
std::map<std::string, ChildRun> runs;

// Runs the child of `mode` over `folder`; its figures are kept under `run`.
void runMeasured(benchmark::State& state, const std::string& run, const std::string& mode, const std::string& folder) {
    for (auto _ : state) {
        std::string dataDir = (fs::temp_directory_path() / "tvapp-bench-picker-data-XXXXXX").string();
        if (!::mkdtemp(dataDir.data())) {
            state.SkipWithError("no data folder");
            return;
        }
        runs[run] = runChildProcess(mode, folder, dataDir);
        std::error_code ec;
        fs::remove_all(dataDir, ec);
        fs::remove(dataDir + ".log", ec);
        if (!runs[run].ok) state.SkipWithError("the child failed");
    }
}

// The items a report is filed from: the run's name, its folder, what the summary calls it, and
// whether the 100 ms goal holds for it.
struct FormItem {
    const char* run;
    std::string Fixtures::*folder;
    const char* what;
    bool goal;
};
const FormItem kFormItems[] = {
    {"movie300", &Fixtures::movieFolder, "a 300 MB movie (the sample clip padded)", true},
    {"hd", &Fixtures::hdFolder, "a real 1080p H.264 movie", true},
    {"uhd", &Fixtures::uhdFolder, "a real 4K H.264 movie", false},
    {"photo48", &Fixtures::photoFolder, "a 48 MP photo", true},
};

void BM_ChooseForForm(benchmark::State& state, const FormItem& item) {
    runMeasured(state, item.run, "form", fixtures.*item.folder);
}
void BM_ChooseSavedOnMainLoop(benchmark::State& state, const FormItem& item) {
    runMeasured(state, std::string(item.run) + "-peer", "mainloop", fixtures.*item.folder);
}
void BM_OpenFolder(benchmark::State& state) { runMeasured(state, "folder", "folder", fixtures.manyFolder); }
void BM_Memory(benchmark::State& state) { runMeasured(state, "memory", "memory", fixtures.bigFolder); }
void BM_ProgressiveGridMemory(benchmark::State& state) {
    runMeasured(state, "progressive", "gridmemory", fixtures.progressiveFolder);
}
void BM_ProgressiveGridTaps(benchmark::State& state) {
    runMeasured(state, "progressive-taps", "gridtaps", fixtures.progressiveFolder);
}
void BM_ProgressiveGridChoice(benchmark::State& state) {
    runMeasured(state, "progressive-choice", "gridchoice", fixtures.progressiveFolder);
}
void BM_CraftedFileAlone(benchmark::State& state, size_t index) {
    runMeasured(state, "crafted-" + craftedName(kCraftedGridFiles[index]), "gridmemory",
                fixtures.craftedFolders[index]);
}

// A grid thumbnail of the 48 MP photo (150 pixels square), side by side: the reduced decode the
// picker uses (libjpeg's scaled decoding), and the whole photo decoded and then scaled, as
// the grid did before.
std::map<std::string, double> thumbnailMs;

void thumbnailOf48MP(benchmark::State& state, const char* name, bool reduced) {
    const std::string photo = fixtures.bigFolder + "/phone-48mp.jpg";
    for (auto _ : state) {
        const double start = monotonicMs();
        auto picture = reduced ? UIImage::reducedImageWithContentsOfFile(photo, 150)
                               : UIImage::uprightImageWithContentsOfFile(photo, UIImage::kMaximumLibraryPixels);
        if (!picture) {
            state.SkipWithError("the photo did not decode");
            return;
        }
        platform::ui::UIGraphicsBeginImageContextWithOptions({75, 75}, true, 2);
        picture->drawInRect(platform::ui::CGRectMake(-25, 0, 100, 75));
        benchmark::DoNotOptimize(platform::ui::UIGraphicsGetImageFromCurrentImageContext());
        platform::ui::UIGraphicsEndImageContext();
        thumbnailMs[name] = monotonicMs() - start;
    }
}

void BM_ThumbnailReduced(benchmark::State& state) { thumbnailOf48MP(state, "reduced", true); }
void BM_ThumbnailWholeThenScaled(benchmark::State& state) { thumbnailOf48MP(state, "whole", false); }

const char* verdict(bool met) { return met ? "met" : "NOT MET"; }

double figure(const std::string& run, const std::string& key, size_t index) {
    const auto& figures = runs[run].figures;
    const auto found = figures.find(key);
    return found != figures.end() && index < found->second.size() ? found->second[index] : -1;
}

// "WHAT in N ms: longest main-loop turn ...", and the verdict when `goal`; false when the run
// has no figures.
bool printLoop(const std::string& run, const std::string& what, const std::string& name, bool goal) {
    if (!runs[run].ok) {
        std::printf("%s: -  (not measured)\n", what.c_str());
        return false;
    }
    const double turnMax = figure(run, "turns " + name, 0), waitMax = figure(run, "waits " + name, 0);
    const double waitP99 = figure(run, "waits " + name, 1), turnP99 = figure(run, "turns " + name, 1);
    std::printf(
        "%s in %.0f ms: longest main-loop turn %.1f ms (p99 of working turns %.2f ms), a tap's wait p99 "
        "%.1f ms, longest %.1f ms",
        what.c_str(), figure(run, "elapsed " + name, 0), turnMax, turnP99, waitP99, waitMax);
    if (goal)
        std::printf(" (goal: no frame over %.0f ms): %s", kTurnGoalMs,
                    verdict(turnMax <= kTurnGoalMs && waitMax <= kTurnGoalMs));
    std::printf("\n");
    return true;
}

// Ours, then the peer's figure beside it as a ratio.
void printFormItem(const FormItem& item) {
    const std::string peer = std::string(item.run) + "-peer";
    const bool ours =
        printLoop(item.run, std::string("choosing ") + item.what + " until the form shows it", "choice", item.goal);
    if (!ours || !runs[peer].ok) return;
    const double mine = figure(item.run, "turns choice", 0), theirs = figure(peer, "turns choice", 0);
    std::printf("  saved in the delegate's call on the main loop instead: longest turn %.1f ms (%.1fx ours)\n", theirs,
                mine > 0 ? theirs / mine : 0);
}

void printMemory() {
    if (!runs["memory"].ok) {
        std::printf("memory: -  (not measured)\n");
        return;
    }
    const double smallestPhotoMb = 5472.0 * 3648 * kBitmapBytesPerPixel / 1e6;
    const double bigPhotoMb = 8000.0 * 6000 * kBitmapBytesPerPixel / 1e6;
    const double grid = figure("memory", "memory grid_peak", 0), choose = figure("memory", "memory choose_peak", 0);
    const double after = figure("memory", "memory after_save", 0);
    std::printf(
        "memory: the grid over a 20 MP and a 48 MP JPEG and an 8000 x 8000 PNG opened at %.1f MB beyond the "
        "program's %.1f MB (goal: below the smallest photo as one bitmap, %.0f MB): %s\n",
        grid, figure("memory", "memory base", 0), smallestPhotoMb, verdict(grid < smallestPhotoMb));
    std::printf(
        "memory: choosing the 48 MP JPEG and the report saving it peaked %.1f MB above the grid (goal: about "
        "one bitmap of it, %.0f MB, at most 1.25 times): %s\n",
        choose, bigPhotoMb, verdict(choose <= bigPhotoMb * 1.25));
    std::printf(
        "memory: once the report has saved it, %.1f MB beyond the program's own (goal: freed, under 32 MB): %s\n",
        after, verdict(after < 32));
}

// What libjpeg holds for a progressive 4:2:0 JPEG: its coefficients, two bytes each, the
// luminance in blocks of 8 x 8 within 16 x 16 units and each colour halved both ways.
double progressiveCoefficientMb(int width, int height) {
    const double units = std::ceil(width / 16.0) * std::ceil(height / 16.0);
    return units * (4 + 2) * 64 * 2 / 1e6;
}

void printProgressiveGrid() {
    if (!runs["progressive"].ok) {
        std::printf("memory: the grid over progressive JPEGs: -  (not measured)\n");
        return;
    }
    std::vector<double> decodes;
    for (const auto& photo : kProgressivePhotos) decodes.push_back(progressiveCoefficientMb(photo.width, photo.height));
    std::sort(decodes.rbegin(), decodes.rend());
    const double budgetMb = static_cast<double>(platform::ui::picture_decoding::kLargeWorkingBytes) / 1e6;
    const double grid = figure("progressive", "memory grid_peak", 0);
    std::printf(
        "memory: the grid over progressive JPEGs of 20, 24 and 48 MP and the crafted files (%.0f of %.0f tiles "
        "show a picture) opened at %.1f MB beyond the program's %.1f MB (goal: within one large decode's budget, "
        "%.0f MB): %s; the largest decode alone holds %.0f MB of coefficients, the two largest at once %.0f MB\n",
        figure("progressive", "tiles shown", 0), figure("progressive", "tiles shown", 1), grid,
        figure("progressive", "memory base", 0), budgetMb, verdict(grid <= budgetMb), decodes[0],
        decodes[0] + decodes[1]);
}

void printGridChoice() {
    if (!runs["progressive-choice"].ok) {
        std::printf("the 48 MP photo chosen while the grid decodes: -  (not measured)\n");
        return;
    }
    std::printf(
        "the 48 MP progressive photo chosen as soon as the grid over progressive JPEGs is listed: saved by the "
        "delegate %.0f ms after the tap\n",
        figure("progressive-choice", "choice ms", 0));
}

// Each crafted file's tile: refused how long after the picker was presented, in a folder of its
// own (its own cost), and in the progressive grid's folder (behind the photos the two workers
// decode before it, the large ones in turn).
void printCraftedFiles() {
    for (const CraftedFile& file : kCraftedGridFiles) {
        const std::string name = craftedName(file), alone = "crafted-" + name;
        if (!runs[alone].ok) {
            std::printf("%s: -  (not measured)\n", file.what);
            continue;
        }
        const double ownMs = figure(alone, "tile " + name, 0);
        const auto how = static_cast<int>(figure(alone, "tile " + name, 1));
        const char* const ended[] = {"SHOWN", "says it cannot be opened", "says it is too large"};
        const bool refused = how == 1 || how == 2;
        std::printf(
            "%s: its tile %s in %.0f ms alone (goal: refused within %.0f ms): %s; in the progressive "
            "grid's folder after %.0f ms\n",
            file.what, how >= 0 && how <= 2 ? ended[how] : "-", ownMs, kCraftedRefusalGoalMs,
            verdict(refused && ownMs >= 0 && ownMs <= kCraftedRefusalGoalMs), figure("progressive", "tile " + name, 0));
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode, folder;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--child=", 8) == 0) mode = argv[i] + 8;
        if (std::strncmp(argv[i], "--folder=", 9) == 0) folder = argv[i] + 9;
    }
    if (!mode.empty()) return runChild(mode, folder);

    benchmark::Initialize(&argc, argv);
    const auto loadAtStart = bench_support::machineLoad();
    bench_support::printMachineLoad("at start", loadAtStart);
    const double madeFrom = monotonicMs();
    if (!makeFixtures(fixtures)) {
        std::fprintf(stderr, "bench_picker: the fixtures could not be made in %s\n", fixtures.root.c_str());
        return 1;
    }
    std::printf("fixtures made in %.1f s\n", (monotonicMs() - madeFrom) / 1000);
    for (const FormItem& item : kFormItems) {
        benchmark::RegisterBenchmark((std::string("picker/form_") + item.run).c_str(), BM_ChooseForForm, item)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("picker/form_") + item.run + "_saved_on_main_loop").c_str(),
                                     BM_ChooseSavedOnMainLoop, item)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("picker/open_2000_pictures", BM_OpenFolder)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("picker/memory_big_photos", BM_Memory)->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("picker/memory_progressive_photos", BM_ProgressiveGridMemory)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("picker/progressive_grid_one_processor", BM_ProgressiveGridTaps)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("picker/progressive_grid_choice", BM_ProgressiveGridChoice)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    for (size_t i = 0; i < std::size(kCraftedGridFiles); ++i)
        benchmark::RegisterBenchmark(("picker/crafted_alone/" + craftedName(kCraftedGridFiles[i])).c_str(),
                                     BM_CraftedFileAlone, i)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("thumbnail_48MP/reduced_decode", BM_ThumbnailReduced)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("thumbnail_48MP/whole_decode_then_scaled", BM_ThumbnailWholeThenScaled)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const FormItem& item : kFormItems) printFormItem(item);
    printLoop("folder", "opening a folder of 2,000 pictures", "folder", true);
    printMemory();
    printProgressiveGrid();
    printLoop("progressive-taps", "the grid over progressive JPEGs on one processor, until every tile has ended",
              "gridtaps", true);
    printGridChoice();
    printCraftedFiles();
    if (thumbnailMs.count("reduced") && thumbnailMs.count("whole"))
        std::printf(
            "a grid thumbnail of the 48 MP JPEG: %.1f ms from the reduced decode, %.1f ms from the whole photo "
            "decoded and scaled (%.1fx)\n",
            thumbnailMs["reduced"], thumbnailMs["whole"], thumbnailMs["whole"] / thumbnailMs["reduced"]);
    std::printf("(an optimised build; each figure from a child process of this program; MB are 10^6 bytes)\n");
    std::error_code ec;
    fs::remove_all(fixtures.root, ec);
    bench_support::printMachineLoadAtStartAndEnd(loadAtStart);
    return 0;
}
