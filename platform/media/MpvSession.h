#pragma once
// MpvSession: one libmpv player with software rendering, driven from the main thread.
//
// libmpv decodes, reads the network and keeps time on threads of its own. The session never
// lets those threads call its listener: libmpv's wake-ups only post one drain task to the main
// run loop (at most one waiting at a time per kind), and the drain hands every event to the
// listener there, in libmpv's order. Commands are sent without waiting for the core, so the
// main thread never blocks on a busy player; frames are rendered on the main thread, into the
// caller's pixels, when the listener hears that one is ready.
//
// Network sources: only http and https addresses (and local files) are opened, the player's
// nested opens (playlists, segments) are held to http(s), the proxy is the one the caller
// names (none: a direct connection, whatever the environment says). A source fails (ends with
// an error) when a request gets no answer for `networkTimeoutSeconds` and when it ends before
// its first picture; a source that only waits for data (a live playlist whose segments are
// late) keeps waiting, as the platform's player does, until it is stopped. libmpv's warnings reach the
// log with every address's query and user part hidden.
//
// Destruction returns at once: no event reaches the listener any more, libmpv calls nothing of
// the session's any more, and libmpv is taken down on a thread of its own (named
// "mpv/teardown"), which ends with it. The owner of the players waits for such threads, for a
// bounded time, before its process exits (waitForTeardowns). Main thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

struct mpv_handle;
struct mpv_render_context;
struct mpv_event;
struct mpv_event_property;
struct mpv_event_end_file;

namespace platform::media {

class MpvSession {
public:
    struct Options {
        double networkTimeoutSeconds = 10;
        // "http://host:port" for every http(s) request; empty: direct.
        std::string httpProxy;
        // Starts paused (play() then starts it).
        bool startPaused = false;
    };

    enum class EndReason { Ended, Stopped, Error };

    // How the picture fills the target: the whole picture inside it (bars), covering it
    // (cropped), stretched to it, or at its own size.
    enum class Scaling { Fit, Fill, Stretch, None };

    struct Event {
        enum class Kind {
            Loaded,      // the source opened
            Restarted,   // playback (re)started after loading or a seek: a frame is there
            Duration,    // `number`: the length in seconds
            Position,    // `number`: the playback position in seconds
            Paused,      // `flag`: paused by a command
            Buffering,   // `flag`: waiting for data
            Seeking,     // `flag`
            Seekable,    // `flag`: false for a live stream
            FrameReady,  // a new picture: render it
            Ended,       // `reason`
        };
        Kind kind;
        double number = 0;
        bool flag = false;
        EndReason reason = EndReason::Ended;
    };
    using Listener = std::function<void(const Event&)>;

    // Whether libmpv can be used: it is loaded at the first call (MpvLibrary.h), once for the
    // process; false (the reason logged once) when it cannot be. Waits for a load under way:
    // the main thread asks loadLibraryAsync instead.
    static bool libraryLoads();
    // Where libmpv's load stands, without waiting.
    enum class Library { Unasked, Loading, Loaded, Missing };
    static Library library();
    // Loads libmpv on a thread of its own ("mpv/load"), once for the process, and returns at
    // once: loading it and the ~160 libraries under it holds its thread for hundreds of
    // milliseconds. `done`, when given, hears on the main run loop whether it loaded (on a
    // later turn when the load had already ended); callers hear in the order they asked.
    static void loadLibraryAsync(std::function<void(bool loaded)> done = {});
    // While held, the load waits before it starts (a slow machine's load, ended at will).
    static void holdLibraryLoadForTesting(bool hold);
    // A session ready to load; null (with the reason logged) when libmpv cannot be loaded or
    // cannot start. Loads libmpv when nothing had, and starts libmpv's player (tens of
    // milliseconds, more for the process's first): where the main loop must go on, createAsync.
    static std::unique_ptr<MpvSession> create(const Options& options, Listener listener);
    // create on a thread of its own ("mpv/start"): `started` hears on the main run loop the
    // session, ready to load, or null. A caller gone by then lets the session go from there.
    using Started = std::function<void(std::unique_ptr<MpvSession> session)>;
    static void createAsync(const Options& options, Listener listener, Started started);
    ~MpvSession();
    MpvSession(const MpvSession&) = delete;
    MpvSession& operator=(const MpvSession&) = delete;

    // Whether the session opens the address: http, https or file.
    static bool opensScheme(const std::string& url);
    // Opens the address and plays it (or holds it paused). An address of another scheme ends
    // at once with an error.
    void load(const std::string& url);
    void play();
    void pause();
    void stop();
    void seek(double seconds);
    void setScaling(Scaling scaling);
    void setFullscreen(bool fullscreen);

    // Renders the current picture into 4-byte pixels (blue, green, red, then a byte left
    // undefined) of `width` x `height`, scaled as set; false when there is nothing to render.
    bool render(uint8_t* pixels, int width, int height, size_t bytesPerRow);

    // Waits until no teardown runs, for at most `seconds`; answers whether none runs. Any thread.
    static bool waitForTeardowns(double seconds);
    // While held, teardowns wait before taking libmpv down (a process that exits mid-teardown).
    static void holdTeardownsForTesting(bool hold);

    struct Relay;

private:
    struct Handles;
    explicit MpvSession(Listener listener);
    // libmpv's player made and started, on any thread; null (the reason logged) when it fails.
    static std::unique_ptr<Handles> startCore(const Options& options);
    // The session takes the player and hears it from now on. Main thread.
    void attach(std::unique_ptr<Handles> handles);
    void drainEvents();
    void drainFrames();
    void dispatch(const mpv_event& event);
    void propertyChanged(const mpv_event_property& property, uint64_t id);
    void ended(const mpv_event_end_file& end);
    void finish(EndReason reason);
    void command(std::initializer_list<const char*> args);
    void setFlag(const char* name, bool value);
    void setText(const char* name, const char* value);

    Listener listener_;
    bool ended_ = false;
    bool restarted_ = false;
    std::shared_ptr<Relay> relay_;  // libmpv calls into it until the destructor unsets the callbacks
    static void tearDown(std::unique_ptr<Handles> handles);
    std::unique_ptr<Handles> handles_;
};

}  // namespace platform::media
