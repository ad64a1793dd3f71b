// The city manager and the two pickers on a real store against the fixture backend: the grid,
// edit mode with its shaking tiles, removal through the manager, and adding through the
// pickers (duplicate, stored, failed insert), with the province search.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/CAKeyframeAnimation.h"
#include "platform/ui/CALayer.h"
#include "platform/ui/UITableViewCell.h"
#include "src/app/weather/screens/ChooseCityViewController.h"
#include "src/app/weather/screens/ChooseProvinceViewController.h"
#include "src/app/weather/screens/CityManagementController.h"
#include "src/app/weather/screens/CityPicking.h"
#include "src/common/ext/BIndicator.h"
#include "tests/src/app/weather/screens/WeatherScreenFixture.h"

namespace {

using namespace app::weather;
using app::weather::test::kBeijingCode;
using app::weather::test::kSixDaysCode;
using platform::ui::Automation;

// Fixture for the city manager and its two pickers, built on WeatherScreenFixture. Its helpers
// show the manager, read the indicator message, open the province picker, wait out a message, and
// check a tile for its shake animation.
class CityManagementTest : public app::weather::test::WeatherScreenFixture {
protected:
    std::shared_ptr<CityManagementController> showManager() { return show(CityManagementController::create()); }
    // Returns the whole screen dump only while a BIndicator overlay is up, and an empty string
    // otherwise, so a find for a message text fails when no message shows.
    static std::string overlayText() {
        auto overlay = common::ext::BIndicator::currentOverlay();
        return overlay ? platform::ui::Automation::dumpScreen() : std::string();
    }
    // The province picker pushed by "+".
    std::shared_ptr<ChooseProvinceViewController> openProvincePicker(
        const std::shared_ptr<CityManagementController>& manager) {
        // Calls the "+" action directly with a null sender, as a tap would. The province picker is
        // then expected on top of the navigation stack.
        manager->addCity(nullptr);
        auto picker = std::dynamic_pointer_cast<ChooseProvinceViewController>(navigation->topViewController());
        EXPECT_TRUE(picker);
        // Loads the picker's view so that its table and search bar exist before a test reads or
        // taps them. On a failed cast it returns null and skips the load.
        if (picker) picker->view();
        return picker;
    }
    static void dismissMessage() {
        // Starts the fade-out, then pumps for up to 5 seconds until no overlay is left, so the
        // next tap reaches the rows and not the message box.
        common::ext::BIndicator::fadeOut();
        tvapp::test::pumpUntil([] { return !common::ext::BIndicator::currentOverlay(); }, 5);
    }
    // A tile counts as shaking only while its layer still holds an animation under
    // kShakeAnimationKey.
    static bool shakes(const CityPreView& tile) { return tile.layer()->animationForKey(kShakeAnimationKey) != nullptr; }
};

TEST_F(CityManagementTest, FiveCitiesMakeTwoRowsWithThePlusButtonSixth) {
    // Each code is also used as the city's name, so the name label on each tile is compared
    // against its code.
    const char* codes[] = {"101010100", "101010200", "101010300", "101020100", "101020200"};
    for (const char* code : codes) ASSERT_TRUE(mgr()->addCity(city(code, code)));
    auto manager = showManager();
    EXPECT_EQ(manager->title(), "City Management");
    const double width = manager->view()->bounds().size.width;
    // Three tiles share the width after 24 points of margins and gaps. For a width of 320, s =
    // (320 - 24) / 3 ≈ 98.67.
    const double s = (width - 24) / 3;
    EXPECT_DOUBLE_EQ(manager->sizeOfPreView(), s);
    ASSERT_EQ(manager->citys().size(), 5u);
    for (size_t k = 0; k < 5; ++k) {
        const auto f = manager->citys()[k]->frame();
        // Column is k % 3 and row is k / 3, each step s + 3 wide, starting at x 15 and y 10. Tile
        // k = 4 lands in column 1 of row 1: x = 15 + 101.67 and y = 10 + 101.67.
        EXPECT_DOUBLE_EQ(f.origin.x, 15 + double(k % 3) * (s + 3)) << k;
        EXPECT_DOUBLE_EQ(f.origin.y, 10 + double(k / 3) * (s + 3)) << k;
        EXPECT_DOUBLE_EQ(f.size.width, s);
        EXPECT_DOUBLE_EQ(f.size.height, s);
        EXPECT_EQ(manager->citys()[k]->nameLabel->text(), codes[k]);
    }
    const auto plus = manager->addView()->frame();
    // The "+" takes the sixth slot, column 2 of row 1. It is 10 smaller than a tile each way and
    // sits 10 lower than that slot's top, but not further right.
    EXPECT_DOUBLE_EQ(plus.origin.x, 15 + 2 * (s + 3));
    EXPECT_DOUBLE_EQ(plus.origin.y, 10 + (s + 3) + 10);
    EXPECT_DOUBLE_EQ(plus.size.width, s - 10);
    EXPECT_DOUBLE_EQ(plus.size.height, s - 10);
}

TEST_F(CityManagementTest, EditModeShakesTilesAndRemovalFollowsTheManager) {
    ASSERT_TRUE(mgr()->addCity(city(kBeijingCode, "北京")));
    ASSERT_TRUE(mgr()->addCity(city(kSixDaysCode, "长沙")));
    auto manager = showManager();
    ASSERT_EQ(manager->citys().size(), 2u);
    for (const auto& tile : manager->citys()) {
        // Outside edit mode every remove button is hidden and no tile shakes.
        EXPECT_TRUE(tile->btn->isHidden());
        EXPECT_FALSE(shakes(*tile));
    }
    // The remove button: the image plus 10 each way, past the box's top right corner by 15.
    const auto inner = manager->citys()[0]->container->frame();
    const auto remove = manager->citys()[0]->btn->frame();
    EXPECT_EQ(remove.size.width, 30);
    EXPECT_EQ(remove.size.height, 30);
    EXPECT_DOUBLE_EQ(remove.origin.x + remove.size.width, inner.origin.x + inner.size.width + 15);
    EXPECT_DOUBLE_EQ(remove.origin.y, inner.origin.y - 15);

    // The edit button's action is called with a null sender. The bar button's tag then reads 1 in
    // edit mode and 0 outside it, as the later checks show, and the "+" is hidden while editing.
    manager->tapEditBtn(nullptr);
    EXPECT_EQ(manager->editBarButton()->tag(), 1);
    EXPECT_TRUE(manager->addView()->isHidden());
    for (const auto& tile : manager->citys()) {
        EXPECT_FALSE(tile->btn->isHidden());
        ASSERT_TRUE(shakes(*tile));
        auto shake = std::dynamic_pointer_cast<platform::ui::CAKeyframeAnimation>(
            tile->layer()->animationForKey(kShakeAnimationKey));
        ASSERT_TRUE(shake);
        EXPECT_EQ(shake->keyPath(), "transform.rotation");
        // Each shake is a 0.09 s rotation that plays back in reverse.
        EXPECT_DOUBLE_EQ(shake->duration(), 0.09);
        EXPECT_TRUE(shake->autoreverses());
    }
    // Pumps for 0.3 s with a condition that never holds, so the wait always runs to its timeout.
    // That is over three shake durations, and the animation must still be attached afterwards.
    tvapp::test::pumpUntil([] { return false; }, 0.3);
    EXPECT_TRUE(shakes(*manager->citys()[0])) << "the shake never ends by itself";

    // A tile added in edit mode comes without its shake.
    ASSERT_TRUE(mgr()->addCity(city("101020100", "上海")));
    ASSERT_EQ(manager->citys().size(), 3u);
    EXPECT_FALSE(shakes(*manager->citys()[2]));

    // The remove button asks the manager; the tile goes when the manager says so.
    ASSERT_TRUE(Automation::tapView(manager->citys()[0]->btn));
    ASSERT_EQ(manager->citys().size(), 2u);
    EXPECT_EQ(*manager->citys()[0]->city()->code, kSixDaysCode);
    EXPECT_EQ(mgr()->userCities().size(), 2u);
    EXPECT_DOUBLE_EQ(manager->citys()[0]->frame().origin.x, 15);

    // A long press leaves edit mode, and another enters it again.
    ASSERT_TRUE(Automation::longPressView(manager->citys()[0]->container));
    EXPECT_EQ(manager->editBarButton()->tag(), 0);
    EXPECT_FALSE(manager->addView()->isHidden());
    for (const auto& tile : manager->citys()) {
        EXPECT_TRUE(tile->btn->isHidden());
        EXPECT_FALSE(shakes(*tile));
    }
    ASSERT_TRUE(Automation::longPressView(manager->citys()[1]->container));
    EXPECT_EQ(manager->editBarButton()->tag(), 1);
    for (const auto& tile : manager->citys()) EXPECT_TRUE(shakes(*tile));
}

TEST_F(CityManagementTest, TilesShowTheFirstDayWhenItArrives) {
    ASSERT_TRUE(mgr()->addCity(city(kSixDaysCode, "长沙")));
    auto manager = showManager();
    waitForDays(kSixDaysCode, 6);
    const auto& tile = manager->citys().at(0);
    EXPECT_EQ(tile->tempLabel->text(), mgr()->userCities()[0]->weathers[0]->temp.value_or("<none>"));
    EXPECT_FALSE(tile->tempLabel->text().empty());
}

TEST_F(CityManagementTest, PickersAddNewCitiesAndKeepDuplicatesAndFailures) {
    ASSERT_TRUE(mgr()->addCity(city(kBeijingCode, "北京")));
    auto manager = showManager();
    auto picker = openProvincePicker(manager);
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->title(), "Province");
    ASSERT_FALSE(picker->provinces().empty());

    // A duplicate: the message, and the picker stays.
    auto beijing = WeatherProvince::create();
    for (const auto& p : picker->provinces())
        if (p->key == std::optional<std::string>("beijing")) beijing = p;
    ASSERT_TRUE(beijing->key);
    picker->viewProvince(beijing);
    auto cities = std::dynamic_pointer_cast<ChooseCityViewController>(navigation->topViewController());
    ASSERT_TRUE(cities);
    cities->view();
    EXPECT_EQ(cities->title(), "City");
    ASSERT_FALSE(beijing->cities.empty());
    // newRow starts at the list's size as a "not found" mark. The loop sets duplicateRow to the
    // row holding the stored Beijing code, and newRow to the first row with any other code.
    size_t duplicateRow = 0, newRow = beijing->cities.size();
    for (size_t i = 0; i < beijing->cities.size(); ++i) {
        if (beijing->cities[i]->code == std::optional<std::string>(kBeijingCode)) duplicateRow = i;
        else if (newRow == beijing->cities.size()) newRow = i;
    }
    ASSERT_LT(newRow, beijing->cities.size());
    // Picking the stored city shows the duplicate message. The city list stays on top and nothing
    // is added.
    ASSERT_TRUE(Automation::tapRow(cities->tableView, int(duplicateRow)));
    EXPECT_NE(overlayText().find("This city has been added!"), std::string::npos) << overlayText();
    EXPECT_EQ(navigation->topViewController(), cities);
    dismissMessage();

    // A failing insert: its own message, the picker stays, nothing changes.
    ASSERT_TRUE(
        raw().executeUpdate("CREATE TRIGGER refuse_weather BEFORE INSERT ON queue WHEN NEW.domain='weather' "
                            "BEGIN SELECT RAISE(ABORT, 'refused by test'); END"));
    ASSERT_TRUE(Automation::tapRow(cities->tableView, int(newRow)));
    EXPECT_NE(overlayText().find("Added fail!"), std::string::npos) << overlayText();
    EXPECT_EQ(navigation->topViewController(), cities);
    EXPECT_EQ(manager->citys().size(), 1u);
    // Dropping the trigger lets the same row succeed on the next tap.
    ASSERT_TRUE(raw().executeUpdate("DROP TRIGGER refuse_weather"));
    dismissMessage();  // the box lies over the rows

    // A new city: stored, the message, back to the manager, where its tile is.
    ASSERT_TRUE(Automation::tapRow(cities->tableView, int(newRow)));
    EXPECT_NE(overlayText().find("Aadded OK!"), std::string::npos) << overlayText();
    EXPECT_EQ(navigation->topViewController(), manager);
    ASSERT_EQ(manager->citys().size(), 2u);
    EXPECT_EQ(manager->citys()[1]->city()->code, beijing->cities[newRow]->code);
    EXPECT_EQ(mgr()->userCities().size(), 2u);
}

TEST_F(CityManagementTest, ProvinceSearchListsProvincesAndCities) {
    auto manager = showManager();
    auto picker = openProvincePicker(manager);
    ASSERT_TRUE(picker);
    // The expected city count for "hunan" comes from the bundle's own table. It must be above one,
    // so that a search returning a single city cannot pass.
    const auto cityDict = WeatherCity::cityDict();
    size_t hunanCities = 0;
    for (const auto& [key, list] : cityDict)
        if (key == "hunan") hunanCities = list.size();
    ASSERT_GT(hunanCities, 1u);

    const struct {
        const char* text;
        size_t provinces;
        size_t cities;
    } cases[] = {{"hunan", 1, hunanCities}, {"HUNAN", 1, hunanCities}, {"", 0, 0}, {"zzzz", 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(picker->searchFromCity(c.text).size(), c.cities);
        EXPECT_EQ(picker->searchFromProvince(c.text).size(), c.provinces);
    }

    // Typing shows the results table with both sections, recomputed at every count.
    auto results = picker->searchDisplayController->searchResultsTableView();
    ASSERT_TRUE(Automation::typeText(picker->searchBar->searchField(), "hunan"));
    EXPECT_TRUE(picker->searchDisplayController->isActive());
    ASSERT_TRUE(results->superview());
    EXPECT_EQ(results->numberOfSections(), 2);
    // Section 0 lists the matching provinces and section 1 their cities: one province and all of
    // hunan's cities.
    EXPECT_EQ(results->numberOfRowsInSection(0), 1);
    EXPECT_EQ(results->numberOfRowsInSection(1), int(hunanCities));
    // Clearing the text ends the search and takes the results table off screen.
    picker->searchBar->setText("");
    EXPECT_FALSE(picker->searchDisplayController->isActive());
    EXPECT_FALSE(results->superview());

    // A city found by the search is added from the results.
    picker->searchBar->setText("Changsha");
    // "Changsha" matches one city and no province.
    ASSERT_EQ(results->numberOfRowsInSection(1), 1);
    // No province matches: that section shows no header over the cities' one.
    EXPECT_EQ(results->numberOfRowsInSection(0), 0);
    // An empty province section gets a zero-height header and an empty title, while the cities'
    // section keeps a visible header.
    EXPECT_EQ(results->rectForHeaderInSection(0).size.height, 0);
    EXPECT_EQ(picker->titleForHeaderInSection(*results, 0), "");
    EXPECT_GT(results->rectForHeaderInSection(1).size.height, 0);
    EXPECT_FALSE(picker->titleForHeaderInSection(*results, 1).empty());
    // Taps row 0 of section 1, the found city. This adds it and returns straight to the manager,
    // with no message check in between.
    ASSERT_TRUE(Automation::tapRow(results, 0, 1)) << Automation::dumpScreen();
    EXPECT_EQ(navigation->topViewController(), manager);
    ASSERT_EQ(manager->citys().size(), 1u);
    EXPECT_EQ(manager->citys()[0]->city()->code, std::optional<std::string>(kSixDaysCode));
}

}  // namespace
