#pragma once
// MediaListViewController: the paged, cached list a content module opens on (news, video), the
// base of the modules' list screens. The rows are those of the list's group in the media table
// (group id: the MD5 of the list address with `param`); the network only refills the group.
//
// Opening shows the stored rows at once and refetches only when the group is empty or older
// than an hour ("update_<gid>"). Pages are fetched by 10 from the number of rows held; a failed
// or unusable page keeps the rows and shows "Network connection failed!". Row 0 is the hot
// carousel when the hot address is an http(s) address; the last row is the load-more row while
// more may follow. Type tabs above the list rewrite the list and hot addresses of `config`.
//
// Downloaded row pictures are written back into `data5` of the item whose row asked for them,
// so later displays read the file. Main thread only.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "src/app/media/views/MediaHotView.h"
#include "src/app/media/views/MediaTypeView.h"
#include "src/common/ext/AppBaseTableViewController.h"

namespace platform::net {
class Url;
}

namespace app::media {

class MediaApi;

// Pool key of the page request.
inline constexpr const char* kLoadMediasKey = "load_medias";
inline constexpr const char* kHotCellIdentifier = "MediaHotView";

class MediaListViewController : public common::ext::AppBaseTableViewController,
                                public MediaTypeViewDelegate,
                                public MediaHotViewDelegate {
public:
    static constexpr platform::ui::CGFloat kHotRowHeight = 160;
    static constexpr platform::ui::CGFloat kItemRowHeight = 80;
    static constexpr platform::ui::CGFloat kMoreRowHeight = 48;
    static constexpr platform::ui::CGFloat kTypeBarHeight = 44;
    // A group older than this is fetched again on opening.
    static constexpr double kFreshSeconds = 3600;
    static constexpr int kPageSize = 10;

    void viewDidLoad() override;
    void reset() override;

    // The addresses: the configuration's (subclasses may give defaults).
    virtual std::optional<std::string> typeApi() const;
    virtual std::optional<std::string> listApi() const;
    virtual std::optional<std::string> hotApi() const;
    // MD5 of the list address with `param`; none without a list address. Lists of a fixed
    // group (favourites) answer that group.
    virtual std::optional<std::string> gid() const;
    bool hasHotMedia() const;
    std::shared_ptr<MediaApi> mediaApi() const;
    // The list address with `param` and "offset" (nothing calls it).
    std::optional<platform::net::Url> requestURL() const;

    // Adds the type bar above the list (once) and loads its levels; only for http(s) addresses.
    void addTypeView(const std::optional<std::string>& typeApi);
    // Shows the group from the table; refetches when it is empty or stale.
    virtual void reload();
    void update() override;
    void loadMore() override;
    void loadFromOffset();
    void requestFinished();
    bool handlesCacheImage() const override { return true; }
    void cacheImageForIndexPath(const std::string& localPath, const platform::ui::NSIndexPathRef& indexPath) override;

    // Rows: the carousel (with hot items), the items, the load-more row (while more may follow).
    virtual int totalRows() const;
    int numberOfRowsInSection(platform::ui::UITableView&, int) override { return totalRows(); }
    platform::ui::CGFloat heightForRowAtIndexPath(platform::ui::UITableView&,
                                                  const platform::ui::NSIndexPathRef&) override;
    std::shared_ptr<platform::ui::UITableViewCell> cellForRowAtIndexPath(platform::ui::UITableView& table,
                                                                         const platform::ui::NSIndexPathRef&) override;
    platform::ui::NSIndexPathRef willSelectRowAtIndexPath(platform::ui::UITableView&,
                                                          const platform::ui::NSIndexPathRef& indexPath) override;

    void mediaTypeViewDidSelected(MediaTypeView& view, const platform::DictRef& param) override;
    void mediaTypeViewWillShowWithTypes(MediaTypeView& view, const platform::ArrayRef& types) override;
    std::shared_ptr<common::http::HttpRequest> mediaTypeViewLoadTypes(MediaTypeView& view,
                                                                      const std::string& api) override;
    void mediaHotViewDidSelectedItem(MediaHotView& view, const MediaRef& item) override;
    std::shared_ptr<common::http::HttpRequest> mediaHotViewLoadHotList(MediaHotView& view, const std::string& api,
                                                                       const std::optional<std::string>& gid) override;
    // The carousel's hot list: the first page of `api` stored under `gid`, then the view's setup
    // (or hotListFailed). Any carousel owner loads it so.
    static std::shared_ptr<common::http::HttpRequest> loadCarousel(MediaHotView& view, const std::string& api,
                                                                   const std::optional<std::string>& gid);
    virtual void tabBarDidSelectItem(const platform::Value& item);

    const platform::DictRef& param() const noexcept { return param_; }
    // Keeps a mutable copy.
    void setParam(const platform::DictRef& param);
    const platform::Value& actions() const noexcept { return actions_; }
    void setActions(platform::Value actions) { actions_ = std::move(actions); }
    int offset() const noexcept { return offset_; }
    const std::shared_ptr<MediaHotView>& hotView() const noexcept { return hotView_; }
    bool hasMore() const;

    std::string className() const override { return "MediaListViewController"; }

private:
    struct WantedPicture {
        int mediaId = 0;
        std::string pic;
    };
    bool isStale(const std::string& gid) const;
    void setHasMore(bool hasMore);
    void layoutTableBelow(platform::ui::CGFloat barHeight);
    std::shared_ptr<platform::ui::UITableViewCell> hotCell(platform::ui::UITableView& table);
    std::shared_ptr<platform::ui::UITableViewCell> itemCell(platform::ui::UITableView& table,
                                                            const platform::ui::NSIndexPathRef& indexPath);
    int itemIndex(int row) const { return row - (hasHotMedia() ? 1 : 0); }

    platform::DictRef param_;
    platform::Value actions_;
    int offset_ = 0;
    std::shared_ptr<MediaHotView> hotView_;
    // Set while a reload's update runs, when that reload's table started the carousel's load.
    bool hotLoadStartedByReload_ = false;
    // The item each row last asked a picture for, by row.
    std::map<int, WantedPicture> wantedPictures_;
};

}  // namespace app::media
