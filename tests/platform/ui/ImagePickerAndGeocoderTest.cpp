// The media picker's person-side driver (what each configuration lets through and what the
// delegate receives), how a chosen movie is copied, and the geocoders, which have no service
// here and say so.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/CGContext.h"
#include "platform/ui/CLGeocoder.h"
#include "platform/ui/CLLocationManager.h"
#include "platform/ui/ImagePickerMovieCopy.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImagePickerController.h"
#include "tests/platform/ui/PickerFixtures.h"
#include "tests/platform/ui/PickerListener.h"
#include "tests/platform/ui/ScreenTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace platform::ui {
namespace {

using test::clipBytes;
using test::clipLasting;
using test::PickerListener;

// The files of the temporary folder, where movies are copied for the delegate.
std::vector<std::string> temporaryFiles() { return FileUtil::listDirectory(Paths::temporaryDirectory()); }

// Collects every failure the reverse geocoder reports, in arrival order, so the test can count
// callbacks after each run-loop turn.
class GeocoderListener final : public Object, public MKReverseGeocoderDelegate {
public:
    void reverseGeocoderDidFailWithError(MKReverseGeocoder&, const ErrorRef& e) override { errors.push_back(e); }
    std::vector<ErrorRef> errors;
};

// Draws an 8 x 8 filled square into an offscreen image context and returns it. Ending the context
// after taking the image keeps each begin paired with an end.
UIImageRef pickerTestImage() {
    UIGraphicsBeginImageContext({8, 8});
    UIGraphicsGetCurrentContext()->fillRect({{0, 0}, {8, 8}});
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

using ImagePickerTest = tvapp::test::ScreenTest;

// For each configuration, a fresh picker and listener try all three driver calls. The test then
// checks which calls succeed, how many infos the delegate receives and what each info holds.
TEST_F(ImagePickerTest, TheDriverPicksOnlyWhatTheConfigurationAllows) {
    const std::string movie = FileUtil::join(tvapp::test::makeTempDir("picker"), "clip.mov");
    // These bytes are what every handed-over copy must read back as.
    std::ofstream(movie) << "movie bytes";
    struct Case {
        const char* name;
        UIImagePickerControllerSourceType source;
        std::vector<std::string> types;
        bool camera, library, movie;
    };
    // The flags say whether takePhoto, pickLibraryPhoto and pickMovie succeed. For example,
    // "camera for movies" lets only pickMovie through, so exactly one info arrives.
    for (const Case& c : std::vector<Case>{
             {"camera for photos", UIImagePickerControllerSourceTypeCamera, {kUTTypeImage}, true, false, false},
             {"camera for movies", UIImagePickerControllerSourceTypeCamera, {kUTTypeMovie}, false, false, true},
             {"library of both",
              UIImagePickerControllerSourceTypePhotoLibrary,
              {kUTTypeMovie, kUTTypeImage},
              false,
              true,
              true},
         }) {
        SCOPED_TRACE(c.name);
        auto picker = UIImagePickerController::create();
        auto listener = std::make_shared<PickerListener>();
        picker->setDelegate(listener);
        picker->setSourceType(c.source);
        picker->setMediaTypes(c.types);
        EXPECT_EQ(ImagePickerDriver::takePhoto(*picker, pickerTestImage()), c.camera);
        EXPECT_EQ(ImagePickerDriver::pickLibraryPhoto(*picker, pickerTestImage(), "assets-library://7"), c.library);
        EXPECT_EQ(ImagePickerDriver::pickMovie(*picker, movie), c.movie);
        // The delegate gets one info per successful call. For "library of both" that is 0 + 1 + 1
        // = 2.
        EXPECT_EQ(listener->infos.size(), size_t(c.camera) + size_t(c.library) + size_t(c.movie));
        for (const Value& info : listener->infos) {
            const std::string type = info[UIImagePickerControllerMediaType].str();
            if (type == kUTTypeImage) {
                EXPECT_TRUE(info[UIImagePickerControllerOriginalImage].as<UIImage>());
                // A camera photo has no place in the library yet.
                EXPECT_EQ(info[UIImagePickerControllerReferenceURL].isNil(), c.camera);
            } else {
                const std::string url = info[UIImagePickerControllerMediaURL].str();
                ASSERT_EQ(url.rfind("file://", 0), 0u) << url;
                const std::string copy = url.substr(7);
                // The delegate receives a copy, never the picked file itself.
                EXPECT_NE(copy, movie);
                std::string bytes;
                EXPECT_TRUE(FileUtil::readFile(copy, bytes));
                EXPECT_EQ(bytes, "movie bytes");
            }
        }
        // Each case has its own listener, so exactly one cancel is expected whatever was picked
        // before.
        ImagePickerDriver::cancel(*picker);
        EXPECT_EQ(listener->cancels, 1);
    }
    // Copying leaves the source movie in place.
    EXPECT_TRUE(FileUtil::fileExists(movie)) << "the fixture stays";
    auto picker = UIImagePickerController::create();
    picker->setMediaTypes({kUTTypeMovie});
    // A path that does not exist is refused. This picker has no delegate, so only the return value
    // is checked.
    EXPECT_FALSE(ImagePickerDriver::pickMovie(*picker, movie + ".missing"));
}

// A movie longer than videoMaximumDuration or larger than videoMaximumFileSize is not handed
// over; one within both, or one whose length cannot be read, is, as a copy of every byte.
TEST_F(ImagePickerTest, TheDriverHandsOverMoviesWithinTheLimitAsWholeCopies) {
    // One folder serves every case; each case overwrites movie.mov atomically before the pick.
    const std::string folder = tvapp::test::makeTempDir("movies");
    // Past one block of the kernel's copy, with no two blocks alike.
    std::string large(12u << 20, '\0');
    // Only the byte at each 4096-byte offset is set, to its block index cut to a char (offset 8192
    // holds 2). All other bytes stay zero.
    for (size_t i = 0; i < large.size(); i += 4096) large[i] = static_cast<char>(i / 4096);
    struct Case {
        const char* name;
        std::string bytes;
        double limit;
        bool handedOver;
        // When maximumBytes is left at 0, setVideoMaximumFileSize is not called. The cases at
        // clip.size() and clip.size() - 1 show that a movie exactly at the size limit still
        // passes.
        uint64_t maximumBytes = 0;  // 0: the picker's own, none
    };
    const std::string clip = clipBytes();
    for (const Case& c : std::vector<Case>{
             {"within the limit", clipLasting(180), 180, true},
             {"over the limit", clipLasting(181), 180, false},
             {"over a longer limit's", clipLasting(601), 600, false},
             {"no movie header to tell its length", "movie bytes", 1, true},
             {"12 MB", large, 180, true},
             {"as large as the size limit", clip, 180, true, clip.size()},
             {"a byte over the size limit", clip, 180, false, clip.size() - 1},
             {"no movie header, over the size limit", "movie bytes", 1, false, 4},
         }) {
        SCOPED_TRACE(c.name);
        const std::string movie = FileUtil::join(folder, "movie.mov");
        ASSERT_TRUE(FileUtil::writeFileAtomically(movie, c.bytes));
        auto picker = UIImagePickerController::create();
        auto listener = std::make_shared<PickerListener>();
        picker->setDelegate(listener);
        picker->setMediaTypes({kUTTypeMovie});
        picker->setVideoMaximumDuration(c.limit);
        if (c.maximumBytes != 0) picker->setVideoMaximumFileSize(c.maximumBytes);
        // A snapshot of the temporary folder, so a refusal can be shown to leave no partial copy.
        const auto before = temporaryFiles();
        EXPECT_EQ(ImagePickerDriver::pickMovie(*picker, movie), c.handedOver);
        // ASSERT rather than EXPECT, so infos[0] below is only read when an info exists.
        ASSERT_EQ(listener->infos.size(), c.handedOver ? 1u : 0u);
        if (!c.handedOver) {
            EXPECT_EQ(temporaryFiles(), before) << "nothing left behind";
            continue;
        }
        const std::string url = listener->infos[0][UIImagePickerControllerMediaURL].str();
        std::string copied;
        EXPECT_TRUE(FileUtil::readFile(url.substr(7), copied));
        // A plain comparison keeps a failure from printing both strings, which can be 12 MB each.
        EXPECT_TRUE(copied == c.bytes);
        // The copy keeps the source's extension.
        EXPECT_EQ(FileUtil::pathExtension(url), "mov");
    }
}

// copyPickedMovie returns false when its flag is already set, when the path is missing, or when
// the path is a folder. In each case the temporary folder is left exactly as before.
TEST_F(ImagePickerTest, AMovieCopyCalledOffOrImpossibleLeavesNothing) {
    const std::string folder = tvapp::test::makeTempDir("copies");
    const std::string movie = FileUtil::join(folder, "movie.mp4");
    ASSERT_TRUE(FileUtil::writeFileAtomically(movie, std::string(1u << 20, 'm')));
    // The flag is set before the call, so the copy is called off from its start.
    const std::atomic<bool> calledOff{true};
    struct Case {
        const char* name;
        std::string path;
        // Null means the copy has no flag to watch.
        const std::atomic<bool>* cancelled;
    };
    for (const Case& c : std::vector<Case>{
             {"called off", movie, &calledOff},
             {"missing", movie + ".gone", nullptr},
             {"a folder", folder, nullptr},
         }) {
        SCOPED_TRACE(c.name);
        const auto before = temporaryFiles();
        EXPECT_FALSE(copyPickedMovie(c.path, c.cancelled));
        EXPECT_EQ(temporaryFiles(), before);
    }
}

// Both geocoders fail every lookup with "not available". Callbacks arrive only on a later run-loop
// turn, and a lookup cancelled before that turn reports nothing.
TEST_F(ImagePickerTest, GeocodersAnswerNotAvailable) {
    auto listener = std::make_shared<GeocoderListener>();
    auto reverse = MKReverseGeocoder::create({30.27, 120.13});
    reverse->setDelegate(listener);
    reverse->start();
    // The reverse geocoder counts as querying from start() until its answer is delivered.
    EXPECT_TRUE(reverse->isQuerying());
    EXPECT_TRUE(listener->errors.empty()) << "answers come on the run loop";
    turn();
    ASSERT_EQ(listener->errors.size(), 1u);
    EXPECT_EQ(listener->errors[0]->domain(), kCLErrorDomain);
    EXPECT_EQ(listener->errors[0]->localizedDescription(), "not available");

    // Starting and cancelling within the same turn must deliver no second error.
    reverse->start();
    reverse->cancel();
    turn();
    EXPECT_EQ(listener->errors.size(), 1u) << "a cancelled lookup says nothing";

    auto geocoder = CLGeocoder::create();
    int answers = 0;
    ErrorRef error;
    // The completion handler counts its calls and records the error; places must be empty.
    geocoder->reverseGeocodeLocation(CLLocation::create(30.27, 120.13),
                                     [&](const std::vector<CLPlacemarkRef>& places, const ErrorRef& e) {
                                         ++answers;
                                         EXPECT_TRUE(places.empty());
                                         error = e;
                                     });
    EXPECT_TRUE(geocoder->isGeocoding());
    turn();
    EXPECT_EQ(answers, 1);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), "not available");
    // This lookup is cancelled before any turn, so answers must stay at 1.
    geocoder->reverseGeocodeLocation(CLLocation::create(1, 1), [&](auto&, auto&) { ++answers; });
    geocoder->cancelGeocode();
    turn();
    EXPECT_EQ(answers, 1);
}

}  // namespace
}  // namespace platform::ui
