// The media picker as a person sees it: the library's grid of a folder's pictures and movies
// (what it lists for each media type, files that turn out unreadable, an empty folder), what a
// tap on a thumbnail and 取消 hand the delegate, and the camera page of a device without one.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CGContext.h"
#include "platform/ui/ImagePickerLibraryViewController.h"
#include "platform/ui/ImagePickerNoCameraViewController.h"
#include "platform/ui/PhotoLibraryFolder.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImagePickerController.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationBar.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UIWindow.h"
#include "platform/ui/ViewTree.h"
#include "tests/platform/ui/PickerListener.h"
#include "tests/platform/ui/ScreenTestSupport.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/TestEnvironment.h"

namespace platform::ui {
namespace {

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

std::string clipBytes() {
    std::string bytes;
    EXPECT_TRUE(FileUtil::readFile(tvapp::test::fixtureDir() + "/clip.mp4", bytes));
    return bytes;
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
        return tvapp::test::pumpUntil([&] { return !page.isLoadingThumbnails(); });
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

TEST_F(ImagePickerPagesTest, TheGridShowsWhatTheMediaTypesAllowAndDropsWhatDoesNotRead) {
    PhotoLibraryFolder::setPath(personalFolder());
    struct Case {
        const char* name;
        std::vector<std::string> types;
        std::vector<std::string> listed, kept;
        const char* title;
    };
    for (const Case& c : std::vector<Case>{
             {"pictures",
              {kUTTypeImage},
              {"a-street.png", "b-lamp.jpg", "cut.jpg", "cut.png"},
              {"a-street.png", "b-lamp.jpg"},
              "Photos"},
             {"videos", {kUTTypeMovie}, {"c-clip.mp4", "empty.mov"}, {"c-clip.mp4"}, "Videos"},
             {"both",
              {kUTTypeMovie, kUTTypeImage},
              {"a-street.png", "b-lamp.jpg", "c-clip.mp4", "cut.jpg", "cut.png", "empty.mov"},
              {"a-street.png", "b-lamp.jpg", "c-clip.mp4"},
              "Photos"},
         }) {
        SCOPED_TRACE(c.name);
        auto picker = present(UIImagePickerControllerSourceTypePhotoLibrary, c.types);
        auto page = grid(picker);
        ASSERT_TRUE(page);
        EXPECT_EQ(picker->navigationBar()->topItem()->title(), c.title);
        EXPECT_EQ(names(*page), c.listed);
        ASSERT_TRUE(settled(*page));
        EXPECT_EQ(names(*page), c.kept);
        EXPECT_TRUE(page->emptyNote()->isHidden());
        for (size_t i = 0; i < page->items().size(); ++i) {
            SCOPED_TRACE(names(*page)[i]);
            // Four to a row, 75 points square with 4 between, whatever was dropped before them.
            const size_t column = i % 4, row = i / 4;
            EXPECT_EQ(page->cellAtIndex(i)->frame(),
                      CGRectMake(4 + 79.0 * static_cast<double>(column), 4 + 79.0 * static_cast<double>(row), 75, 75));
            auto thumbnail = page->thumbnailAtIndex(i);
            ASSERT_TRUE(thumbnail);
            EXPECT_EQ(thumbnail->size(), CGSizeMake(75, 75));
            EXPECT_EQ(thumbnail->scale(), 2);
        }
        // A movie's cell carries its length.
        if (c.types.front() == kUTTypeMovie)
            EXPECT_FALSE(ViewTree::findByText(page->cellAtIndex(c.kept.size() - 1), "0:12").empty());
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
    };
    const std::string garbage = tvapp::test::makeTempDir("garbage");
    write(garbage, "cut.png", std::string("\x89PNG\r\n\x1a\n", 8) + "rest");
    write(garbage, "readme.txt", "words");
    const std::string moviesOnly = tvapp::test::makeTempDir("movies");
    write(moviesOnly, "clip.mp4", clipBytes());
    for (const Case& c : std::vector<Case>{
             {"an empty folder", tvapp::test::makeTempDir("empty"), {kUTTypeImage}, "No Photos"},
             {"a missing folder", "/nonexistent/pictures", {kUTTypeImage, kUTTypeMovie}, "No Photos or Videos", 1},
             {"only garbage", garbage, {kUTTypeImage}, "No Photos"},
             {"movies but pictures asked", moviesOnly, {kUTTypeImage}, "No Photos"},
             {"pictures but movies asked", garbage, {kUTTypeMovie}, "No Videos"},
             {"a long folder",
              "/nonexistent/a-viewer-with-a-long-name/.local/share/tvapp-application-data/no-pictures",
              {kUTTypeImage},
              "No Photos",
              3},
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
    const std::string picture = write(folder, "街 景.png", UIImagePNGRepresentation(solidPicture(120, 80, 0.9)));
    const std::string movie = write(folder, "clip.mp4", clipBytes());
    PhotoLibraryFolder::setPath(folder);

    auto picker = present(UIImagePickerControllerSourceTypePhotoLibrary, {kUTTypeMovie, kUTTypeImage});
    auto page = grid(picker);
    ASSERT_TRUE(page);
    ASSERT_TRUE(settled(*page));
    ASSERT_EQ(names(*page), (std::vector<std::string>{"clip.mp4", "街 景.png"}));
    ASSERT_TRUE(Automation::tapView(page->cellAtIndex(1)));
    ASSERT_EQ(listener_->infos.size(), 1u);
    const Value& photo = listener_->infos[0];
    EXPECT_EQ(photo[UIImagePickerControllerMediaType].str(), kUTTypeImage);
    auto image = photo[UIImagePickerControllerOriginalImage].as<UIImage>();
    ASSERT_TRUE(image) << "the picture itself, not its thumbnail";
    EXPECT_EQ(image->size(), CGSizeMake(120, 80));
    EXPECT_EQ(photo[UIImagePickerControllerReferenceURL].str(), "file://" + folder + "/%E8%A1%97%20%E6%99%AF.png");

    ASSERT_TRUE(Automation::tapView(page->cellAtIndex(0)));
    ASSERT_EQ(listener_->infos.size(), 2u);
    const Value& video = listener_->infos[1];
    EXPECT_EQ(video[UIImagePickerControllerMediaType].str(), kUTTypeMovie);
    const std::string url = video[UIImagePickerControllerMediaURL].str();
    ASSERT_EQ(url.rfind("file://", 0), 0u) << url;
    EXPECT_NE(url.substr(7), movie) << "a copy, as recordings are handed over";
    std::string copied;
    EXPECT_TRUE(FileUtil::readFile(url.substr(7), copied));
    EXPECT_EQ(copied, clipBytes());

    // A file gone since it was listed is not handed over; it leaves the grid.
    ASSERT_TRUE(FileUtil::removeItem(picture));
    page->chooseItemAtIndex(1);
    EXPECT_EQ(listener_->infos.size(), 2u);
    EXPECT_EQ(names(*page), (std::vector<std::string>{"clip.mp4"}));

    ASSERT_TRUE(Automation::tapText("Cancel"));
    EXPECT_EQ(listener_->cancels, 1);
    EXPECT_EQ(listener_->infos.size(), 2u);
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
             {"photo", kUTTypeImage, "You can choose a photo from the library.", {"a-street.png", "b-lamp.jpg"}},
             {"video", kUTTypeMovie, "You can choose a video from the library.", {"c-clip.mp4"}},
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
        ASSERT_TRUE(Automation::tapView(page->cellAtIndex(0)));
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
