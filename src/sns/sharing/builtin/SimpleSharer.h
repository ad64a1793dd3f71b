#pragma once
// The base of the sharers that need no account and no network service (copy, mail, logout,
// browser, print, photo album, text message): their class answers a fixed title (shown in the
// reader's language) and the share types it takes, needs no login and no connection, and says
// whether it can share on this device right now; their sharers send at once unless the class
// says otherwise.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/sns/sharing/lifecycle/Sharer.h"
#include "src/sns/sharing/lifecycle/SharerClass.h"

namespace sns::sharing {

class SimpleSharerClass : public SharerClass {
public:
    struct Traits {
        // Each member has its default here, so a list that names only some is complete.
        std::string title{};
        std::vector<int> types{};          // the share types taken
        bool autoShares = true;            // the sharer's shouldAutoShare
        std::function<bool()> canShare{};  // none: YES
        std::function<SharerRef()> make{};
    };
    static std::shared_ptr<SimpleSharerClass> create(std::string name, Traits traits);

    // The fixed title in the reader's language ("ShareFramework" table).
    std::string sharerTitle() const override;
    bool canShareURL() const override { return takes(ShareTypeURL); }
    bool canShareText() const override { return takes(ShareTypeText); }
    bool canShareImage() const override { return takes(ShareTypeImage); }
    bool canShareFile() const override { return takes(ShareTypeFile); }
    bool shareRequiresInternetConnection() const override { return false; }
    bool requiresAuthentication() const override { return false; }
    bool canShare() const override { return !canShare_ || canShare_(); }
    bool autoShares() const noexcept { return autoShares_; }

protected:
    SharerRef make() const override { return make_ ? make_() : nullptr; }

private:
    SimpleSharerClass(std::string name, Traits traits);
    bool takes(int type) const noexcept { return (types_ & (1u << type)) != 0; }

    std::string title_;
    unsigned types_ = 0;
    bool autoShares_ = true;
    std::function<bool()> canShare_;
    std::function<SharerRef()> make_;
};

class SimpleSharer : public Sharer {
public:
    bool shouldAutoShare() const override;

protected:
    // The progress box's completion with the text, quiet, sendDidFinish.
    void finishWithCompletedText(std::string_view text);
};

}  // namespace sns::sharing
