#pragma once
// LiveEpgTableCell: one programme of the guide screen (subtitle style), keeping the programme
// it shows.
#include <memory>
#include <string>

#include "platform/ui/UITableViewCell.h"
#include "src/app/live/TVEpg.h"

namespace app::live {

inline constexpr const char* kLiveEpgTableCellIdentifier = "LiveEpgTableCell";

class LiveEpgTableCell : public platform::ui::UITableViewCell {
public:
    static std::shared_ptr<LiveEpgTableCell> create() {
        return makeCell<LiveEpgTableCell>(platform::ui::UITableViewCellStyleSubtitle, kLiveEpgTableCellIdentifier);
    }
    const TVEpgRef& epg() const noexcept { return epg_; }
    void setEpg(TVEpgRef epg) { epg_ = std::move(epg); }

    std::string className() const override { return "LiveEpgTableCell"; }

private:
    TVEpgRef epg_;
};

}  // namespace app::live
