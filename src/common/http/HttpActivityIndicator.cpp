#include "src/common/http/HttpActivityIndicator.h"

#include <atomic>
#include <mutex>

namespace common::http {

namespace {

struct State {
    std::mutex m;
    std::atomic<bool> visible{false};
    HttpActivityIndicator::Observer observer;
};

State& state() {
    static State* s = new State();
    return *s;
}

}  // namespace

bool HttpActivityIndicator::isVisible() { return state().visible.load(); }

void HttpActivityIndicator::setVisible(bool visible) {
    Observer observer;
    {
        std::lock_guard lock(state().m);
        if (state().visible.exchange(visible) == visible) return;
        observer = state().observer;
    }
    if (observer) observer(visible);
}

void HttpActivityIndicator::setObserver(Observer observer) {
    bool visible;
    {
        std::lock_guard lock(state().m);
        state().observer = observer;
        visible = state().visible.load();
    }
    if (observer) observer(visible);
}

}  // namespace common::http
