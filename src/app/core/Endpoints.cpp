/*
 * Builds each backend and microblog-provider address by appending a fixed path to one of three
 * base address settings. Each public function picks its base through one of the three private
 * helpers. Those helpers call ApiBaseURL(), SnsApiBaseURL() or SinaApiBaseURL() again on every
 * call, so nothing is cached here and a changed setting shows in the next address. Paths carry
 * only their fixed query part; callers add any further parameters.
 */
#include "src/app/core/Endpoints.h"

#include "src/app/core/BackendSettings.h"

namespace app::core::endpoints {

namespace {

// Plain concatenation with no separator added: for a base B, config() answers B + "/config.php",
// so a base that ends in "/" gives a doubled slash.
std::string endpointsOnApi(const char* path) { return ApiBaseURL() + path; }
std::string endpointsOnSnsApi(const char* path) { return SnsApiBaseURL() + path; }
std::string endpointsOnSinaApi(const char* path) { return SinaApiBaseURL() + path; }

}  // namespace

std::string config() { return endpointsOnApi("/config.php"); }
// The trailing "?" lets a caller append query pairs directly. comments() and feedback() share one
// path and differ only by it.
std::string about() { return endpointsOnApi("/mod/about/?"); }
std::string comments() { return endpointsOnApi("/mod/comment/"); }
std::string feedback() { return endpointsOnApi("/mod/comment/?"); }
std::string login() { return endpointsOnApi("/mod/member/login.php"); }
std::string registration() { return endpointsOnApi("/mod/member/register.php"); }
std::string weather() { return endpointsOnApi("/mod/weather/"); }
std::string newsList() { return endpointsOnApi("/mod/news/query.php"); }
std::string newsTypes() { return endpointsOnApi("/mod/news/category.php?type"); }
std::string vodList() { return endpointsOnApi("/mod/vod/query.php"); }
// Already carries a query, so further parameters must follow with "&", not "?".
std::string vodRecommend() { return endpointsOnApi("/mod/vod/query.php?q=recommend"); }
std::string vodCategories() { return endpointsOnApi("/mod/vod/category.php"); }
std::string vodTypes() { return endpointsOnApi("/mod/vod/category.php?type"); }
std::string reportCategories() { return endpointsOnApi("/mod/ugc/category.php?mod=report"); }
std::string reportRecords() { return endpointsOnApi("/mod/ugc/?mod=report"); }
std::string reportStatis() { return endpointsOnApi("/mod/ugc/statis.php"); }
std::string reportBlock() { return endpointsOnApi("/mod/ugc/block.php"); }

std::string device() { return endpointsOnSnsApi("/mod/device/ios.php"); }
std::string sinaRedirect() { return endpointsOnSnsApi("/mod/sns/callback.php"); }
std::string snsFriends() { return endpointsOnSnsApi("/mod/sns/friends.php"); }
std::string snsFeeds() { return endpointsOnSnsApi("/mod/sns/feeds.php"); }
std::string snsStatus() { return endpointsOnSnsApi("/mod/sns/status.php"); }
std::string snsComments() { return endpointsOnSnsApi("/mod/sns/comments.php"); }

std::string sinaStatusUpdate() { return endpointsOnSinaApi("/2/statuses/update.json"); }
std::string sinaStatusRepost() { return endpointsOnSinaApi("/2/statuses/repost.json"); }
std::string sinaCommentCreate() { return endpointsOnSinaApi("/2/comments/create.json"); }
std::string sinaHomeTimeline() { return endpointsOnSinaApi("/2/statuses/home_timeline.json"); }
std::string sinaUserTimeline() { return endpointsOnSinaApi("/2/statuses/user_timeline.json"); }
std::string sinaCommentsShow() { return endpointsOnSinaApi("/2/comments/show.json"); }
std::string sinaStatusShow() { return endpointsOnSinaApi("/2/statuses/show.json"); }

}  // namespace app::core::endpoints
