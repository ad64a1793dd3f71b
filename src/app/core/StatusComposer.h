#pragma once
// What the microblog's compose screen takes before it shows, so that a module opens it by its
// class name ("WeiboShareViewController" in the class registry) without including the module
// that holds it.
#include <optional>
#include <string>

namespace app::core {

// The post types a compose screen writes.
inline constexpr int kStatusComposeNew = 0;
inline constexpr int kStatusComposeComment = 1;
inline constexpr int kStatusComposeForward = 2;

class StatusComposer {
public:
    virtual ~StatusComposer() = default;
    // Before the view loads.
    virtual void setPostType(int type) = 0;
    virtual void setContent(std::optional<std::string> content) = 0;
};

}  // namespace app::core
