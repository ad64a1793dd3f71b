/*
 * Shows the picker's camera page when the device has no camera. It draws a grey camera glyph on
 * black, a headline, a hint that names a photo or a video according to movies_, and a button that
 * switches the picker to its library. The bar's Cancel cancels through ImagePickerDriver. The
 * pieces are stacked down from y = 90, each placed under the previous one's frame, and they stay
 * centred through flexible side margins.
 */
#include "platform/ui/ImagePickerNoCameraViewController.h"

#include "platform/ui/ImagePickerPageLabel.h"
#include "platform/ui/SystemTexts.h"
#include "platform/ui/TargetAction.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIImagePickerController.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationItem.h"

namespace platform::ui {

namespace {

// The glyph box is 64 by 48 points. drawRect places every part as a fraction of these bounds.
constexpr double kGlyphWidth = 64, kGlyphHeight = 48;
constexpr double kLibraryButtonWidth = 200, kLibraryButtonHeight = 44;

// A still camera in grey on the page's black: body, viewfinder hump and lens.
class CameraGlyphView final : public UIView {
public:
    // The hump spans 30% to 70% of the width and the top 20% of the height. The body starts at
    // 15%, so the two overlap. With h = 48 the lens is a black disc 28.8 across at y 12.96, and a
    // grey disc 60% of that size is centred inside it, leaving a black ring.
    void drawRect(const CGRect&) override {
        auto* ctx = UIGraphicsGetCurrentContext();
        // Outside a drawing pass there is no context, so nothing is drawn.
        if (!ctx) return;
        const CGRect b = bounds();
        const double w = b.size.width, h = b.size.height;
        ctx->setFillColorWithColor(UIColor::colorWithWhite(0.45, 1));
        ctx->fillRect(CGRectMake(w * 0.3, 0, w * 0.4, h * 0.2));
        ctx->fillRect(CGRectMake(0, h * 0.15, w, h * 0.85));
        const double lens = h * 0.6;
        ctx->setFillColorWithColor(UIColor::blackColor());
        ctx->fillEllipseInRect(CGRectMake((w - lens) / 2, h * 0.27, lens, lens));
        ctx->setFillColorWithColor(UIColor::colorWithWhite(0.45, 1));
        ctx->fillEllipseInRect(CGRectMake((w - lens * 0.6) / 2, h * 0.27 + lens * 0.2, lens * 0.6, lens * 0.6));
    }
    std::string className() const override { return "CameraGlyphView"; }
};

}  // namespace

std::shared_ptr<ImagePickerNoCameraViewController> ImagePickerNoCameraViewController::create(bool movies) {
    return UIViewController::make<ImagePickerNoCameraViewController>(movies);
}

std::shared_ptr<UIImagePickerController> ImagePickerNoCameraViewController::picker() const {
    // The cast gives null when the page is not inside a UIImagePickerController, and both actions
    // then do nothing.
    return std::dynamic_pointer_cast<UIImagePickerController>(navigationController());
}

void ImagePickerNoCameraViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    setTitle(systemText("Camera"));
    // Both closures capture a weak pointer, so the bar item and the button do not keep the page
    // alive. If the page is gone, they do nothing.
    const std::weak_ptr<ImagePickerNoCameraViewController> weak = selfAs<ImagePickerNoCameraViewController>();
    navigationItem()->setRightBarButtonItem(
        UIBarButtonItem::createWithSystemItem(UIBarButtonSystemItemCancel, TargetAction::function([weak](Object*) {
                                                  auto self = weak.lock();
                                                  if (auto owner = self ? self->picker() : nullptr)
                                                      ImagePickerDriver::cancel(*owner);
                                              })));
    view()->setBackgroundColor(UIColor::blackColor());
    // The width is read once at load. Later centring relies on the autoresizing margins.
    const double width = view()->bounds().size.width;
    auto glyph = UIView::make<CameraGlyphView>(CGRectMake((width - kGlyphWidth) / 2, 90, kGlyphWidth, kGlyphHeight));
    glyph->setBackgroundColor(UIColor::clearColor());
    glyph->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
    view()->addSubview(glyph);
    auto headline = imagePickerPageLabel(systemText("This device has no camera."), UIFont::boldSystemFontOfSize(20),
                                         UIColor::whiteColor(), width, 90 + kGlyphHeight + 24);
    view()->addSubview(headline);
    auto hint = imagePickerPageLabel(
        systemText(movies_ ? "You can choose a video from the library." : "You can choose a photo from the library."),
        UIFont::systemFontOfSize(15), UIColor::lightGrayColor(), width, CGRectGetMaxY(headline->frame()) + 10);
    view()->addSubview(hint);
    libraryButton_ = UIButton::buttonWithType(UIButtonTypeRoundedRect);
    // The button is centred: with a width of 320 its x is (320 − 200) / 2 = 60. It sits 30 points
    // under the hint.
    libraryButton_->setFrame(CGRectMake((width - kLibraryButtonWidth) / 2, CGRectGetMaxY(hint->frame()) + 30,
                                        kLibraryButtonWidth, kLibraryButtonHeight));
    libraryButton_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
    libraryButton_->setTitle(systemText("Choose from Library"), UIControlStateNormal);
    libraryButton_->titleLabel()->setFont(UIFont::boldSystemFontOfSize(17));
    libraryButton_->addTarget(TargetAction::function([weak](Object*) {
                                  auto self = weak.lock();
                                  // The tap asks the owning picker to show its library in place of
                                  // this page.
                                  if (auto owner = self ? self->picker() : nullptr) owner->showLibrary();
                              }),
                              UIControlEventTouchUpInside);
    view()->addSubview(libraryButton_);
}

}  // namespace platform::ui
