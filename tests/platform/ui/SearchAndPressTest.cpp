// The search bar with its display controller's own results table, the long press with its two
// phases, and layer animations kept by key, endless ones included.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CAKeyframeAnimation.h"
#include "platform/ui/CALayer.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/UILongPressGestureRecognizer.h"
#include "platform/ui/UISearchDisplayController.h"
#include "platform/ui/UITableViewCell.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace {

using namespace platform::ui;

class SearchAndPressTest : public tvapp::test::UiTest {};

// Counts how often it is asked for rows, and lists the bar's text that many times.
class EchoSource : public platform::Object, public UITableViewDataSource {
public:
    // Must be set before the table asks for rows, since numberOfRowsInSection reads through it;
    // SearchScreen sets it to the same bar the controller listens to.
    std::shared_ptr<UISearchBar> bar;
    // Counts every row query, so a test can tell whether typing caused reloads: 0 after typing
    // means none happened.
    int asked = 0;
    // Rows equal the text's length in bytes: "ab" gives 2 and "xyz" gives 3, while a multi-byte
    // character would count once per byte.
    int numberOfRowsInSection(UITableView&, int) override {
        ++asked;
        return int(bar->text().size());
    }
    // A new cell for every row; the tests check row counts only, never cell contents.
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView&, const NSIndexPathRef&) override {
        return UITableViewCell::create(UITableViewCellStyleValue1, "echo");
    }
};

// A screen showing a search bar whose display controller lists through an EchoSource.
struct SearchScreen {
    // Members initialize in declaration order, so the screen exists before the next line shows it
    // in a window; swapping the two lines would pass an empty pointer.
    std::shared_ptr<UIViewController> screen = UIViewController::create();
    std::shared_ptr<UIWindow> window = Automation::showRootViewController(screen);
    std::shared_ptr<UISearchBar> bar = UISearchBar::create();
    std::shared_ptr<UISearchDisplayController> search;
    std::shared_ptr<EchoSource> source = std::make_shared<EchoSource>();

    // The bar goes into the view before the display controller is created over it, and the source
    // gets the bar before the controller gets the source.
    SearchScreen() {
        screen->view()->addSubview(bar);
        search = UISearchDisplayController::create(bar, screen);
        source->bar = bar;
        search->setSearchResultsDataSource(source);
    }
};

TEST_F(SearchAndPressTest, TheResultsTableShowsWhileTheBarHoldsTextAndReloadsOnEachChange) {
    SearchScreen shown;
    // The structured binding names the five members in declaration order as references, so
    // search.reset() below clears the SearchScreen's own pointer, not a copy.
    auto& [screen, window, bar, search, source] = shown;
    auto results = search->searchResultsTableView();

    EXPECT_FALSE(search->isActive());
    EXPECT_FALSE(results->superview());
    // Typing goes through the search field character by character, so the controller hears each
    // change.
    ASSERT_TRUE(Automation::typeText(bar->searchField(), "ab"));
    EXPECT_TRUE(search->isActive());
    EXPECT_EQ(results->superview(), screen->view());
    EXPECT_EQ(results->frame().origin.y, CGRectGetMaxY(bar->frame())) << "below the bar";
    EXPECT_EQ(results->numberOfRowsInSection(0), 2);
    // GE rather than EQ: the check is that each of the two typed characters caused a reload, not
    // the exact number of queries.
    EXPECT_GE(source->asked, 2) << "asked again on every typed character";

    // Text set in code, not typed, also deactivates the controller and removes the table when
    // empty, and reloads it when new text arrives.
    bar->setText("");
    EXPECT_FALSE(search->isActive());
    EXPECT_FALSE(results->superview());
    bar->setText("xyz");
    EXPECT_EQ(results->numberOfRowsInSection(0), 3);

    // A bar outliving its controller changes text safely.
    search.reset();
    // With the test's last pointer to the controller dropped, the bar must still take new text.
    bar->setText("q");
    EXPECT_EQ(bar->text(), "q");
}

// Answers that typing alone reloads nothing, and records the search button.
class QuietSearch : public platform::Object, public UISearchDisplayDelegate, public UISearchBarDelegate {
public:
    // Each press of the search button appends the bar's text at that moment.
    std::vector<std::string> searched;
    // Returning false for every string keeps typing from reloading the results, which the test
    // sees as source->asked staying 0.
    bool searchDisplayControllerShouldReloadTableForSearchString(UISearchDisplayController&,
                                                                 const std::string&) override {
        return false;
    }
    void searchBarSearchButtonClicked(UISearchBar& bar) override { searched.push_back(bar.text()); }
};

TEST_F(SearchAndPressTest, TheDelegatesDecideOnReloadsAndHearTheSearchButton) {
    SearchScreen shown;
    auto& [screen, window, bar, search, source] = shown;
    auto quiet = std::make_shared<QuietSearch>();
    search->setDelegate(quiet);
    bar->setDelegate(quiet);

    ASSERT_TRUE(Automation::typeText(bar->searchField(), "ab"));
    EXPECT_TRUE(search->isActive()) << "shown all the same";
    EXPECT_EQ(source->asked, 0) << "never reloaded for typing";
    EXPECT_TRUE(quiet->searched.empty());
    // Return in the field stands for the search button; the text recorded is what typing left,
    // "ab".
    ASSERT_TRUE(Automation::pressReturn(bar->searchField()));
    EXPECT_EQ(quiet->searched, std::vector<std::string>{"ab"});
}

// Records the phases a long press reports.
class PressTarget : public platform::Object {
public:
    // The recognizer's state at each callback, in order, so the whole sequence can be compared at
    // once.
    std::vector<UIGestureRecognizerState> phases;
    void pressed(UILongPressGestureRecognizer* r) { phases.push_back(r->state()); }
};

// A delegate that vetoes every gesture before it begins.
class Refusing : public platform::Object, public UIGestureRecognizerDelegate {
public:
    bool gestureRecognizerShouldBegin(UIGestureRecognizer&) override { return false; }
};

TEST_F(SearchAndPressTest, ALongPressReportsBeganThenEndedOnItsView) {
    auto screen = UIViewController::create();
    auto window = Automation::showRootViewController(screen);
    auto view = UIView::create(CGRectMake(20, 20, 100, 100));
    auto inner = UIView::create(CGRectMake(10, 10, 20, 20));
    view->addSubview(inner);
    screen->view()->addSubview(view);
    auto target = std::make_shared<PressTarget>();
    // The recognizer sits on the outer view only, so a press on the inner view must reach it
    // through the ancestor.
    auto press = UILongPressGestureRecognizer::create(TargetAction(target, &PressTarget::pressed));
    view->addGestureRecognizer(press);

    ASSERT_TRUE(Automation::longPressView(inner)) << "found on the ancestor";
    EXPECT_EQ(target->phases,
              (std::vector<UIGestureRecognizerState>{UIGestureRecognizerStateBegan, UIGestureRecognizerStateEnded}));
    // After Ended the recognizer is back at Possible, ready for another press.
    EXPECT_EQ(press->state(), UIGestureRecognizerStatePossible);

    // Each case's setUp also undoes the one before it (enabling again, dropping the delegate), so
    // each case tests one refusal alone and the array's order matters.
    const struct {
        const char* what;
        std::function<void()> setUp;
    } refused[] = {
        {"disabled", [&] { press->setEnabled(false); }},
        {"refused by its delegate",
         [&] {
             press->setEnabled(true);
             // static: created once and kept past the end of this lambda call.
             static auto refusing = std::make_shared<Refusing>();
             press->setDelegate(refusing);
         }},
        {"hidden view",
         [&] {
             press->setDelegate(nullptr);
             view->setHidden(true);
         }},
    };
    for (const auto& c : refused) {
        target->phases.clear();
        c.setUp();
        EXPECT_FALSE(Automation::longPressView(view)) << c.what;
        EXPECT_TRUE(target->phases.empty()) << c.what;
    }
    // Shown again so the last check fails only for want of a recognizer on the root view.
    view->setHidden(false);
    EXPECT_FALSE(Automation::longPressView(screen->view())) << "no recognizer there";
}

TEST_F(SearchAndPressTest, KeyedLayerAnimationsStayUntilRemovedWhenEndless) {
    auto view = UIView::create(CGRectMake(0, 0, 50, 50));
    auto shake = CAKeyframeAnimation::animationWithKeyPath("transform.rotation");
    // Two rotation values, in radians, swinging either way from zero.
    shake->setValues({platform::Value(-0.05), platform::Value(0.05)});
    shake->setDuration(0.09);
    shake->setAutoreverses(true);
    // A HUGE_VAL repeat count keeps the animation running however far the clock moves.
    shake->setRepeatCount(HUGE_VAL);
    view->layer()->addAnimation(shake, "shake");
    auto once = CAKeyframeAnimation::animationWithKeyPath("opacity");
    // No values set: this one is only timed, for 0.5 s.
    once->setDuration(0.5);
    view->layer()->addAnimation(once, "once");

    // An hour on the clock, then one loop pass, gives the finite animation time to end and be
    // removed while the endless one stays.
    advance(3600);
    turn();
    EXPECT_EQ(view->layer()->animationForKey("shake"), shake) << "an endless animation never completes";
    EXPECT_EQ(view->layer()->animationForKey("once"), nullptr) << "a finite one ends on the clock";
    // The kept animation is the very object added, with its values untouched.
    EXPECT_EQ(shake->values().size(), 2u);

    view->layer()->removeAnimationForKey("shake");
    EXPECT_EQ(view->layer()->animationForKey("shake"), nullptr);
}

}  // namespace
