#include "src/app/core/Endpoints.h"

#include "src/app/core/BackendSettings.h"

namespace app::core::endpoints {

namespace {

std::string endpointsOnApi(const char* path) { return ApiBaseURL() + path; }
std::string endpointsOnSnsApi(const char* path) { return SnsApiBaseURL() + path; }

}  // namespace

std::string config() { return endpointsOnApi("/config.php"); }
std::string about() { return endpointsOnApi("/mod/about/?"); }
std::string comments() { return endpointsOnApi("/mod/comment/"); }
std::string feedback() { return endpointsOnApi("/mod/comment/?"); }
std::string login() { return endpointsOnApi("/mod/member/login.php"); }
std::string registration() { return endpointsOnApi("/mod/member/register.php"); }
std::string weather() { return endpointsOnApi("/mod/weather/"); }
std::string newsList() { return endpointsOnApi("/mod/news/query.php"); }
std::string newsTypes() { return endpointsOnApi("/mod/news/category.php?type"); }
std::string vodList() { return endpointsOnApi("/mod/vod/query.php"); }
std::string vodRecommend() { return endpointsOnApi("/mod/vod/query.php?q=recommend"); }
std::string vodCategories() { return endpointsOnApi("/mod/vod/category.php"); }
std::string vodTypes() { return endpointsOnApi("/mod/vod/category.php?type"); }
std::string reportCategories() { return endpointsOnApi("/mod/ugc/category.php?mod=report"); }
std::string reportRecords() { return endpointsOnApi("/mod/ugc/?mod=report"); }
std::string reportStatis() { return endpointsOnApi("/mod/ugc/statis.php"); }
std::string reportBlock() { return endpointsOnApi("/mod/ugc/block.php"); }

std::string device() { return endpointsOnSnsApi("/mod/device/ios.php"); }
std::string sinaRedirect() { return endpointsOnSnsApi("/mod/sns/callback.php"); }

}  // namespace app::core::endpoints
