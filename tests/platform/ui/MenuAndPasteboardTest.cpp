/*
 * Checks that the shared menu controller offers and performs "copy:" on a web view only while it
 * has a selection, copying into the general pasteboard, and that a new page clears that selection.
 * It also checks that the navigation bar's class-wide hooks run for bars until they are cleared
 * with nullptr. The menu controller, the pasteboard and the hooks are shared state, so each test
 * restores what it changed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/RecordingContext.h"
#include "platform/ui/UIMenuController.h"
#include "platform/ui/UINavigationBar.h"
#include "platform/ui/UIPasteboard.h"
#include "platform/ui/UIWebView.h"

namespace {

using namespace platform::ui;

TEST(MenuAndPasteboardTest, WebViewOffersCopyOnlyWithASelection) {
    auto web = UIWebView::create(CGRectMake(0, 0, 100, 100));
    const auto menu = UIMenuController::sharedMenuController();
    // The menu items are shared across tests, so they are saved here and put back at the end.
    const auto previousItems = menu->menuItems();
    menu->setMenuItems({UIMenuItem{"Share", "share:"}});
    // Seeding the pasteboard lets the test see that copy() without a selection leaves it
    // unchanged.
    UIPasteboard::generalPasteboard()->setString("before");

    EXPECT_TRUE(menu->actionsOfferedBy(*web).empty());
    EXPECT_FALSE(menu->tapAction(*web, "copy:"));
    web->copy();
    EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), std::optional<std::string>("before"));

    web->selectText("selected words");
    EXPECT_EQ(menu->actionsOfferedBy(*web), std::vector<std::string>{"copy:"});
    EXPECT_FALSE(menu->tapAction(*web, "share:"));  // not offered by a plain web view
    EXPECT_TRUE(menu->tapAction(*web, "copy:"));
    EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), std::optional<std::string>("selected words"));

    web->loadHTMLString("<html><title>t</title></html>", "");
    ASSERT_TRUE(web->isLoading());
    // The load finishes only when the run loop is drained.
    platform::RunLoop::current().drain();
    EXPECT_EQ(web->selectedText(), "");  // a new page has no selection
    menu->setMenuItems(previousItems);
}

TEST(MenuAndPasteboardTest, NavigationBarHooksRunForEveryBar) {
    int added = 0;
    std::vector<CGRect> drawn;
    UINavigationBar::setDidAddSubviewHook([&](UINavigationBar&, UIView&) { ++added; });
    UINavigationBar::setBackgroundDrawingHook([&](UINavigationBar&, const CGRect& rect) {
        drawn.push_back(rect);
        return true;
    });
    auto bar = UINavigationBar::create();
    // The count is taken after create(), so only the subview added below is counted.
    const int before = added;
    bar->addSubview(UIView::create());
    EXPECT_EQ(added, before + 1);
    // Returning true from the drawing hook takes the place of the default gradient background.
    auto rec = RecordingContext::recordDrawRect(*bar);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0], bar->bounds());
    EXPECT_TRUE(rec->ops(DrawOp::LinearGradient).empty());  // the hook drew instead
    // Clearing both hooks brings back the default drawing, and the counters no longer change.
    UINavigationBar::setDidAddSubviewHook(nullptr);
    UINavigationBar::setBackgroundDrawingHook(nullptr);
    bar->addSubview(UIView::create());
    EXPECT_EQ(added, before + 1);
    EXPECT_FALSE(RecordingContext::recordDrawRect(*bar)->ops(DrawOp::LinearGradient).empty());
    EXPECT_EQ(drawn.size(), 1u);
}

}  // namespace
