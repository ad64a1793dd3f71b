// The tweet sheet: absent unless a test says the class exists, what it takes within the limits
// a test sets (text counted in UTF-16 units, pictures, links), the text trimmed by whole
// characters until the sheet takes it, and the viewer's choice reaching the completion handler.
#include "platform/ui/TWTweetComposeViewController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIImage.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace platform::ui {
namespace {

// The fixture's TearDown puts the sheet's limits back to an empty braced value and clears the
// class-exists flag before the base teardown, so each test starts with the class reported absent,
// as TheClassIsAbsentUntilATestSaysItExists checks.
class TWTweetComposeViewControllerTest : public tvapp::test::UiTest {
protected:
    void TearDown() override {
        TWTweetComposeViewController::setLimitsForTesting({});
        TWTweetComposeViewController::setClassExistsForTesting(false);
        UiTest::TearDown();
    }
    // Draws nothing into a 4 by 3 image context and takes the image from it; the context is ended
    // before returning, so each call opens and closes its own context.
    static std::shared_ptr<UIImage> picture() {
        UIGraphicsBeginImageContext({4, 3});
        auto image = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        return image;
    }
};

// Joins whole copies of `piece` by bytes, so a multi-byte character such as "中" is never split;
// zero copies give an empty string.
std::string repeated(const std::string& piece, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i) text += piece;
    return text;
}

TEST_F(TWTweetComposeViewControllerTest, TheClassIsAbsentUntilATestSaysItExists) {
    EXPECT_FALSE(TWTweetComposeViewController::classExists());
    TWTweetComposeViewController::setClassExistsForTesting(true);
    EXPECT_TRUE(TWTweetComposeViewController::classExists());
}

TEST_F(TWTweetComposeViewControllerTest, TheTextIsTrimmedByWholeCharactersUntilTheSheetTakesIt) {
    // Worked count for title200: 100 + 1 + 38 + 1 + 60 = 200 characters, but the emoji takes two
    // units, so 100 + 1 + 38 + 2 + 60 = 201 units; the emoji covers units 140 and 141, so a cut at
    // 140 drops it and a cut at 141 keeps it.
    const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units, four bytes
    // 200 characters, 201 units.
    const std::string title200 = repeated("a", 100) + "中" + repeated("b", 38) + emoji + repeated("c", 60);
    const struct {
        const char* name;
        std::string text;
        size_t sheetLimit;
        size_t maxUnits;
        bool taken;
        std::string expected;
    } cases[] = {
        {"short text whole", "hello 中", 140, 140, true, "hello 中"},
        {"200 characters cut at 140", repeated("x", 200), 140, 140, true, repeated("x", 140)},
        {"emoji across the cut is left out", title200, 140, 140, true, repeated("a", 100) + "中" + repeated("b", 38)},
        {"emoji ending at the cut is kept", title200, 141, 141, true,
         repeated("a", 100) + "中" + repeated("b", 38) + emoji},
        {"sheet smaller than the cut", title200, 101, 140, true, repeated("a", 100) + "中"},
        {"sheet refuses the emoji the cut kept", title200, 140, 141, true,
         repeated("a", 100) + "中" + repeated("b", 38)},
        {"three-byte character at the end", repeated("a", 139) + "中中", 140, 140, true, repeated("a", 139) + "中"},
        {"a sheet that takes nothing takes the empty text", "abc", 0, 140, true, ""},
        {"invalid UTF-8 is refused", "ab\xE4\xB8", 140, 140, false, "before"},
    };
    // Each case builds a fresh sheet under the empty limits and gives it "before", then tightens
    // the limits, so a refused call, as in the invalid UTF-8 row, can be seen to leave the earlier
    // text in place.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TWTweetComposeViewController::setLimitsForTesting({});
        auto sheet = TWTweetComposeViewController::create();
        ASSERT_TRUE(sheet->setInitialText("before"));
        // The three limits read as text units, pictures and links, as the next test shows; here
        // only the text limit varies.
        TWTweetComposeViewController::setLimitsForTesting({c.sheetLimit, 1, 1});
        EXPECT_EQ(sheet->setInitialTextTrimmed(c.text, c.maxUnits), c.taken);
        EXPECT_EQ(sheet->initialText(), c.expected);
    }
}

TEST_F(TWTweetComposeViewControllerTest, PicturesLinksAndTextsPastTheLimitsAreRefused) {
    // With 5 units, "中中中中中" is taken although it is 15 bytes, while "abcdef" needs 6 units and is
    // refused.
    TWTweetComposeViewController::setLimitsForTesting({5, 1, 2});
    auto sheet = TWTweetComposeViewController::create();
    EXPECT_TRUE(sheet->setInitialText("中中中中中"));
    EXPECT_FALSE(sheet->setInitialText("abcdef"));
    // Four characters but six units, because each emoji counts as two, so it is refused and the
    // earlier text stays.
    EXPECT_FALSE(sheet->setInitialText("ab\xF0\x9F\x98\x80\xF0\x9F\x98\x80"));  // 6 units
    EXPECT_EQ(sheet->initialText(), "中中中中中");

    const auto image = picture();
    // A null picture is refused without using up the one allowed picture; the second add is
    // refused once that picture is in.
    EXPECT_FALSE(sheet->addImage(nullptr));
    EXPECT_TRUE(sheet->addImage(image));
    EXPECT_FALSE(sheet->addImage(image));
    EXPECT_EQ(sheet->images().size(), 1u);

    // An empty link is refused; the first two links fill the limit of 2, the third is refused, and
    // urls() keeps them in the order added.
    EXPECT_FALSE(sheet->addURL(""));
    EXPECT_TRUE(sheet->addURL("http://t.example/1"));
    EXPECT_TRUE(sheet->addURL("http://t.example/2"));
    EXPECT_FALSE(sheet->addURL("http://t.example/3"));
    EXPECT_EQ(sheet->urls(), (std::vector<std::string>{"http://t.example/1", "http://t.example/2"}));
}

TEST_F(TWTweetComposeViewControllerTest, TheViewersChoiceReachesTheCompletionHandler) {
    auto sheet = TWTweetComposeViewController::create();
    // A finish with no handler set reaches nobody; the handler set afterwards hears only later
    // finishes, each one, in call order, so the sheet may finish more than once.
    sheet->finish(TWTweetComposeViewControllerResultDone);  // no handler: nothing happens
    std::vector<TWTweetComposeViewControllerResult> heard;
    sheet->setCompletionHandler([&](TWTweetComposeViewControllerResult result) { heard.push_back(result); });
    sheet->finish(TWTweetComposeViewControllerResultCancelled);
    sheet->finish(TWTweetComposeViewControllerResultDone);
    EXPECT_EQ(heard, (std::vector<TWTweetComposeViewControllerResult>{TWTweetComposeViewControllerResultCancelled,
                                                                      TWTweetComposeViewControllerResultDone}));
}

}  // namespace
}  // namespace platform::ui
