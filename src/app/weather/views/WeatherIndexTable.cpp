/*
 * Lays out a fixed grid of nine life-index cells, each with an icon, a title and a value label,
 * and fills the values from one day's index. The cells are built once in initWithFrame from
 * kWeatherIndexCells. labels_ keeps the value labels in table order, so setWeather looks up each
 * value by the key at the same position.
 */
#include "src/app/weather/views/WeatherIndexTable.h"

#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImageView.h"

namespace app::weather {

using namespace platform::ui;

// Each entry holds the shown title, the icon image name and the key looked up in the day's index.
const std::array<WeatherIndexCell, 9> kWeatherIndexCells = {{
    {"穿衣", "weather_index_chuanyi", "index"},
    {"紫外线", "weather_index_ziwaixian", "index_uv"},
    {"旅游", "weather_index_travel", "index_tr"},
    {"洗车", "weather_index_xiche", "index_xc"},
    {"舒适度", "weather_index_shushi", "index_co"},
    {"晨练", "weather_index_chenlian", "index_cl"},
    {"晾晒", "weather_index_liangshai", "index_ls"},
    {"过敏", "weather_index_guomin", "index_ag"},
    {"48小时穿衣", "weather_index_chuanyi48", "index48"},
}};

namespace {
std::shared_ptr<UILabel> weatherIndexLabel(double y, double width, double fontSize) {
    auto label = UILabel::create(CGRectMake(0, y, width, 20));
    label->setFont(UIFont::systemFontOfSize(fontSize));
    label->setTextColor(UIColor::blackColor());
    label->setBackgroundColor(UIColor::clearColor());
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setNumberOfLines(1);
    return label;
}
}  // namespace

void WeatherIndexTable::initWithFrame(const CGRect& frame) {
    UIView::initWithFrame(frame);
    setBackgroundColor(UIColor::clearColor());
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // Three columns with 10-point margins and gaps take 40 points of the width. A width of 340
    // gives cells 100 wide.
    const double side = (frame.size.width - 40) / 3;
    for (size_t k = 0; k < kWeatherIndexCells.size(); ++k) addCell(k, side);
}

void WeatherIndexTable::addCell(size_t k, double side) {
    const size_t wholeRow = k / 3;  // rows of three cells
    const double column = double(k % 3), row = double(wholeRow);
    // Rows sit 120 apart with 110-high cells. With side 100, cell 4 is column 1, row 1, at (120,
    // 120).
    auto cell = UIView::create(CGRectMake(10 + column * (side + 10), row * 120, side, 110));
    auto icon = UIImageView::create(CGRectMake((side - 48) / 2, 5, 48, 48));
    icon->setImage(UIImage::imageNamed(kWeatherIndexCells[k].icon));
    cell->addSubview(icon);
    auto title = weatherIndexLabel(53, side, 12);
    title->setText(std::string(kWeatherIndexCells[k].title));
    cell->addSubview(title);
    auto value = weatherIndexLabel(78, side, 14);
    cell->addSubview(value);
    // Only the value labels are kept, and each one's position matches its table entry.
    labels_.push_back(value);
    addSubview(cell);
}

void WeatherIndexTable::setCity(const WeatherCityRef& city) {
    city_ = city;
    // Only the first day's index is shown. No city or no days sets every value to kIndexNoData.
    setWeather(city && !city->weathers.empty() ? city->weathers.front() : nullptr);
}

void WeatherIndexTable::setWeather(const WeatherRef& day) {
    weather_ = day;
    const WeatherIndexRef index = day ? day->index : nullptr;
    for (size_t k = 0; k < labels_.size(); ++k) {
        const auto value = index ? index->valueForKey(kWeatherIndexCells[k].key) : std::nullopt;
        // A missing index, a missing value or an empty value each show kIndexNoData.
        labels_[k]->setText(value && !value->empty() ? *value : kIndexNoData);
    }
}

}  // namespace app::weather
