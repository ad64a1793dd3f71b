#pragma once
// ReportDetailViewController: one report (layout "ReportDetailViewController"): its photo (full
// screen on a tap) or its video (played on a tap), text, address ("--" without one), date,
// author and the view count as received. A report the backend knows (it has a sid) gets the
// comment, favourite and share bar, is counted once per opening ("statis.php", "view") and may
// be a favourite (rows "report_favorite" / sid); a report of the user's not yet uploaded shows
// no bar and sends nothing.
//
// Local files are shown or played only from the application's media folder ("cache_image"):
// a text naming any other path shows and plays nothing. Web addresses are http or https.
// Share texts: the e-mail subject cuts the text after 10 UTF-16 units (never inside a
// surrogate pair); the e-mail body escapes every inserted text. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "src/app/media/screens/AddActionViewController.h"
#include "src/app/report/ReportRecord.h"

namespace platform::net {
class Url;
}
namespace platform::ui {
class UIButton;
class UILabel;
class UIScrollView;
}  // namespace platform::ui
namespace common::ext {
class BPhotoScrollView;
class BToolBar;
class XUILabel;
}  // namespace common::ext

namespace app::report {

inline constexpr const char* kReportDetailNib = "ReportDetailViewController";

class ReportDetailViewController : public media::AddActionViewController {
public:
    static std::shared_ptr<ReportDetailViewController> create();
    static void registerNib();

    // Before the screen loads.
    void setRecord(ReportRecordRef record);
    const ReportRecordRef& reportRecord() const noexcept { return reportRecord_; }

    // Outlets (the layout sets them).
    std::shared_ptr<platform::ui::UIScrollView> scrollView;
    std::shared_ptr<common::ext::BPhotoScrollView> photoView;
    std::shared_ptr<common::ext::XUILabel> contentLabel, addrLabel;
    std::shared_ptr<platform::ui::UILabel> dateLabel, durLabel, userLabel, viewLabel;
    std::shared_ptr<platform::ui::UIButton> playBtn;
    std::shared_ptr<common::ext::BToolBar> toolbar;

    void viewDidLoad() override;

    // The tap on the video picture: the player for the video, when it is a web address or a
    // file of the media folder.
    void preView(platform::Object* sender);
    // What preView plays: the video as a web address or a media-folder file; none otherwise.
    static std::optional<platform::net::Url> playableVideoUrl(const std::optional<std::string>& video);
    // A picture the screen may show: a web address or a media-folder file; none otherwise.
    static std::optional<std::string> showablePicture(const std::optional<std::string>& picture);

    // The base's hooks.
    bool isFavorite() override;
    void addFav(platform::Object* sender) override;
    std::optional<std::string> shareEmailTitle() override;
    std::optional<std::string> shareEmailContent() override;
    std::optional<std::string> shareContent() override;

    std::string className() const override { return "ReportDetailViewController"; }

private:
    void showAuthorAndViews();
    void countView();
    void hideToolbar();
    void showPicture();
    void showVideo();
    void layoutTexts();

    ReportRecordRef reportRecord_;
};

// The first `units` UTF-16 units of the text, shortened by one more when the cut would fall
// inside a surrogate pair.
std::string reportPrefixUtf16(const std::string& text, size_t units);

}  // namespace app::report
