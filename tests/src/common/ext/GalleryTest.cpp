// Draws the shared views, buttons and images to PNGs for a person to look at, under the build
// folder: <build>/snapshots/common-ext/*.png.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/ui/Snapshot.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "src/common/ext/BLineView.h"
#include "src/common/ext/BProgressBar.h"
#include "src/common/ext/BTabBgView.h"
#include "src/common/ext/BToolBar.h"
#include "src/common/ext/DrawingFunctions.h"
#include "src/common/ext/UIFunctions.h"
#include "src/common/ext/UIImageAdditions.h"
#include "src/common/ext/XUILabel.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::ui;
using namespace common::ext;

// The build folder: the test binary lives in <build>/tests.
std::string galleryFolder() {
    // /proc/self/exe is a link to the running test binary; two parent_path steps climb from the
    // binary to the build folder, and create_directories makes the snapshot folder if it is not
    // there.
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    const fs::path folder = exe.parent_path().parent_path() / "snapshots" / "common-ext";
    fs::create_directories(folder);
    return folder.string();
}

// A plain backdrop view, light grey 0.93 unless a colour is given, on which views are placed
// before writing.
UIViewRef board(double width, double height, UIColorRef background = UIColor::colorWithWhite(0.93, 1)) {
    auto view = UIView::create(CGRectMake(0, 0, width, height));
    view->setBackgroundColor(std::move(background));
    return view;
}

// Keeps the view's size and moves only its origin, so each view's own width and height stay as
// built, then adds it to the board.
void place(const UIViewRef& board, const UIViewRef& view, double x, double y) {
    CGRect frame = view->frame();
    frame.origin = CGPointMake(x, y);
    view->setFrame(frame);
    board->addSubview(view);
}

UIViewRef imageView(const UIImageRef& image) { return UIImageView::createWithImage(image); }

// Writes the board as a PNG and checks it really landed: a failed write or a file of 100 bytes or
// fewer fails the test, with the path in the message.
void write(UIView& view, const std::string& name) {
    const std::string path = galleryFolder() + "/" + name + ".png";
    EXPECT_TRUE(Snapshot::writePNG(view, path)) << path;
    EXPECT_GT(fs::file_size(path), 100u) << path;
}

// One picture per drawn view type, built from the same settings the unit tests check, so the
// drawing can be judged by eye.
TEST(GalleryTest, DrawnViews) {
    auto lines = board(320, 60, UIColor::colorWithWhite(0.9, 1));
    place(lines, BLineView::create(CGRectMake(0, 0, 320, 2)), 0, 10);
    auto three = BLineView::create(CGRectMake(0, 0, 320, 10));
    three->setColors({UIColor::redColor(), UIColor::greenColor(), UIColor::blueColor()});
    place(lines, three, 0, 30);
    write(*lines, "line-views");

    auto bars = board(320, 110);
    double y = 10;
    // Progress 0, 0.4 and 1, each 20 high and 32 apart, with rounded layer corners on top of the
    // bar's own border.
    for (double progress : {0.0, 0.4, 1.0}) {
        auto bar = BProgressBar::create(CGRectMake(0, 0, 300, 20));
        bar->layer()->setCornerRadius(6);
        bar->setProgress(progress);
        place(bars, bar, 10, y);
        y += 32;
    }
    write(*bars, "progress-bars");

    auto tabs = board(320, 60, UIColor::colorWithWhite(0.2, 1));
    place(tabs, BTabBgView::create(CGRectMake(0, 0, 90, 36)), 10, 20);
    auto bordered = BTabBgView::create(CGRectMake(0, 0, 90, 36));
    bordered->setBorderWidth(1);
    place(tabs, bordered, 115, 20);
    auto coloured = BTabBgView::create(CGRectMake(0, 0, 90, 36));
    coloured->setBgColor(UIColor::colorWithRed(0.44, 0, 0, 1));
    coloured->setBorderWidth(2);
    place(tabs, coloured, 220, 20);
    write(*tabs, "tab-backgrounds");

    auto labels = board(320, 80);
    double x = 5;
    // The same alignments the label test uses, 0, 1, 2 and 5, in 72-wide labels set 78 apart.
    for (int alignment : {0, 1, 2, 5}) {
        auto label = XUILabel::create(CGRectMake(0, 0, 72, 70));
        label->setBackgroundColor(UIColor::whiteColor());
        label->setFont(UIFont::systemFontOfSize(12));
        label->setText("align " + std::to_string(alignment));
        label->setVerticalAlignment(alignment);
        place(labels, label, x, 5);
        x += 78;
    }
    write(*labels, "aligned-labels");

    auto toolbars = board(320, 200);
    y = 4;
    // All four styles, 44 high and 49 apart, so the last bar ends at 195 inside the 200-high
    // board.
    for (int style = 0; style < 4; ++style) {
        auto bar = BToolBar::create(CGRectMake(0, 0, 320, 44));
        bar->setStyle(style);
        place(toolbars, bar, 0, y);
        y += 49;
    }
    write(*toolbars, "tool-bars");
}

// One of each button factory laid out on a mid-grey board, plus a bar button item's custom view
// placed on its own dark red strip so its look against a bar can be seen.
TEST(GalleryTest, ButtonsAndImages) {
    auto buttons = board(320, 150, UIColor::colorWithWhite(0.75, 1));
    place(buttons,
          createTitleButton(CGPointMake(0, 0), 0, 0, "首页", UIColor::whiteColor(), UIColor::blackColor(), std::nullopt,
                            std::nullopt),
          10, 10);
    place(buttons,
          createTitleButton(CGPointMake(0, 0), 80, 30, "Back", UIColor::blackColor(), nullptr, "button-0.png",
                            std::nullopt),
          80, 10);
    place(buttons, createTextButton(CGRectMake(0, 0, 0, 0), "发送 Send", {}), 170, 10);
    place(buttons, createImageButton(CGRectMake(0, 0, 0, 0), "button-0.png"), 10, 60);
    place(buttons, createImageButtonWithColor(CGRectMake(0, 0, 0, 0), "button-0.png", UIColor::orangeColor()), 40, 60);
    place(buttons, createPlayButton(CGRectMake(0, 0, 0, 0), {}), 70, 60);
    auto item = createBarButtonItem("Done", {});
    auto itemBoard = board(120, 44, UIColor::colorWithRed(0.44, 0, 0, 1));
    place(itemBoard, item->customView(), 10, 8);
    place(buttons, itemBoard, 130, 60);
    write(*buttons, "buttons");

    // A rounded button image in blue and white, followed by images from the corner, shadow,
    // play-button and tint helpers, each shown in its own image view.
    const UIImageRef photo =
        createRoundedButtonImage(UIColor::colorWithRed(0.1, 0.63, 0.89, 1), UIColor::whiteColor(), CGSizeMake(60, 40));
    auto images = board(320, 120);
    place(images, imageView(photo), 10, 10);
    place(images,
          imageView(imageWithCornerRadius(imageWithColor(UIColor::greenColor(), CGSizeMake(60, 60)), 10,
                                          UIColor::redColor(), CGSizeMake(60, 60))),
          80, 10);
    place(images,
          imageView(imageWithShadowColor(imageWithColor(UIColor::blueColor(), CGSizeMake(40, 40)),
                                         UIColor::blackColor(), CGSizeMake(4, 4))),
          150, 10);
    place(images, imageView(playButtonWithColor(UIColor::whiteColor(), CGRectMake(0, 0, 40, 40))), 210, 10);
    place(images, imageView(imageWithColor(UIImage::imageNamed("button-0.png"), UIColor::redColor())), 260, 10);
    write(*images, "images");
}

}  // namespace
