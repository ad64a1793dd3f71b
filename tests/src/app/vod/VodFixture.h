#pragma once
// The video module's tests: a fresh store, the fixture backend as a child process (the API
// base pointed at it), the module's classes and layouts registered, the scripted movie
// backend, and one window showing the screen under test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Automation.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/ScriptedMoviePlayback.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIWindow.h"
#include "src/app/core/AppConf.h"
#include "src/app/core/BackendSettings.h"
#include "src/app/vod/VodClasses.h"
#include "src/common/ext/BIndicator.h"
#include "src/common/ext/XUINavigationController.h"
#include "src/common/http/HttpRequest.h"
#include "src/common/json/JSONDeserializing.h"
#include "tests/src/app/FixtureBackendProcess.h"
#include "tests/src/app/core/StoreFixture.h"
#include "tests/support/RunLoopPump.h"

namespace app::vod::test {

class VodFixture : public core::test::StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        setenv(core::kApiBaseURLEnv, backend_.apiBase().c_str(), 1);
        platform::ui::UIApplication::sharedApplication()->resetForTesting();
        platform::ui::LocalizedStrings::resetForTesting();
        platform::ui::UIViewController::clearTransitionLogForTesting();
        registerVodClasses();
        script_ = std::make_unique<platform::ui::ScriptedMoviePlayback>();
    }
    void TearDown() override {
        platform::RunLoop::current().drain();
        window_.reset();
        script_.reset();
        unsetenv(core::kApiBaseURLEnv);
        StoreFixture::TearDown();
    }

    // A JSON text with "${BASE}" replaced by the backend's API base, as a value.
    platform::Value json(std::string text) const {
        for (size_t at = text.find("${BASE}"); at != std::string::npos; at = text.find("${BASE}"))
            text.replace(at, 7, backend_.apiBase());
        return common::json::deserializing::objectFromJSONString(text);
    }
    core::AppConfRef conf(const std::string& text) const { return core::AppConf::create(json(text)); }

    // The screen as the root of a navigation controller in the window.
    template <class S>
    std::shared_ptr<S> show(std::shared_ptr<S> screen) {
        window_ =
            platform::ui::Automation::showRootViewController(common::ext::XUINavigationController::create(screen));
        screen->view();
        return screen;
    }
    void showRoot(const std::shared_ptr<platform::ui::UIViewController>& root) {
        window_ = platform::ui::Automation::showRootViewController(root);
    }
    // The texts of the labels in the view and below it, joined by "|".
    static std::string textsIn(const std::shared_ptr<platform::ui::UIView>& view) {
        if (!view) return {};
        std::string out;
        if (auto label = std::dynamic_pointer_cast<platform::ui::UILabel>(view)) out = label->text();
        for (const auto& sub : view->subviews()) {
            const std::string inner = textsIn(sub);
            if (!inner.empty()) out += (out.empty() ? "" : "|") + inner;
        }
        return out;
    }
    // Waits until the request has ended and its blocks ran.
    static bool finished(std::shared_ptr<common::http::HttpRequest> request) {
        return request && tvapp::test::pumpUntil([&] { return request->isFinished(); }, 10) &&
               (tvapp::test::pumpPending(), true);
    }

    tvapp::test::FixtureBackendProcess backend_;
    std::unique_ptr<platform::ui::ScriptedMoviePlayback> script_;
    std::shared_ptr<platform::ui::UIWindow> window_;
};

}  // namespace app::vod::test
