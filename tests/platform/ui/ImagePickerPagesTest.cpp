// The media picker as a person sees it: the library's grid of a folder's pictures and movies
// (what it lists for each media type, files that turn out unreadable, an empty or missing
// folder, camera-sized photos of every kind, photos too large, a folder of hundreds), what a tap
// on a thumbnail and 取消 hand the delegate (a movie over the limit, a file gone since it was
// drawn), and the camera page of a device without one.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CGContext.h"
#include "platform/ui/CairoContext.h"
#include "platform/ui/ImagePickerLibraryViewController.h"
#include "platform/ui/ImagePickerNoCameraViewController.h"
#include "platform/ui/ImagePickerWorkers.h"
#include "platform/ui/LargeDecodeGate.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/PhotoLibraryFolder.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/UIActivityIndicatorView.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImagePickerController.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationBar.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UIWindow.h"
#include "platform/ui/ViewTree.h"
#include "tests/platform/ui/HeapUse.h"
#include "tests/platform/ui/HeifFileBuilder.h"
#include "tests/platform/ui/PickerFixtures.h"
#include "tests/platform/ui/PickerListener.h"
#include "tests/platform/ui/PictureFixtures.h"
#include "tests/platform/ui/ScreenTestSupport.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/TestEnvironment.h"
#include "tools/gallery/LabelFitCheck.h"

namespace platform::ui {
namespace {

using test::clipBytes;
using test::clipLasting;
using test::JpegKind;
using test::PickerListener;

std::string write(const std::string& folder, const std::string& name, const std::string& bytes) {
    std::string path = FileUtil::join(folder, name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// A picture of `width` x `height` points in one colour.
UIImageRef solidPicture(double width, double height, double red) {
    UIGraphicsBeginImageContext({width, height});
    UIGraphicsGetCurrentContext()->setRGBFillColor(red, 0.5, 0.2, 1);
    UIGraphicsGetCurrentContext()->fillRect({{0, 0}, {width, height}});
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

// A photo as a camera writes it: `width` x `height`, red above, blue below.
std::string cameraJPEG(int width, int height) {
    auto canvas = CairoContext::createForUIKit({double(width), double(height)}, 1);
    canvas->setFillColorWithColor(UIColor::redColor());
    canvas->fillRect(CGRectMake(0, 0, width, height / 2.0));
    canvas->setFillColorWithColor(UIColor::blueColor());
    canvas->fillRect(CGRectMake(0, height / 2.0, width, height / 2.0));
    return UIImageJPEGRepresentation(UIImage::imageWithCGImage(CairoContext::finishImage(std::move(canvas))), 0.3);
}

// A `width` x `height` photo in four colours (test::quadrantJPEG), kept between runs.
std::string keptQuadrantPhoto(int width, int height, JpegKind kind) {
    const std::string name = std::to_string(width) + "x" + std::to_string(height) +
                             (kind.progressive ? "-progressive" : "-baseline") + (kind.full444 ? "-444" : "-420") +
                             ".jpg";
    return test::keptPhoto(name, [&] { return test::quadrantJPEG(width, height, kind); });
}

// A `width` x `height` picture in four colours: red, green above; blue, white below.
CGImageRef quadrantPicture(int width, int height) {
    auto canvas = CairoContext::createForUIKit({double(width), double(height)}, 1);
    const double w = width / 2.0, h = height / 2.0;
    for (const auto& [x, y, colour] : {std::tuple{0.0, 0.0, UIColor::redColor()},
                                       {w, 0.0, UIColor::greenColor()},
                                       {0.0, h, UIColor::blueColor()},
                                       {w, h, UIColor::whiteColor()}}) {
        canvas->setFillColorWithColor(colour);
        canvas->fillRect(CGRectMake(x, y, w, h));
    }
    return CairoContext::finishImage(std::move(canvas));
}

// A 4032 x 3024 photo in four colours as a phone writes it: a grid of 8 x 6 tiles of 512 x 512,
// each an item of its own (the last row and column reaching past the picture), and a 320 x 240
// thumbnail inside.
std::string phoneHeic() {
    auto tileOf = [](const UIColorRef& colour) {
        auto canvas = CairoContext::createForUIKit({512, 512}, 1);
        canvas->setFillColorWithColor(colour);
        canvas->fillRect(CGRectMake(0, 0, 512, 512));
        return tvapp::test::hevcTileOf(*CairoContext::finishImage(std::move(canvas)));
    };
    const tvapp::test::HevcTile quadrants[] = {tileOf(UIColor::redColor()), tileOf(UIColor::greenColor()),
                                               tileOf(UIColor::blueColor()), tileOf(UIColor::whiteColor())};
    std::vector<tvapp::test::HeifItem> items;
    std::vector<uint16_t> tiles;
    for (int row = 0; row < 6; ++row)
        for (int column = 0; column < 8; ++column) {
            items.push_back(tvapp::test::tileItem(quadrants[(row < 3 ? 0 : 2) + (column < 4 ? 0 : 1)]));
            tiles.push_back(static_cast<uint16_t>(items.size()));
        }
    items.push_back(tvapp::test::gridItem(6, 8, 4032, 3024, tiles));
    const auto grid = static_cast<uint16_t>(items.size());
    items.push_back(tvapp::test::thumbnailItem(tvapp::test::hevcTileOf(*quadrantPicture(320, 240)), grid));
    return tvapp::test::heifFileOf(items, grid);
}

// The picture holds the quadrants' colours at their middles: red, green above; blue, white below.
::testing::AssertionResult showsQuadrants(const CGImage& image) {
    const int w = image.width(), h = image.height();
    const struct {
        int x, y;
        RGBA8 colour;
    } probes[] = {{w / 4, h / 4, {255, 0, 0, 255}},
                  {w * 3 / 4, h / 4, {0, 255, 0, 255}},
                  {w / 4, h * 3 / 4, {0, 0, 255, 255}},
                  {w * 3 / 4, h * 3 / 4, {255, 255, 255, 255}}};
    for (const auto& probe : probes) {
        const RGBA8 p = image.pixelAt(probe.x, probe.y);
        if (std::abs(p.r - probe.colour.r) > 40 || std::abs(p.g - probe.colour.g) > 40 ||
            std::abs(p.b - probe.colour.b) > 40)
            return ::testing::AssertionFailure() << "(" << probe.x << ", " << probe.y << ") of " << w << " x " << h
                                                 << " is " << int(p.r) << "," << int(p.g) << "," << int(p.b);
    }
    return ::testing::AssertionSuccess();
}

// How many movie copies the temporary folder holds (handed over, or left behind).
size_t movieCopies() {
    const auto names = FileUtil::listDirectory(Paths::temporaryDirectory());
    return static_cast<size_t>(std::count_if(names.begin(), names.end(),
                                             [](const std::string& name) { return name.rfind("capture-", 0) == 0; }));
}

// The title and message of the alert shown, or empty.
std::pair<std::string, std::string> shownAlert() {
    const auto alerts = UIAlertView::visibleAlertViews();
    if (alerts.empty()) return {};
    return {alerts.back()->title(), alerts.back()->message()};
}

void dismissAlerts() {
    for (const auto& alert : UIAlertView::visibleAlertViews()) alert->dismissWithClickedButtonIndex(0, false);
}

class ImagePickerPagesTest : public tvapp::test::ScreenTest {
protected:
    // A folder of what a person's pictures folder holds: two pictures, a movie, and what the
    // picker must pass over or drop without harm.
    std::string personalFolder() {
        std::string folder = tvapp::test::makeTempDir("pictures");
        write(folder, "a-street.png", UIImagePNGRepresentation(solidPicture(120, 80, 0.9)));
        write(folder, "b-lamp.jpg", UIImageJPEGRepresentation(solidPicture(60, 90, 0.2), 0.8));
        write(folder, "c-clip.mp4", clipBytes());
        write(folder, ".hidden.png", UIImagePNGRepresentation(solidPicture(8, 8, 0.5)));
        write(folder, "notes.txt", "not a picture");
        write(folder, "noise.jpg", std::string(400, '\x5a'));
        // Signatures over garbage: listed at first, gone once read.
        write(folder, "cut.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(300, '\x01'));
        write(folder, "cut.jpg", std::string("\xff\xd8\xff\xe0", 4) + std::string(300, '\x02'));
        write(folder, "empty.mov", std::string(3, '\0') + '\x10' + "ftypqt  " + std::string(4, '\0'));
        FileUtil::createDirectory(FileUtil::join(folder, "album"));
        write(FileUtil::join(folder, "album"), "inside.png", UIImagePNGRepresentation(solidPicture(8, 8, 0.1)));
        // A FIFO with a picture's name is never opened for waiting.
        EXPECT_EQ(::mkfifo(FileUtil::join(folder, "pipe.png").c_str(), 0600), 0);
        return folder;
    }

    // The picker, configured and presented from a screen in a window; its top page.
    std::shared_ptr<UIImagePickerController> present(UIImagePickerControllerSourceType source,
                                                     std::vector<std::string> types) {
        auto picker = UIImagePickerController::create();
        picker->setSourceType(source);
        picker->setMediaTypes(std::move(types));
        picker->setDelegate(listener_);
        presenter_ = UIViewController::create();
        window_ = Automation::showRootViewController(presenter_);
        presenter_->presentViewController(picker, false);
        return picker;
    }

    static std::shared_ptr<ImagePickerLibraryViewController> grid(const std::shared_ptr<UIImagePickerController>& p) {
        return std::dynamic_pointer_cast<ImagePickerLibraryViewController>(p->topViewController());
    }

    // The photo library's grid once every tile is done (null when it is not within the wait), and
    // what the heap held meanwhile.
    std::shared_ptr<ImagePickerLibraryViewController> loadedLibraryGrid(tvapp::test::HeapUse& use) {
        std::shared_ptr<ImagePickerLibraryViewController> page;
        use = tvapp::test::heapUseOf([&] {
            page = grid(present(UIImagePickerControllerSourceTypePhotoLibrary, {kUTTypeImage}));
            // Camera photos, the large ones in turn, on a busy machine under the sanitizer.
            if (page && !tvapp::test::pumpUntil([&] { return !page->isLoading(); }, 300)) page.reset();
        });
        return page;
    }

    static std::vector<std::string> names(const ImagePickerLibraryViewController& page) {
        std::vector<std::string> shown;
        for (const auto& item : page.items()) shown.push_back(FileUtil::lastPathComponent(item.path));
        return shown;
    }

    // The empty note's label that names `folder`.
    static std::shared_ptr<UILabel> folderLabel(const ImagePickerLibraryViewController& page,
                                                const std::string& folder) {
        for (const auto& view : page.emptyNote()->subviews())
            if (auto label = std::dynamic_pointer_cast<UILabel>(view);
                label && tvapp::test::withoutZeroWidthSpaces(label->text()) == folder)
                return label;
        return nullptr;
    }

    static bool settled(const ImagePickerLibraryViewController& page) {
        return tvapp::test::pumpUntil([&] { return !page.isLoading(); });
    }

    // A tap on the item's cell, and the worker's answer.
    static bool choose(ImagePickerLibraryViewController& page, size_t index,
                       double seconds = tvapp::test::kEventWaitSeconds) {
        return Automation::tapView(page.cellAtIndex(index)) &&
               tvapp::test::pumpUntil([&] { return !page.isChoosing(); }, seconds);
    }

    // The grid of `folder`'s pictures and movies, listed and its thumbnails made.
    std::shared_ptr<ImagePickerLibraryViewController> settledGrid(const std::string& folder) {
        PhotoLibraryFolder::setPath(folder);
        auto page = grid(present(UIImagePickerControllerSourceTypePhotoLibrary, {kUTTypeMovie, kUTTypeImage}));
        EXPECT_TRUE(page && settled(*page));
        return page;
    }

    void TearDown() override {
        PhotoLibraryFolder::setPath("");
        if (presenter_) presenter_->dismissViewControllerAnimated(false);
        window_.reset();
        ScreenTest::TearDown();
    }

    std::shared_ptr<PickerListener> listener_ = std::make_shared<PickerListener>();
    UIViewControllerRef presenter_;
    std::shared_ptr<UIWindow> window_;
};

TEST_F(ImagePickerPagesTest, TheGridShowsWhatTheMediaTypesAllowAndSaysWhatCannotBeOpened) {
    PhotoLibraryFolder::setPath(personalFolder());
    struct Case {
        const char* name;
        std::vector<std::string> types;
        std::vector<std::string> listed, cannotOpen;
        const char* title;
    };
    for (const Case& c : std::vector<Case>{
             {"pictures",
              {kUTTypeImage},
              {"a-street.png", "b-lamp.jpg", "cut.jpg", "cut.png"},
              {"cut.jpg", "cut.png"},
              "Photos"},
             {"videos", {kUTTypeMovie}, {"c-clip.mp4", "empty.mov"}, {"empty.mov"}, "Videos"},
             {"both",
              {kUTTypeMovie, kUTTypeImage},
              {"a-street.png", "b-lamp.jpg", "c-clip.mp4", "cut.jpg", "cut.png", "empty.mov"},
              {"cut.jpg", "cut.png", "empty.mov"},
              "Photos"},
         }) {
        SCOPED_TRACE(c.name);
        auto picker = present(UIImagePickerControllerSourceTypePhotoLibrary, c.types);
        auto page = grid(picker);
        ASSERT_TRUE(page);
        EXPECT_EQ(picker->navigationBar()->topItem()->title(), c.title);
        // Listed on a worker: the window goes on meanwhile, with a spinner where the grid will be.
        EXPECT_TRUE(page->items().empty());
        EXPECT_TRUE(page->isLoading());
        EXPECT_FALSE(ViewTree::findByClass<UIActivityIndicatorView>(page->view()).empty());
        ASSERT_TRUE(settled(*page));
        EXPECT_EQ(names(*page), c.listed);
        EXPECT_TRUE(page->emptyNote()->isHidden());
        for (size_t i = 0; i < page->items().size(); ++i) {
            const std::string name = names(*page)[i];
            SCOPED_TRACE(name);
            // Four to a row, 75 points square with 4 between.
            const size_t column = i % 4, row = i / 4;
            ASSERT_TRUE(page->cellAtIndex(i));
            EXPECT_EQ(page->cellAtIndex(i)->frame(),
                      CGRectMake(4 + 79.0 * static_cast<double>(column), 4 + 79.0 * static_cast<double>(row), 75, 75));
            const bool broken = std::count(c.cannotOpen.begin(), c.cannotOpen.end(), name) != 0;
            EXPECT_EQ(page->cannotOpenItemAtIndex(i), broken);
            // A file that holds no picture keeps its place, and says why nothing shows there.
            EXPECT_EQ(ViewTree::findByText(page->cellAtIndex(i), "Cannot Open").empty(), !broken);
            EXPECT_EQ(ViewTree::findByText(page->cellAtIndex(i), name).empty(), !broken);
            auto thumbnail = page->thumbnailAtIndex(i);
            ASSERT_EQ(thumbnail == nullptr, broken);
            if (broken) continue;
            EXPECT_EQ(thumbnail->size(), CGSizeMake(75, 75));
            EXPECT_EQ(thumbnail->scale(), 2);
        }
        // A movie's cell carries its length.
        const auto shown = names(*page);
        if (const auto clip = std::find(shown.begin(), shown.end(), "c-clip.mp4"); clip != shown.end())
            EXPECT_FALSE(
                ViewTree::findByText(page->cellAtIndex(static_cast<size_t>(clip - shown.begin())), "0:12").empty());
        presenter_->dismissViewControllerAnimated(false);
    }
}

// The empty page names the folder on a line of its own, which wraps only after a "/": every line
// the label draws but its last ends with one, and together they are the folder.
TEST_F(ImagePickerPagesTest, AFolderWithNothingToChooseSaysSoAndNamesIt) {
    struct Case {
        const char* name;
        std::string folder;
        std::vector<std::string> types;
        const char* headline;
        // 0 where the folder is a temporary one, whose path (and so its lines) the run decides.
        size_t folderLines = 0;
        const char* explanation = "Pictures and videos are taken from this folder:";
    };
    const std::string garbage = tvapp::test::makeTempDir("garbage");
    write(garbage, "cut.png", std::string("\x89PNG\r\n\x1a\n", 8) + "rest");
    write(garbage, "readme.txt", "words");
    const std::string moviesOnly = tvapp::test::makeTempDir("movies");
    write(moviesOnly, "clip.mp4", clipBytes());
    for (const Case& c : std::vector<Case>{
             {"an empty folder", tvapp::test::makeTempDir("empty"), {kUTTypeImage}, "No Photos"},
             {"a missing folder",
              "/nonexistent/pictures",
              {kUTTypeImage, kUTTypeMovie},
              "Folder Not Found",
              1,
              "This folder does not exist:"},
             {"a file where the folder should be",
              write(garbage, "not-a-folder", "bytes"),
              {kUTTypeImage},
              "Folder Not Found",
              0,
              "This folder does not exist:"},
             {"movies but pictures asked", moviesOnly, {kUTTypeImage}, "No Photos"},
             {"pictures but movies asked", garbage, {kUTTypeMovie}, "No Videos"},
             {"a long folder",
              "/nonexistent/a-viewer-with-a-long-name/.local/share/tvapp-application-data/no-pictures",
              {kUTTypeImage},
              "Folder Not Found",
              3,
              "This folder does not exist:"},
         }) {
        SCOPED_TRACE(c.name);
        PhotoLibraryFolder::setPath(c.folder);
        auto picker = present(UIImagePickerControllerSourceTypePhotoLibrary, c.types);
        auto page = grid(picker);
        ASSERT_TRUE(page);
        ASSERT_TRUE(settled(*page));
        EXPECT_TRUE(page->items().empty());
        EXPECT_FALSE(page->emptyNote()->isHidden());
        EXPECT_FALSE(ViewTree::findByText(page->emptyNote(), c.headline).empty());
        EXPECT_FALSE(ViewTree::findByText(page->emptyNote(), c.explanation).empty());
        const auto label = folderLabel(*page, c.folder);
        ASSERT_TRUE(label) << "the folder on a line of its own";
        const TextLayout layout = TextMeasurer::shared().layout(
            label->text(), *label->font(), label->bounds().size.width, label->numberOfLines(), label->lineBreakMode());
        if (c.folderLines != 0) EXPECT_EQ(layout.lines.size(), c.folderLines);
        std::string joined;
        for (size_t i = 0; i < layout.lines.size(); ++i) {
            const std::string line = tvapp::test::withoutZeroWidthSpaces(layout.lines[i].text);
            if (i + 1 < layout.lines.size()) EXPECT_EQ(line.back(), '/') << "broken inside a name: " << line;
            joined += line;
        }
        EXPECT_EQ(joined, c.folder);
        EXPECT_FALSE(ViewTree::findByText(Automation::frontWindow(), "Cancel").empty()) << Automation::dumpScreen();
        presenter_->dismissViewControllerAnimated(false);
    }
}

TEST_F(ImagePickerPagesTest, ATapHandsTheItemOverAndCancelHandsNothing) {
    const std::string folder = tvapp::test::makeTempDir("chosen");
    write(folder, "街 景.png", UIImagePNGRepresentation(solidPicture(120, 80, 0.9)));
    const std::string movie = write(folder, "clip.mp4", clipBytes());
    auto page = settledGrid(folder);
    ASSERT_TRUE(page);
    ASSERT_EQ(names(*page), (std::vector<std::string>{"clip.mp4", "街 景.png"}));

    ASSERT_TRUE(choose(*page, 1));
    ASSERT_EQ(listener_->infos.size(), 1u);
    const Value& photo = listener_->infos[0];
    EXPECT_EQ(photo[UIImagePickerControllerMediaType].str(), kUTTypeImage);
    auto image = photo[UIImagePickerControllerOriginalImage].as<UIImage>();
    ASSERT_TRUE(image) << "the picture itself, not its thumbnail";
    EXPECT_EQ(image->size(), CGSizeMake(120, 80));
    EXPECT_EQ(photo[UIImagePickerControllerReferenceURL].str(), "file://" + folder + "/%E8%A1%97%20%E6%99%AF.png");

    ASSERT_TRUE(choose(*page, 0));
    ASSERT_EQ(listener_->infos.size(), 2u);
    const Value& video = listener_->infos[1];
    EXPECT_EQ(video[UIImagePickerControllerMediaType].str(), kUTTypeMovie);
    const std::string url = video[UIImagePickerControllerMediaURL].str();
    ASSERT_EQ(url.rfind("file://", 0), 0u) << url;
    EXPECT_NE(url.substr(7), movie) << "a copy, as recordings are handed over";
    std::string copied;
    EXPECT_TRUE(FileUtil::readFile(url.substr(7), copied));
    EXPECT_EQ(copied, clipBytes());

    ASSERT_TRUE(Automation::tapText("Cancel"));
    EXPECT_EQ(listener_->cancels, 1);
    EXPECT_EQ(listener_->infos.size(), 2u);
}

// While a tapped item is made ready the picker's spinner covers the grid, which takes no other
// tap; 取消 then calls the choice off: nothing is handed over and no copy is left behind.
TEST_F(ImagePickerPagesTest, WhileAnItemIsMadeReadyTheSpinnerShowsAndCancelCallsItOff) {
    const std::string folder = tvapp::test::makeTempDir("busy");
    write(folder, "clip.mp4", clipBytes());
    write(folder, "lamp.png", UIImagePNGRepresentation(solidPicture(60, 40, 0.3)));
    auto page = settledGrid(folder);
    ASSERT_TRUE(page);
    const size_t copiesBefore = movieCopies();
    ASSERT_TRUE(Automation::tapView(page->cellAtIndex(0)));
    EXPECT_TRUE(page->isChoosing());
    const auto spinners = ViewTree::findByClass<UIActivityIndicatorView>(page->view());
    EXPECT_TRUE(std::any_of(spinners.begin(), spinners.end(), [](const auto& spinner) {
        return spinner->isAnimating() && ViewTree::isVisible(*spinner);
    }));
    EXPECT_FALSE(Automation::tapView(page->cellAtIndex(1))) << "the spinner's cover takes the tap";
    page->chooseItemAtIndex(1);
    ASSERT_TRUE(Automation::tapText("Cancel"));
    EXPECT_EQ(listener_->cancels, 1);
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return !page->isChoosing(); }));
    tvapp::test::pumpPending();
    EXPECT_TRUE(listener_->infos.empty());
    EXPECT_EQ(movieCopies(), copiesBefore);
}

// A file deleted or damaged after the grid was drawn: the tap hands nothing over and says the
// file cannot be opened, and its tile says so from then on.
TEST_F(ImagePickerPagesTest, AFileThatNoLongerReadsSaysSoWhenTapped) {
    const std::string folder = tvapp::test::makeTempDir("vanishing");
    const std::string clip = write(folder, "a-clip.mp4", clipBytes());
    const std::string street = write(folder, "b-street.png", UIImagePNGRepresentation(solidPicture(120, 80, 0.9)));
    const std::string lamp = write(folder, "c-lamp.jpg", UIImageJPEGRepresentation(solidPicture(60, 90, 0.2), 0.8));
    auto page = settledGrid(folder);
    ASSERT_TRUE(page);
    const size_t copiesBefore = movieCopies();
    struct Case {
        const char* name;
        size_t index;
        std::string path;
        std::optional<std::string> bytes;  // none: deleted
    };
    for (const Case& c : std::vector<Case>{
             {"a picture deleted", 1, street, std::nullopt},
             {"a picture damaged", 2, lamp, std::string("\xff\xd8\xff\xe0", 4) + std::string(64, '\x02')},
             {"a movie deleted", 0, clip, std::nullopt},
         }) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(page->thumbnailAtIndex(c.index));
        if (c.bytes) write(folder, FileUtil::lastPathComponent(c.path), *c.bytes);
        else ASSERT_TRUE(FileUtil::removeItem(c.path));
        ASSERT_TRUE(choose(*page, c.index));
        EXPECT_TRUE(listener_->infos.empty());
        const std::string name = FileUtil::lastPathComponent(c.path);
        EXPECT_EQ(shownAlert(),
                  std::make_pair(std::string("Cannot Open"),
                                 "“" + name + "” cannot be opened. It may have been moved, deleted or damaged."));
        EXPECT_TRUE(page->cannotOpenItemAtIndex(c.index));
        EXPECT_FALSE(ViewTree::findByText(page->cellAtIndex(c.index), "Cannot Open").empty());
        dismissAlerts();
        // Tapped again, it says so at once.
        page->chooseItemAtIndex(c.index);
        EXPECT_FALSE(page->isChoosing());
        EXPECT_EQ(shownAlert().first, "Cannot Open");
        dismissAlerts();
    }
    EXPECT_EQ(movieCopies(), copiesBefore);
}

// The picker asks for movies of at most videoMaximumDuration (180 s from the report screen): a
// longer one is refused with the limit in the picker's language, and never handed over. Lengths
// count to the nearest second, as the grid shows them.
TEST_F(ImagePickerPagesTest, AMovieLongerThanTheLimitIsRefusedWithTheLimit) {
    struct Case {
        const char* name;
        double seconds;
        double limit;
        const char* language;
        const char* refusal;  // null: handed over
    };
    for (const Case& c : std::vector<Case>{
             {"just within", 179, 180, "en", nullptr},
             {"at the limit", 180, 180, "en", nullptr},
             {"under half a second over", 180.4, 180, "en", nullptr},
             {"over half a second over", 180.6, 180, "en",
              "This video is 3:01 long. Only videos up to 3:00 can be chosen."},
             {"a second over", 181, 180, "en", "This video is 3:01 long. Only videos up to 3:00 can be chosen."},
             {"in Chinese", 754, 180, "zh-Hans", "这段视频长 12:34，只能选取 3:00 以内的视频。"},
             {"the picker's own limit", 601, 600, "en",
              "This video is 10:01 long. Only videos up to 10:00 can be chosen."},
         }) {
        SCOPED_TRACE(c.name);
        listener_->infos.clear();
        LocalizedStrings::setPreferredLanguages({c.language});
        const std::string folder = tvapp::test::makeTempDir("long");
        write(folder, "movie.mov", clipLasting(c.seconds));
        PhotoLibraryFolder::setPath(folder);
        auto picker = present(UIImagePickerControllerSourceTypePhotoLibrary, {kUTTypeMovie});
        picker->setVideoMaximumDuration(c.limit);
        auto page = grid(picker);
        ASSERT_TRUE(page && settled(*page));
        const size_t copiesBefore = movieCopies();
        ASSERT_TRUE(choose(*page, 0));
        EXPECT_EQ(listener_->infos.size(), c.refusal ? 0u : 1u);
        if (c.refusal) {
            EXPECT_EQ(shownAlert().second, c.refusal);
            EXPECT_EQ(movieCopies(), copiesBefore);
            EXPECT_FALSE(page->cannotOpenItemAtIndex(0)) << "a long movie is no damaged one";
        } else {
            EXPECT_TRUE(UIAlertView::visibleAlertViews().empty());
        }
        dismissAlerts();
        presenter_->dismissViewControllerAnimated(false);
    }
    LocalizedStrings::setPreferredLanguages({});
}

// Bytes this process has handed to the kernel to write so far, its copies between files included.
uint64_t bytesWrittenSoFar() {
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "wchar:") return value;
    ADD_FAILURE() << "/proc/self/io says nothing of what was written";
    return 0;
}

// The picker takes movies of at most videoMaximumFileSize bytes (the report's 2 GiB): a larger
// one is refused with its size and the limit in the picker's language, before a byte of it is
// copied. The movies are the clip made sparse to size, which costs no disk.
TEST_F(ImagePickerPagesTest, AMovieLargerThanTheLimitIsRefusedBeforeAnythingIsCopied) {
    constexpr uint64_t kGiB = uint64_t{1} << 30;
    struct Case {
        const char* name;
        uint64_t size;
        const char* language;
        const char* title;
        const char* refusal;
    };
    for (const Case& c : std::vector<Case>{
             {"4 GB", 4 * kGiB, "en", "Video Too Large", "This video is 4 GB. Only videos up to 2 GB can be chosen."},
             {"in Chinese", 5 * kGiB / 2, "zh-Hans", "视频太大", "这段视频有 2.5 GB，只能选取 2 GB 以内的视频。"},
         }) {
        SCOPED_TRACE(c.name);
        LocalizedStrings::setPreferredLanguages({c.language});
        const std::string folder = tvapp::test::makeTempDir("large");
        const std::string movie = write(folder, "movie.mov", clipBytes());
        ASSERT_EQ(::truncate(movie.c_str(), static_cast<off_t>(c.size)), 0);
        PhotoLibraryFolder::setPath(folder);
        auto picker = present(UIImagePickerControllerSourceTypePhotoLibrary, {kUTTypeMovie});
        picker->setVideoMaximumFileSize(2 * kGiB - 1);
        auto page = grid(picker);
        ASSERT_TRUE(page && settled(*page));
        const size_t copiesBefore = movieCopies();
        const uint64_t writtenBefore = bytesWrittenSoFar();
        ASSERT_TRUE(choose(*page, 0));
        EXPECT_TRUE(listener_->infos.empty());
        EXPECT_EQ(shownAlert(), std::make_pair(std::string(c.title), std::string(c.refusal)));
        EXPECT_EQ(movieCopies(), copiesBefore);
        EXPECT_LT(bytesWrittenSoFar() - writtenBefore, uint64_t{1} << 20) << "nothing copied";
        EXPECT_FALSE(page->cannotOpenItemAtIndex(0)) << "a large movie is no damaged one";
        dismissAlerts();
        presenter_->dismissViewControllerAnimated(false);
    }
    LocalizedStrings::setPreferredLanguages({});
}

// Photos past the 4096 x 4096 of pages and network pictures, as cameras take them: the grid shows
// them from reduced decodes, never a bitmap of the photo's full size, and a tap hands the photo
// over whole.
TEST_F(ImagePickerPagesTest, CameraSizedPhotosShowWithoutAFullSizeBitmapAndAreHandedOverWhole) {
    ASSERT_TRUE(tvapp::test::heapUseMeasurable()) << "the test build measures heap use through the sanitizer";
    const std::string folder = tvapp::test::makeTempDir("camera");
    write(folder, "a-camera.jpg", cameraJPEG(5472, 3648));
    write(folder, "b-scan.png", tvapp::test::blackPNG(5000, 4000));
    PhotoLibraryFolder::setPath(folder);
    tvapp::test::HeapUse gridUse;
    const std::shared_ptr<ImagePickerLibraryViewController> page = loadedLibraryGrid(gridUse);
    ASSERT_TRUE(page);
    ASSERT_EQ(names(*page), (std::vector<std::string>{"a-camera.jpg", "b-scan.png"}));
    constexpr size_t kSmallerPhotoBytes = size_t{5000} * 4000 * 4;
    EXPECT_LT(gridUse.largest, kSmallerPhotoBytes / 16);
    EXPECT_LT(gridUse.peak, kSmallerPhotoBytes / 8);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(names(*page)[i]);
        auto thumbnail = page->thumbnailAtIndex(i);
        ASSERT_TRUE(thumbnail);
        EXPECT_EQ(thumbnail->size(), CGSizeMake(75, 75));
    }
    // The camera photo's thumbnail is cut from its middle: red above, blue below.
    const auto thumbnail = page->thumbnailAtIndex(0)->CGImage();
    EXPECT_GT(thumbnail->pixelAt(75, 20).r, 200);
    EXPECT_GT(thumbnail->pixelAt(75, 130).b, 200);

    ASSERT_TRUE(choose(*page, 0));
    ASSERT_EQ(listener_->infos.size(), 1u);
    auto photo = listener_->infos[0][UIImagePickerControllerOriginalImage].as<UIImage>();
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->size(), CGSizeMake(5472, 3648));
    EXPECT_GT(photo->CGImage()->pixelAt(2736, 100).r, 200);
    EXPECT_GT(photo->CGImage()->pixelAt(2736, 3500).b, 200);
}

// Photos as cameras and programs write them, baseline and progressive, their colour at full
// resolution (4:4:4) or halved (4:2:0), of 12, 20, 24 and 48 M pixels (a folder of each size):
// each shows its picture in the grid and is handed over whole. A progressive JPEG's decode holds
// every coefficient of the photo, past the ordinary bound from about 8 M pixels at 4:4:4 and 16 M
// at 4:2:0: such large decodes take turns, so that the grid holds one of them at a time, never
// two (the two largest at once would pass the bound checked from 24 M pixels). A photo past the
// library's budget is refused for its size, which its tile and a tap on it say, with no word of
// damage, a HEIF photo as a JPEG. The photos are flat colours, which cost little to make (once:
// they are kept between runs); decoding a progressive one costs a second or two of 48 M pixels all
// the same.
struct CameraSize {
    const char* name;
    int width, height;
};

void PrintTo(const CameraSize& size, std::ostream* out) { *out << size.name; }

class ImagePickerPhotoKindsTest : public ImagePickerPagesTest, public ::testing::WithParamInterface<CameraSize> {};

TEST_P(ImagePickerPhotoKindsTest, EachKindShowsAndIsHandedOverWholeAndThoseTooLargeSaySo) {
    ASSERT_TRUE(tvapp::test::heapUseMeasurable()) << "the test build measures heap use through the sanitizer";
    const CameraSize size = GetParam();
    struct Row {
        std::string name;
        int width, height;
    };
    std::vector<Row> rows;
    const std::string folder = tvapp::test::makeTempDir("kinds");
    for (const bool progressive : {false, true})
        for (const bool full444 : {false, true}) {
            const std::string kept = keptQuadrantPhoto(size.width, size.height, {progressive, full444});
            ASSERT_FALSE(kept.empty()) << "the photos could not be kept beside the test binaries";
            const std::string name = std::string(size.name) + (progressive ? "-progressive" : "-baseline") +
                                     (full444 ? "-444" : "-420") + ".jpg";
            std::filesystem::copy_file(kept, FileUtil::join(folder, name));
            rows.push_back({name, size.width, size.height});
        }
    // Listed after the camera photos, by their names.
    const std::vector<std::string> pastBudget = {"past-budget.heic", "past-budget.jpg"};
    write(folder, pastBudget[0],
          tvapp::test::heifFileOf(
              {tvapp::test::pictureDeclaring(tvapp::test::hevcTileOf(*quadrantPicture(64, 64)), 12000, 11200)}, 1));
    write(folder, pastBudget[1], tvapp::test::declaringSize(cameraJPEG(64, 48), 12000, 11200));
    PhotoLibraryFolder::setPath(folder);
    tvapp::test::HeapUse gridUse;
    const std::shared_ptr<ImagePickerLibraryViewController> page = loadedLibraryGrid(gridUse);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->items().size(), rows.size() + pastBudget.size());
    // The largest decode (the progressive 4:4:4 photo's coefficients), and beside it an ordinary
    // one (a 12 MP progressive 4:2:0 photo's 36 MB, or a baseline one's rows) and the thumbnails.
    const size_t largestDecodeBytes = static_cast<size_t>(size.width) * static_cast<size_t>(size.height) * 3 * 2;
    constexpr size_t kOrdinaryBesideBytes = size_t{64} << 20;
    EXPECT_LT(gridUse.peak, largestDecodeBytes + kOrdinaryBesideBytes) << "two large decodes at once";
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        ASSERT_EQ(names(*page)[i], rows[i].name);
        EXPECT_TRUE(ViewTree::findByText(page->cellAtIndex(i), "Cannot Open").empty());
        EXPECT_TRUE(ViewTree::findByText(page->cellAtIndex(i), "Too Large").empty());
        const auto thumbnail = page->thumbnailAtIndex(i);
        ASSERT_TRUE(thumbnail) << "no picture in the grid";
        EXPECT_EQ(thumbnail->size(), CGSizeMake(75, 75));
        EXPECT_TRUE(showsQuadrants(*thumbnail->CGImage()));
    }
    for (size_t i = 0; i < pastBudget.size(); ++i) {
        SCOPED_TRACE(pastBudget[i]);
        const size_t refused = rows.size() + i;
        ASSERT_EQ(names(*page)[refused], pastBudget[i]);
        EXPECT_FALSE(page->thumbnailAtIndex(refused));
        EXPECT_FALSE(page->cannotOpenItemAtIndex(refused)) << "a photo too large is no damaged one";
        EXPECT_EQ(page->tooLargeItemAtIndex(refused), (PictureSize{12000, 11200}));
        EXPECT_FALSE(ViewTree::findByText(page->cellAtIndex(refused), "Too Large").empty());
        EXPECT_FALSE(ViewTree::findByText(page->cellAtIndex(refused), "12000 × 11200").empty());
        EXPECT_TRUE(ViewTree::findByText(page->cellAtIndex(refused), "Cannot Open").empty());
    }

    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        listener_->infos.clear();
        ASSERT_TRUE(choose(*page, i, 120));
        EXPECT_TRUE(UIAlertView::visibleAlertViews().empty());
        ASSERT_EQ(listener_->infos.size(), 1u);
        const auto photo = listener_->infos[0][UIImagePickerControllerOriginalImage].as<UIImage>();
        ASSERT_TRUE(photo);
        EXPECT_EQ(photo->size(), CGSizeMake(rows[i].width, rows[i].height));
        EXPECT_TRUE(showsQuadrants(*photo->CGImage()));
    }
    listener_->infos.clear();

    for (size_t i = 0; i < pastBudget.size(); ++i) {
        SCOPED_TRACE(pastBudget[i]);
        const size_t refused = rows.size() + i;
        ASSERT_TRUE(choose(*page, refused));
        EXPECT_TRUE(listener_->infos.empty());
        const auto tooLarge =
            std::make_pair(std::string("Too Large"), "“" + pastBudget[i] + "” is 12000 × 11200 pixels: too large.");
        EXPECT_EQ(shownAlert(), tooLarge);
        EXPECT_EQ(page->tooLargeItemAtIndex(refused), (PictureSize{12000, 11200}));
        dismissAlerts();
        // Tapped again, it says so at once.
        page->chooseItemAtIndex(refused);
        EXPECT_FALSE(page->isChoosing());
        EXPECT_EQ(shownAlert(), tooLarge);
        dismissAlerts();
    }
}

INSTANTIATE_TEST_SUITE_P(CameraSizes, ImagePickerPhotoKindsTest,
                         ::testing::Values(CameraSize{"12mp", 4000, 3000}, CameraSize{"20mp", 5472, 3648},
                                           CameraSize{"24mp", 6000, 4000}, CameraSize{"48mp", 8000, 6000}),
                         [](const ::testing::TestParamInfo<CameraSize>& info) { return info.param.name; });

// A tile refused by the reduced decode is no verdict on the photo: a long thin picture whose
// thumbnail would be the whole picture (a reduced decode's bitmap is small) says it is too large
// in its tile, with its size, and is handed over whole when chosen; a damaged file says it cannot
// be opened once its whole decode has failed too; a photo past the library's budget, a JPEG or a
// phone's HEIF photo, says it is too large when chosen as well. In the picker's language.
TEST_F(ImagePickerPagesTest, AChoiceTriesTheWholeDecodeWhateverTheTileShowed) {
    LocalizedStrings::setPreferredLanguages({"zh-Hans"});
    const std::string folder = tvapp::test::makeTempDir("tried");
    write(folder, "a-panorama.png", tvapp::test::blackPNG(32767, 299));
    write(folder, "b-damaged.jpg", cameraJPEG(640, 480).substr(0, 300));
    write(folder, "c-scan.jpg", tvapp::test::declaringSize(cameraJPEG(64, 48), 12000, 11200));
    write(folder, "d-phone.heic",
          tvapp::test::heifFileOf(
              {tvapp::test::pictureDeclaring(tvapp::test::hevcTileOf(*quadrantPicture(64, 64)), 16000, 9000)}, 1));
    auto page = settledGrid(folder);
    ASSERT_TRUE(page);
    ASSERT_EQ(names(*page),
              (std::vector<std::string>{"a-panorama.png", "b-damaged.jpg", "c-scan.jpg", "d-phone.heic"}));
    EXPECT_EQ(page->tooLargeItemAtIndex(0), (PictureSize{32767, 299}));
    EXPECT_FALSE(ViewTree::findByText(page->cellAtIndex(0), "太大").empty());
    EXPECT_FALSE(ViewTree::findByText(page->cellAtIndex(0), "32767 × 299").empty());
    EXPECT_TRUE(page->cannotOpenItemAtIndex(1));

    ASSERT_TRUE(choose(*page, 0));
    EXPECT_TRUE(UIAlertView::visibleAlertViews().empty());
    ASSERT_EQ(listener_->infos.size(), 1u);
    const auto photo = listener_->infos[0][UIImagePickerControllerOriginalImage].as<UIImage>();
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->size(), CGSizeMake(32767, 299));
    listener_->infos.clear();

    ASSERT_TRUE(Automation::tapView(page->cellAtIndex(1)));
    EXPECT_TRUE(page->isChoosing()) << "the whole decode is tried";
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return !page->isChoosing(); }));
    EXPECT_TRUE(listener_->infos.empty());
    EXPECT_EQ(shownAlert(), std::make_pair(std::string("无法打开"),
                                           std::string("无法打开“b-damaged.jpg”。它可能已被移动、删除或已损坏。")));
    dismissAlerts();

    EXPECT_FALSE(ViewTree::findByText(page->cellAtIndex(2), "太大").empty());
    ASSERT_TRUE(choose(*page, 2));
    EXPECT_TRUE(listener_->infos.empty());
    EXPECT_EQ(shownAlert(),
              std::make_pair(std::string("太大"), std::string("“c-scan.jpg”有 12000 × 11200 像素，太大了。")));
    dismissAlerts();

    EXPECT_FALSE(ViewTree::findByText(page->cellAtIndex(3), "太大").empty());
    EXPECT_FALSE(ViewTree::findByText(page->cellAtIndex(3), "16000 × 9000").empty());
    EXPECT_TRUE(ViewTree::findByText(page->cellAtIndex(3), "无法打开").empty());
    ASSERT_TRUE(choose(*page, 3));
    EXPECT_TRUE(listener_->infos.empty());
    EXPECT_EQ(shownAlert(),
              std::make_pair(std::string("太大"), std::string("“d-phone.heic”有 16000 × 9000 像素，太大了。")));
    dismissAlerts();
    LocalizedStrings::setPreferredLanguages({});
}

// A tile that shows no picture says why with every text it has inside the tile, one under the
// other, by either measurer (the window draws with Pango): a photo's size whole, on two lines
// where one is too narrow for it; a long name with its middle left out behind "…".
TEST_F(ImagePickerPagesTest, ARefusedTileShowsItsWholeSizeInsideTheTile) {
    LocalizedStrings::setPreferredLanguages({"zh-Hans"});
    const std::string folder = tvapp::test::makeTempDir("sizes");
    const std::vector<std::string> sizes = {"15000 × 10000", "32767 × 299"};
    write(folder, "a-scan.png", tvapp::test::blackPNG(15000, 10000));
    write(folder, "b-panorama.png", tvapp::test::blackPNG(32767, 299));
    write(folder, "c-camera-20mp-progressive.jpg", cameraJPEG(64, 48).substr(0, 300));
    for (const auto& measurer : {TextMeasurer::makeDeterministic(), TextMeasurer::makePango()}) {
        TextMeasurer::setShared(measurer);
        auto page = settledGrid(folder);
        ASSERT_TRUE(page);
        ASSERT_TRUE(page->tooLargeItemAtIndex(0) && page->tooLargeItemAtIndex(1) && page->cannotOpenItemAtIndex(2));
        for (size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(measurer->name() + ", " + names(*page)[i]);
            const auto cell = page->cellAtIndex(i);
            const auto labels = ViewTree::findByClass<UILabel>(cell);
            ASSERT_EQ(labels.size(), i < 2 ? 3u : 2u);
            for (size_t k = 0; k < labels.size(); ++k) {
                const CGRect frame = labels[k]->convertRectToView(labels[k]->bounds(), cell.get());
                EXPECT_TRUE(CGRectContainsRect(cell->bounds(), frame)) << NSStringFromCGRect(frame);
                if (k > 0)
                    EXPECT_GE(frame.origin.y,
                              CGRectGetMaxY(labels[k - 1]->convertRectToView(labels[k - 1]->bounds(), cell.get())));
                EXPECT_EQ(tools::gallery::labelFitFault(*labels[k]), "");
            }
            if (i >= 2) continue;
            const UILabel& size = *labels[1];
            EXPECT_EQ(size.text(), sizes[i]);
            const TextLayout drawn = TextMeasurer::shared().layout(size.text(), *size.font(), size.bounds().size.width,
                                                                   size.numberOfLines(), size.lineBreakMode());
            std::string shown;
            for (const TextLine& line : drawn.lines) shown += line.text + " ";
            EXPECT_FALSE(drawn.truncated) << shown;
            EXPECT_EQ(shown, sizes[i] + " ") << "the whole size";
        }
        presenter_->dismissViewControllerAnimated(false);
    }
    TextMeasurer::setShared(nullptr);
    LocalizedStrings::setPreferredLanguages({});
}

// The nice value of each thread of this process named `name`.
std::vector<int> niceOfThreadsNamed(const std::string& name) {
    std::vector<int> nice;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        if (comm != name) continue;
        errno = 0;
        const int value = ::getpriority(PRIO_PROCESS, static_cast<id_t>(std::stoul(task.path().filename().string())));
        if (errno == 0) nice.push_back(value);
    }
    return nice;
}

// A tap is answered while the grid's large photos decode: the grid's workers yield the processor
// to the main thread (a lower priority, read back from each worker), and a photo chosen is
// decoded before the tiles that asked for the large decode's turn first (LargeDecodeGate, whose
// order its own test holds): its decode asks as a choice.
TEST_F(ImagePickerPagesTest, AChoiceGoesBeforeTheTilesAndTheWorkersYieldToTheMainThread) {
    const std::string folder = tvapp::test::makeTempDir("ahead");
    const std::string large = keptQuadrantPhoto(3000, 3000, {.progressive = true, .full444 = true});
    ASSERT_FALSE(large.empty()) << "the photos could not be kept beside the test binaries";
    for (const char* name : {"a-photo.jpg", "b-photo.jpg"})
        std::filesystem::copy_file(large, FileUtil::join(folder, name));
    PhotoLibraryFolder::setPath(folder);
    auto held = LargeDecodeGate::waitForTurn({});
    ASSERT_TRUE(held && held->held());
    auto page = grid(present(UIImagePickerControllerSourceTypePhotoLibrary, {kUTTypeImage}));
    ASSERT_TRUE(page);
    ASSERT_TRUE(tvapp::test::pumpUntil([] { return LargeDecodeGate::waitingForTesting() == 2; }))
        << "each tile waits for the turn";

    errno = 0;
    const int mainNice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
    ASSERT_EQ(errno, 0);
    const std::vector<int> workers = niceOfThreadsNamed(ImagePickerWorkers::kThreadName);
    ASSERT_GE(workers.size(), 2u);
    for (const int nice : workers) EXPECT_GT(nice, mainNice) << "a worker as nice as the main thread";

    ASSERT_TRUE(Automation::tapView(page->cellAtIndex(1)));
    EXPECT_TRUE(tvapp::test::pumpUntil([] { return LargeDecodeGate::waitingForTesting() == 3; }));
    EXPECT_EQ(LargeDecodeGate::choicesWaitingForTesting(), 1u) << "the photo chosen asks as a choice";
    held.reset();
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return !page->isChoosing(); }, 120));
    ASSERT_EQ(listener_->infos.size(), 1u);
    const auto photo = listener_->infos[0][UIImagePickerControllerOriginalImage].as<UIImage>();
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->size(), CGSizeMake(3000, 3000));
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return !page->isLoading(); }, 120));
    EXPECT_TRUE(page->thumbnailAtIndex(0) && page->thumbnailAtIndex(1));
}

// Thumbnails are made for the screen's pixels: as many a point as UIScreen says.
TEST_F(ImagePickerPagesTest, ThumbnailsAreMadeAtTheScreensScale) {
    const std::string folder = tvapp::test::makeTempDir("scale");
    write(folder, "a-street.png", UIImagePNGRepresentation(solidPicture(400, 300, 0.9)));
    write(folder, "b-clip.mp4", clipBytes());
    for (const double scale : {1.0, 3.0}) {
        SCOPED_TRACE(scale);
        const tvapp::test::ScopedScreenScale screen(scale);
        auto page = settledGrid(folder);
        ASSERT_TRUE(page);
        for (size_t i = 0; i < page->items().size(); ++i) {
            SCOPED_TRACE(names(*page)[i]);
            auto thumbnail = page->thumbnailAtIndex(i);
            ASSERT_TRUE(thumbnail);
            EXPECT_EQ(thumbnail->size(), CGSizeMake(75, 75));
            EXPECT_EQ(thumbnail->scale(), scale);
            EXPECT_EQ(thumbnail->CGImage()->width(), static_cast<int>(75 * scale));
        }
        presenter_->dismissViewControllerAnimated(false);
    }
}

// A phone's photos are HEIC files: each is a picture, never a movie (it starts with a box as a
// movie does, but names HEIF's brands), shown upright in the grid from the thumbnail inside it,
// and handed over upright and whole, a picture like any other, which the report sends as a JPEG.
TEST_F(ImagePickerPagesTest, PhonePhotosInHeifAreShownUprightAndHandedOverAsPictures) {
    const std::string folder = tvapp::test::makeTempDir("phone");
    // Red, green above; blue, white below; taken with the phone turned (EXIF's 6): upright, the
    // bottom-left blue is at the top left, the top-left red at the top right.
    UIGraphicsBeginImageContext({400, 300});
    const struct {
        CGRect rect;
        UIColorRef colour;
    } quadrants[] = {{CGRectMake(0, 0, 200, 150), UIColor::redColor()},
                     {CGRectMake(200, 0, 200, 150), UIColor::greenColor()},
                     {CGRectMake(0, 150, 200, 150), UIColor::blueColor()},
                     {CGRectMake(200, 150, 200, 150), UIColor::whiteColor()}};
    for (const auto& q : quadrants) {
        UIGraphicsGetCurrentContext()->setFillColorWithColor(q.colour);
        UIGraphicsGetCurrentContext()->fillRect(q.rect);
    }
    const auto taken = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    write(folder, "IMG_0001.HEIC",
          tvapp::test::heicOf(*taken->CGImage(), {.orientation = 6, .thumbnailSide = 320, .exifOrientation = 6}));
    write(folder, "IMG_0002.MOV", clipBytes());
    PhotoLibraryFolder::setPath(folder);
    struct Case {
        const char* name;
        std::vector<std::string> types;
        std::vector<std::string> listed;
    };
    for (const Case& c : std::vector<Case>{
             {"pictures", {kUTTypeImage}, {"IMG_0001.HEIC"}},
             {"videos", {kUTTypeMovie}, {"IMG_0002.MOV"}},
             {"both", {kUTTypeMovie, kUTTypeImage}, {"IMG_0001.HEIC", "IMG_0002.MOV"}},
         }) {
        SCOPED_TRACE(c.name);
        auto page = grid(present(UIImagePickerControllerSourceTypePhotoLibrary, c.types));
        ASSERT_TRUE(page && settled(*page));
        EXPECT_EQ(names(*page), c.listed);
        for (size_t i = 0; i < page->items().size(); ++i) {
            SCOPED_TRACE(names(*page)[i]);
            EXPECT_EQ(page->items()[i].isMovie, names(*page)[i] == "IMG_0002.MOV");
            EXPECT_FALSE(page->cannotOpenItemAtIndex(i));
        }
        presenter_->dismissViewControllerAnimated(false);
    }

    auto page = grid(present(UIImagePickerControllerSourceTypePhotoLibrary, {kUTTypeImage}));
    ASSERT_TRUE(page && settled(*page));
    const auto thumbnail = page->thumbnailAtIndex(0);
    ASSERT_TRUE(thumbnail);
    auto near = [](RGBA8 p, int r, int g, int b) {
        return std::abs(p.r - r) <= 40 && std::abs(p.g - g) <= 40 && std::abs(p.b - b) <= 40;
    };
    // 150 pixels square, cut from the middle of the upright 300 x 400 photo: blue at the top left,
    // green at the bottom right.
    EXPECT_TRUE(near(thumbnail->CGImage()->pixelAt(30, 40), 0, 0, 255));
    EXPECT_TRUE(near(thumbnail->CGImage()->pixelAt(120, 110), 0, 255, 0));

    ASSERT_TRUE(choose(*page, 0));
    ASSERT_EQ(listener_->infos.size(), 1u);
    const Value& info = listener_->infos[0];
    EXPECT_EQ(info[UIImagePickerControllerMediaType].str(), kUTTypeImage);
    EXPECT_EQ(info[UIImagePickerControllerReferenceURL].str(), "file://" + folder + "/IMG_0001.HEIC");
    const auto photo = info[UIImagePickerControllerOriginalImage].as<UIImage>();
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->imageOrientation(), UIImageOrientationUp);
    EXPECT_EQ(photo->size(), CGSizeMake(300, 400));
    // As the report sends it: a JPEG of the upright photo.
    const auto sent = UIImage::imageWithData(UIImageJPEGRepresentation(photo, 0.8));
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->size(), CGSizeMake(300, 400));
    for (const auto& [x, y, r, g, b] :
         {std::tuple{75, 100, 0, 0, 255}, {225, 100, 255, 0, 0}, {75, 300, 255, 255, 255}, {225, 300, 0, 255, 0}})
        EXPECT_TRUE(near(sent->CGImage()->pixelAt(x, y), r, g, b)) << x << "," << y;
}

// A phone's HEIF photos of every size show in the grid and are handed over whole. A coded picture
// is rounded up to whole coding blocks: libheif's encoder codes 3000 x 3000 as 3008 x 3008,
// 2999 x 1999 as 3008 x 2000, and a picture under 64 pixels a side as 64 x 64; a phone writes its
// 4032 x 3024 photos as a grid of 512 x 512 tiles, the last row and column reaching past the
// picture, with a 320 x 240 thumbnail inside. The photos are kept between runs.
TEST_F(ImagePickerPagesTest, HeifPhotosOfEverySizeShowAndAreHandedOverWhole) {
    auto heicOf = [](int width, int height) { return tvapp::test::heicOf(*quadrantPicture(width, height)); };
    const struct {
        std::string name;
        int width, height;
        std::function<std::string()> make;
    } photos[] = {
        {"a-3000x3000.heic", 3000, 3000, [&] { return heicOf(3000, 3000); }},
        {"b-2999x1999.heic", 2999, 1999, [&] { return heicOf(2999, 1999); }},
        {"c-48x32.heic", 48, 32, [&] { return heicOf(48, 32); }},
        {"d-4032x3024-phone.heic", 4032, 3024, phoneHeic},
    };
    const std::string folder = tvapp::test::makeTempDir("heif-sizes");
    for (const auto& photo : photos) {
        const std::string kept = test::keptPhoto(photo.name, photo.make);
        ASSERT_FALSE(kept.empty()) << "the photos could not be kept beside the test binaries";
        std::filesystem::copy_file(kept, FileUtil::join(folder, photo.name));
    }
    auto page = settledGrid(folder);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->items().size(), std::size(photos));
    for (size_t i = 0; i < std::size(photos); ++i) {
        SCOPED_TRACE(photos[i].name);
        ASSERT_EQ(names(*page)[i], photos[i].name);
        EXPECT_FALSE(page->cannotOpenItemAtIndex(i));
        const auto thumbnail = page->thumbnailAtIndex(i);
        ASSERT_TRUE(thumbnail) << "no picture in the grid";
        EXPECT_TRUE(showsQuadrants(*thumbnail->CGImage()));

        listener_->infos.clear();
        ASSERT_TRUE(choose(*page, i, 120));
        EXPECT_TRUE(UIAlertView::visibleAlertViews().empty());
        dismissAlerts();
        ASSERT_EQ(listener_->infos.size(), 1u);
        const auto photo = listener_->infos[0][UIImagePickerControllerOriginalImage].as<UIImage>();
        ASSERT_TRUE(photo);
        EXPECT_EQ(photo->size(), CGSizeMake(photos[i].width, photos[i].height));
        EXPECT_TRUE(showsQuadrants(*photo->CGImage()));
    }
}

// A folder of hundreds: cells and thumbnails only for the rows near the visible area, which
// follow a scroll, and none for the rest.
TEST_F(ImagePickerPagesTest, AFolderOfHundredsHasCellsOnlyNearWhatIsShown) {
    const std::string folder = tvapp::test::makeTempDir("hundreds");
    const std::string picture = UIImagePNGRepresentation(solidPicture(40, 30, 0.6));
    for (int i = 0; i < 400; ++i) write(folder, "p" + std::to_string(1000 + i) + ".png", picture);
    auto page = settledGrid(folder);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->items().size(), 400u);
    // What is near (in view, or a screen's height above or below) has its cell, what is far none.
    auto checkCellsFollow = [&] {
        const CGRect shown = page->gridView()->bounds();
        for (size_t i = 0; i < page->items().size(); ++i) {
            const size_t row = i / 4;
            const double top = 4 + 79.0 * static_cast<double>(row);
            const double nearest = std::max(0.0, std::max(shown.origin.y - (top + 75), top - CGRectGetMaxY(shown)));
            if (nearest <= 0) {
                ASSERT_TRUE(page->cellAtIndex(i)) << i;
                ASSERT_TRUE(page->thumbnailAtIndex(i)) << i;
            } else if (nearest > shown.size.height + 79) {
                ASSERT_FALSE(page->cellAtIndex(i)) << i;
                ASSERT_FALSE(page->thumbnailAtIndex(i)) << i;
            }
        }
    };
    checkCellsFollow();
    ASSERT_TRUE(Automation::dragScrollView(
        page->gridView(), {0, page->gridView()->contentSize().height - page->gridView()->bounds().size.height}));
    ASSERT_TRUE(settled(*page));
    checkCellsFollow();
    ASSERT_TRUE(choose(*page, 399));
    ASSERT_EQ(listener_->infos.size(), 1u);
    EXPECT_EQ(listener_->infos[0][UIImagePickerControllerReferenceURL].str(), "file://" + folder + "/p1399.png");
}

TEST_F(ImagePickerPagesTest, WithoutACameraTheCameraPageOffersTheLibrary) {
    EXPECT_FALSE(UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceTypeCamera));
    EXPECT_TRUE(UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceTypePhotoLibrary));
    PhotoLibraryFolder::setPath(personalFolder());
    struct Case {
        const char* name;
        const char* type;
        const char* hint;
        std::vector<std::string> offered;
    };
    for (const Case& c : std::vector<Case>{
             {"photo",
              kUTTypeImage,
              "You can choose a photo from the library.",
              {"a-street.png", "b-lamp.jpg", "cut.jpg", "cut.png"}},
             {"video", kUTTypeMovie, "You can choose a video from the library.", {"c-clip.mp4", "empty.mov"}},
         }) {
        SCOPED_TRACE(c.name);
        listener_->cancels = 0;
        auto picker = present(UIImagePickerControllerSourceTypeCamera, {c.type});
        auto camera = std::dynamic_pointer_cast<ImagePickerNoCameraViewController>(picker->topViewController());
        ASSERT_TRUE(camera);
        EXPECT_FALSE(ViewTree::findByText(Automation::frontWindow(), "This device has no camera.").empty());
        EXPECT_FALSE(ViewTree::findByText(Automation::frontWindow(), c.hint).empty());
        ASSERT_TRUE(Automation::tapText("Cancel"));
        EXPECT_EQ(listener_->cancels, 1);

        ASSERT_TRUE(Automation::tapView(camera->libraryButton()));
        EXPECT_EQ(picker->sourceType(), UIImagePickerControllerSourceTypePhotoLibrary);
        auto page = grid(picker);
        ASSERT_TRUE(page);
        ASSERT_TRUE(settled(*page));
        EXPECT_EQ(names(*page), c.offered);
        ASSERT_TRUE(choose(*page, 0));
        ASSERT_FALSE(listener_->infos.empty());
        EXPECT_EQ(listener_->infos.back()[UIImagePickerControllerMediaType].str(), c.type);
        presenter_->dismissViewControllerAnimated(false);
    }
}

// Sets an environment variable (or removes it) for one scope.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* was = std::getenv(name)) previous_ = was;
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    ~ScopedEnvironment() {
        if (previous_) ::setenv(name_, previous_->c_str(), 1);
        else ::unsetenv(name_);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    std::optional<std::string> previous_;
};

TEST(PhotoLibraryFolder, TheSettingElseTheUsersPicturesFolderElseTheSamples) {
    const std::string home = tvapp::test::makeTempDir("home");
    const std::string elsewhere = tvapp::test::makeTempDir("elsewhere");
    const std::string samples = FileUtil::join(Bundle::resourcesDirectory(), "PhotoSamples");
    struct Case {
        const char* name;
        std::optional<std::string> setting;
        std::optional<std::string> userDirs;  // the XDG_PICTURES_DIR line's value
        std::vector<std::string> folders;     // made under the home
        std::string expected;
    };
    for (const Case& c : std::vector<Case>{
             {"the setting, made or not", "/srv/pictures", std::nullopt, {"Pictures"}, "/srv/pictures"},
             {"the user's folder by its XDG name",
              std::nullopt,
              "$HOME/Bilder",
              {"Bilder", "Pictures"},
              home + "/Bilder"},
             {"an absolute XDG folder", std::nullopt, elsewhere + "/", {}, elsewhere},
             {"no XDG entry: ~/Pictures", std::nullopt, std::nullopt, {"Pictures"}, home + "/Pictures"},
             {"the XDG folder missing", std::nullopt, "$HOME/Bilder", {"Pictures"}, samples},
             {"no pictures folder at all", std::nullopt, std::nullopt, {}, samples},
             {"the XDG entry turned off", std::nullopt, "$HOME/", {"Pictures"}, samples},
         }) {
        SCOPED_TRACE(c.name);
        FileUtil::removeItem(home);
        ASSERT_TRUE(FileUtil::createDirectories(home + "/.config"));
        for (const auto& folder : c.folders) ASSERT_TRUE(FileUtil::createDirectory(FileUtil::join(home, folder)));
        if (c.userDirs)
            std::ofstream(home + "/.config/user-dirs.dirs")
                << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\""
                << *c.userDirs << "\"\n";
        ScopedEnvironment setting("TVAPP_PICTURES_DIR", c.setting);
        ScopedEnvironment homeVariable("HOME", home);
        ScopedEnvironment config("XDG_CONFIG_HOME", std::nullopt);
        EXPECT_EQ(PhotoLibraryFolder::path(), c.expected);
        PhotoLibraryFolder::setPath(elsewhere);
        EXPECT_EQ(PhotoLibraryFolder::path(), elsewhere) << "what the program sets comes first";
        PhotoLibraryFolder::setPath("");
    }
}

}  // namespace
}  // namespace platform::ui
