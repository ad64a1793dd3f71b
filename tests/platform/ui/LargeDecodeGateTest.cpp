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
            tookATurn_ = true;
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
    bool tookATurn() const { return tookATurn_; }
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
    std::atomic<bool> hold_{false}, held_{false}, tookATurn_{false}, giveBack_{false}, gaveBack_{false}, stop_{false};
    std::thread thread_;
};

struct Ask {
    const char* name;
    bool choice;
};

// Askers that asked for turns one after another, in the order given, while the test held the
// turn.
class Queue {
public:
    explicit Queue(const std::vector<Ask>& asking) : held_(LargeDecodeGate::waitForTurn({})) {
        EXPECT_TRUE(held_ && held_->held());
        for (const Ask& ask : asking) {
            askers_.push_back(std::make_unique<Asker>(ask.name, ask.choice, taken_));
            EXPECT_TRUE(pumpUntil([&] { return LargeDecodeGate::waitingForTesting() == askers_.size(); }));
        }
    }
    ~Queue() {
        for (const auto& asker : askers_) asker->letGo();
        askers_.clear();  // those waiting give up, the one holding a turn gives it back
        EXPECT_EQ(LargeDecodeGate::waitingForTesting(), 0u);
    }
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    // The turn held now given back while the asker `name` is held where the gate asks it whether
    // it is called off, and that asker let go once every other one still waiting has looked at
    // the free turn and gone on waiting: an asker that would take the turn out of its order takes
    // it there, whatever the threads' timing. False when the turn came to another.
    bool giveTurnTo(const std::string& name) {
        Asker& next = asker(name);
        const size_t given = taken_.count();
        if (!next.holdWhenAsked() || !giveBack()) return false;
        const std::vector<size_t> asked = timesAsked();
        EXPECT_TRUE(pumpUntil([&] { return taken_.count() > given || othersWentOnWaiting(next, asked); }));
        next.letGo();
        EXPECT_TRUE(pumpUntil([&] { return taken_.count() > given; }));
        holder_ = &asker(taken_.names().at(given));
        return holder_ == &next;
    }
    std::vector<std::string> taken() const { return taken_.names(); }

private:
    Asker& asker(const std::string& name) const {
        return **std::find_if(askers_.begin(), askers_.end(), [&](const auto& a) { return a->name() == name; });
    }
    bool giveBack() {
        if (holder_) return holder_->giveBack();
        held_.reset();
        return true;
    }
    std::vector<size_t> timesAsked() const {
        std::vector<size_t> asked;
        for (const auto& asker : askers_) asked.push_back(asker->timesAsked());
        return asked;
    }
    // Asked twice since `asked`: each has looked at the free turn at least once.
    bool othersWentOnWaiting(const Asker& next, const std::vector<size_t>& asked) const {
        for (size_t i = 0; i < askers_.size(); ++i)
            if (askers_[i].get() != &next && !askers_[i]->tookATurn() && askers_[i]->timesAsked() < asked[i] + 2)
                return false;
        return true;
    }

    Taken taken_;
    std::optional<LargeDecodeGate::Turn> held_;  // the test's, until the first asker's turn
    std::vector<std::unique_ptr<Asker>> askers_;
    Asker* holder_ = nullptr;  // the asker holding the turn
};

// The order the turns come in when each is given back in turn, up to the first that comes out of
// `expected` order.
std::vector<std::string> turnsTaken(const std::vector<Ask>& asking, const std::vector<std::string>& expected) {
    Queue queue(asking);
    for (const std::string& next : expected)
        if (!queue.giveTurnTo(next)) break;
    return queue.taken();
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
