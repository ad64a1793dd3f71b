#pragma once
// VodHistoryViewController: the videos the viewer has played ("video_history"), most recently
// played first (ties: the newer row first), each with the position reached as "watched: <time>"
// (nothing for a video never played on). The list is read from the store on every appearance,
// so a video just played shows at the top. "Clear" empties the history. A row or its play
// button plays the video again. Main thread only.
#include <memory>
#include <string>

#include "platform/ui/UITableView.h"
#include "src/app/media/Media.h"
#include "src/app/vod/VodBaseViewController.h"

namespace platform::ui {
class UIButton;
}
namespace common::ext {
class TableView;
}

namespace app::vod {

class VodHistoryViewController : public VodBaseViewController,
                                 public platform::ui::UITableViewDataSource,
                                 public platform::ui::UITableViewDelegate {
public:
    static constexpr platform::ui::CGFloat kRowHeight = 52;

    static std::shared_ptr<VodHistoryViewController> create() { return make<VodHistoryViewController>(); }
    ~VodHistoryViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void reset() override;

    // Empties the history and shows it.
    void clear(platform::Object* sender);
    // The item of a row, newest first.
    static media::MediaRef historyItemAt(int row);
    // A row's play button: the item of the row of its tag.
    void play(platform::ui::UIButton* sender);

    int numberOfRowsInSection(platform::ui::UITableView&, int) override;
    platform::ui::CGFloat heightForRowAtIndexPath(platform::ui::UITableView&,
                                                  const platform::ui::NSIndexPathRef&) override {
        return kRowHeight;
    }
    std::shared_ptr<platform::ui::UITableViewCell> cellForRowAtIndexPath(
        platform::ui::UITableView& table, const platform::ui::NSIndexPathRef& indexPath) override;
    void didSelectRowAtIndexPath(platform::ui::UITableView& table,
                                 const platform::ui::NSIndexPathRef& indexPath) override;

    const std::shared_ptr<common::ext::TableView>& tableView() const noexcept { return tableView_; }

    std::string className() const override { return "VodHistoryViewController"; }

private:
    std::shared_ptr<common::ext::TableView> tableView_;
};

// "watched: <time>" for the seconds played; empty when nothing was played.
std::string vodWatchedText(float playedSeconds);

}  // namespace app::vod
