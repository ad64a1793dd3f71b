#pragma once
// RootViewController: the home grid, the first screen. It loads the configuration of the whole
// application ("config.php" through the download cache, so a start without network uses the
// last reply it took: a reply that is no JSON object is never kept), copies it into the
// registry G, lays out one AppIconView per "apps" entry at the position the backend gives as
// fractions of the grid area, and opens a tapped module by its controller class name (from
// "app.plist"). Two buttons open the about page and the settings.
// It also fixes the viewer's place once: from the location service, or by network address when
// that is off or refused.
//
// Without a configuration the application cannot run: the alert "Network connection failed!"
// ends the process when dismissed, through the terminator hook.
//
// Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/CLLocationManager.h"
#include "src/app/home/AppIconView.h"
#include "src/common/ext/XUIViewController.h"

namespace platform::ui {
class UIButton;
}

namespace app::home {

inline constexpr const char* kAppPlistName = "app.plist";
inline constexpr const char* kAboutViewControllerClass = "AboutViewController";
inline constexpr const char* kSettingRootViewControllerClass = "SettingRootViewController";
inline constexpr int kConfigFailureAlertTag = 1;
// The grid area of the home screen.
inline constexpr double kGridWidth = 320;
inline constexpr double kGridHeight = 400;

class RootViewController : public common::ext::XUIViewController,
                           public AppIconViewDelegate,
                           public platform::ui::CLLocationManagerDelegate {
public:
    // Ends the process with the status (exit by default).
    using Terminator = std::function<void(int status)>;

    static std::shared_ptr<RootViewController> create();
    ~RootViewController() override;

    void loadView() override;
    void viewDidLoad() override;

    // Builds the grid from a configuration reply.
    void setup(const platform::Dictionary& reply);
    // Every top-level key of the reply into G, except the registry's reserved entries.
    void saveParams(const platform::Dictionary& reply);
    // The tile frame of a "x,y,w,h" position in the grid area, inset by 5 on every side; none
    // when the text holds fewer than four numbers.
    std::optional<platform::ui::CGRect> createModRect(const std::string& position) const;

    void didSelectedItem(AppIconView& tile) override;
    void tapInfoButton();
    void tapSettingButton();
    void setMapLocationByIp();

    void locationManagerDidUpdateToLocation(platform::ui::CLLocationManager& manager,
                                            const platform::ui::CLLocationRef& newLocation,
                                            const platform::ui::CLLocationRef& oldLocation) override;
    void locationManagerDidFailWithError(platform::ui::CLLocationManager& manager,
                                         const platform::ErrorRef& error) override;
    void alertViewClickedButtonAtIndex(platform::ui::UIAlertView& alertView, int buttonIndex) override;

    const std::shared_ptr<platform::ui::UIView>& bgView() const noexcept { return bgView_; }
    const std::shared_ptr<platform::ui::UIView>& container() const noexcept { return container_; }
    const std::shared_ptr<platform::ui::UIButton>& infoButton() const noexcept { return infoButton_; }
    const std::shared_ptr<platform::ui::UIButton>& settingButton() const noexcept { return settingButton_; }
    const std::vector<std::shared_ptr<AppIconView>>& iconViews() const noexcept { return iconViews_; }
    const platform::DictRef& config() const noexcept { return config_; }
    void setConfig(platform::DictRef config) { config_ = std::move(config); }
    const std::shared_ptr<platform::ui::CLLocationManager>& locMgr() const noexcept { return locMgr_; }

    static void setTerminatorForTesting(Terminator terminator);
    std::string className() const override { return "RootViewController"; }

private:
    void loadConfiguration();
    // True when the reply was taken (and so is kept for a launch without network).
    bool configurationLoaded(const platform::Value& reply);
    void configurationFailed();
    void startLocating();
    void lookUpPlace(const platform::ui::CLLocation& fix);
    std::shared_ptr<AppIconView> makeTile(const platform::Value& entry, const platform::Dictionary* modules);
    void presentInNavigation(const std::shared_ptr<platform::ui::UIViewController>& screen);
    void presentRegisteredScreen(const char* className);

    std::shared_ptr<platform::ui::UIView> bgView_;
    std::shared_ptr<platform::ui::UIView> container_;
    std::shared_ptr<platform::ui::UIButton> infoButton_;
    std::shared_ptr<platform::ui::UIButton> settingButton_;
    std::vector<std::shared_ptr<AppIconView>> iconViews_;
    platform::DictRef config_;
    std::shared_ptr<platform::ui::CLLocationManager> locMgr_;
    int lookups_ = 0;
};

}  // namespace app::home
