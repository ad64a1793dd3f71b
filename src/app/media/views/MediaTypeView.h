#pragma once
// MediaTypeView: the bar of type tabs above a list, one HTabBarView row (32 points high) per
// level, each row choosing one value of one query parameter. Its levels come from a type
// address (setApi: the delegate, its screen, loads them and hands the reply to typesLoaded; the
// bar starts no load of its own) or are given (setItems). It reports the chosen parameters to
// its delegate: once for the levels' initial values, then for each tap, with only the tapped
// row's option.
//
// Level dictionary: "key" (the parameter name, optional), "value" (the value selected at
// first, compared as text), "options" (dictionaries with "name", "value" and further keys).
// A type reply is one level or an array of levels.
//
// Main thread only. A newer setApi, and the view going away, cancel the screen's running request
// with its blocks dropped, so no rows are built from a late reply.
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/UIView.h"
#include "src/app/media/views/HTabBarView.h"

namespace common::http {
class HttpRequest;
}

namespace app::media {

class MediaTypeView;

// The bar's owner; held weakly.
class MediaTypeViewDelegate {
public:
    virtual ~MediaTypeViewDelegate() = default;
    // The parameters of the current selection.
    virtual void mediaTypeViewDidSelected(MediaTypeView& view, const platform::DictRef& param) = 0;
    // Before rows are built from a loaded reply: the levels.
    virtual void mediaTypeViewWillShowWithTypes(MediaTypeView& view, const platform::ArrayRef& types) {
        (void)view;
        (void)types;
    }
    // setApi: starts the load of the levels at `api` and answers its request; the reply goes
    // to view.typesLoaded. A delegate that loads nothing answers null.
    virtual std::shared_ptr<common::http::HttpRequest> mediaTypeViewLoadTypes(MediaTypeView& view,
                                                                              const std::string& api) {
        (void)view;
        (void)api;
        return nullptr;
    }
};

class MediaTypeView : public platform::ui::UIView, public HTabBarViewDelegate {
public:
    static constexpr platform::ui::CGFloat kRowHeight = 32;

    static std::shared_ptr<MediaTypeView> create(const platform::ui::CGRect& frame) {
        return make<MediaTypeView>(frame);
    }
    ~MediaTypeView() override;
    void initWithFrame(const platform::ui::CGRect& frame) override;
    void awakeFromNib() override;
    // The backing layer is a gradient layer.
    platform::ui::CALayerRef makeLayer() const override;

    // Has the delegate load the levels from the address (the stored copy answers when the load
    // fails); a failed, empty or unusable reply leaves the bar as it was.
    void setApi(const std::string& api);
    // A loaded type reply: one level or an array of levels. True when it held levels to show
    // (and so is kept for later failed loads).
    bool typesLoaded(const platform::Value& reply);
    const std::string& api() const noexcept { return api_; }
    const std::shared_ptr<common::http::HttpRequest>& request() const noexcept { return request_; }

    // Replaces the rows with one per level dictionary; the frame becomes (x, 0, width, 32 x n).
    void setItems(const platform::ArrayRef& levels);
    // The rows in level order.
    const std::vector<std::shared_ptr<HTabBarView>>& rows() const noexcept { return rows_; }
    // The parameters last reported.
    const platform::DictRef& param() const noexcept { return param_; }

    std::shared_ptr<MediaTypeViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<MediaTypeViewDelegate>& delegate) { delegate_ = delegate; }
    const platform::ui::UIColorRef& selecteColor() const noexcept { return selecteColor_; }
    // Tints the rows, those already built too.
    void setSelecteColor(platform::ui::UIColorRef color);

    // A tap in row `tabBar`: the option's keys, its "value" under the row's key when it has one.
    void tabBarDidSelectItem(HTabBarView& tabBar, const platform::DictRef& item) override;
    // Reports the parameters to the delegate.
    void didSelectItem(const platform::DictRef& param);

    // Paints the bar's gradient and shadow.
    void setLayer();

    std::string className() const override { return "MediaTypeView"; }

private:
    void setup();
    void cancelRequest();
    void removeRows();
    void addRow(size_t level, const platform::Dictionary& options);

    std::shared_ptr<common::http::HttpRequest> request_;
    std::string api_;
    platform::DictRef param_;
    std::weak_ptr<MediaTypeViewDelegate> delegate_;
    platform::ui::UIColorRef selecteColor_;
    std::vector<std::shared_ptr<HTabBarView>> rows_;
};

}  // namespace app::media
