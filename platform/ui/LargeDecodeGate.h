#pragma once
// One large picture decode at a time, in the whole process. A decode whose working memory
// passes the ordinary bound (a progressive JPEG's coefficients, a reduced PNG's block sums,
// libheif's planes: PictureDecoding.h) takes the turn before it allocates and holds it until it
// is done, so that the picker's workers, and a choice beside them, never hold two such decodes'
// memory at once. A person's choice, which somebody waits on, takes the next turn ahead of the
// decodes waiting that are none (the grid's tiles); among choices, and among the others, turns
// are given in the order they were asked for. Any thread.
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

    // While it lasts, the turns its thread asks for are a person's choice. Scopes nest.
    class ChoiceScope {
    public:
        ChoiceScope();
        ~ChoiceScope();
        ChoiceScope(const ChoiceScope&) = delete;
        ChoiceScope& operator=(const ChoiceScope&) = delete;
    };

    // Waits until the turns to be given before this one (every choice asked for before it, and,
    // unless it is a choice, every other turn asked for before it) have gone; none once
    // `calledOff` (asked every few milliseconds while waiting, on the waiting thread) says to
    // stop.
    static std::optional<Turn> waitForTurn(const std::function<bool()>& calledOff);

    // How many decodes wait for their turn now, and how many of them are choices.
    static size_t waitingForTesting();
    static size_t choicesWaitingForTesting();
};

}  // namespace platform::ui
