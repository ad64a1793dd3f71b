#pragma once
// Stand-in of the microblog compose screen until its module lands: it keeps the post type and
// the text it is given. Main thread only.
#include <memory>
#include <string>

#include "src/common/ext/XUIViewController.h"

namespace app::core::interim {

// The compose screen: 0 a new status, 1 a comment, 2 a forward.
class WeiboShareViewController : public common::ext::XUIViewController {
public:
    static std::shared_ptr<WeiboShareViewController> create();
    int postType() const noexcept { return postType_; }
    void setPostType(int type) { postType_ = type; }
    const std::string& content() const noexcept { return content_; }
    void setContent(std::string content) { content_ = std::move(content); }
    std::string className() const override { return "WeiboShareViewController"; }

private:
    int postType_ = 0;
    std::string content_;
};

}  // namespace app::core::interim
