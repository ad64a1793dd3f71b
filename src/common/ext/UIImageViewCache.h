#pragma once
// An image view's picture loaded from an address through the shared download cache (prefer a
// cached copy, permanent storage), shown when it arrives on the main thread. Each view has at
// most one load: a new call cancels the previous one, and a load never outlives its view
// (the view is held weakly), so an older picture never replaces a newer one. Failures leave
// the view as it is. Main thread only.
#include <memory>
#include <optional>
#include <string_view>

namespace platform::ui {
class UIImageView;
}

namespace common::ext {

void setImageURL(const std::shared_ptr<platform::ui::UIImageView>& view, std::optional<std::string_view> url);

}  // namespace common::ext
