#pragma once
// ShareItem: the one thing handed to a sharer: a link, a text, an image or a file, with a
// title, tags and a bag of service-specific custom values (text to text; switches are "1" and
// "0"). Sharers read and edit the item they hold; the offline queue stores it in its
// dictionary form and rebuilds it later.
//
// Text fields are absent (nullopt) until set: the dictionary form holds only the fields set.
// Main thread, as every sharer; an item is not shared between threads.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/network/Url.h"

namespace platform::ui {
class UIImage;
}

namespace sns::sharing {

// Share types; the item keeps any signed 32-bit value.
enum ShareType : int {
    ShareTypeUndefined = 0,
    ShareTypeURL = 1,
    ShareTypeText = 2,
    ShareTypeImage = 3,
    ShareTypeFile = 4,
    // The user's own account information, no content.
    ShareTypeUserInfo = 5,
};

class ShareItem;
using ShareItemRef = std::shared_ptr<ShareItem>;

class ShareItem : public platform::Object {
public:
    using Text = std::optional<std::string>;
    using ImageRef = std::shared_ptr<platform::ui::UIImage>;

    // An empty item of type ShareTypeUndefined.
    static ShareItemRef create();
    static ShareItemRef URL(std::optional<platform::net::Url> url, Text title = std::nullopt);
    static ShareItemRef image(ImageRef image, Text title = std::nullopt);
    static ShareItemRef text(Text text);
    static ShareItemRef file(std::optional<std::string> data, Text filename, Text mimeType, Text title);
    // Rebuilds an item from its dictionary form: type, URL, title, text, tags, custom values,
    // MIME type, file name and image. The file bytes are not read back (the queue keeps them in
    // a side file). Fields of the wrong kind are left unset; null for a null dictionary.
    static ShareItemRef itemFromDictionary(const platform::DictRef& dictionary);

    int shareType() const noexcept { return shareType_; }
    void setShareType(int type) noexcept { shareType_ = type; }
    const std::optional<platform::net::Url>& url() const noexcept { return url_; }
    void setURL(std::optional<platform::net::Url> url) { url_ = std::move(url); }
    const ImageRef& image() const noexcept { return image_; }
    // Null clears it.
    void setImage(ImageRef image) { image_ = std::move(image); }
    const Text& title() const noexcept { return title_; }
    void setTitle(Text title) { title_ = std::move(title); }
    const Text& text() const noexcept { return text_; }
    void setText(Text text) { text_ = std::move(text); }
    const Text& tags() const noexcept { return tags_; }
    void setTags(Text tags) { tags_ = std::move(tags); }
    const std::optional<std::string>& data() const noexcept { return data_; }
    void setData(std::optional<std::string> data) { data_ = std::move(data); }
    const Text& mimeType() const noexcept { return mimeType_; }
    void setMimeType(Text mimeType) { mimeType_ = std::move(mimeType); }
    const Text& filename() const noexcept { return filename_; }
    void setFilename(Text filename) { filename_ = std::move(filename); }

    // The custom dictionary (mutable), or null before the first custom value.
    const platform::DictRef& custom() const noexcept { return custom_; }
    void setCustom(platform::DictRef custom) { custom_ = std::move(custom); }
    // Creates the custom dictionary when absent; an absent value removes the key.
    void setCustomValue(Text value, std::string_view key);
    // The stored text, or nullopt.
    Text customValueForKey(std::string_view key) const;
    // True exactly when the stored value is "1".
    bool customBoolForSwitchKey(std::string_view key) const;

    // The dictionary form: "shareType" always, then "custom" (the custom dictionary itself),
    // "URL" (the absolute text as it stands, escapes kept), "title", "text", "tags",
    // "mimeType", "filename", "data" and "image" (PNG bytes), each only when set.
    platform::DictRef dictionaryRepresentation() const;

    // The name of a share type ("ShareTypeUndefined" ... "ShareTypeUserInfo"). Any other value
    // throws platform::Exception NSGenericException "Unexpected FormatType.".
    static std::string shareTypeToString(int type);

    std::string className() const override { return "ShareItem"; }
    // "Share type: %@\nURL:%@\nImage:%@\nTitle: %@\nText: %@\nTags:%@\nCustom fields:%@".
    std::string description() const override;

protected:
    ShareItem() = default;

private:
    int shareType_ = ShareTypeUndefined;
    std::optional<platform::net::Url> url_;
    ImageRef image_;
    Text title_, text_, tags_;
    std::optional<std::string> data_;
    Text mimeType_, filename_;
    platform::DictRef custom_;
};

}  // namespace sns::sharing
