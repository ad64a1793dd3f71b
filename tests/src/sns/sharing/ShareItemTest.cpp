// The share item: custom switches, the dictionary form and the rebuilt item (a link keeps its
// escapes, an image comes back pixel for pixel, a file without its bytes), type names.
#include "src/sns/sharing/lifecycle/ShareItem.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/foundation/Exception.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/CGContext.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIImage.h"

namespace {

using platform::Value;
using platform::net::Url;
using namespace sns::sharing;

// A small picture with distinct pixels, so a changed pixel shows.
platform::ui::UIImageRef drawnPicture() {
    // Fills the 6×4 canvas with one colour, then blends a half-transparent second colour over a
    // 3×2 block at (2,1). This gives the picture two distinct pixel values, so a changed pixel or
    // a shifted block shows.
    platform::ui::UIGraphicsBeginImageContext({6, 4});
    auto* ctx = platform::ui::UIGraphicsGetCurrentContext();
    ctx->setRGBFillColor(0.9, 0.1, 0.2, 1);
    ctx->fillRect({{0, 0}, {6, 4}});
    ctx->setRGBFillColor(0.1, 0.7, 0.3, 0.5);
    ctx->fillRect({{2, 1}, {3, 2}});
    auto image = platform::ui::UIGraphicsGetImageFromCurrentImageContext();
    platform::ui::UIGraphicsEndImageContext();
    return image;
}

// Through the property-list text the offline queue stores, and back.
ShareItemRef throughTheQueueForm(const ShareItem& item) {
    // The expectation flags a failed serialisation; the rebuilt item, which may be null, goes back
    // for the caller to assert on.
    std::string plist;
    EXPECT_TRUE(platform::PropertyList::serialize(Value(item.dictionaryRepresentation()), plist));
    return ShareItem::itemFromDictionary(platform::PropertyList::parse(plist).dict());
}

// A new text item has no custom dictionary, and even removing a key creates an empty one. Only the
// stored text "1" reads as on; "0", "true", "yes", an empty text and an absent value all read as
// off. customValueForKey returns exactly what was stored, or nothing after removal.
TEST(ShareItemTest, OnlyTheTextOneIsASwitchThatIsOn) {
    auto item = ShareItem::text(std::string("t"));
    EXPECT_FALSE(item->custom());
    item->setCustomValue(std::nullopt, "never");
    ASSERT_TRUE(item->custom()) << "removing creates the dictionary";
    EXPECT_EQ(item->custom()->count(), 0u);
    const struct {
        std::optional<std::string> stored;
        bool on;
    } cases[] = {{"1", true}, {"0", false}, {"true", false}, {"yes", false}, {"", false}, {std::nullopt, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or("(absent)"));
        item->setCustomValue(c.stored, "switch");
        EXPECT_EQ(item->customBoolForSwitchKey("switch"), c.on);
        EXPECT_EQ(item->customValueForKey("switch"), c.stored);
    }
}

// The dictionary form keeps the URL as its absolute string with escapes untouched, and its keys
// come in the order shareType, custom, URL, title, tags. After the round trip the URL, its query,
// the title, the tags and the switch match, and no text appears.
TEST(ShareItemTest, ALinkComesBackWithItsEscapesTitleAndCustomValues) {
    const char* texts[] = {"http://127.0.0.1/a%20b?q=x%26y&r=1", "https://example.org/%E4%B8%AD?x=%2B#frag"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        auto item = ShareItem::URL(Url::parse(text), std::string("标题"));
        item->setCustomValue(std::string("1"), "followMe");
        item->setTags(std::string("news tv"));
        const platform::DictRef form = item->dictionaryRepresentation();
        EXPECT_EQ(form->get("URL").str(), text);
        EXPECT_EQ(form->keys(), (std::vector<std::string>{"shareType", "custom", "URL", "title", "tags"}));
        auto back = throughTheQueueForm(*item);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->shareType(), ShareTypeURL);
        ASSERT_TRUE(back->url());
        EXPECT_EQ(back->url()->absoluteString(), text);
        EXPECT_EQ(back->url()->query(), item->url()->query());
        EXPECT_EQ(back->title(), "标题");
        EXPECT_EQ(back->tags(), "news tv");
        EXPECT_FALSE(back->text());
        EXPECT_TRUE(back->customBoolForSwitchKey("followMe"));
        // The rebuilt item's custom dictionary is a separate object, so turning its switch off
        // leaves the original's switch on.
        EXPECT_NE(back->custom(), item->custom()) << "the rebuilt item has its own custom values";
        back->setCustomValue(std::string("0"), "followMe");
        EXPECT_TRUE(item->customBoolForSwitchKey("followMe"));
    }
}

TEST(ShareItemTest, AnImageComesBackPixelForPixelAndAFileWithoutItsBytes) {
    auto picture = drawnPicture();
    auto back = throughTheQueueForm(*ShareItem::image(picture, std::string("photo")));
    ASSERT_TRUE(back && back->image());
    EXPECT_EQ(back->shareType(), ShareTypeImage);
    EXPECT_EQ(back->title(), "photo");
    const auto& a = *picture->CGImage();
    const auto& b = *back->image()->CGImage();
    ASSERT_EQ(a.width(), b.width());
    ASSERT_EQ(a.height(), b.height());
    // Rows are compared one at a time over width × 4 bytes, each image addressed by its own
    // bytesPerRow, because a row's stride can hold padding beyond its pixels.
    const size_t rowBytes = static_cast<size_t>(a.width()) * 4;
    for (int y = 0; y < a.height(); ++y)
        EXPECT_EQ(std::memcmp(a.data() + y * a.bytesPerRow(), b.data() + y * b.bytesPerRow(), rowBytes), 0)
            << "row " << y;

    // The length 14 keeps the embedded NUL inside the bytes. The dictionary form carries the
    // bytes, yet the rebuilt item has no data. The file name and MIME type survive, and the absent
    // title stays absent.
    auto file = ShareItem::file(std::string("%PDF-1.4\0bytes", 14), std::string("a.pdf"),
                                std::string("application/pdf"), std::nullopt);
    EXPECT_EQ(file->dictionaryRepresentation()->get("data").bytes(), file->data());
    auto fileBack = throughTheQueueForm(*file);
    ASSERT_TRUE(fileBack);
    EXPECT_EQ(fileBack->shareType(), ShareTypeFile);
    EXPECT_FALSE(fileBack->data()) << "the side file carries the bytes";
    EXPECT_EQ(fileBack->filename(), "a.pdf");
    EXPECT_EQ(fileBack->mimeType(), "application/pdf");
    EXPECT_FALSE(fileBack->title());
}

// Every stored field has the wrong kind. The string "2" is read as type value 2, ShareTypeText,
// while the URL is a number, the title is data, custom is text and the image is undecodable data.
// Only the text survives, and a null dictionary gives no item.
TEST(ShareItemTest, AStoredFormOfTheWrongKindsRebuildsWhatItCan) {
    auto form = platform::Dictionary::of({{"shareType", Value("2")},
                                          {"URL", Value(7)},
                                          {"title", Value::data("not text")},
                                          {"text", Value("kept")},
                                          {"custom", Value("not a dictionary")},
                                          {"image", Value::data("not a picture")}});
    auto item = ShareItem::itemFromDictionary(form);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->shareType(), ShareTypeText);
    EXPECT_FALSE(item->url());
    EXPECT_FALSE(item->title());
    EXPECT_EQ(item->text(), "kept");
    EXPECT_FALSE(item->custom());
    EXPECT_FALSE(item->image());
    EXPECT_FALSE(ShareItem::itemFromDictionary(nullptr));
}

// Names are indexed by value from 0 to 5. Values outside that range throw platform::Exception
// named NSGenericException, and a value that returns instead records a failure.
TEST(ShareItemTest, TypeNamesAndDescription) {
    const char* names[] = {"ShareTypeUndefined", "ShareTypeURL",  "ShareTypeText",
                           "ShareTypeImage",     "ShareTypeFile", "ShareTypeUserInfo"};
    for (int type = 0; type <= 5; ++type) EXPECT_EQ(ShareItem::shareTypeToString(type), names[type]);
    for (int type : {-1, 6, 1 << 30}) {
        try {
            (void)ShareItem::shareTypeToString(type);
            ADD_FAILURE() << type << " has a name";
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.name(), "NSGenericException");
            EXPECT_EQ(e.reason(), "Unexpected FormatType.");
        }
    }
    // The description's labels are spaced unevenly and absent values print as "(null)", so the
    // whole text is pinned character by character.
    auto item = ShareItem::URL(Url::parse("http://127.0.0.1/x"), std::string("T"));
    EXPECT_EQ(item->description(),
              "Share type: ShareTypeURL\nURL:http://127.0.0.1/x\nImage:(null)\nTitle: T\nText: (null)\nTags:(null)\n"
              "Custom fields:(null)");
}

}  // namespace
