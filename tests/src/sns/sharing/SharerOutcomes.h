#pragma once
// Records every sharer report posted while it lives ("started", "finished", "failed",
// "cancelled", "auth YES", "auth NO"), with the sharer's class name and the failure's error, in order.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "src/sns/sharing/lifecycle/Sharer.h"

namespace sns::sharing::test {

class SharerOutcomes {
public:
    SharerOutcomes() {
        const std::pair<const char*, const char*> reports[] = {{kShareSendDidStartNotification, "started"},
                                                               {kShareSendDidFinish, "finished"},
                                                               {kShareSendDidFailWithError, "failed"},
                                                               {kShareSendDidCancel, "cancelled"},
                                                               {kShareAuthDidFinish, "auth"}};
        for (const auto& [name, label] : reports)
            tokens_.push_back(platform::NotificationCenter::defaultCenter().addObserver(
                name, nullptr, [this, label = std::string(label)](const platform::Notification& n) {
                    std::string entry = label;
                    if (n.userInfo) entry += n.userInfo->get("success").boolValue() ? " YES" : " NO";
                    auto* sharer = dynamic_cast<Sharer*>(n.object.get());
                    if (sharer && label == "failed") lastError = sharer->lastError();
                    classes.push_back(sharer ? sharer->className() : std::string());
                    all.push_back(entry);
                }));
    }
    // Whether the report came (anywhere in the order).
    bool has(std::string_view outcome) const { return std::find(all.begin(), all.end(), outcome) != all.end(); }
    // Forgets every report so far, as a new recorder would.
    void clear() {
        all.clear();
        classes.clear();
        lastError = nullptr;
    }

    std::vector<std::string> all;
    std::vector<std::string> classes;
    platform::ErrorRef lastError;

private:
    std::vector<platform::NotificationCenter::Token> tokens_;
};

}  // namespace sns::sharing::test
