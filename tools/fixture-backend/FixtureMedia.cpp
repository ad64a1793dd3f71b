/*
 * Makes the fixture's test programmes by running ffmpeg as a child process, and caches them on
 * disk under a subfolder named for the recipe. videoFile and channelLoop both look for the
 * finished file, then hold lock_ while they look again and make it, so a process makes each
 * programme at most once at a time. A channel's segments are also read into a TransportStreamLoop
 * that stays in loops_. Each maker writes to a temporary name built from the pid and a counter. It
 * renames that into place only when ffmpeg exits 0, and removes the temporary in every case.
 */
#include "tools/fixture-backend/FixtureMedia.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tools/fixture-backend/Replies.h"

// Passed to posix_spawnp so that ffmpeg runs with this process's environment.
extern char** environ;

namespace tools::fixture {

namespace fs = std::filesystem;

namespace {

// Bump when the recipe changes, so that no machine keeps programmes of the old one.
constexpr const char* kFixtureMediaRecipe = "r1";
// The picture size and frame rate. The rate times kSegmentSeconds is the key-frame interval (25 ×
// 2 = 50 frames), so each HLS segment starts on a key frame.
constexpr int kFixtureMediaWidth = 320;
constexpr int kFixtureMediaHeight = 180;
constexpr int kFixtureMediaRate = 25;

// The counter is atomic so that calls on different threads still get distinct numbers.
std::atomic<int> gFixtureMediaTemporaries{0};

// A name for a file being made beside `path`, unique in this process and on the machine.
std::string fixtureMediaTemporary(const std::string& path) {
    // For example, path "m/vod/a.mp4" with pid 4321 on this process's third call gives
    // "m/vod/a.mp4.part-4321-3". The pid separates processes, and the counter separates calls
    // within one.
    return path + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(++gFixtureMediaTemporaries);
}

// Runs ffmpeg with the arguments (its output to /dev/null); true when it exits 0.
bool runFixtureFfmpeg(const std::vector<std::string>& arguments) {
    // These options come before the caller's: errors-only logging, no reading of stdin, and -y to
    // overwrite without asking.
    std::vector<std::string> all{"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(all.size() + 1);
    // argv points into the strings of `all`, so `all` must not change or go away until the spawn
    // returns.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdin and stdout go to /dev/null, and stderr is inherited, so ffmpeg's error lines reach
    // this process's stderr.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Any nonzero spawn result is reported as the command being missing, and no child exists to
    // wait for.
    if (spawned != 0) {
        std::fprintf(stderr, "fixture media: the ffmpeg command is not available\n");
        return false;
    }
    int status = 0;
    // The wait is retried when a signal interrupts it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    // Only a normal exit with code 0 counts; a child ended by a signal gives false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The inputs and filters of a programme of `seconds` named `name`.
std::vector<std::string> fixtureProgrammeArguments(const std::string& name, int seconds, int toneHz) {
    const std::string size = std::to_string(kFixtureMediaWidth) + "x" + std::to_string(kFixtureMediaHeight);
    const std::string rate = std::to_string(kFixtureMediaRate);
    const std::string d = std::to_string(seconds);
    const std::string text = ":x=8:fontsize=20:fontcolor=white:box=1:boxcolor=black@0.6:font=DejaVu Sans";
    // The white bar (input 1) is overlaid on the bars (input 0) at x = -w + W·t/d. For a 4-second
    // video, x is -320 (hidden) at t=0, -160 (half shown) at t=2, and 0 (full width) at t=4.
    // shortest=1 ends the overlay with the bars, since the colour source never ends. The name is
    // drawn at y=8 and the timestamp as h:m:s at y=36. Both callers check the name with validName
    // first, which keeps quotes and colons out of this text.
    const std::string filter = "[0:v][1:v]overlay=x='-w+W*t/" + d + "':y=H-h:eval=frame:shortest=1,drawtext=text='" +
                               name + "':y=8" + text + ",drawtext=text='%{pts\\:hms}':y=36" + text + "[v]";
    // Inputs 0 to 2 are the bars, the bar strip and the tone. The filter's [v] and input 2's audio
    // are mapped to the output.
    return {"-f",
            "lavfi",
            "-i",
            "smptebars=size=" + size + ":rate=" + rate + ":duration=" + d,
            "-f",
            "lavfi",
            "-i",
            "color=c=white:size=" + std::to_string(kFixtureMediaWidth) + "x8:rate=" + rate,
            "-f",
            "lavfi",
            "-i",
            "sine=frequency=" + std::to_string(toneHz) + ":sample_rate=48000:duration=" + d,
            "-filter_complex",
            filter,
            "-map",
            "[v]",
            "-map",
            "2:a",
            "-c:v",
            "libx264",
            "-preset",
            "ultrafast",
            "-pix_fmt",
            "yuv420p",
            "-g",
            std::to_string(kFixtureMediaRate * FixtureMedia::kSegmentSeconds),
            "-c:a",
            "aac",
            "-b:a",
            "48k"};
}

}  // namespace

// An empty variable counts as unset.
std::string FixtureMedia::folderFrom(const std::string& fallback) {
    const char* set = std::getenv("TVAPP_FIXTURE_MEDIA");
    return set && *set ? std::string(set) : fallback;
}

// For example, "/tmp/media" becomes "/tmp/media/r1", so a new recipe name starts from an empty
// cache.
FixtureMedia::FixtureMedia(std::string folder) : folder_(std::move(folder) + "/" + kFixtureMediaRecipe) {}

bool FixtureMedia::validName(const std::string& name) {
    // The allowed characters exclude "/" and ".", so a name is always one path component and can
    // never be "..".
    if (name.empty() || name.size() > 64) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
    return true;
}

std::string FixtureMedia::videoFile(const std::string& name) {
    if (!validName(name)) return {};
    std::string path = folder_ + "/vod/" + name + ".mp4";
    std::error_code ignored;
    // This first check takes no lock, so a cached video is answered while another programme is
    // being made. The second check, under the lock, finds a video that another thread finished
    // during the wait.
    if (fs::exists(path, ignored)) return path;
    std::lock_guard<std::mutex> guard(lock_);
    if (fs::exists(path, ignored) || makeVideo(name, path)) return path;
    return {};
}

bool FixtureMedia::makeVideo(const std::string& name, const std::string& path) {
    std::error_code ignored;
    // Errors are ignored here; a folder that cannot be made shows up as ffmpeg failing to write.
    fs::create_directories(fs::path(path).parent_path(), ignored);
    const std::string part = fixtureMediaTemporary(path);
    std::vector<std::string> args = fixtureProgrammeArguments(name, kVideoSeconds, 440);
    // The temporary name does not end in .mp4, so the muxer must be named. +faststart moves the
    // moov box to the front.
    args.insert(args.end(), {"-movflags", "+faststart", "-f", "mp4", part});
    const bool made = runFixtureFfmpeg(args);
    // The temporary sits in the same folder as the target, so the rename replaces the target in
    // one step. The remove below does nothing after a successful rename and clears the temporary
    // after a failure.
    if (made) fs::rename(part, path, ignored);
    fs::remove(part, ignored);
    if (!made) std::fprintf(stderr, "fixture media: ffmpeg could not make the video %s\n", name.c_str());
    return made && fs::exists(path, ignored);
}

std::shared_ptr<const TransportStreamLoop> FixtureMedia::channelLoop(const std::string& name) {
    if (!validName(name)) return nullptr;
    std::lock_guard<std::mutex> guard(lock_);
    // Unlike videoFile, the whole lookup runs under lock_, because loops_ is shared state too.
    if (auto it = loops_.find(name); it != loops_.end()) return it->second;
    const std::string folder = folder_ + "/live/" + name;
    std::error_code ignored;
    // The last segment standing in the final folder is taken to mean the loop is complete, because
    // the folder only gets there by a rename made after ffmpeg exits 0.
    if (!fs::exists(folder + "/seg" + std::to_string(kLoopSegments - 1) + ".ts", ignored) && !makeLoop(name, folder))
        return nullptr;
    std::vector<std::string> segments;
    for (int i = 0; i < kLoopSegments; ++i) {
        segments.push_back(readFileBytes(folder + "/seg" + std::to_string(i) + ".ts"));
        // A missing or empty segment gives null and caches nothing, so the next call tries again.
        if (segments.back().empty()) return nullptr;
    }
    auto loop = std::make_shared<const TransportStreamLoop>(std::move(segments), kLoopSeconds);
    loops_[name] = loop;
    return loop;
}

bool FixtureMedia::makeLoop(const std::string& name, const std::string& folder) {
    std::error_code ignored;
    fs::create_directories(fs::path(folder).parent_path(), ignored);
    // The temporary folder shares the target's parent, as in "live/news.part-4321-1", so the whole
    // folder can be renamed into place.
    const std::string part = fixtureMediaTemporary(folder);
    fs::create_directories(part, ignored);
    std::vector<std::string> args = fixtureProgrammeArguments(name, kLoopSeconds, 660);
    // A list size of 0 keeps every entry. The 10-second programme cut at 2 seconds gives seg0.ts
    // to seg4.ts, which is kLoopSegments.
    args.insert(args.end(), {"-f", "hls", "-hls_time", std::to_string(kSegmentSeconds), "-hls_list_size", "0",
                             "-hls_segment_filename", part + "/seg%d.ts", part + "/loop.m3u8"});
    const bool made = runFixtureFfmpeg(args);
    // Another process may have put its loop in place first: either one does.
    if (made) fs::rename(part, folder, ignored);
    // This clears the temporary when the rename failed, for example because another process's
    // folder already holds the name.
    fs::remove_all(part, ignored);
    if (!made) std::fprintf(stderr, "fixture media: ffmpeg could not make the channel %s\n", name.c_str());
    return made && fs::exists(folder + "/seg" + std::to_string(kLoopSegments - 1) + ".ts", ignored);
}

}  // namespace tools::fixture
