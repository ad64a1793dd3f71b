// Whose turn comes next at the process's one large decode at a time (LargeDecodeGate): a
// person's choice before the grid's tiles that asked first, and otherwise the order they asked in.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/LargeDecodeGate.h"
#include "tests/support/RunLoopPump.h"

namespace platform::ui {
namespace {

using tvapp::test::pumpUntil;

// The names of the askers, in the order their turns came.
class Taken {
public:
    void note(const std::string& name) {
        std::lock_guard<std::mutex> l(lock_);
        names_.push_back(name);
    }
    std::vector<std::string> names() const {
        std::lock_guard<std::mutex> l(lock_);
        return names_;
    }
    size_t count() const { return names().size(); }

private:
    mutable std::mutex lock_;
    std::vector<std::string> names_;  // guarded by lock_
};

// A thread that asks for the turn, as a person's choice or as a tile. When its turn comes it
// notes its name and holds the turn until told to give it back. While it waits it counts how
// often the gate asks whether it is called off, and can be held there, where it does not look at
// the turn.
class Asker {
public:
    Asker(std::string name, bool choice, Taken& taken) : name_(std::move(name)) {
        thread_ = std::thread([this, choice, &taken] {
            std::optional<LargeDecodeGate::Turn> turn;
            {
                std::optional<LargeDecodeGate::ChoiceScope> scope;
                if (choice) scope.emplace();
                turn = LargeDecodeGate::waitForTurn([this] { return calledOff(); });
            }
            if (!turn) return;
            taken.note(name_);
            while (!giveBack_ && !stop_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            turn.reset();
            gaveBack_ = true;
        });
    }
    ~Asker() {
        stop_ = true;
        thread_.join();
    }

    const std::string& name() const { return name_; }
    size_t timesAsked() const { return asked_; }
    // Holds it where the gate next asks whether it is called off; true once it is held there.
    bool holdWhenAsked() {
        hold_ = true;
        return pumpUntil([this] { return held_.load(); });
    }
    void letGo() { hold_ = false; }
    // Its turn given back; true once it has gone.
    bool giveBack() {
        giveBack_ = true;
        return pumpUntil([this] { return gaveBack_.load(); });
    }

private:
    bool calledOff() {
        ++asked_;
        held_ = hold_.load();
        while (hold_ && !stop_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        held_ = false;
        return stop_;
    }

    std::string name_;
    std::atomic<size_t> asked_{0};
    std::atomic<bool> hold_{false}, held_{false}, giveBack_{false}, gaveBack_{false}, stop_{false};
    std::thread thread_;
};

struct Ask {
    const char* name;
    bool choice;
};

// The askers ask for turns one after another, in `asking` order, while the test holds the turn;
// then each turn is given back in turn. Before a turn is given back, the asker whose turn is to
// come next is held where the gate asks it whether it is called off, and every other asker still
// waiting is seen to look at the free turn and go on waiting before it is let go: an asker that
// would take a turn out of its order takes it there, whatever the threads' timing. The order the
// turns came in, up to the first that came out of `expected` order.
std::vector<std::string> turnsTaken(const std::vector<Ask>& asking, const std::vector<std::string>& expected) {
    Taken taken;
    auto held = LargeDecodeGate::waitForTurn({});
    EXPECT_TRUE(held && held->held());
    std::vector<std::unique_ptr<Asker>> askers;
    std::map<std::string, Asker*> byName;
    for (const Ask& ask : asking) {
        askers.push_back(std::make_unique<Asker>(ask.name, ask.choice, taken));
        byName[ask.name] = askers.back().get();
        EXPECT_TRUE(pumpUntil([&] { return LargeDecodeGate::waitingForTesting() == askers.size(); }));
    }
    for (size_t k = 0; k < expected.size(); ++k) {
        Asker& next = *byName.at(expected[k]);
        if (!next.holdWhenAsked()) break;
        if (k == 0) held.reset();
        else if (!byName.at(expected[k - 1])->giveBack()) break;
        std::map<const Asker*, size_t> askedBefore;
        for (const auto& asker : askers) askedBefore[asker.get()] = asker->timesAsked();
        // Asked twice since: it has looked at the turn given back at least once.
        const auto othersWentOnWaiting = [&] {
            const auto names = taken.names();
            for (const auto& asker : askers)
                if (asker.get() != &next && std::find(names.begin(), names.end(), asker->name()) == names.end() &&
                    asker->timesAsked() < askedBefore[asker.get()] + 2)
                    return false;
            return true;
        };
        EXPECT_TRUE(pumpUntil([&] { return taken.count() > k || othersWentOnWaiting(); }));
        next.letGo();
        EXPECT_TRUE(pumpUntil([&] { return taken.count() > k; }));
        if (taken.names().at(k) != expected[k]) break;
    }
    const auto names = taken.names();
    for (const auto& asker : askers) asker->letGo();
    askers.clear();  // those waiting give up, those holding a turn give it back
    EXPECT_EQ(LargeDecodeGate::waitingForTesting(), 0u);
    return names;
}

TEST(LargeDecodeGateTest, AChoiceComesBeforeTheTilesAndEachInTheOrderTheyAsked) {
    struct Case {
        const char* name;
        std::vector<Ask> asking;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"tiles", {{"tile 1", false}, {"tile 2", false}, {"tile 3", false}}, {"tile 1", "tile 2", "tile 3"}},
        {"a choice after tiles",
         {{"tile 1", false}, {"tile 2", false}, {"choice", true}},
         {"choice", "tile 1", "tile 2"}},
        {"choices and tiles by turns",
         {{"tile 1", false}, {"choice 1", true}, {"tile 2", false}, {"choice 2", true}},
         {"choice 1", "choice 2", "tile 1", "tile 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(turnsTaken(c.asking, c.expected), c.expected);
    }
}

}  // namespace
}  // namespace platform::ui
