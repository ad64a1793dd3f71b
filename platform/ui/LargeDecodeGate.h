#pragma once
// One large picture decode at a time, in the whole process. A decode whose working memory
// passes the ordinary bound (a progressive JPEG's coefficients, a reduced PNG's block sums,
// libheif's planes: PictureDecoding.h) takes the turn before it allocates and holds it until it
// is done, so that the picker's workers, and a choice beside them, never hold two such decodes'
// memory at once. Turns are given in the order they were asked for. Any thread.
#include <cstddef>
#include <functional>
#include <optional>

namespace platform::ui {

class LargeDecodeGate {
public:
    // The turn, held until it goes; empty (held by nobody) when made empty or moved from.
    class Turn {
    public:
        Turn() = default;
        Turn(Turn&& other) noexcept;
        Turn& operator=(Turn&& other) noexcept;
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        ~Turn();
        bool held() const noexcept { return held_; }

    private:
        friend class LargeDecodeGate;
        void release() noexcept;
        bool held_ = false;
    };

    // Waits until every turn asked for before has gone; none once `calledOff` (asked every few
    // milliseconds while waiting, on the waiting thread) says to stop.
    static std::optional<Turn> waitForTurn(const std::function<bool()>& calledOff);

    // How many decodes wait for their turn now.
    static size_t waitingForTesting();
};

}  // namespace platform::ui
