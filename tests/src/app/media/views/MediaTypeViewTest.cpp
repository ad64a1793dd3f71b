/*
 * Tests MediaTypeView, a bar that stacks one HTabBarView row of tabs per level, each level holding
 * a key, a current value and options. Given an address, the bar asks its delegate to load levels;
 * the Recorder calls MediaApi::loadTypes and passes the reply to typesLoaded only while the bar
 * still exists. Built rows are announced through mediaTypeViewWillShowWithTypes, and the starting
 * selection and each tap through mediaTypeViewDidSelected. Later tests feed levels straight to
 * setItems, check one row's tab widths and arrows and the divider's strokes, and count tinted
 * pixels in PNG snapshots.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/ui/CGImage.h"
#include "platform/ui/RecordingContext.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIWindow.h"
#include "src/app/media/MediaApi.h"
#include "src/app/media/views/HTabBarView.h"
#include "src/app/media/views/MediaTypeView.h"
#include "src/app/media/views/VSeparator.h"
#include "src/common/http/HttpRequest.h"
#include "src/common/json/JSONDeserializing.h"
#include "tests/src/app/FixtureBackendProcess.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/TestEnvironment.h"

namespace {

using app::media::HTabBarView;
using app::media::MediaTypeView;
using app::media::MediaTypeViewDelegate;
using app::media::VSeparator;
using namespace platform::ui;
using platform::Value;

// Parses JSON text into a Value for comparing with what the bar reported.
Value json(const std::string& text) { return common::json::deserializing::objectFromJSONString(text); }

// The bar's owner: what it was told, in order. Like a list screen, it loads the bar's levels.
class Recorder : public MediaTypeViewDelegate, public platform::Object {
public:
    std::shared_ptr<common::http::HttpRequest> mediaTypeViewLoadTypes(MediaTypeView& view,
                                                                      const std::string& api) override {
        // The callback holds only a weak reference, so a pending request does not keep the bar
        // alive; once the bar is gone the reply is dropped and the callback answers false. The
        // teardown test depends on this: a strong capture would stop watch from expiring.
        const std::weak_ptr<MediaTypeView> weak = view.selfAs<MediaTypeView>();
        return app::media::MediaApi::loadTypes(api, [weak](const Value& reply) {
            auto bar = weak.lock();
            return bar && bar->typesLoaded(reply);
        });
    }
    void mediaTypeViewDidSelected(MediaTypeView&, const platform::DictRef& param) override {
        reports.push_back(Value(param));
    }
    void mediaTypeViewWillShowWithTypes(MediaTypeView&, const platform::ArrayRef& types) override {
        shown.push_back(Value(types));
    }
    std::vector<Value> reports;
    std::vector<Value> shown;
};

// A null colour on either side counts as a mismatch; otherwise colours compare by their
// components, not by object.
bool sameTint(const UIColorRef& a, const UIColorRef& b) { return a && b && a->components() == b->components(); }

void tap(const std::shared_ptr<UIButton>& button) { button->sendActionsForControlEvents(UIControlEventTouchUpInside); }

class MediaTypeViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = std::make_unique<tvapp::test::TempAppRoot>();
        recorder_ = std::make_shared<Recorder>();
    }
    std::shared_ptr<MediaTypeView> makeBar(CGFloat width = 320) {
        // The starting frame (0, 20, width, 44) is what a failed load leaves; a built bar moves to
        // y 0 and takes 32 points per row.
        auto bar = MediaTypeView::create(CGRectMake(0, 20, width, 44));
        bar->setDelegate(recorder_);
        return bar;
    }
    // Loads the bar from the address and waits for its rows.
    void loadAndWait(const std::shared_ptr<MediaTypeView>& bar, const std::string& address) {
        bar->setApi(address);
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return !bar->rows().empty(); }, 10))
            << "no rows from " << address << " within 10 s";
    }
    // Checks which tab of a row is highlighted (-1: none) against the tint.
    static void expectHighlighted(const HTabBarView& row, int index, const UIColorRef& tint) {
        // The highlighted tab has a white title on the tint; every other tab has a tint title on a
        // clear background. An index of -1 matches no tab, so all are checked as plain.
        for (size_t i = 0; i < row.btns().size(); ++i) {
            const auto& b = row.btns()[i];
            const bool on = static_cast<int>(i) == index;
            EXPECT_TRUE(sameTint(b->currentTitleColor(), on ? UIColor::whiteColor() : tint)) << "tab " << i;
            EXPECT_TRUE(sameTint(b->backgroundColor(), on ? tint : UIColor::clearColor())) << "tab " << i;
        }
    }

    std::unique_ptr<tvapp::test::TempAppRoot> root_;
    std::shared_ptr<Recorder> recorder_;
};

// ---- against the fixture backend ----

TEST_F(MediaTypeViewTest, OneLevelReplyBuildsOneRowOfEvenTabsAndReportsTaps) {
    tvapp::test::FixtureBackendProcess backend;
    auto bar = makeBar();
    const UIColorRef tint = UIColor::colorWithRed(0.8, 0.1, 0.1, 1);
    bar->setSelecteColor(tint);
    loadAndWait(bar, backend.apiBase() + "/mod/news/category.php?type");

    EXPECT_EQ(bar->frame(), CGRectMake(0, 0, 320, 32));
    ASSERT_EQ(bar->rows().size(), 1u);
    ASSERT_EQ(recorder_->shown.size(), 1u);
    EXPECT_EQ(recorder_->shown[0][0]["key"], Value("cateid"));
    ASSERT_EQ(recorder_->reports.size(), 1u) << "the initial selection is reported once";
    // The starting report holds only the level's key with its current value, as a string.
    EXPECT_EQ(recorder_->reports[0], json(R"({"cateid":"1"})"));

    const HTabBarView& row = *bar->rows()[0];
    ASSERT_EQ(row.btns().size(), 6u);
    // Six tabs share the 290 points between the arrow margins with no divider share: 290 / 6 ≈
    // 48.33 each, the sixth starting at 5 × 48.33 ≈ 241.67.
    EXPECT_NEAR(row.itemWidth(), 48.33, 0.01);
    EXPECT_NEAR(row.btns()[5]->frame().origin.x, 5 * 290.0 / 6, 0.01);
    EXPECT_NEAR(row.scrollView()->contentSize().width, 290, 0.01) << "six tabs fit: nothing to scroll";
    EXPECT_EQ(row.btns()[1]->currentTitle(), "本地");
    EXPECT_EQ(row.selectedIndex(), 1);
    expectHighlighted(row, 1, tint);

    tap(row.btns()[4]);
    ASSERT_EQ(recorder_->reports.size(), 2u);
    const Value report = recorder_->reports[1];
    // A tap reports the option's name first, then the level key with the option's value, then the
    // option's other fields such as list.
    EXPECT_EQ(report,
              json(R"({"name":"体育","cateid":"4","list":")" + backend.apiBase() + R"(/mod/news/list.php?cateid=4"})"));
    EXPECT_EQ(report.dict()->keys(), (std::vector<std::string>{"name", "cateid", "list"}));
    expectHighlighted(row, 4, tint);
    EXPECT_EQ(Value(bar->param()), report) << "param holds what was last reported";
}

TEST_F(MediaTypeViewTest, TwoLevelsStackAndATapReportsOnlyItsOwnRow) {
    tvapp::test::FixtureBackendProcess backend;
    auto bar = makeBar();
    loadAndWait(bar, backend.apiBase() + "/mod/vod/category.php?type");

    // Two rows stack 32 points each, 64 in all, the second at y 32.
    EXPECT_EQ(bar->frame().size, (CGSize{320, 64}));
    ASSERT_EQ(bar->rows().size(), 2u);
    EXPECT_EQ(bar->rows()[1]->frame(), CGRectMake(0, 32, 320, 32));
    ASSERT_EQ(recorder_->reports.size(), 1u);
    // The starting report merges the current values of both levels under their keys.
    EXPECT_EQ(recorder_->reports[0], json(R"({"area":"","year":"2026"})"));

    const HTabBarView& years = *bar->rows()[1];
    ASSERT_EQ(years.btns().size(), 7u);
    // Seven tabs get 46 points each, 322 in all, more than the 290-point scroll view, so this row
    // scrolls.
    EXPECT_EQ(years.itemWidth(), 46);
    EXPECT_EQ(years.scrollView()->contentSize().width, 7 * 46) << "seven tabs are wider than the row and scroll";
    EXPECT_GT(years.scrollView()->contentSize().width, years.scrollView()->bounds().size.width);
    EXPECT_EQ(years.selectedIndex(), 0) << "a numeric value matches by its text";
    expectHighlighted(years, 0, UIColor::blackColor());

    tap(years.btns()[6]);
    ASSERT_EQ(recorder_->reports.size(), 2u);
    EXPECT_EQ(recorder_->reports[1], json(R"({"name":"更早","year":"older"})")) << "the other row is not merged in";
    // Tapping the first row afterwards reports that row's option alone, under its area key.
    tap(bar->rows()[0]->btns()[2]);
    EXPECT_EQ(recorder_->reports.back(), json(R"({"name":"香港","area":"hk"})"));
}

TEST_F(MediaTypeViewTest, ASecondAddressBeforeASlowReplyBuildsNothingFromTheFirst) {
    tvapp::test::FixtureBackendProcess backend;
    auto bar = makeBar();
    // The slow parameter delays the first reply; loading a second address before it arrives
    // cancels the first request.
    bar->setApi(backend.apiBase() + "/mod/vod/category.php?type&slow=600");
    const auto first = bar->request();
    ASSERT_NE(first, nullptr);
    loadAndWait(bar, backend.apiBase() + "/mod/news/category.php?type");
    EXPECT_TRUE(first->isCancelled());

    // Past the time the slow reply would have taken.
    const bool changed =
        tvapp::test::pumpUntil([&] { return bar->rows().size() != 1 || recorder_->shown.size() != 1; }, 1.5);
    // pumpUntil gives false when the 1.5 seconds run out with neither the row count nor the shown
    // count changing, which is the wanted outcome here.
    EXPECT_FALSE(changed) << "a late reply built rows";
    EXPECT_EQ(bar->rows().size(), 1u);
    EXPECT_EQ(recorder_->reports.size(), 1u);
    EXPECT_EQ(bar->api(), backend.apiBase() + "/mod/news/category.php?type");

    // A bar that goes away takes its request with it.
    auto gone = makeBar();
    gone->setApi(backend.apiBase() + "/mod/vod/category.php?type&slow=600");
    const auto orphan = gone->request();
    std::weak_ptr<MediaTypeView> watch = gone;
    // Dropping the only strong reference frees the bar, since the load callback holds it weakly;
    // its request must then be cancelled within 5 seconds.
    gone.reset();
    ASSERT_TRUE(watch.expired());
    EXPECT_TRUE(tvapp::test::pumpUntil([&] { return orphan->isCancelled(); }, 5)) << "not cancelled within 5 s";
}

TEST_F(MediaTypeViewTest, BadRepliesLeaveTheBarAsItWas) {
    // Each --fault setting makes the fixture backend send a broken reply; whatever the setting, no
    // rows, frame change or delegate call may follow.
    const char* faults[] = {"close", "500", "nonjson", "truncate"};
    for (const char* fault : faults) {
        SCOPED_TRACE(fault);
        tvapp::test::FixtureBackendProcess backend({"--fault", fault});
        auto bar = makeBar();
        bar->setApi(backend.apiBase() + "/mod/news/category.php?type");
        const auto request = bar->request();
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return request->isFinished(); }, 10)) << "no end within 10 s";
        // pumpPending runs callbacks still queued after the request finished, so a late build
        // would be caught.
        tvapp::test::pumpPending();
        EXPECT_TRUE(bar->rows().empty());
        EXPECT_EQ(bar->frame(), CGRectMake(0, 20, 320, 44));
        EXPECT_TRUE(recorder_->reports.empty());
        EXPECT_TRUE(recorder_->shown.empty());
    }

    // A bar that has rows keeps them.
    tvapp::test::FixtureBackendProcess backend;
    auto bar = makeBar();
    loadAndWait(bar, backend.apiBase() + "/mod/news/category.php?type");
    // A failing second load on a bar that already has rows keeps them and reports nothing new.
    bar->setApi(backend.apiBase() + "/mod/no/such/types.php");
    const auto missing = bar->request();
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return missing->isFinished(); }, 10));
    tvapp::test::pumpPending();
    EXPECT_EQ(bar->rows().size(), 1u);
    EXPECT_EQ(recorder_->reports.size(), 1u);
}

// ---- levels given directly ----

TEST_F(MediaTypeViewTest, LevelsReportTheirValuesUnderTheirKeysOrUnderValue) {
    // One row per case: the levels given, the expected starting report, the tab highlighted at
    // first, and the tab tapped with its report.
    struct Case {
        const char* name;
        const char* levels;
        const char* initial;  // null: no report
        int highlighted;      // in the first row
        int tapIndex;
        const char* tapReport;
    };
    // Without a key the value is reported under "value" and turned to the string "3", while a tap
    // reports the option's number 1 as given; a value matching no option highlights nothing yet is
    // still reported; with no value there is no starting report but tab 0 is highlighted.
    const Case cases[] = {
        {"a level without key", R"([{"value":3,"options":[{"name":"a","value":1},{"name":"b","value":3}]}])",
         R"({"value":"3"})", 1, 0, R"({"name":"a","value":1})"},
        {"a value matching no option highlights nothing and is still reported",
         R"([{"key":"k","value":"zz","options":[{"name":"a","value":"x"},{"name":"b","value":"y"}]}])", R"({"k":"zz"})",
         -1, 1, R"({"name":"b","k":"y"})"},
        {"a level without a value reports nothing at first",
         R"([{"key":"k","options":[{"name":"a","value":"x"},{"name":"b","value":"y"}]}])", nullptr, 0, 1,
         R"({"name":"b","k":"y"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder_->reports.clear();
        auto bar = makeBar();
        bar->setItems(json(c.levels).array());
        ASSERT_EQ(bar->rows().size(), 1u);
        if (c.initial) {
            ASSERT_EQ(recorder_->reports.size(), 1u);
            EXPECT_EQ(recorder_->reports[0], json(c.initial));
        } else {
            EXPECT_TRUE(recorder_->reports.empty());
        }
        expectHighlighted(*bar->rows()[0], c.highlighted, UIColor::blackColor());
        tap(bar->rows()[0]->btns()[c.tapIndex]);
        ASSERT_FALSE(recorder_->reports.empty());
        EXPECT_EQ(recorder_->reports.back(), json(c.tapReport));
        expectHighlighted(*bar->rows()[0], c.tapIndex, UIColor::blackColor());
    }
}

TEST_F(MediaTypeViewTest, NewItemsReplaceTheRowsAndANewTintRecoloursThem) {
    auto bar = makeBar();
    bar->setItems(json(R"([{"key":"a","value":"1","options":[{"name":"一","value":"1"},{"name":"二","value":"2"}]},
                           {"key":"b","value":"x","options":[{"name":"x","value":"x"}]}])")
                      .array());
    ASSERT_EQ(bar->rows().size(), 2u);
    bar->setItems(
        json(R"([{"key":"c","value":"2","options":[{"name":"甲","value":"1"},{"name":"乙","value":"2"}]}])").array());
    ASSERT_EQ(bar->rows().size(), 1u);
    EXPECT_EQ(bar->subviews().size(), 1u) << "the earlier rows are gone";
    EXPECT_EQ(bar->frame().size.height, 32);
    EXPECT_EQ(recorder_->reports.back(), json(R"({"c":"2"})")) << "param starts afresh";

    const UIColorRef blue = UIColor::colorWithRed(0.1, 0.3, 0.9, 1);
    // A new tint recolours the existing row in place; tab 1 stays highlighted because the level's
    // value "2" matches the second option.
    bar->setSelecteColor(blue);
    expectHighlighted(*bar->rows()[0], 1, blue);
}

// ---- one row on its own ----

TEST_F(MediaTypeViewTest, ARowWorksOutItsTabWidthAgainUnlessTheCallerSetOne) {
    auto row = HTabBarView::create(CGRectMake(0, 0, 320, 32));
    auto options = [](int n) {
        auto list = platform::Array::make();
        for (int i = 0; i < n; ++i)
            list->add(Value(platform::Dictionary::of({{"name", std::to_string(i)}, {"value", i}})));
        return list;
    };
    EXPECT_EQ(row->separatorWidth(), 2);
    row->setItems(options(5));
    // Five tabs and four 2-point dividers: (290 − 8) / 5 = 56.4 each.
    EXPECT_NEAR(row->itemWidth(), (290 - 4 * 2) / 5.0, 1e-9) << "separators take their share";
    EXPECT_EQ(row->scrollView()->subviews().size(), 9u) << "five tabs and four dividers";
    row->setItems(options(7));
    // Seven tabs: 46 each, and 7 tabs + 6 dividers = 13 subviews, so the earlier nine were
    // removed.
    EXPECT_EQ(row->itemWidth(), 46);
    EXPECT_EQ(row->btns().size(), 7u);
    EXPECT_EQ(row->scrollView()->subviews().size(), 13u) << "the earlier tabs are gone";
    row->setItems(options(2));
    EXPECT_EQ(row->itemWidth(), (290 - 2) / 2.0);
    row->setItemWidth(60);
    // Once the caller sets 60 it survives new items, and the third tab sits at 2 × (60 + 2) = 124.
    row->setItems(options(3));
    EXPECT_EQ(row->itemWidth(), 60);
    EXPECT_EQ(row->btns()[2]->frame().origin.x, 2 * (60 + 2));
    row->setItems(nullptr);
    EXPECT_TRUE(row->btns().empty());
}

TEST_F(MediaTypeViewTest, ArrowIndicatorsScrollTheRowAndFollowItsPosition) {
    auto row = HTabBarView::create(CGRectMake(0, 0, 320, 32));
    row->setSeparatorWidth(0);
    auto list = platform::Array::make();
    for (int i = 0; i < 9; ++i)
        list->add(Value(platform::Dictionary::of({{"name", "第" + std::to_string(i)}, {"value", i}})));
    row->setItems(list);  // 9 x 46 = 414 wide in 290: 124 to scroll
    // A row that scrolls shows its arrows of itself.
    ASSERT_TRUE(row->leftIndicator() && row->rightIndicator());
    EXPECT_FALSE(row->leftIndicator()->isHidden());
    EXPECT_FALSE(row->rightIndicator()->isHidden());
    EXPECT_EQ(row->rightIndicator()->superview(), row);
    row->createIndicator();
    ASSERT_TRUE(row->leftIndicator() && row->rightIndicator());
    // The arrows take the 15-point margins on each side, 20 high and centred in the 32-point row
    // with 6 above and below.
    EXPECT_EQ(row->leftIndicator()->frame(), CGRectMake(0, 6, 15, 20));
    EXPECT_EQ(row->rightIndicator()->frame(), CGRectMake(305, 6, 15, 20));
    EXPECT_EQ(row->leftIndicator()->tag(), 1);
    EXPECT_EQ(row->rightIndicator()->tag(), -1);
    EXPECT_NE(row->leftIndicator()->currentImage(), nullptr) << "arrow_left.png";
    EXPECT_NE(row->rightIndicator()->currentImage(), nullptr) << "arrow_right.png";
    // At offset 0 the left arrow is dim at 0.4 and the right one full at 1.0.
    EXPECT_DOUBLE_EQ(row->leftIndicator()->alpha(), 0.4);
    EXPECT_DOUBLE_EQ(row->rightIndicator()->alpha(), 1.0);

    const struct {
        bool right;
        double offset;
    } steps[] = {{true, 64}, {true, 124}, {true, 124}, {false, 60}, {false, 0}, {false, 0}};
    for (const auto& step : steps) {
        tap(step.right ? row->rightIndicator() : row->leftIndicator());
        EXPECT_EQ(row->scrollView()->contentOffset().x, step.offset);
        // Alpha follows the fraction scrolled: r = offset / 124, left = 0.4 + 0.6r, right = 0.4 +
        // 0.6(1 − r); at 64, r ≈ 0.516, so left ≈ 0.71 and right ≈ 0.69.
        const double r = step.offset / 124;
        EXPECT_NEAR(row->leftIndicator()->alpha(), r * 0.6 + 0.4, 1e-9);
        EXPECT_NEAR(row->rightIndicator()->alpha(), (1 - r) * 0.6 + 0.4, 1e-9);
    }

    row->setItems(platform::Array::of({Value(platform::Dictionary::of({{"name", "only"}, {"value", 1}}))}));
    // Calling scrollViewDidScroll directly with a zero scroll range checks that the alpha stays a
    // number.
    row->scrollViewDidScroll(*row->scrollView());
    EXPECT_FALSE(std::isnan(row->leftIndicator()->alpha())) << "nothing to scroll is no division by zero";
    EXPECT_TRUE(row->leftIndicator()->isHidden()) << "a row that fits has no arrows";
    EXPECT_TRUE(row->rightIndicator()->isHidden());
    auto fitting = HTabBarView::create(CGRectMake(0, 0, 320, 32));
    fitting->setItems(platform::Array::of({list->at(0), list->at(1)}));
    // A new row whose tabs fit never creates arrows at all, so leftIndicator is null.
    EXPECT_FALSE(fitting->leftIndicator()) << "two tabs share the width";
}

TEST_F(MediaTypeViewTest, TheDividerDrawsADarkAndALightHairline) {
    // A 2-by-30 divider with a clear background draws two 0.5-point strokes, centred at x 0 and x
    // 1, the full 30 high: the first with red component 0.8, the second 1.0.
    auto separator = VSeparator::create(CGRectMake(0, 0, 2, 30));
    EXPECT_TRUE(sameTint(separator->backgroundColor(), UIColor::clearColor()));
    auto recording = RecordingContext::recordDrawRect(*separator);
    const auto strokes = recording->ops(DrawOp::Stroke);
    ASSERT_EQ(strokes.size(), 2u) << recording->log();
    EXPECT_EQ(strokes[0].lineWidth, 0.5);
    EXPECT_NEAR(strokes[0].bounds.origin.x + strokes[0].bounds.size.width / 2, 0, 1e-9);
    EXPECT_NEAR(strokes[1].bounds.origin.x + strokes[1].bounds.size.width / 2, 1, 1e-9);
    EXPECT_EQ(strokes[0].bounds.size.height, 30);
    EXPECT_NEAR(strokes[0].color.r, 0.8, 1e-9);
    EXPECT_NEAR(strokes[1].color.r, 1.0, 1e-9);
}

// ---- pictures for a person ----

std::string snapshotPath(const std::string& name) {
    // Snapshots go to build/snapshots under the source tree, created if missing, so a person can
    // look at them.
    const std::string dir = tvapp::test::sourceDir() + "/build/snapshots";
    std::filesystem::create_directories(dir);
    return dir + "/" + name;
}

// Pixels of the tint in a rectangle of points (snapshots are at 2x).
int tintedPixels(const CGImage& image, const CGRect& r, int red, int green, int blue) {
    // Point coordinates are doubled to pixel rows and columns; a pixel counts when each channel is
    // within 7 of the target. A 10 × 10 point rectangle scans 20 × 20 = 400 pixels.
    int n = 0;
    for (int y = int(r.origin.y * 2); y < int((r.origin.y + r.size.height) * 2); ++y)
        for (int x = int(r.origin.x * 2); x < int((r.origin.x + r.size.width) * 2); ++x) {
            const RGBA8 p = image.pixelAt(x, y);
            if (std::abs(p.r - red) < 8 && std::abs(p.g - green) < 8 && std::abs(p.b - blue) < 8) ++n;
        }
    return n;
}

TEST_F(MediaTypeViewTest, SnapshotsOfAOneLevelAndAScrolledTwoLevelBar) {
    // A red component of 0.8 is 204 in 8-bit channels, the value the pixel counts look for.
    const UIColorRef tint = UIColor::colorWithRed(0.8, 0.0, 0.0, 1);
    auto one = makeBar();
    one->setSelecteColor(tint);
    one->setItems(
        json(R"([{"key":"cateid","value":"1","options":[{"name":"推荐","value":"0"},{"name":"本地","value":"1"},
        {"name":"国内","value":"2"},{"name":"国际","value":"3"},{"name":"体育","value":"4"}]}])")
            .array());
    one->setLayer();
    ASSERT_TRUE(Snapshot::writePNG(*one, snapshotPath("media-type-one-level.png")));
    CGImageRef image = Snapshot::render(*one);
    ASSERT_NE(image, nullptr);
    const CGRect second = one->rows()[0]->btns()[1]->frame();
    // Filled, the second tab is nearly all tint; the first shows the tint in its title only.
    const CGRect inner = CGRectMake(15 + second.origin.x + 2, 2, second.size.width - 4, 28);
    EXPECT_GT(tintedPixels(*image, inner, 204, 0, 0), 3000) << "the second tab is filled with the tint";
    EXPECT_LT(tintedPixels(*image, CGRectMake(17, 2, second.size.width - 4, 28), 204, 0, 0), 1500)
        << "the first tab is not";

    auto two = makeBar();
    two->setSelecteColor(tint);
    two->setItems(
        json(R"([{"key":"area","value":"","options":[{"name":"全部","value":""},{"name":"内地","value":"cn"}]},
        {"key":"year","value":"older","options":[{"name":"2026","value":2026},{"name":"2025","value":2025},
        {"name":"2024","value":2024},{"name":"2023","value":2023},{"name":"2022","value":2022},
        {"name":"2021","value":2021},{"name":"更早","value":"older"}]}])")
            .array());
    two->setLayer();
    const auto& years = two->rows()[1];
    // Scrolls the year row to its end, offset = content width − 290, so the last tab is in view.
    years->scrollView()->setContentOffset(CGPoint{years->scrollView()->contentSize().width - 290, 0});
    ASSERT_TRUE(Snapshot::writePNG(*two, snapshotPath("media-type-two-levels-scrolled.png")));
    image = Snapshot::render(*two);
    ASSERT_NE(image, nullptr);
    // The last tab now ends at the right arrow margin, x 305, and lies in the second row: y 32 + 2
    // = 34, 28 high.
    EXPECT_GT(tintedPixels(*image, CGRectMake(305 - 44, 34, 40, 28), 204, 0, 0), 3000)
        << "the last tab shows, selected";
}

}  // namespace
