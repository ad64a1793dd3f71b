#pragma once
// A web view whose selection menu offers "Share" beside "Copy": sharing copies the selection
// to the general pasteboard and hands its text to the delegate's shareWithText (nothing is
// shared without a selection).
#include <memory>
#include <string>

#include "platform/ui/UIWebView.h"

namespace common::ext {

// The delegate's optional operation (asked by dynamic_cast).
class XUIWebViewShareDelegate {
public:
    virtual ~XUIWebViewShareDelegate() = default;
    virtual void shareWithText(const std::string& text) = 0;
};

class XUIWebView : public platform::ui::UIWebView {
public:
    static std::shared_ptr<XUIWebView> create(const platform::ui::CGRect& frame) { return make<XUIWebView>(frame); }

    // Installs the one menu item, the localized "Share" with the action "share:".
    void awakeFromNib() override;
    // Asked by the shared menu controller: "copy:" and "share:"; anyone else gets the base's
    // answer.
    bool canPerformAction(const std::string& action, const platform::Object* sender) const override;
    bool performMenuAction(const std::string& action, platform::Object* sender) override;
    void share();

    std::string className() const override { return "XUIWebView"; }
};

}  // namespace common::ext
