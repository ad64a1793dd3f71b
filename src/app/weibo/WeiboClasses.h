#pragma once
// The microblog module's classes in the class registry: "SinaEngine" (made with the
// application's keys and settings, SinaAppEngine), the stream as "WeiboRootViewController" and
// as "WeiboViewController" (the name the module table gives its tile), and the compose screen
// "WeiboShareViewController".
namespace app::weibo {

void registerWeiboClasses();

}  // namespace app::weibo
