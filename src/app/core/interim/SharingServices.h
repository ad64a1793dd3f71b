#pragma once
// Stand-ins of the Tencent Weibo and Renren sharers, reached by class name ("ShareTencentWeibo",
// "ShareRenRen") and driven through the Sharer operations. They hold no consumer key or
// session: authorisation is whatever a test scripted (InterimCalls).
#include <memory>
#include <string>

#include "src/app/core/interim/Sharing.h"

namespace app::core::interim {

class ShareTencentWeibo final : public Sharer {
public:
    static std::shared_ptr<ShareTencentWeibo> create() { return std::make_shared<ShareTencentWeibo>(); }
    std::string className() const override { return "ShareTencentWeibo"; }
};

class ShareRenRen final : public Sharer {
public:
    static std::shared_ptr<ShareRenRen> create() { return std::make_shared<ShareRenRen>(); }
    std::string className() const override { return "ShareRenRen"; }
};

}  // namespace app::core::interim
