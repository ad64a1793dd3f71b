/*
 * Shows a user record as a grouped table of five rows with no request made. create stores the
 * record, viewDidLoad passes it through setUserInfo to set the title, and each table callback asks
 * rowContent for its row. Because cell and height both go through rowContent, a row is measured on
 * the same text it displays.
 */
#include "src/app/weibo/WeiboUserInfoViewController.h"

#include "platform/ui/UIFont.h"
#include "src/app/weibo/NoteCell.h"
#include "src/app/weibo/WeiboText.h"
#include "src/common/ext/TableView.h"

namespace app::weibo {

using namespace platform::ui;
using platform::Value;

namespace {

struct UserInfoRow {
    const char* caption;
    const char* key;
};

// Table order of the rows; only row 0, the verification, gets a fallback text in rowContent.
constexpr UserInfoRow kUserInfoRows[] = {
    {"新浪认证", "verified_reason"}, {"所在地", "location"},    {"自我介绍", "description"},
    {"粉丝", "followers_count"},     {"关注", "friends_count"},
};
// Element count (5), used both as the row count and as the range check in rowContent.
constexpr int kUserInfoRowCount = sizeof kUserInfoRows / sizeof kUserInfoRows[0];
constexpr const char* kUserInfoNotVerified = "暂无认证";
constexpr const char* kUserInfoCellIdentifier = "NoteCell";

}  // namespace

std::shared_ptr<WeiboUserInfoViewController> WeiboUserInfoViewController::create(Value userInfo) {
    auto screen = make<WeiboUserInfoViewController>();
    screen->setTableStyle(UITableViewStyleGrouped);
    screen->userInfo_ = std::move(userInfo);
    return screen;
}

void WeiboUserInfoViewController::viewDidLoad() {
    AppBaseTableViewController::viewDidLoad();
    setUserInfo(userInfo_);
}

void WeiboUserInfoViewController::setUserInfo(const Value& userInfo) {
    userInfo_ = userInfo;
    const auto picture = weiboPictureAddress(userInfo_["profile_image_url"]);
    setTitleWithImageURL(weiboText(userInfo_["screen_name"]),
                         picture ? std::optional<std::string_view>(*picture) : std::nullopt);
}

std::pair<std::string, Value> WeiboUserInfoViewController::rowContent(const Value& userInfo, int row) {
    // A row outside 0..4 gives an empty caption and an absent value instead of reading past the
    // table.
    if (row < 0 || row >= kUserInfoRowCount) return {};
    const UserInfoRow& shown = kUserInfoRows[row];
    // A record that is not a dictionary gives every row an absent value.
    Value value = userInfo.isDictionary() ? userInfo[shown.key] : Value();
    // A null in the record becomes the same absent Value as a missing key, so the fallback below
    // covers both.
    if (value.isNull()) value = Value();
    if (row == 0 && value.isNil()) value = Value(kUserInfoNotVerified);
    return {shown.caption, value};
}

int WeiboUserInfoViewController::numberOfRowsInSection(UITableView&, int) { return kUserInfoRowCount; }

std::shared_ptr<UITableViewCell> WeiboUserInfoViewController::cellForRowAtIndexPath(UITableView& table,
                                                                                    const NSIndexPathRef& indexPath) {
    // A dequeued cell that is not a NoteCell, or no cell at all, leads to a new NoteCell being
    // made.
    auto cell = std::dynamic_pointer_cast<NoteCell>(table.dequeueReusableCellWithIdentifier(kUserInfoCellIdentifier));
    if (!cell) cell = NoteCell::create(kUserInfoCellIdentifier);
    cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    auto [caption, value] = rowContent(userInfo_, indexPath->row());
    cell->setTitle(caption);
    cell->setDescription(value);
    return cell;
}

CGFloat WeiboUserInfoViewController::heightForRowAtIndexPath(UITableView& table, const NSIndexPathRef& indexPath) {
    const std::string value = weiboText(rowContent(userInfo_, indexPath->row()).second);
    // Estimated width of the value column: a 320-point table gives (320 − 20) × 0.7 − 5 = 205.
    const double width = (table.bounds().size.width - 20) * 0.7 - 5;
    // The value's height in bold 16 at that width, plus 24 for the cell's padding.
    return weiboTextHeight(value, width, UIFont::boldSystemFontOfSize(16)) + 24;
}

}  // namespace app::weibo
