#pragma once
// TWTweetComposeViewController: the platform's tweet sheet. Headless, it keeps the text, the
// pictures and the links it accepted and posts nothing; a test or tool ends it with
// finish(result), which runs the completion handler as the viewer's choice would.
//
// Whether the class exists on this device is a process-wide switch, off at start, so callers
// take their own path unless a test turns it on. What a sheet accepts is bounded by limits a
// test sets: a text of valid UTF-8 counting at most `textLength` UTF-16 units (as the platform
// counts), at most `images` pictures and `urls` links; anything past them is refused (NO) and
// leaves the sheet as it was.
//
// Main thread only.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/UIViewController.h"

namespace platform::ui {

class UIImage;

enum TWTweetComposeViewControllerResult : int {
    TWTweetComposeViewControllerResultCancelled = 0,
    TWTweetComposeViewControllerResultDone = 1,
};

class TWTweetComposeViewController : public UIViewController {
public:
    struct Limits {
        size_t textLength = 140;
        size_t images = 1;
        size_t urls = 1;
    };
    using CompletionHandler = std::function<void(TWTweetComposeViewControllerResult)>;

    static std::shared_ptr<TWTweetComposeViewController> create();

    // NSClassFromString(@"TWTweetComposeViewController") != nil.
    static bool classExists();
    static void setClassExistsForTesting(bool exists);
    static Limits limits();
    static void setLimitsForTesting(Limits limits);

    // Each answers whether the sheet took it.
    bool setInitialText(std::string_view text);
    bool addImage(const std::shared_ptr<UIImage>& image);
    bool addURL(std::string_view absoluteURL);
    // Offers the longest prefix of whole characters (never part of a UTF-8 sequence or of a
    // surrogate pair) counting at most `maxUtf16Units`, then one character fewer each time, the
    // empty text last; answers whether the sheet took one. Invalid UTF-8 is refused whole.
    bool setInitialTextTrimmed(std::string_view text, size_t maxUtf16Units);

    const std::string& initialText() const noexcept { return text_; }
    const std::vector<std::shared_ptr<UIImage>>& images() const noexcept { return images_; }
    const std::vector<std::string>& urls() const noexcept { return urls_; }

    const CompletionHandler& completionHandler() const noexcept { return completion_; }
    void setCompletionHandler(CompletionHandler handler) { completion_ = std::move(handler); }
    // The viewer's choice: the completion handler hears the result.
    void finish(TWTweetComposeViewControllerResult result);

    std::string className() const override { return "TWTweetComposeViewController"; }

private:
    std::string text_;
    std::vector<std::shared_ptr<UIImage>> images_;
    std::vector<std::string> urls_;
    CompletionHandler completion_;
};

}  // namespace platform::ui
