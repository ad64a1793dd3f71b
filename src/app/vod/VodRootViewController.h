#pragma once
// VodRootViewController: the video module, a tab controller with one tab per entry of the
// configuration's "channels". "vod_channel.plist" names each entry's screen class by its "id"
// ("controller"); an entry whose class is unknown is skipped. Each screen gets the entry as its
// configuration (in the module's colour), the entry's title, the module's "actions" when it
// takes them, and a tab item titled with the entry's "tabName" and showing the image named by
// its icon, else its "logo", else its id (scaled to 28 x 28 when wider than 30).
//
// The first five screens become tabs, each in a navigation controller in the module's colour,
// each with the home button so the module can always be closed. Further screens are rows of a
// sixth "more" tab (TabBarMoreViewController: title from "tabName", icon address from the
// entry) whose rows push their screens. No plist or no configuration: no tabs.
// Main thread only.
#include <memory>
#include <string>

#include "platform/ui/UITabBarController.h"
#include "src/app/core/AppConf.h"
#include "src/common/ext/AppBaseViewController.h"

namespace platform::ui {
class UIImage;
}

namespace app::vod {

inline constexpr const char* kVodChannelPlist = "vod_channel";
inline constexpr int kVodWrappedTabs = 5;

class VodRootViewController : public platform::ui::UITabBarController, public common::ext::ConfigurableScreen {
public:
    static constexpr platform::ui::CGFloat kTabIconSide = 28;
    static constexpr platform::ui::CGFloat kTabIconMaxWidth = 30;

    static std::shared_ptr<VodRootViewController> create() { return make<VodRootViewController>(); }

    // Keeps the configuration and builds the tabs.
    void setConfig(core::AppConfRef config) override;
    const core::AppConfRef& config() const noexcept { return config_; }
    void setup();

    void viewDidLoad() override;
    bool shouldAutorotate() const override { return false; }
    // Closes the module.
    void goHome(platform::Object* sender);

    std::string className() const override { return "VodRootViewController"; }

private:
    platform::ui::UIViewControllerRef makeScreen(const platform::Value& entry, const platform::DictRef& channels);
    platform::ui::UIViewControllerRef wrapTab(const platform::ui::UIViewControllerRef& screen);

    core::AppConfRef config_;
};

// The tab image of an entry: its icon, else its logo, else its id, scaled to 28 x 28 when wider
// than 30; null when there is no image of that name.
std::shared_ptr<platform::ui::UIImage> vodTabImage(const core::AppConf& entry);

}  // namespace app::vod
