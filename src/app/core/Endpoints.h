#pragma once
// Endpoints: every address of the broadcaster's backend and of the microblog provider the
// application calls, each filled with its base address setting (ApiBaseURL, SnsApiBaseURL,
// SinaApiBaseURL; see BackendSettings). No other file writes a backend path; addresses the
// backend itself hands out (configuration entries, list replies) are used as given.
#include <string>

namespace app::core::endpoints {

// ---- ApiBaseURL ----
std::string config();            // "/config.php": the module grid's configuration
std::string about();             // "/mod/about/?": the about page
std::string comments();          // "/mod/comment/": comment pages (GET) and posts (form POST)
std::string feedback();          // "/mod/comment/?": feedback (form POST)
std::string login();             // "/mod/member/login.php"
std::string registration();      // "/mod/member/register.php"
std::string weather();           // "/mod/weather/": a city's forecast by "code"
std::string newsList();          // "/mod/news/query.php"
std::string newsTypes();         // "/mod/news/category.php?type"
std::string vodList();           // "/mod/vod/query.php"
std::string vodRecommend();      // "/mod/vod/query.php?q=recommend"
std::string vodCategories();     // "/mod/vod/category.php"
std::string vodTypes();          // "/mod/vod/category.php?type"
std::string reportCategories();  // "/mod/ugc/category.php?mod=report"
std::string reportRecords();     // "/mod/ugc/?mod=report": the list (GET) and a new record (form POST)
std::string reportStatis();      // "/mod/ugc/statis.php": the view counter
std::string reportBlock();       // "/mod/ugc/block.php": upload blocks

// ---- SnsApiBaseURL ----
std::string device();        // "/mod/device/ios.php": the push token's registration
std::string sinaRedirect();  // "/mod/sns/callback.php": the Sina login's redirect address
std::string snsFriends();    // "/mod/sns/friends.php": the station's microblog accounts
std::string snsFeeds();      // "/mod/sns/feeds.php": their statuses
std::string snsStatus();     // "/mod/sns/status.php": one status
std::string snsComments();   // "/mod/sns/comments.php": a status's comments

// ---- SinaApiBaseURL (the microblog provider's REST interface) ----
std::string sinaStatusUpdate();   // "/2/statuses/update.json": a new status (form POST)
std::string sinaStatusRepost();   // "/2/statuses/repost.json": a forward (form POST)
std::string sinaCommentCreate();  // "/2/comments/create.json": a comment (form POST)
std::string sinaHomeTimeline();   // "/2/statuses/home_timeline.json"
std::string sinaUserTimeline();   // "/2/statuses/user_timeline.json"
std::string sinaCommentsShow();   // "/2/comments/show.json"
std::string sinaStatusShow();     // "/2/statuses/show.json"

}  // namespace app::core::endpoints
