/*
 * Runs the screen where the user writes a report: text, a category from a drop-down menu filled
 * from the backend, an address filled in from the device's position, and a photo or video taken or
 * picked through a media sheet. viewDidLoad sets up navigation, location updates, looks and the
 * preview in that order. Location fixes centre a small map once and start an address lookup each
 * time. Every saved media file is recorded in ownedFiles_, and any file that is neither the
 * current image path nor the current video path is deleted. Send stores a ReportRecord in the
 * upload queue, which then holds the files; Cancel deletes them; both dismiss the screen and then
 * tell the delegate.
 */
#include "src/app/report/screens/ReportEditViewController.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UINib.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UITapGestureRecognizer.h"
#include "src/app/core/BMapLocation.h"
#include "src/app/core/BUser.h"
#include "src/app/core/PosterIdentity.h"
#include "src/app/report/ReportMediaSave.h"
#include "src/app/report/ReportQueue.h"
#include "src/app/report/ReportRecord.h"
#include "src/app/report/ReportRecordFile.h"
#include "src/app/report/ReportUtils.h"
#include "src/app/report/map/BMapAnnotation.h"
#include "src/app/report/map/MapZoomLevel.h"
#include "src/app/report/screens/ReportMediaSheet.h"
#include "src/common/ext/BDropMenu.h"
#include "src/common/ext/UIFunctions.h"
#include "src/common/ext/UIImageAdditions.h"

namespace app::report {

using namespace platform::ui;
using platform::Value;

namespace {

// Map zoom level for the first fix, and also the widest zoom the map is pulled back to.
constexpr double kReportEditZoomLevel = 12;
// Longest video the picker allows, in seconds: 180 s is three minutes.
constexpr double kReportEditVideoLimit = 180.0;
// Distance in metres: a placemark farther than this from the pin does not set the pin's subtitle.
constexpr double kReportEditPinNear = 1000.0;
// The preview's side in points: a square.
constexpr CGFloat kReportEditPreviewSide = 100;
// Reuse identifier shared by every pin view this screen's map hands out.
constexpr const char* kReportEditPinId = "ReportEditPin";
// Each address lookup is registered under this one request key.
constexpr const char* kReportEditLookupKey = "addr";

// Builds the form in code and sets the owner's outlets on a 320-point-wide layout. Rows are
// stacked 10 points apart: text 10–100, category 110–142, address 152–184, then the preview and
// map from 194. The map stays hidden until the first fix.
std::shared_ptr<UIView> reportEditBuildLayout(ReportEditViewController& owner) {
    auto root = UIView::create(CGRectMake(0, 0, 320, 416));
    root->setBackgroundColor(UIColor::colorWithWhite(0.92, 1));
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    owner.scrollView = UIScrollView::create(root->bounds());
    owner.scrollView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // The content is 480 points tall, more than the 416-point root, so the form can scroll under
    // the keyboard.
    owner.scrollView->setContentSize(CGSizeMake(320, 480));
    root->addSubview(owner.scrollView);

    owner.textView = UITextView::create(CGRectMake(10, 10, 300, 90));
    owner.typeBtn = UIButton::buttonWithType(UIButtonTypeCustom);
    owner.typeBtn->setFrame(CGRectMake(10, 110, 300, 32));
    owner.typeBtn->setTitle(NSLocalizedString("Category"), UIControlStateNormal);
    owner.typeBtn->setTitleColor(UIColor::grayColor(), UIControlStateNormal);
    owner.addrField = UITextField::create(CGRectMake(10, 152, 300, 32));
    owner.addrField->setPlaceholder(NSLocalizedString("Address"));
    owner.imgView = UIImageView::create(CGRectMake(10, 194, kReportEditPreviewSide, kReportEditPreviewSide));
    owner.imgView->setBackgroundColor(UIColor::colorWithWhite(0.85, 1));
    owner.imgView->setContentMode(UIViewContentModeScaleAspectFill);
    owner.imgView->setClipsToBounds(true);
    owner.mapView = MKMapView::create(CGRectMake(120, 194, 190, 150));
    owner.mapView->setHidden(true);
    common::ext::addSubviews(*owner.scrollView,
                             {owner.textView, owner.typeBtn, owner.addrField, owner.imgView, owner.mapView});
    return root;
}

void reportEditBorder(UIView& view) {
    view.layer()->setBorderWidth(1);
    view.layer()->setBorderColor(UIColor::colorWithWhite(0.8, 1));
}

}  // namespace

// ---- creation ----

void ReportEditViewController::registerNib() { UINib::registerScreenNib(kReportEditNib, &reportEditBuildLayout); }

std::shared_ptr<ReportEditViewController> ReportEditViewController::create() {
    // The layout is registered on the first creation only.
    UINib::registerIfMissing(kReportEditNib, &registerNib);
    return UIViewController::makeWithNib<ReportEditViewController>(kReportEditNib);
}

// Delegates are cleared before stopping or cancelling, so no late callback reaches a screen that
// is being destroyed.
ReportEditViewController::~ReportEditViewController() {
    if (locMgr_) {
        locMgr_->setDelegate(nullptr);
        locMgr_->stopUpdatingLocation();
    }
    if (reverseGeocoder_) {
        reverseGeocoder_->setDelegate(nullptr);
        reverseGeocoder_->cancel();
    }
    if (geocoder_) geocoder_->cancelGeocode();
}

// With the camera, pickVideo chooses movie or image capture, and the time and size limits apply
// only to movies. Any other source offers both movies and images, with the same limits. sourceType
// arrives as an int and is cast to the picker's enum.
std::shared_ptr<UIImagePickerController> ReportEditViewController::createImagePickerWithSourceType(int sourceType,
                                                                                                   bool pickVideo) {
    auto picker = UIImagePickerController::create();
    picker->setSourceType(static_cast<UIImagePickerControllerSourceType>(sourceType));
    picker->navigationBar()->setBarStyle(UIBarStyleBlack);
    if (sourceType == UIImagePickerControllerSourceTypeCamera) {
        picker->setShowsCameraControls(true);
        if (pickVideo) {
            picker->setVideoMaximumDuration(kReportEditVideoLimit);
            picker->setVideoMaximumFileSize(kReportMaxFileSize);
            picker->setMediaTypes({kUTTypeMovie});
            picker->setVideoQuality(UIImagePickerControllerQualityTypeMedium);
        } else {
            picker->setMediaTypes({kUTTypeImage});
        }
    } else {
        picker->setVideoMaximumDuration(kReportEditVideoLimit);
        picker->setVideoMaximumFileSize(kReportMaxFileSize);
        picker->setMediaTypes({kUTTypeMovie, kUTTypeImage});
    }
    return picker;
}

// ---- loading ----

void ReportEditViewController::viewDidLoad() {
    // Categories load only when none were given before the screen loaded. The login prompt appears
    // only when there is no signed-in user.
    AppBaseViewController::viewDidLoad();
    setUpNavigation();
    setUpLocation();
    setUpLooks();
    setUpPreview();
    if (categories.empty()) loadCagegories();
    if (!core::BUser::user()) askLogin(std::nullopt);
}

void ReportEditViewController::setUpNavigation() {
    setTitle(NSLocalizedString("Add Report"));
    auto self = selfAs<ReportEditViewController>();
    navigationItem()->setRightBarButtonItem(UIBarButtonItem::createWithTitle(
        NSLocalizedString("Send"), UIBarButtonItemStyleBordered, TargetAction(self, &ReportEditViewController::send)));
    navigationItem()->setLeftBarButtonItem(
        UIBarButtonItem::createWithTitle(NSLocalizedString("Cancel"), UIBarButtonItemStyleBordered,
                                         TargetAction(self, &ReportEditViewController::cancel)));
}

void ReportEditViewController::setUpLocation() {
    locMgr_ = CLLocationManager::create();
    locMgr_->setDelegate(selfAs<ReportEditViewController>());
    // Updates arrive only after the device moves about 10 metres, so small jitter does not start
    // new address lookups.
    locMgr_->setDistanceFilter(10.0);
    locMgr_->setDesiredAccuracy(kCLLocationAccuracyBest);
    locMgr_->startUpdatingLocation();
}

void ReportEditViewController::setUpLooks() {
    auto self = selfAs<ReportEditViewController>();
    scrollView->setDelegate(self);
    textView->setDelegate(self);
    addrField->setDelegate(self);
    mapView->setDelegate(self);
    // The text view, map, category button and address field each get the same one-point grey
    // border.
    for (UIView* v : {static_cast<UIView*>(textView.get()), static_cast<UIView*>(mapView.get()),
                      static_cast<UIView*>(typeBtn.get()), static_cast<UIView*>(addrField.get())})
        reportEditBorder(*v);
    addrField->setBackgroundColor(UIColor::clearColor());
    // A 10-point empty left view indents the address text. The Always mode keeps the indent while
    // the field is not being edited.
    addrField->setLeftView(UIView::create(CGRectMake(0, 0, 10, 10)));
    addrField->setLeftViewMode(UITextFieldViewModeAlways);

    typeBtn->addTarget(TargetAction(self, &ReportEditViewController::selectReportType), UIControlEventTouchUpInside);
    // The arrow is tinted, then rebuilt at scale 2 so its size in points is half its pixels. Its
    // image inset puts it 10 points from the button's right edge, and the title inset (10 − w)
    // undoes the arrow's width so the title starts 10 points in. Example: a 300-point button with
    // a 12-point arrow gives an image inset of 278 and a title inset of −2.
    UIImageRef arrow = UIImage::imageNamed("arrow_down@2x");
    if (arrow) {
        arrow = common::ext::imageWithColor(arrow, UIColor::lightGrayColor());
        arrow = UIImage::imageWithCGImage(arrow->CGImage(), 2, arrow->imageOrientation());
        typeBtn->setImage(arrow, UIControlStateNormal);
        const double w = arrow->size().width;
        typeBtn->setImageEdgeInsets(UIEdgeInsetsMake(0, typeBtn->frame().size.width - w - 10, 0, 0));
        typeBtn->setTitleEdgeInsets(UIEdgeInsetsMake(0, 10 - w, 0, 0));
    }
}

void ReportEditViewController::setUpPreview() {
    auto tap = UITapGestureRecognizer::create(
        TargetAction(selfAs<ReportEditViewController>(), &ReportEditViewController::retakePhoto));
    imgView->setUserInteractionEnabled(true);
    imgView->addGestureRecognizer(tap);
    // A path set before the view loaded is shown now; if no preview came with it, showImage
    // decodes one from the file.
    if (imagePath_) showImage(imagePath_, preview_);
}

void ReportEditViewController::loadCagegories() {
    // The screen is captured weakly, so a response that arrives after the screen is gone is
    // dropped. A failed load (no items) keeps the current list; otherwise the list is rebuilt and
    // pushed into the menu if the menu already exists.
    std::weak_ptr<ReportEditViewController> weak = selfAs<ReportEditViewController>();
    auto request = ReportCalls::loadTypes(
        [weak](const std::optional<std::vector<ReportCategory>>& items) {
            auto self = weak.lock();
            if (!self || !items) return;
            self->categories.clear();
            for (const ReportCategory& c : *items) {
                auto item = common::ext::BDropMenuItem::create();
                item->setName(c.name);
                item->setValue(c.value);
                item->setDict(c.dict);
                self->categories.push_back(item);
            }
            if (self->dropMenu_) self->dropMenu_->setItems(self->categories);
        },
        [](const platform::ErrorRef& error) { platform::logf("%@", error ? error->localizedDescription() : ""); });
    setRequest(request, "categories");
}

// ---- media ----

int ReportEditViewController::previewPixels() {
    // Example: 100 points at screen scale 2 give 200 pixels. ceil rounds fractional products up so
    // the image is never smaller than the view.
    return static_cast<int>(std::ceil(kReportEditPreviewSide * UIScreen::mainScreen()->scale()));
}

// A path given with no preview; the preview is decoded from the file.
void ReportEditViewController::setImagePath(std::optional<std::string> path) { showImage(std::move(path), nullptr); }

// With no path, the preview is cleared and the view shows no image. Before the view exists, only
// the path and preview are stored, and setUpPreview shows them later.
void ReportEditViewController::showImage(std::optional<std::string> path, UIImageRef preview) {
    imagePath_ = std::move(path);
    preview_ = imagePath_ ? std::move(preview) : nullptr;
    if (!imgView) return;
    // Reduced to the preview's size: a camera's photo is many times the screen, and past the
    // size decoded in full anywhere but the picker.
    if (!preview_ && imagePath_) preview_ = UIImage::reducedImageWithContentsOfFile(*imagePath_, previewPixels());
    imgView->setImage(preview_);
}

void ReportEditViewController::retakePhoto(platform::Object*) {
    showReportMediaSheet(selfAs<ReportEditViewController>(), view());
}

// The sheet's button index picks the picker source through presentReportMediaPicker.
void ReportEditViewController::actionSheetClickedButtonAtIndex(UIActionSheet& sheet, int buttonIndex) {
    presentReportMediaPicker(*this, sheet, buttonIndex, selfAs<ReportEditViewController>());
}

void ReportEditViewController::imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController& picker,
                                                                                  const Value& info) {
    platform::logf("didFinishPickingMediaWithInfo1:%@", info);
    if (ReportMediaSave::kindOf(info) == ReportMediaKind::Video) platform::log("select movie");
    std::weak_ptr<ReportEditViewController> weak = selfAs<ReportEditViewController>();
    std::weak_ptr<UIImagePickerController> weakPicker = picker.selfAs<UIImagePickerController>();
    // saving_ holds the pending save so that cancelling the picker can stop it. The callback
    // clears it, takes the media, and dismisses the picker only if the picker is still alive. Both
    // captures are weak.
    saving_ = saveReportPickedMedia(picker, info, previewPixels(), [weak, weakPicker](ReportSavedMedia& media) {
        auto self = weak.lock();
        if (!self) return;
        self->saving_.reset();
        (void)self->takeSavedMedia(media);
        if (auto shown = weakPicker.lock()) shown->dismissViewControllerAnimated(true);
    });
}

void ReportEditViewController::imagePickerControllerDidCancel(UIImagePickerController& picker) {
    // The pending save is cancelled before the picker goes away.
    cancelReportPickedMedia(picker, saving_);
    picker.dismissViewControllerAnimated(true);
}

// Saves at once as a photo and returns whether the image slot now holds a path.
bool ReportEditViewController::savePhotoFromMediaInfo(const Value& info) {
    auto media = ReportMediaSave::saveNow(info, ReportMediaKind::Photo, previewPixels());
    return takeSavedMedia(media);
}

// Saves at once as a video and returns whether the video slot now holds a path.
bool ReportEditViewController::saveVideoFromMediaInfo(const Value& info) {
    auto media = ReportMediaSave::saveNow(info, ReportMediaKind::Video, previewPixels());
    return takeSavedMedia(media);
}

// A photo replaces the image slot, and a failed save leaves the slot empty. The video slot takes
// whatever the save returned, empty included.
bool ReportEditViewController::takeSavedMedia(ReportSavedMedia& media) {
    bool saved = false;
    if (media.kind() == ReportMediaKind::Photo) {
        showImage(ownFile(media.takeImagePath()), media.preview());
        saved = imagePath_.has_value();
    } else {
        videoPath_ = ownFile(media.takeVideoPath());
        saved = videoPath_.has_value();
        // The thumbnail goes with its movie: a failed save leaves the photo slot as it was.
        if (saved) showImage(ownFile(media.takeImagePath()), media.preview());
    }
    // Files that neither slot holds any more are deleted. Example: replacing photo A with photo B
    // removes A's file.
    releaseUnheldFiles();
    return saved;
}

// Records a new path as owned so that releaseUnheldFiles or cancel can delete it later.
std::optional<std::string> ReportEditViewController::ownFile(std::optional<std::string> path) {
    if (path) ownedFiles_.push_back(*path);
    return path;
}

void ReportEditViewController::releaseUnheldFiles() {
    std::vector<std::string> unheld;
    // Held paths stay in ownedFiles_; the others move to one list and are removed in a single
    // call.
    std::erase_if(ownedFiles_, [&](const std::string& path) {
        if (path == imagePath_ || path == videoPath_) return false;
        unheld.push_back(path);
        return true;
    });
    ReportMediaSave::removeFiles(std::move(unheld));
}

// ---- category menu ----

void ReportEditViewController::selectReportType(platform::Object*) {
    // The menu is created on the first tap and anchored to the button, offset to the arrow's left
    // inset + 8 and the button's height − 10. If categories are not loaded yet, loadCagegories
    // fills the menu when they arrive.
    if (!dropMenu_) {
        dropMenu_ = common::ext::BDropMenu::create();
        dropMenu_->setAnchor(typeBtn);
        dropMenu_->setOffset(CGPointMake(typeBtn->imageEdgeInsets().left + 8, typeBtn->frame().size.height - 10));
        dropMenu_->setDelegate(selfAs<ReportEditViewController>());
        if (!categories.empty()) dropMenu_->setItems(categories);
    }
    dropMenu_->toggle();
    // Opening the menu dismisses the keyboard from both text inputs so the menu is not covered.
    if (dropMenu_->isShow()) {
        textView->resignFirstResponder();
        addrField->resignFirstResponder();
    }
}

void ReportEditViewController::dropMenuDidSelectItem(common::ext::BDropMenu& menu,
                                                     const common::ext::BDropMenuItemRef& item) {
    if (!item) return;
    // The button reads "Category: name" in black in both states to show a choice has been made.
    // setFilterItem records the choice, and composeRecord reads it.
    const std::string title = platform::fmt("%@: %@", NSLocalizedString("Category"), item->name().value_or(""));
    typeBtn->setTitle(title, UIControlStateNormal);
    typeBtn->setTitle(title, UIControlStateHighlighted);
    typeBtn->setTitleColor(UIColor::blackColor(), UIControlStateNormal);
    typeBtn->setTitleColor(UIColor::blackColor(), UIControlStateHighlighted);
    menu.setFilterItem(item);
    platform::logf("drop menu didSelectItem:%@", item->name().value_or(""));
}

// ---- position and address ----

void ReportEditViewController::locationManagerDidUpdateToLocation(CLLocationManager&, const CLLocationRef& newLocation,
                                                                  const CLLocationRef&) {
    // Each fix is stored for the report. Only the first fix, before any pin exists, shows the map.
    // Every fix starts an address lookup.
    if (!newLocation) return;
    lastFix_ = newLocation;
    if (!locAnno_) showFirstFix(newLocation->coordinate());
    lookUpAddress(newLocation->coordinate());
}

void ReportEditViewController::showFirstFix(CLLocationCoordinate2D coordinate) {
    mapView->setHidden(false);
    zoomlevel::setCenterCoordinate(*mapView, coordinate, kReportEditZoomLevel, false);
    // The zoom scale at level 12 becomes the minimum that mapViewRegionDidChangeAnimated enforces.
    minMapZoomScale_ = zoomlevel::zoomScale(*mapView);
    locAnno_ = BMapAnnotation::initWithCoordinate(coordinate);
    locAnno_->setTitle(NSLocalizedString("Current Location"));
    mapView->addAnnotation(locAnno_);
}

void ReportEditViewController::lookUpAddress(CLLocationCoordinate2D coordinate) {
    std::weak_ptr<ReportEditViewController> weak = selfAs<ReportEditViewController>();
    auto request = core::BMapLocation::searchCoord(
        coordinate,
        [weak](const core::BMapLocationRef& place) {
            auto self = weak.lock();
            if (!self || !place || !place->address || place->address->empty()) return;
            // Typed text is the user's: only an empty field takes the found address.
            if (!self->addrField->text().empty()) return;
            self->addr_ = place->address;
            self->addrField->setText(*place->address);
        },
        [](const platform::ErrorRef&) {});
    setRequest(request, kReportEditLookupKey);
}

MKAnnotationViewRef ReportEditViewController::mapViewViewForAnnotation(MKMapView& map,
                                                                       const MKAnnotationRef& annotation) {
    // Only BMapAnnotation gets a custom pin; returning nullptr lets the map draw its default view.
    // Pin views are reused by identifier, and a reused view is given the new annotation.
    if (!std::dynamic_pointer_cast<BMapAnnotation>(annotation)) return nullptr;
    auto pin = std::dynamic_pointer_cast<MKPinAnnotationView>(
        map.dequeueReusableAnnotationViewWithIdentifier(kReportEditPinId));
    if (pin) {
        pin->setAnnotation(annotation);
    } else {
        pin = MKAnnotationView::makeAnnotationView<MKPinAnnotationView>(annotation, kReportEditPinId);
    }
    pin->setPinColor(MKPinAnnotationColorRed);
    pin->setAnimatesDrop(true);
    pin->setCanShowCallout(true);
    return pin;
}

void ReportEditViewController::mapViewRegionWillChangeAnimated(MKMapView&, bool) { giveUpKeyboard(); }

void ReportEditViewController::mapViewRegionDidChangeAnimated(MKMapView& map, bool) {
    if (!locAnno_ || recentring_) return;
    // Zooming in is allowed. Zooming out past the first-fix scale snaps back to level 12 around
    // the current centre.
    if (zoomlevel::zoomScale(map) >= minMapZoomScale_) return;
    // The re-centring's own region change must not start another.
    recentring_ = true;
    zoomlevel::setCenterCoordinate(map, map.centerCoordinate(), kReportEditZoomLevel, true);
    recentring_ = false;
}

// The text view also reports to this screen. Only the form's own scroll view dismisses the
// keyboard when dragged.
void ReportEditViewController::scrollViewWillBeginDragging(UIScrollView& scroll) {
    if (&scroll == scrollView.get()) giveUpKeyboard();
}

void ReportEditViewController::giveUpKeyboard() {
    if (textView) textView->resignFirstResponder();
    if (addrField) addrField->resignFirstResponder();
    if (dropMenu_) dropMenu_->hide();
}

// ---- keyboard and scrolling ----

void ReportEditViewController::textFieldDidBeginEditing(UITextField& field) {
    // Scrolls the field to 50 points below the top. Example: the address field at y = 152 gives an
    // offset of 102.
    scrollView->setContentOffset(CGPointMake(0, field.frame().origin.y - 50), true);
}

void ReportEditViewController::textFieldDidEndEditing(UITextField&) {
    platform::logf("textFieldDidEndEditing:%d,%d,%d", scrollView->isTracking() ? 1 : 0,
                   scrollView->isDecelerating() ? 1 : 0, scrollView->isDragging() ? 1 : 0);
    // Returns to the top only when the user is not scrolling and the form is scrolled down.
    if (!scrollView->isDragging() && !scrollView->isDecelerating() && scrollView->contentOffset().y > 0)
        scrollView->setContentOffset(CGPointZero, true);
}

void ReportEditViewController::textViewDidEndEditing(UITextView& view) {
    platform::log("textViewDidEndEditing");
    view.resignFirstResponder();
}

// ---- send and cancel ----

ReportRecordRef ReportEditViewController::composeRecord() const {
    // Builds the record from the form's current state. The type is parsed with atoi from the
    // chosen item's value, so a non-numeric value gives 0. Latitude and longitude are set only
    // after a fix. The photo file goes before the video file, and their sizes add up to totalSize,
    // with an unreadable size counted as 0.
    auto record = ReportRecord::create();
    const core::PosterIdentity poster = core::PosterIdentity::current();
    // The author's name is a fixed localized string; the identity comes from the poster's uid.
    record->username = NSLocalizedString("我");
    record->userid = poster.uid;
    if (dropMenu_ && dropMenu_->filterItem() && dropMenu_->filterItem()->value())
        record->type = std::atoi(dropMenu_->filterItem()->value()->c_str());
    record->content = textView->text();
    record->addr = addrField->text();
    if (lastFix_) {
        record->lat = lastFix_->coordinate().latitude;
        record->lng = lastFix_->coordinate().longitude;
    }
    int64_t total = 0;
    if (imagePath_) {
        auto file = ReportRecordFile::create();
        file->setPicPath(*imagePath_);
        file->size = static_cast<int64_t>(platform::FileUtil::fileSize(*imagePath_).value_or(0));
        total += file->size;
        record->addRecordFile(file);
    }
    if (videoPath_) {
        auto file = ReportRecordFile::create();
        file->setVideoPath(*videoPath_);
        file->duration = ReportUtils::durationOfVideo(*videoPath_);
        file->size = static_cast<int64_t>(platform::FileUtil::fileSize(*videoPath_).value_or(0));
        total += file->size;
        record->addRecordFile(file);
    }
    record->totalSize = total;
    record->capturePoster();
    return record;
}

void ReportEditViewController::send(platform::Object*) {
    // Repeat sends and empty text are ignored. If storing fails, the user sees an alert and keeps
    // the screen and its files.
    if (sent_ || textView->text().empty()) return;
    ReportRecordRef record = composeRecord();
    if (!ReportQueue::addUploadRecord(*record)) {
        platform::log("[Report] the report could not be stored");
        alert(NSLocalizedString("The report could not be saved."));
        return;
    }
    sent_ = true;
    ownedFiles_.clear();  // the stored report holds them now
    std::weak_ptr<ReportEditViewController> weak = selfAs<ReportEditViewController>();
    // The delegate is told only after the dismissal finishes. The weak capture drops the call if
    // the screen is already gone.
    dismissViewControllerAnimated(true, [weak] {
        auto self = weak.lock();
        if (!self) return;
        if (auto* d = self->delegateRole()) d->didFinishedEdit(*self);
    });
}

void ReportEditViewController::cancel(platform::Object*) {
    // No report holds what this screen saved.
    ReportMediaSave::removeFiles(std::exchange(ownedFiles_, {}));
    std::weak_ptr<ReportEditViewController> weak = selfAs<ReportEditViewController>();
    dismissViewControllerAnimated(true, [weak] {
        auto self = weak.lock();
        if (!self) return;
        if (auto* d = self->delegateRole()) d->didCancelEdit(*self);
    });
}

// delegate_ is weak. The result is null when the delegate is gone or does not take the delegate
// role.
ReportEditViewControllerDelegate* ReportEditViewController::delegateRole() const {
    auto d = delegate_.lock();
    return d ? dynamic_cast<ReportEditViewControllerDelegate*>(d.get()) : nullptr;
}

// ---- the dormant address lookup ----

void ReportEditViewController::reverseGeoderWithLocation(const CLLocationRef& location) {
    // One branch replaces any running MKReverseGeocoder with a new one for this location. The
    // other reuses a single CLGeocoder and applies each returned placemark in order, so the last
    // one's address stays in addr_. Errors from CLGeocoder are ignored.
    if (!location) return;
    auto self = selfAs<ReportEditViewController>();
    if (UIDevice::currentDevice()->systemVersion() < std::string("5.0")) {
        if (reverseGeocoder_) {
            reverseGeocoder_->setDelegate(nullptr);
            reverseGeocoder_->cancel();
        }
        reverseGeocoder_ = MKReverseGeocoder::create(location->coordinate());
        reverseGeocoder_->setDelegate(self);
        reverseGeocoder_->start();
        return;
    }
    if (!geocoder_) geocoder_ = CLGeocoder::create();
    std::weak_ptr<ReportEditViewController> weak = self;
    geocoder_->reverseGeocodeLocation(location,
                                      [weak](const std::vector<CLPlacemarkRef>& places, const platform::ErrorRef&) {
                                          auto screen = weak.lock();
                                          if (!screen) return;
                                          for (const auto& p : places) screen->setAddrWithPlacemark(p);
                                      });
}

void ReportEditViewController::setAddrWithPlacemark(const CLPlacemarkRef& placemark) {
    if (!placemark) return;
    // The address is locality, sub-locality and thoroughfare joined by spaces; a missing part
    // becomes empty text but keeps its space.
    addr_ = platform::fmt("%@ %@ %@", placemark->locality.value_or(""), placemark->subLocality.value_or(""),
                          placemark->thoroughfare.value_or(""));
    if (!locAnno_ || !placemark->location) return;
    const auto pin = CLLocation::create(locAnno_->latitude, locAnno_->longitude);
    // The subtitle is set only when the placemark lies within 1000 metres of the pin.
    if (placemark->location->distanceFromLocation(*pin) <= kReportEditPinNear) locAnno_->setSubtitle(addr_);
}

void ReportEditViewController::reverseGeocoderDidFindPlacemark(MKReverseGeocoder&, const CLPlacemarkRef& placemark) {
    setAddrWithPlacemark(placemark);
}

void ReportEditViewController::reverseGeocoderDidFailWithError(MKReverseGeocoder&, const platform::ErrorRef& error) {
    // A failure is only logged; addr_ keeps its earlier value.
    platform::logf("reverseGeocoder:didFailWithError:%@", error ? error->localizedDescription() : "");
}

}  // namespace app::report
