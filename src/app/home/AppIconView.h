#pragma once
// AppIconView: one tile of the home grid: a 60 x 60 icon centred horizontally and a one-line
// title label below it, the pair centred vertically; without a title the icon alone is centred
// and the label hidden. A recognised tap tells the delegate (held weakly) which tile it was.
//
// Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/UIView.h"
#include "src/app/core/AppConf.h"

namespace platform::ui {
class UIImageView;
class UILabel;
class UITapGestureRecognizer;
}  // namespace platform::ui

namespace app::home {

class AppIconView;

// The tile's delegate operation (asked by dynamic_cast).
class AppIconViewDelegate {
public:
    virtual ~AppIconViewDelegate() = default;
    virtual void didSelectedItem(AppIconView& tile) = 0;
};

inline constexpr double kAppIconSize = 60;
inline constexpr double kAppIconTitleGap = 5;
inline constexpr double kAppIconTitleHeight = 20;

class AppIconView : public platform::ui::UIView {
public:
    static std::shared_ptr<AppIconView> create(const platform::ui::CGRect& frame) { return make<AppIconView>(frame); }

    void initWithFrame(const platform::ui::CGRect& frame) override;
    void layoutSubviews() override;

    const std::shared_ptr<platform::ui::UIImageView>& iconView() const noexcept { return iconView_; }
    const std::shared_ptr<platform::ui::UILabel>& titleLabel() const noexcept { return titleLabel_; }

    const std::optional<std::string>& iconURL() const noexcept { return iconURL_; }
    void setIconURL(std::optional<std::string> url);
    const std::optional<std::string>& title() const noexcept { return title_; }
    void setTitle(std::optional<std::string> title);
    // Keeps the record; the icon is the bundle image named by its `icon`, or by its "id" when
    // that is empty or absent.
    const core::AppConfRef& config() const noexcept { return config_; }
    void setConfig(core::AppConfRef config);
    // The module's controller class name; empty when the module has none.
    const std::string& appClass() const noexcept { return appClass_; }
    void setAppClass(std::string className) { appClass_ = std::move(className); }
    std::shared_ptr<platform::Object> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<platform::Object>& delegate) { delegate_ = delegate; }

    void tapEvent(platform::ui::UITapGestureRecognizer* recognizer);
    std::string className() const override { return "AppIconView"; }

private:
    void createSubviews();
    static std::optional<std::string> iconName(const core::AppConf& config);

    std::shared_ptr<platform::ui::UIImageView> iconView_;
    std::shared_ptr<platform::ui::UILabel> titleLabel_;
    std::optional<std::string> iconURL_;
    std::optional<std::string> title_;
    core::AppConfRef config_;
    std::string appClass_;
    std::weak_ptr<platform::Object> delegate_;
};

}  // namespace app::home
