#include "platform/media/MpvSession.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/foundation/Check.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Handle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/LoggedUrl.h"
#include "platform/foundation/Mutex.h"
#include "platform/foundation/NoDestructor.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sanitizers.h"
#include "platform/media/MpvLibrary.h"

namespace platform::media {

namespace {

// libmpv's functions, once a session has found the library loaded.
const MpvFunctions& mpv() {
    const MpvFunctions* functions = loadMpv();
    TVAPP_DCHECK(functions);
    return *functions;
}

// Property ids of the observed properties.
enum MpvSessionProperty : uint64_t {
    kMpvDuration = 1,
    kMpvPosition,
    kMpvPause,
    kMpvBuffering,
    kMpvSeeking,
    kMpvSeekable,
    kMpvAudioOutput,
};

// Set once the process found no audio output; later sessions do not probe again.
std::atomic<bool> gMpvSessionNoAudio{false};
std::once_flag gMpvSessionAudioProbe;

bool mpvSessionPathExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// Whether the machine has a sound server or a playback device at all: without one, probing
// the outputs only prints errors (the sound libraries write to the terminal themselves).
bool mpvSessionHasAudioOutput() {
    const char* server = std::getenv("PULSE_SERVER");
    if (server && *server) return true;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const std::string dir = runtime;
        if (mpvSessionPathExists(dir + "/pulse/native") || mpvSessionPathExists(dir + "/pipewire-0")) return true;
    }
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/snd", ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("pcm", 0) == 0 && name.back() == 'p') return true;
    }
    return false;
}

void mpvSessionNoAudio() {
    if (!gMpvSessionNoAudio.exchange(true))
        platform::log("movie player: no audio output; playing without sound (ao=null)");
}

// The audio outputs a session tries: the sound server, else the device, else none.
const char* mpvSessionAudioOutputs() {
    std::call_once(gMpvSessionAudioProbe, [] {
        if (!mpvSessionHasAudioOutput()) mpvSessionNoAudio();
    });
    return gMpvSessionNoAudio.load() ? "null" : "pulse,alsa";
}

// The options of libmpv's built-in scripts (statistics, console, conditional profiles, and those
// later versions added): none is used.
constexpr const char* kMpvBuiltInScripts[] = {"load-stats-overlay", "load-osd-console", "load-console",
                                              "load-auto-profiles", "load-select",      "load-positioning",
                                              "load-commands"};

// The protocols a network source and what it refers to may use (TLS, the proxy tunnel and
// the HLS key decryption run under http(s)).
constexpr const char* kMpvNetworkProtocols = "http,https,tcp,tls,httpproxy,crypto";

std::string mpvSessionSchemeOf(const std::string& url) {
    const size_t colon = url.find(':');
    if (colon == std::string::npos) return {};
    std::string scheme = url.substr(0, colon);
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}

}  // namespace

// What libmpv's threads may touch: a weak reference to itself for the tasks they post, and a
// flag per kind so that only one drain waits on the main loop at a time. `session` is the
// main thread's alone.
struct MpvSession::Relay {
    std::weak_ptr<Relay> self;
    std::atomic<bool> eventsPosted{false};
    std::atomic<bool> framePosted{false};
    MpvSession* session = nullptr;

    static void wakeUp(void* data) {
        auto* relay = static_cast<Relay*>(data);
        relay->postOnce(relay->eventsPosted, &MpvSession::drainEvents);
    }
    static void frameUpdate(void* data) {
        auto* relay = static_cast<Relay*>(data);
        relay->postOnce(relay->framePosted, &MpvSession::drainFrames);
    }

private:
    void postOnce(std::atomic<bool>& posted, void (MpvSession::*drain)()) {
        if (posted.exchange(true, std::memory_order_acq_rel)) return;
        RunLoop::main().post([weak = self, &posted, drain] {
            auto relay = weak.lock();
            if (!relay) return;
            posted.store(false, std::memory_order_release);
            if (relay->session) (relay->session->*drain)();
        });
    }
};

// The render context goes before the core: libmpv requires it. The deleters are members, not
// file-local functions, so that this class's fields name no type of the anonymous namespace.
struct MpvSession::Handles {
    static void destroyCore(mpv_handle* core) { mpv().mpv_terminate_destroy(core); }
    static void freeRender(mpv_render_context* render) { mpv().mpv_render_context_free(render); }

    platform::UniqueHandle<mpv_handle, destroyCore> core;
    platform::UniqueHandle<mpv_render_context, freeRender> render;
    ~Handles() {
        render.reset();
        core.reset();
    }
};

namespace {

// The teardowns still running, which an owner may wait for at exit, and the hold tests put on
// them.
struct MpvTeardowns {
    platform::Mutex lock;  // guards running and held
    std::condition_variable changed;
    int running GUARDED_BY(lock) = 0;
    bool held GUARDED_BY(lock) = false;
};

MpvTeardowns& mpvTeardowns() {
    static NoDestructor<MpvTeardowns> teardowns;  // outlives every thread that may still use it
    return *teardowns;
}

}  // namespace

// Taking libmpv down waits for its threads, which first wait out the picture nobody renders any
// more (a fifth of a second each time): a thread of its own does it, so the main loop goes on at
// once. libmpv calls nothing of the session's by then (see ~MpvSession).
void MpvSession::tearDown(std::unique_ptr<Handles> handles) {
    MpvTeardowns& teardowns = mpvTeardowns();
    {
        platform::MutexLock lock(teardowns.lock);
        ++teardowns.running;
    }
    std::thread([handles = std::move(handles), &teardowns]() mutable {
        ::pthread_setname_np(::pthread_self(), "mpv/teardown");
        platform::MutexLock lock(teardowns.lock);
        lock.wait(teardowns.changed, [&teardowns]() NO_THREAD_SAFETY_ANALYSIS { return !teardowns.held; });
        lock.unlock();
        handles.reset();
        lock.lock();
        --teardowns.running;
        teardowns.changed.notify_all();
    }).detach();
}

bool MpvSession::waitForTeardowns(double seconds) {
    MpvTeardowns& teardowns = mpvTeardowns();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    platform::MutexLock lock(teardowns.lock);
    return lock.waitUntil(teardowns.changed, deadline,
                          [&teardowns]() NO_THREAD_SAFETY_ANALYSIS { return teardowns.running == 0; });
}

void MpvSession::holdTeardownsForTesting(bool hold) {
    MpvTeardowns& teardowns = mpvTeardowns();
    platform::MutexLock lock(teardowns.lock);
    teardowns.held = hold;
    teardowns.changed.notify_all();
}

bool MpvSession::opensScheme(const std::string& url) {
    const std::string scheme = mpvSessionSchemeOf(url);
    return scheme == "http" || scheme == "https" || scheme == "file";
}

MpvSession::MpvSession(Listener listener) : listener_(std::move(listener)) {}

bool MpvSession::libraryLoads() { return loadMpv() != nullptr; }

namespace {

// libmpv's load on a thread of its own: where it stands, who waits to hear of it, and the hold
// tests put on it.
struct MpvLibraryLoad {
    platform::Mutex lock;  // guards state, waiting and held
    std::condition_variable changed;
    MpvSession::Library state GUARDED_BY(lock) = MpvSession::Library::Unasked;
    std::vector<std::function<void(bool)>> waiting GUARDED_BY(lock);
    bool held GUARDED_BY(lock) = false;
};

MpvLibraryLoad& mpvLibraryLoad() {
    static NoDestructor<MpvLibraryLoad> load;  // the loading thread may outlive main
    return *load;
}

// Hands `done` the outcome on the main loop. Posted under the load's lock, so that callers
// hear in the order they asked.
void mpvLibraryTell(std::function<void(bool)> done, bool loaded) {
    if (done) RunLoop::main().post([done = std::move(done), loaded] { done(loaded); });
}

void mpvLibraryLoadOnThread() {
    ::pthread_setname_np(::pthread_self(), "mpv/load");
    MpvLibraryLoad& load = mpvLibraryLoad();
    {
        platform::MutexLock lock(load.lock);
        lock.wait(load.changed, [&load]() NO_THREAD_SAFETY_ANALYSIS { return !load.held; });
    }
    const bool loaded = loadMpv() != nullptr;
    platform::MutexLock lock(load.lock);
    load.state = loaded ? MpvSession::Library::Loaded : MpvSession::Library::Missing;
    for (auto& done : std::exchange(load.waiting, {})) mpvLibraryTell(std::move(done), loaded);
}

}  // namespace

MpvSession::Library MpvSession::library() {
    MpvLibraryLoad& load = mpvLibraryLoad();
    platform::MutexLock lock(load.lock);
    return load.state;
}

void MpvSession::loadLibraryAsync(std::function<void(bool loaded)> done) {
    MpvLibraryLoad& load = mpvLibraryLoad();
    platform::MutexLock lock(load.lock);
    switch (load.state) {
        case Library::Loaded:
        case Library::Missing: return mpvLibraryTell(std::move(done), load.state == Library::Loaded);
        case Library::Loading: break;
        case Library::Unasked:
            load.state = Library::Loading;
            std::thread(mpvLibraryLoadOnThread).detach();
            break;
    }
    if (done) load.waiting.push_back(std::move(done));
}

void MpvSession::holdLibraryLoadForTesting(bool hold) {
    MpvLibraryLoad& load = mpvLibraryLoad();
    platform::MutexLock lock(load.lock);
    load.held = hold;
    load.changed.notify_all();
}

std::unique_ptr<MpvSession> MpvSession::create(const Options& options, Listener listener) {
    TVAPP_DCHECK(RunLoop::isMainThread());
    if (!libraryLoads()) return nullptr;  // the reason is logged once
    auto handles = startCore(options);
    if (!handles) return nullptr;
    std::unique_ptr<MpvSession> session(new MpvSession(std::move(listener)));
    session->attach(std::move(handles));
    return session;
}

void MpvSession::createAsync(const Options& options, Listener listener, Started started) {
    TVAPP_DCHECK(RunLoop::isMainThread());
    std::thread([options, listener = std::move(listener), started = std::move(started)]() mutable {
        ::pthread_setname_np(::pthread_self(), "mpv/start");
        // Held by a shared pointer, so that the task that hands it over can be copied as tasks are.
        auto handles = std::make_shared<std::unique_ptr<Handles>>(libraryLoads() ? startCore(options) : nullptr);
        RunLoop::main().post([handles, listener = std::move(listener), started = std::move(started)]() mutable {
            std::unique_ptr<MpvSession> session;
            if (*handles) {
                session.reset(new MpvSession(std::move(listener)));
                session->attach(std::move(*handles));
            }
            started(std::move(session));
        });
    }).detach();
}

MpvSession::~MpvSession() {
    TVAPP_DCHECK(RunLoop::isMainThread());
    if (relay_) relay_->session = nullptr;
    if (!handles_) return;
    // libmpv stops calling the relay before the handles leave this thread: a teardown that ends
    // after the process began to exit then reaches nothing of the process's.
    if (handles_->render) mpv().mpv_render_context_set_update_callback(handles_->render.get(), nullptr, nullptr);
    if (handles_->core) mpv().mpv_set_wakeup_callback(handles_->core.get(), nullptr, nullptr);
    tearDown(std::move(handles_));
}

namespace {

// A key/value option (the lavf option lists) from pairs, through libmpv's node form so that
// no value needs quoting.
int mpvSetKeyValues(mpv_handle* core, const char* name, const std::vector<std::pair<const char*, std::string>>& pairs) {
    std::vector<mpv_node> values(pairs.size());
    std::vector<char*> keys(pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i) {
        values[i].format = MPV_FORMAT_STRING;
        values[i].u.string = const_cast<char*>(pairs[i].second.c_str());
        keys[i] = const_cast<char*>(pairs[i].first);
    }
    mpv_node_list list{static_cast<int>(pairs.size()), values.data(), keys.data()};
    mpv_node node;
    node.format = MPV_FORMAT_NODE_MAP;
    node.u.list = &list;
    return mpv().mpv_set_option(core, name, MPV_FORMAT_NODE, &node);
}

// Options fixed for every session: no window, no terminal, no configuration files or scripts,
// software decoding, the network rules of the class comment.
bool mpvSetSessionOptions(mpv_handle* core, const MpvSession::Options& options) {
    const std::string timeout = platform::fmt("%@", options.networkTimeoutSeconds);
    const std::vector<std::pair<const char*, std::string>> fixed = {
        {"config", "no"},
        {"terminal", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"osc", "no"},
        {"load-scripts", "no"},
        {"ytdl", "no"},
        {"vo", "libmpv"},
        {"hwdec", "no"},
        {"idle", "yes"},
        {"keep-open", "no"},
        {"audio-fallback-to-null", "yes"},
        {"network-timeout", timeout},
        {"load-unsafe-playlists", "no"},
        {"osd-level", "0"},
        {"pause", options.startPaused ? "yes" : "no"},
    };
    for (const auto& [name, value] : fixed)
        if (mpv().mpv_set_option_string(core, name, value.c_str()) < 0) {
            platform::log(platform::fmt("movie player: option %@ refused", name));
            return false;
        }
    mpv().mpv_set_option_string(core, "ao", mpvSessionAudioOutputs());
    // libmpv's built-in scripts start a Lua thread each at every start, on the first picture's
    // way; nothing here can call them up (no key bindings). A version without one says no.
    for (const char* script : kMpvBuiltInScripts) mpv().mpv_set_option_string(core, script, "no");
#if TVAPP_THREAD_SANITIZER
    // ffmpeg's decoding threads hand frames on through atomics in code ThreadSanitizer does not
    // see; under it the decoder runs on one thread so that what it reports is ours.
    mpv().mpv_set_option_string(core, "vd-lavc-threads", "1");
#endif
    // An empty proxy value keeps the network code from taking one from the environment.
    const std::vector<std::pair<const char*, std::string>> lavf = {{"protocol_whitelist", kMpvNetworkProtocols},
                                                                   {"http_proxy", options.httpProxy}};
    return mpvSetKeyValues(core, "stream-lavf-o", lavf) >= 0 && mpvSetKeyValues(core, "demuxer-lavf-o", lavf) >= 0;
}

void mpvObserveSessionProperties(mpv_handle* core) {
    mpv().mpv_observe_property(core, kMpvDuration, "duration", MPV_FORMAT_DOUBLE);
    mpv().mpv_observe_property(core, kMpvPosition, "time-pos", MPV_FORMAT_DOUBLE);
    mpv().mpv_observe_property(core, kMpvPause, "pause", MPV_FORMAT_FLAG);
    mpv().mpv_observe_property(core, kMpvBuffering, "paused-for-cache", MPV_FORMAT_FLAG);
    mpv().mpv_observe_property(core, kMpvSeeking, "seeking", MPV_FORMAT_FLAG);
    mpv().mpv_observe_property(core, kMpvSeekable, "seekable", MPV_FORMAT_FLAG);
    mpv().mpv_observe_property(core, kMpvAudioOutput, "current-ao", MPV_FORMAT_STRING);
}

}  // namespace

std::unique_ptr<MpvSession::Handles> MpvSession::startCore(const Options& options) {
    auto handles = std::make_unique<Handles>();
    handles->core.reset(mpv().mpv_create());
    mpv_handle* core = handles->core.get();
    if (!core) {
        platform::log("movie player: libmpv could not be created");
        return nullptr;
    }
    const auto fail = [&handles](const char* why) {
        platform::log(why);
        tearDown(std::move(handles));
        return nullptr;
    };
    if (!mpvSetSessionOptions(core, options) || mpv().mpv_initialize(core) < 0)
        return fail("movie player: libmpv did not start");
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context* render = nullptr;
    if (mpv().mpv_render_context_create(&render, core, params) < 0)
        return fail("movie player: libmpv has no software renderer");
    handles->render.reset(render);
    return handles;
}

void MpvSession::attach(std::unique_ptr<Handles> handles) {
    TVAPP_DCHECK(RunLoop::isMainThread() && handles && !handles_);
    handles_ = std::move(handles);
    mpv_handle* core = handles_->core.get();
    mpv().mpv_request_log_messages(core, std::getenv("TVAPP_MPV_LOG") ? std::getenv("TVAPP_MPV_LOG") : "warn");
    mpvObserveSessionProperties(core);

    auto relay = std::make_shared<Relay>();
    relay->self = relay;
    relay->session = this;
    relay_ = relay;
    mpv().mpv_set_wakeup_callback(core, &Relay::wakeUp, relay.get());
    mpv().mpv_render_context_set_update_callback(handles_->render.get(), &Relay::frameUpdate, relay.get());
}

void MpvSession::load(const std::string& url) {
    if (!opensScheme(url)) {
        platform::log("movie player: not an http(s) or file address: " + platform::urlForLog(url));
        RunLoop::main().post([relay = std::weak_ptr<Relay>(relay_)] {
            auto r = relay.lock();
            if (r && r->session) r->session->finish(EndReason::Error);
        });
        return;
    }
    command({"loadfile", url.c_str(), "replace"});
}

void MpvSession::play() { setFlag("pause", false); }

void MpvSession::pause() { setFlag("pause", true); }

void MpvSession::stop() { command({"stop"}); }

void MpvSession::seek(double seconds) {
    const std::string target = platform::fmt("%@", seconds);
    command({"seek", target.c_str(), "absolute"});
}

void MpvSession::setScaling(Scaling scaling) {
    setText("video-unscaled", scaling == Scaling::None ? "yes" : "no");
    setText("keepaspect", scaling == Scaling::Stretch ? "no" : "yes");
    setText("panscan", scaling == Scaling::Fill ? "1.0" : "0.0");
}

void MpvSession::setFullscreen(bool fullscreen) { setFlag("fullscreen", fullscreen); }

void MpvSession::command(std::initializer_list<const char*> args) {
    std::vector<const char*> argv(args);
    argv.push_back(nullptr);
    mpv().mpv_command_async(handles_->core.get(), 0, argv.data());
}

void MpvSession::setFlag(const char* name, bool value) {
    int flag = value ? 1 : 0;
    mpv().mpv_set_property_async(handles_->core.get(), 0, name, MPV_FORMAT_FLAG, &flag);
}

void MpvSession::setText(const char* name, const char* value) {
    mpv().mpv_set_property_async(handles_->core.get(), 0, name, MPV_FORMAT_STRING, &value);
}

bool MpvSession::render(uint8_t* pixels, int width, int height, size_t bytesPerRow) {
    TVAPP_DCHECK(RunLoop::isMainThread());
    if (!pixels || width <= 0 || height <= 0) return false;
    int size[2] = {width, height};
    int block = 0;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                                 {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>("bgr0")},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &bytesPerRow},
                                 {MPV_RENDER_PARAM_SW_POINTER, pixels},
                                 {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    return mpv().mpv_render_context_render(handles_->render.get(), params) >= 0;
}

void MpvSession::drainFrames() {
    if ((mpv().mpv_render_context_update(handles_->render.get()) & MPV_RENDER_UPDATE_FRAME) == 0) return;
    listener_(Event{Event::Kind::FrameReady});
}

void MpvSession::drainEvents() {
    const std::shared_ptr<Relay> relay = relay_;  // tells whether the listener let the session go
    for (;;) {
        const mpv_event* event = mpv().mpv_wait_event(handles_->core.get(), 0);
        if (!event || event->event_id == MPV_EVENT_NONE) return;
        dispatch(*event);
        if (!relay->session) return;
    }
}

void MpvSession::finish(EndReason reason) {
    if (ended_) return;
    ended_ = true;
    Event e{Event::Kind::Ended};
    e.reason = reason;
    listener_(e);
}

namespace {

// libmpv's end of a file as the session reports it; none for ends that are not the source's
// own (a redirect, a quit).
std::optional<MpvSession::EndReason> mpvSessionEndReason(const mpv_event_end_file& end) {
    switch (end.reason) {
        case MPV_END_FILE_REASON_EOF: return MpvSession::EndReason::Ended;
        case MPV_END_FILE_REASON_STOP: return MpvSession::EndReason::Stopped;
        case MPV_END_FILE_REASON_ERROR: return MpvSession::EndReason::Error;
        default: return std::nullopt;
    }
}

// The audio output fell back to none: said once for the process, and later sessions start
// without probing.
void mpvSessionAudioOutputChanged(const mpv_event_property& property) {
    if (property.format != MPV_FORMAT_STRING) return;
    const char* name = *static_cast<char* const*>(property.data);
    if (name && std::strcmp(name, "null") == 0) mpvSessionNoAudio();
}

void mpvSessionLogMessage(const mpv_event_log_message& message) {
    std::string text = message.text ? message.text : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    platform::log(
        platform::fmt("movie player: [%@] %@", message.prefix ? message.prefix : "", platform::hideUrlSecrets(text)));
}

}  // namespace

void MpvSession::dispatch(const mpv_event& event) {
    using Kind = Event::Kind;
    switch (event.event_id) {
        case MPV_EVENT_FILE_LOADED: listener_(Event{Kind::Loaded}); break;
        case MPV_EVENT_PLAYBACK_RESTART:
            restarted_ = true;
            listener_(Event{Kind::Restarted});
            break;
        case MPV_EVENT_END_FILE: ended(*static_cast<const mpv_event_end_file*>(event.data)); break;
        case MPV_EVENT_PROPERTY_CHANGE:
            propertyChanged(*static_cast<const mpv_event_property*>(event.data), event.reply_userdata);
            break;
        case MPV_EVENT_LOG_MESSAGE: mpvSessionLogMessage(*static_cast<const mpv_event_log_message*>(event.data)); break;
        default: break;
    }
}

// A source that ends before its first picture has failed as surely as one that errs.
void MpvSession::ended(const mpv_event_end_file& end) {
    auto reason = mpvSessionEndReason(end);
    if (!reason) return;
    if (*reason == EndReason::Ended && !restarted_) reason = EndReason::Error;
    if (*reason == EndReason::Error)
        platform::log(platform::fmt("movie player: the source failed: %@", end.error < 0
                                                                               ? mpv().mpv_error_string(end.error)
                                                                               : "it ended before its first picture"));
    finish(*reason);
}

void MpvSession::propertyChanged(const mpv_event_property& property, uint64_t id) {
    using Kind = Event::Kind;
    if (id == kMpvAudioOutput) return mpvSessionAudioOutputChanged(property);
    if (property.format == MPV_FORMAT_DOUBLE) {
        const double value = *static_cast<const double*>(property.data);
        if (id == kMpvDuration) listener_(Event{Kind::Duration, value});
        if (id == kMpvPosition) listener_(Event{Kind::Position, value});
        return;
    }
    if (property.format != MPV_FORMAT_FLAG) return;
    Event e{id == kMpvPause       ? Kind::Paused
            : id == kMpvBuffering ? Kind::Buffering
            : id == kMpvSeekable  ? Kind::Seekable
                                  : Kind::Seeking};
    e.flag = *static_cast<const int*>(property.data) != 0;
    listener_(e);
}

}  // namespace platform::media
