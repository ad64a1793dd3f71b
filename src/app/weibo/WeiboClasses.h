#pragma once
// The microblog module's classes in the class registry: "SinaEngine" (made with the
// application's keys and settings, SinaAppEngine).
namespace app::weibo {

void registerWeiboClasses();

}  // namespace app::weibo
