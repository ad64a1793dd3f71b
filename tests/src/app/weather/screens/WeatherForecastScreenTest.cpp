// The forecast screen and its index pages against the fixture backend and a real store: cards
// and day cells follow the manager's list and replies, both pagers agree after removals, and
// the tab bar slides the two parts.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/Locale.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/ViewTree.h"
#include "src/app/weather/screens/CityManagementController.h"
#include "src/app/weather/screens/WeatherForecastViewController.h"
#include "src/app/weather/screens/WeatherIndexViewController.h"
#include "src/app/weather/screens/WeatherPaging.h"
#include "src/app/weather/views/NewWeatherDayForecastView.h"
#include "src/app/weather/views/WeatherDayForecastView.h"
#include "src/app/weather/views/WeatherTodayForecastView.h"
#include "src/common/utils/Functions.h"
#include "tests/src/app/weather/screens/WeatherScreenFixture.h"

namespace {

using namespace app::weather;
using app::weather::test::kBeijingCode;
using app::weather::test::kFourDaysCode;
using app::weather::test::kShanghaiCode;
using app::weather::test::kSixDaysCode;

// Fixture for the forecast screen and the index pages. Its helpers name the city each pager shows
// and read the day cells as text.
class WeatherForecastScreenTest : public app::weather::test::WeatherScreenFixture {
protected:
    std::shared_ptr<WeatherForecastViewController> showForecast() {
        return show(WeatherForecastViewController::create());
    }

    static std::string codeOf(const WeatherCityRef& city) { return city && city->code ? *city->code : "<none>"; }
    static std::string shownCard(const WeatherForecastViewController& screen) {
        // Maps the card scroll view's x offset to a page index with nearestPage. An index past the
        // card list gives a marker string instead of an out-of-range read.
        const size_t page =
            nearestPage(screen.cityScrollView->contentOffset().x, screen.cityScrollView->bounds().size.width);
        return page < screen.cityViews().size() ? codeOf(screen.cityViews()[page]->city()) : "<past the cards>";
    }
    static std::string shownIndexPage(const WeatherForecastViewController& screen) {
        const auto& pages = *screen.indexView();
        // The index pager reports its own current index, so this checks it separately from the
        // card scroll view.
        const size_t page = pages.getCurrentCityViewIndex();
        return page < pages.citys().size() ? codeOf(pages.citys()[page]->city()) : "<past the pages>";
    }
    static std::vector<std::string> dayTexts(const WeatherForecastViewController& screen) {
        std::vector<std::string> texts;
        for (const auto& cell : screen.dayViews())
            texts.push_back(cell->weatherLabel->text() + "|" + cell->windLabel->text());
        return texts;
    }
};

TEST_F(WeatherForecastScreenTest, WithoutACityNothingShowsAndAnAddedCityFillsWhenItsReplyArrives) {
    auto screen = showForecast();
    EXPECT_TRUE(screen->cityViews().empty());
    // All kDayCellCount day cells exist even with no city, and each is blank.
    ASSERT_EQ(screen->dayViews().size(), kDayCellCount);
    for (const auto& text : dayTexts(*screen)) EXPECT_EQ(text, "|");
    EXPECT_EQ(screen->title(), "Weather Forecast");
    // With no card, the content is one page wide, not zero.
    EXPECT_EQ(screen->cityScrollView->contentSize().width, screen->cityScrollView->bounds().size.width);
    EXPECT_TRUE(screen->indexView()->citys().empty());
    // The empty card panel says how to add a city.
    ASSERT_TRUE(screen->emptyNote());
    EXPECT_EQ(screen->emptyNote()->text(), "No city yet");
    // The note shares the scroll view's parent and lies within the scroll view's frame, so it
    // shows over the card panel.
    EXPECT_EQ(screen->emptyNote()->superview(), screen->cityScrollView->superview());
    EXPECT_TRUE(CGRectContainsRect(screen->cityScrollView->frame(), screen->emptyNote()->frame()));

    ASSERT_TRUE(mgr()->addCity(city(kBeijingCode, "北京")));
    EXPECT_FALSE(screen->emptyNote()) << "gone with the first card";
    ASSERT_TRUE(mgr()->addCity(city(kFourDaysCode, "四日")));
    ASSERT_EQ(screen->cityViews().size(), 2u);
    // Adding a city scrolls both pagers to its new card, and the screen title takes the city's
    // name. The card's temperature stays empty until the backend replies.
    EXPECT_EQ(shownCard(*screen), kFourDaysCode) << "the added card scrolls into view";
    EXPECT_EQ(shownIndexPage(*screen), kFourDaysCode);
    EXPECT_EQ(screen->title(), "四日");
    EXPECT_EQ(screen->cityViews()[1]->tempLabel->text(), "") << "no reply yet";

    // For kFourDaysCode only four days arrive. Cells 1 to 4 fill, while cells 5 and 6 stay blank
    // down to the week label and the icon.
    waitForDays(kFourDaysCode, 4);
    const auto& card = screen->cityViews()[1];
    EXPECT_FALSE(card->tempLabel->text().empty());
    EXPECT_FALSE(card->dateLabel->text().empty());
    const auto texts = dayTexts(*screen);
    for (size_t k = 0; k < 4; ++k) EXPECT_NE(texts[k], "|") << "cell " << k + 1 << " shows a day";
    EXPECT_EQ(texts[4], "|");
    EXPECT_EQ(texts[5], "|");
    EXPECT_EQ(screen->dayViews()[5]->weekLabel->text(), "");
    EXPECT_EQ(screen->dayViews()[5]->imgView1->image(), nullptr);
    // The second city's index page shows a value instead of kIndexNoData once its days have
    // arrived.
    EXPECT_NE(screen->indexView()->citys()[1]->labels()[0]->text(), kIndexNoData);
}

// The cards start as [six days, Beijing, Shanghai]. Removing the shown card steps back one unless
// it is at index 0. Removing a card before the shown one shifts the index back, and removing one
// after it keeps the index. For example, shown 2 with the six-day city removed leaves Shanghai at
// index 1.
TEST_F(WeatherForecastScreenTest, AfterARemovalBothPagersShowTheSameCity) {
    const struct {
        const char* what;
        size_t shown;
        const char* removed;
        const char* expected;
    } cases[] = {
        {"the shown second card", 1, kBeijingCode, kSixDaysCode},
        {"the shown first card", 0, kSixDaysCode, kBeijingCode},
        {"the shown last card", 2, kShanghaiCode, kBeijingCode},
        {"a card after the shown one", 0, kShanghaiCode, kSixDaysCode},
        {"a card before the shown one", 2, kSixDaysCode, kShanghaiCode},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WeatherMgr::stopRunInBackground();
        for (const char* code : {kSixDaysCode, kBeijingCode, kShanghaiCode})
            ASSERT_TRUE(mgr()->addCity(city(code, code)));
        auto screen = showForecast();
        ASSERT_EQ(screen->cityViews().size(), 3u);
        screen->scrollToViewWithIndex(c.shown);
        // The removal gets a fresh city object. The later removals with empty names show that the
        // test expects matching by code.
        mgr()->removeCity(city(c.removed, c.removed));
        ASSERT_EQ(screen->cityViews().size(), 2u);
        ASSERT_EQ(screen->indexView()->citys().size(), 2u);
        EXPECT_EQ(shownCard(*screen), c.expected);
        EXPECT_EQ(shownIndexPage(*screen), c.expected);
        EXPECT_EQ(screen->title(), c.expected);
        // Two cards remain, so the content is two pages wide and each card is re-placed at i times
        // the page width.
        EXPECT_EQ(screen->cityScrollView->contentSize().width, 2 * screen->cityScrollView->bounds().size.width);
        for (size_t i = 0; i < 2; ++i)
            EXPECT_EQ(screen->cityViews()[i]->frame().origin.x,
                      double(i) * screen->cityScrollView->bounds().size.width);
        // In each round one of these three codes is already gone, so the manager also receives a
        // removal of a city it no longer lists.
        mgr()->removeCity(city(kSixDaysCode, ""));
        mgr()->removeCity(city(kBeijingCode, ""));
        mgr()->removeCity(city(kShanghaiCode, ""));
        EXPECT_TRUE(screen->cityViews().empty());
        ASSERT_TRUE(screen->emptyNote()) << "back with the last card gone";
        EXPECT_EQ(screen->emptyNote()->superview(), screen->cityScrollView->superview());
        // With no page left, the index pager's offset must be 0, not one page to the left.
        EXPECT_EQ(screen->indexView()->contentOffset().x, 0) << "no page left: offset 0, not -1 page";
        for (const auto& text : dayTexts(*screen)) EXPECT_EQ(text, "|");
    }
}

TEST_F(WeatherForecastScreenTest, TheTabBarSlidesTheForecastOutAndTheIndexPagesIn) {
    auto screen = showForecast();
    const double width = screen->container->frame().size.width;
    // The index pages start one container width to the right, off screen.
    EXPECT_EQ(screen->indexView()->frame().origin.x, width);
    const struct {
        const char* value;
        double container, pages;
    } steps[] = {{"1", -width, 0}, {"0", 0, width}, {"1", -width, 0}, {"7", 0, width}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.value);
        // The animation log is cleared before each step, so each step must record exactly one
        // animation of kTabSlideDuration.
        platform::ui::AnimationLog::clearForTesting();
        screen->mediaTypeViewDidSelected(*screen->topbar,
                                         platform::Dictionary::of({{"value", platform::Value(step.value)}}));
        EXPECT_EQ(screen->container->frame().origin.x, step.container);
        EXPECT_EQ(screen->indexView()->frame().origin.x, step.pages);
        const auto& log = platform::ui::AnimationLog::all();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_DOUBLE_EQ(log[0].duration, kTabSlideDuration);
    }
    // The bar's own tap reports the second option the same way.
    ASSERT_EQ(screen->topbar->rows().size(), 1u);
    // Tapping the second option's label on the bar gives the same slide as passing "1".
    ASSERT_TRUE(platform::ui::Automation::tapText("天气指数"));
    EXPECT_EQ(screen->container->frame().origin.x, -width);
}

// Each tab says how to add a city while there is none, where a person sees it: the forecast over
// its card panel, the index pages over the page the tab slides in. The first city takes both
// notes away; the last one's removal brings them back.
TEST_F(WeatherForecastScreenTest, BothTabsSayHowToAddACityWhileThereIsNone) {
    auto screen = showForecast();
    // The index tab is switched in first, so that the index pages' note is the one on screen.
    ASSERT_TRUE(platform::ui::Automation::tapText("天气指数"));
    const struct {
        const char* what;
        std::function<void()> change;
        bool notes;
    } steps[] = {
        {"no city yet", [] {}, true},
        {"a city added", [] { ASSERT_TRUE(mgr()->addCity(city(kBeijingCode, "北京"))); }, false},
        {"a second city", [] { ASSERT_TRUE(mgr()->addCity(city(kFourDaysCode, "四日"))); }, false},
        {"one of two removed", [] { mgr()->removeCity(city(kBeijingCode, "")); }, false},
        {"the last removed", [] { mgr()->removeCity(city(kFourDaysCode, "")); }, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        const auto& pages = screen->indexView();
        // While there is no city, each tab holds its own note and the window shows the text twice.
        // Once any city exists, neither note exists.
        EXPECT_EQ(screen->emptyNote() != nullptr, step.notes);
        EXPECT_EQ(pages->emptyNote() != nullptr, step.notes);
        EXPECT_EQ(platform::ui::ViewTree::findByText(window, "No city yet").size(), step.notes ? 2u : 0u);
        if (!step.notes) continue;
        EXPECT_EQ(pages->emptyNote()->superview(), pages);
        // Both rects are converted to window coordinates with a null target view. The note must
        // lie within its pages and within the window's bounds.
        const auto shown = pages->emptyNote()->convertRectToView(pages->emptyNote()->bounds(), nullptr);
        EXPECT_TRUE(CGRectContainsRect(pages->convertRectToView(pages->bounds(), nullptr), shown));
        EXPECT_TRUE(CGRectContainsRect(window->bounds(), shown)) << "on screen with the index tab";
    }
}

TEST_F(WeatherForecastScreenTest, CityOpensTheManagerInItsOwnNavigationWithACrossDissolve) {
    auto screen = showForecast();
    ASSERT_TRUE(platform::ui::Automation::tapText("City"));
    // Tapping "City" presents a navigation controller modally, with a cross-dissolve transition.
    // Its bar color matches the screen's config color, and the manager on top shares that config.
    auto presented = std::dynamic_pointer_cast<common::ext::XUINavigationController>(screen->presentedViewController());
    ASSERT_TRUE(presented);
    EXPECT_EQ(presented->modalTransitionStyle(), platform::ui::UIModalTransitionStyleCrossDissolve);
    EXPECT_EQ(presented->navBgColor(), screen->config()->color());
    auto manager = std::dynamic_pointer_cast<CityManagementController>(presented->topViewController());
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->config(), screen->config());
    // Its back button closes the whole navigation.
    manager->goBack(nullptr);
    EXPECT_FALSE(screen->presentedViewController());
}

TEST_F(WeatherForecastScreenTest, DayCellsSplitTheTemperatureRange) {
    const struct {
        std::optional<std::string> temp;
        const char* shown;
    } cases[] = {{"3~10", "3-10"}, {"-5~-1", "-5--1"}, {"12", "12-"}, {"~", "-"}, {std::nullopt, "-"}};
    for (const auto& c : cases) EXPECT_EQ(NewWeatherDayForecastView::temperatureRange(c.temp), c.shown);
}

TEST_F(WeatherForecastScreenTest, CardsAndCellsWriteDatesInThePinnedLocale) {
    // Registers the weather nibs so that the two loadFromNib calls below can load their views.
    registerWeatherNibs();
    auto day = Weather::create();
    // 14:07 at +0800 is 06:07 UTC, so the day stays the 5th in both zones.
    day->date = Weather::parseDate("2024-03-05 14:07:00 +0800");
    ASSERT_TRUE(day->date);
    day->temp = "3~10";
    day->weather = "晴";
    auto cityWithDay = city(kSixDaysCode, "长沙");
    cityWithDay->weathers = {day};
    const struct {
        const char* locale;
        const char* zone;
        const char* card;
        const char* cell;
    } cases[] = {
        {"zh_CN", "Asia/Shanghai", "03月05日 周二", "3月5日 周二"},
        {"en_US", "UTC", "03月05日 Tue", "3月5日 Tue"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        platform::ScopedLocale pinned(c.locale, c.zone);
        auto card = NewWeatherTodayForecastView::loadFromNib();
        card->setCity(cityWithDay);
        EXPECT_EQ(card->dateLabel->text(), c.card);
        EXPECT_EQ(card->tempLabel->text(), "3~10");
        auto cell = NewWeatherDayForecastView::loadFromNib();
        cell->setWeather(day);
        EXPECT_EQ(cell->weekLabel->text(), c.cell);
        EXPECT_EQ(cell->windLabel->text(), "3-10");
        // An empty day list clears both the card's date and its temperature.
        card->setWeathers({});
        EXPECT_EQ(card->dateLabel->text(), "");
        EXPECT_EQ(card->tempLabel->text(), "");
    }
}

TEST_F(WeatherForecastScreenTest, OlderCardAndCellKeepTheirOwnFormats) {
    platform::ScopedLocale pinned("zh_CN", "Asia/Shanghai");
    auto day = Weather::create();
    day->date = Weather::parseDate("2024-03-05 14:07:00 +0800");
    day->wind = "北风";
    auto card = WeatherTodayForecastView::create(platform::ui::CGRectMake(0, 0, 320, 200));
    card->setWeathers({day});
    const std::string date = card->dateLabel->text();
    // The older card's date starts with "MM/dd", the weekday and a space. It ends with the Chinese
    // calendar string that common::utils builds for the same date.
    EXPECT_EQ(date.rfind("03/05 周二 ", 0), 0u) << date;
    EXPECT_EQ(date.substr(date.size() - common::utils::chineseCalendarDateString(day->date).value_or("?").size()),
              common::utils::chineseCalendarDateString(day->date).value_or("?"));

    const struct {
        std::optional<std::string> temp;
        const char* low;
        const char* high;
    } cases[] = {{"3~10", "3", "10"}, {"12", "12", ""}, {std::nullopt, "", ""}};
    auto cell = WeatherDayForecastView::create(platform::ui::CGRectMake(0, 0, 100, 150));
    for (const auto& c : cases) {
        day->temp = c.temp;
        cell->setWeather(day);
        EXPECT_EQ(cell->tempLabel1->text(), c.low);
        EXPECT_EQ(cell->tempLabel2->text(), c.high);
        EXPECT_EQ(cell->weekLabel->text(), "周二");
        EXPECT_EQ(cell->windLabel->text(), "北风");
    }
    // A null day clears the week label.
    cell->setWeather(nullptr);
    EXPECT_EQ(cell->weekLabel->text(), "");
}

TEST(WeatherPagingTest, PagesOfOffsetsAndRemovals) {
    // A width of 0 always gives page 0. Otherwise the offset rounds to the nearest page: at width
    // 320, 159 gives 0 and 160 gives 1. A negative offset gives 0.
    EXPECT_EQ(nearestPage(0, 0), 0u) << "a pager not laid out yet";
    EXPECT_EQ(nearestPage(500, 0), 0u);
    EXPECT_EQ(nearestPage(159, 320), 0u);
    EXPECT_EQ(nearestPage(160, 320), 1u);
    EXPECT_EQ(nearestPage(-400, 320), 0u);
    const struct {
        size_t removed, current, remaining, expected;
    } cases[] = {{0, 0, 2, 0}, {1, 1, 2, 0}, {2, 2, 2, 1}, {0, 2, 2, 1}, {2, 0, 2, 0}, {0, 0, 0, 0}, {3, 1, 2, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(pageAfterRemoval(c.removed, c.current, c.remaining), c.expected)
            << c.removed << " removed, " << c.current << " shown, " << c.remaining << " left";
}

TEST_F(WeatherForecastScreenTest, IndexPagesShowNoDataForMissingValuesAndKeepTheirGrid) {
    auto page = WeatherIndexTable::create(platform::ui::CGRectMake(0, 0, 320, 400));
    // The three columns share 320 minus 40 points of margins and gaps, about 93.33 each. Cells sit
    // at x 10, 113.33 and 216.67, at y row times 120, and are 110 high.
    const double side = (320.0 - 40) / 3;
    ASSERT_EQ(page->labels().size(), 9u);
    for (size_t k = 0; k < 9; ++k) {
        const auto cell = page->labels()[k]->superview()->frame();
        EXPECT_NEAR(cell.origin.x, 10 + double(k % 3) * (side + 10), 1e-9) << k;
        EXPECT_EQ(cell.origin.y, double(k / 3) * 120) << k;
        EXPECT_NEAR(cell.size.width, side, 1e-9);
        EXPECT_EQ(cell.size.height, 110);
        auto icon =
            std::dynamic_pointer_cast<platform::ui::UIImageView>(page->labels()[k]->superview()->subviews().at(0));
        ASSERT_TRUE(icon);
        EXPECT_TRUE(icon->image()) << "the bundle has " << kWeatherIndexCells[k].icon;
    }
    auto day = Weather::create();
    day->index = WeatherIndex::create();
    // index fills label 0, index_uv label 1, and index48 label 8. An empty text shows kIndexNoData
    // like a missing one.
    day->index->index = "较冷";
    day->index->index_uv = "";
    day->index->index48 = "冷";
    page->setWeather(day);
    EXPECT_EQ(page->labels()[0]->text(), "较冷");
    EXPECT_EQ(page->labels()[1]->text(), kIndexNoData) << "an empty text";
    EXPECT_EQ(page->labels()[2]->text(), kIndexNoData) << "a missing text";
    EXPECT_EQ(page->labels()[8]->text(), "冷");
    // A null day, or a day with no index, shows kIndexNoData in all nine labels.
    page->setWeather(nullptr);
    for (const auto& label : page->labels()) EXPECT_EQ(label->text(), kIndexNoData);
    day->index = nullptr;
    page->setWeather(day);
    for (const auto& label : page->labels()) EXPECT_EQ(label->text(), kIndexNoData);
}

TEST_F(WeatherForecastScreenTest, IndexPagerFollowsTheManager) {
    ASSERT_TRUE(mgr()->addCity(city(kBeijingCode, "北京")));
    ASSERT_TRUE(mgr()->addCity(city(kSixDaysCode, "长沙")));
    // The pager is built on its own, outside any screen, and still lists the manager's two cities,
    // so its content is 2 × 320 wide.
    auto pages = WeatherIndexView::create(platform::ui::CGRectMake(0, 0, 320, 380));
    ASSERT_EQ(pages->citys().size(), 2u);
    EXPECT_EQ(pages->contentSize().width, 640);
    waitForDays(kSixDaysCode, 6);
    EXPECT_NE(pages->citys()[1]->labels()[0]->text(), kIndexNoData);

    // An empty day list shows "no data" on that city's page.
    platform::NotificationCenter::defaultCenter().post(
        kWeatherForecastNotification, mgr(),
        platform::Dictionary::of({{"city", platform::Value(city(kSixDaysCode, "长沙"))},
                                  {"weathers", platform::Value(platform::Array::make())}}));
    EXPECT_EQ(pages->citys()[1]->labels()[0]->text(), kIndexNoData);

    // Removing the last page while it shows shows the new last one; the only one leaves 0.
    pages->setContentOffset(platform::ui::CGPointMake(320, 0));
    mgr()->removeCity(city(kSixDaysCode, ""));
    EXPECT_EQ(pages->contentOffset().x, 0);
    EXPECT_EQ(pages->contentSize().width, 320);
    mgr()->removeCity(city(kBeijingCode, ""));
    EXPECT_TRUE(pages->citys().empty());
    EXPECT_EQ(pages->contentOffset().x, 0);
    EXPECT_EQ(pages->contentSize().width, 0);
}

TEST_F(WeatherForecastScreenTest, StandAloneIndexScreen) {
    auto empty = show(WeatherIndexViewController::create());
    // With no stored city, the screen shows a label with kNoCityText.
    ASSERT_TRUE(empty->emptyLabel());
    EXPECT_EQ(empty->emptyLabel()->text(), kNoCityText);

    ASSERT_TRUE(mgr()->addCity(city(kBeijingCode, "北京")));
    ASSERT_TRUE(mgr()->addCity(city(kSixDaysCode, "长沙")));
    auto screen = show(WeatherIndexViewController::create());
    EXPECT_FALSE(screen->emptyLabel());
    // The title is the shown city's name followed by the index suffix. A 200-point drag to the
    // left must bring the second city's page and its title.
    EXPECT_EQ(screen->title(), "北京天气指数");
    ASSERT_TRUE(
        platform::ui::Automation::dragScrollViewBy(screen->IndexScrollView(), platform::ui::CGSizeMake(-200, 0)));
    waitFor([&] { return screen->title() == "长沙天气指数"; }, "the second page's title");
}

}  // namespace
