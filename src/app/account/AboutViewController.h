#pragma once
// AboutViewController: the backend's about page ("<ApiBaseURL>/mod/about/?", through the
// download cache so a later open without the network shows the stored page). The page's bytes
// load as "text/html" in "utf-8" based at the about address; a failure (including a status
// outside 2xx, so an error page never shows as the about page) shows an empty page and
// "Loaded error!".
#include <memory>

#include "src/common/ext/AppBaseViewController.h"

namespace platform::ui {
class UIWebView;
}

namespace app::account {

class AboutViewController : public common::ext::AppBaseViewController {
public:
    static std::shared_ptr<AboutViewController> create();

    void viewDidLoad() override;

    const std::shared_ptr<platform::ui::UIWebView>& webView() const noexcept { return webView_; }
    // "<ApiBaseURL>/mod/about/?".
    static std::string aboutAddress();

    std::string className() const override { return "AboutViewController"; }

private:
    void loadAbout();
    void pageLoaded(const std::string& bytes);
    void pageFailed();
    std::shared_ptr<platform::ui::UIWebView> webView_;
};

}  // namespace app::account
