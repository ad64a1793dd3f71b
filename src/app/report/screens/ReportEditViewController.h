#pragma once
// ReportEditViewController: the screen on which a report is written: text, category, address,
// one photo slot and one video slot, and the position on a small map. "Send" stores the report
// as a waiting row of the upload queue and tells the delegate; it uploads nothing.
//
// The position sent is the last fix this screen received (0, 0 before any). The address field
// takes a looked-up address only while it is empty, so typed text is never replaced. The map
// may not stay zoomed out past the zoom of the first fix. "Send" acts once: a second tap while
// the screen closes stores nothing. The layout is the nib "ReportEditViewController".
//
// Media: an item picked is saved on a worker under the picker's spinner (ReportMediaSave),
// then takes its slots. The files this screen saved are its own until "Send" stores them: one
// replaced in its slot is removed, and 取消 removes them all.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/CLGeocoder.h"
#include "platform/ui/CLLocationManager.h"
#include "platform/ui/MKMapView.h"
#include "platform/ui/UIActionSheet.h"
#include "platform/ui/UIImagePickerController.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UITextView.h"
#include "src/app/report/ReportMediaSave.h"
#include "src/common/ext/AppBaseViewController.h"

namespace platform::ui {
class UIButton;
class UIImage;
class UIImageView;
class UIScrollView;
class UITapGestureRecognizer;
}  // namespace platform::ui

namespace common::ext {
class BDropMenu;
}

namespace app::report {

class BMapAnnotation;
class ReportEditViewController;

inline constexpr const char* kReportEditNib = "ReportEditViewController";

// Both optional.
class ReportEditViewControllerDelegate {
public:
    virtual ~ReportEditViewControllerDelegate() = default;
    virtual void didCancelEdit(ReportEditViewController&) {}
    virtual void didFinishedEdit(ReportEditViewController&) {}
};

class ReportEditViewController : public common::ext::AppBaseViewController,
                                 public platform::ui::UITextViewDelegate,
                                 public platform::ui::UITextFieldDelegate,
                                 public platform::ui::UIImagePickerControllerDelegate,
                                 public platform::ui::UIActionSheetDelegate,
                                 public platform::ui::CLLocationManagerDelegate,
                                 public platform::ui::MKReverseGeocoderDelegate,
                                 public platform::ui::MKMapViewDelegate {
public:
    // init: the screen over its nib.
    static std::shared_ptr<ReportEditViewController> create();
    // Registers the layout under kReportEditNib (done by create when missing).
    static void registerNib();
    ~ReportEditViewController() override;

    // A picker for the camera (sourceType 1) or the library (0); pickVideo chooses movies.
    static std::shared_ptr<platform::ui::UIImagePickerController> createImagePickerWithSourceType(int sourceType,
                                                                                                  bool pickVideo);

    // Outlets (the nib sets them).
    std::shared_ptr<platform::ui::UIScrollView> scrollView;
    std::shared_ptr<platform::ui::UITextView> textView;
    std::shared_ptr<platform::ui::UIImageView> imgView;
    std::shared_ptr<platform::ui::UIButton> typeBtn;
    std::shared_ptr<platform::ui::MKMapView> mapView;
    std::shared_ptr<platform::ui::UITextField> addrField;

    const std::optional<std::string>& imagePath() const noexcept { return imagePath_; }
    // Also shows the file in the preview (nothing when absent or unreadable).
    void setImagePath(std::optional<std::string> path);
    // The preview's side in pixels: what a picture is reduced to for it.
    static int previewPixels();
    const std::optional<std::string>& videoPath() const noexcept { return videoPath_; }
    void setVideoPath(std::optional<std::string> path) { videoPath_ = std::move(path); }

    // Menu entries (BDropMenuItem) handed over by the opener.
    std::vector<platform::ObjectRef> categories;
    std::shared_ptr<platform::Object> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<platform::Object>& d) { delegate_ = d; }

    const std::shared_ptr<platform::ui::CLLocationManager>& locMgr() const noexcept { return locMgr_; }
    const std::optional<std::string>& addr() const noexcept { return addr_; }
    const std::shared_ptr<BMapAnnotation>& locAnno() const noexcept { return locAnno_; }
    double minMapZoomScale() const noexcept { return minMapZoomScale_; }
    const std::shared_ptr<common::ext::BDropMenu>& dropMenu() const noexcept { return dropMenu_; }
    const std::shared_ptr<platform::ui::MKReverseGeocoder>& reverseGeocoder() const noexcept {
        return reverseGeocoder_;
    }
    const std::shared_ptr<platform::ui::CLGeocoder>& geocoder() const noexcept { return geocoder_; }

    // Actions.
    void send(platform::Object* sender);
    void cancel(platform::Object* sender);
    void retakePhoto(platform::Object* sender);
    void selectReportType(platform::Object* sender);

    // Store picked media in the slots, on the calling thread; NO when the file could not be
    // saved (its slot cleared). The picker's hand-over saves on a worker instead.
    bool saveVideoFromMediaInfo(const platform::Value& info);
    bool savePhotoFromMediaInfo(const platform::Value& info);
    // Puts the saved files in the slots: a photo's in the photo slot; a movie's in the video
    // slot and its thumbnail in the photo slot (a failed movie clears only the video slot). NO
    // when nothing was saved. The screen owns the files from then.
    bool takeSavedMedia(ReportSavedMedia& media);

    // The address lookup no screen path calls: the placemark's text becomes `addr` (and the
    // pin's subtitle when the place lies within 1000 m of it).
    void reverseGeoderWithLocation(const platform::ui::CLLocationRef& location);
    void setAddrWithPlacemark(const platform::ui::CLPlacemarkRef& placemark);

    void viewDidLoad() override;

    // Delegate roles.
    void dropMenuDidSelectItem(common::ext::BDropMenu& menu, const common::ext::BDropMenuItemRef& item) override;
    void actionSheetClickedButtonAtIndex(platform::ui::UIActionSheet& sheet, int buttonIndex) override;
    void imagePickerControllerDidFinishPickingMediaWithInfo(platform::ui::UIImagePickerController& picker,
                                                            const platform::Value& info) override;
    void imagePickerControllerDidCancel(platform::ui::UIImagePickerController& picker) override;
    void locationManagerDidUpdateToLocation(platform::ui::CLLocationManager& manager,
                                            const platform::ui::CLLocationRef& newLocation,
                                            const platform::ui::CLLocationRef& oldLocation) override;
    void reverseGeocoderDidFindPlacemark(platform::ui::MKReverseGeocoder&,
                                         const platform::ui::CLPlacemarkRef&) override;
    void reverseGeocoderDidFailWithError(platform::ui::MKReverseGeocoder&, const platform::ErrorRef& error) override;
    platform::ui::MKAnnotationViewRef mapViewViewForAnnotation(
        platform::ui::MKMapView& map, const platform::ui::MKAnnotationRef& annotation) override;
    void mapViewRegionWillChangeAnimated(platform::ui::MKMapView& map, bool animated) override;
    void mapViewRegionDidChangeAnimated(platform::ui::MKMapView& map, bool animated) override;
    void scrollViewWillBeginDragging(platform::ui::UIScrollView& scroll) override;
    void textFieldDidBeginEditing(platform::ui::UITextField& field) override;
    void textFieldDidEndEditing(platform::ui::UITextField& field) override;
    void textViewDidEndEditing(platform::ui::UITextView& view) override;

    std::string className() const override { return "ReportEditViewController"; }

private:
    void setUpNavigation();
    void setUpLocation();
    void setUpLooks();
    void setUpPreview();
    void loadCagegories();
    void giveUpKeyboard();
    void lookUpAddress(platform::ui::CLLocationCoordinate2D coordinate);
    void showFirstFix(platform::ui::CLLocationCoordinate2D coordinate);
    std::shared_ptr<class ReportRecord> composeRecord() const;
    ReportEditViewControllerDelegate* delegateRole() const;
    std::optional<std::string> ownFile(std::optional<std::string> path);
    void releaseUnheldFiles();
    // The path, and in the preview `preview` when one was decoded already, else the file
    // reduced here.
    void showImage(std::optional<std::string> path, std::shared_ptr<platform::ui::UIImage> preview);

    std::weak_ptr<platform::Object> delegate_;
    std::optional<std::string> imagePath_, videoPath_, addr_;
    std::shared_ptr<platform::ui::UIImage> preview_;  // of imagePath_, once decoded
    std::shared_ptr<platform::ui::CLLocationManager> locMgr_;
    platform::ui::CLLocationRef lastFix_;
    std::shared_ptr<platform::ui::MKReverseGeocoder> reverseGeocoder_;
    std::shared_ptr<platform::ui::CLGeocoder> geocoder_;
    std::shared_ptr<BMapAnnotation> locAnno_;
    double minMapZoomScale_ = 0;
    bool recentring_ = false;
    bool sent_ = false;
    std::shared_ptr<common::ext::BDropMenu> dropMenu_;
    // Files this screen saved and no stored report holds: removed once out of the slots, all
    // of them on 取消.
    std::vector<std::string> ownedFiles_;
    std::shared_ptr<ReportMediaSave> saving_;  // the picked item, saved under the picker's spinner
};

}  // namespace app::report
