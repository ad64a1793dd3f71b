/*
 * Builds share items through factories that each set one share type and its fields, and converts
 * an item to and from the dictionary form that the offline queue stores. Text fields stay unset
 * unless the dictionary holds a string for them, and only the set fields are written back. The
 * round trip is not complete: "data" is written but not read back, and the image is written as PNG
 * bytes and decoded again into a new image.
 */
#include "src/sns/sharing/lifecycle/ShareItem.h"

#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/ui/UIImage.h"

namespace sns::sharing {

using platform::Value;

namespace {

// A text field of the dictionary form; other kinds leave the field unset.
ShareItem::Text shareItemText(const platform::Dictionary& dictionary, std::string_view key) {
    // A value of another kind leaves the field unset; for example, a number stored under "title"
    // gives no title.
    const Value v = dictionary.get(key);
    return v.isString() ? ShareItem::Text(v.str()) : std::nullopt;
}

// An unset field writes no key at all, so the dictionary form never holds empty placeholders.
void shareItemPut(platform::Dictionary& dictionary, std::string_view key, const ShareItem::Text& text) {
    if (text) dictionary.set(key, Value(*text));
}

}  // namespace

// Built with new because the constructor is protected.
ShareItemRef ShareItem::create() { return ShareItemRef(new ShareItem()); }

ShareItemRef ShareItem::URL(std::optional<platform::net::Url> url, Text title) {
    ShareItemRef item = create();
    item->shareType_ = ShareTypeURL;
    item->url_ = std::move(url);
    item->title_ = std::move(title);
    return item;
}

ShareItemRef ShareItem::image(ImageRef image, Text title) {
    ShareItemRef item = create();
    item->shareType_ = ShareTypeImage;
    item->image_ = std::move(image);
    item->title_ = std::move(title);
    return item;
}

ShareItemRef ShareItem::text(Text text) {
    ShareItemRef item = create();
    item->shareType_ = ShareTypeText;
    item->text_ = std::move(text);
    return item;
}

ShareItemRef ShareItem::file(std::optional<std::string> data, Text filename, Text mimeType, Text title) {
    ShareItemRef item = create();
    item->shareType_ = ShareTypeFile;
    item->data_ = std::move(data);
    item->filename_ = std::move(filename);
    item->mimeType_ = std::move(mimeType);
    item->title_ = std::move(title);
    return item;
}

ShareItemRef ShareItem::itemFromDictionary(const platform::DictRef& dictionary) {
    if (!dictionary) return nullptr;
    const platform::Dictionary& d = *dictionary;
    ShareItemRef item = create();
    // The number is kept as it stands, not checked against ShareType, so shareTypeToString may
    // later throw for it.
    item->shareType_ = d.get("shareType").intValue();
    if (const Text url = shareItemText(d, "URL")) item->url_ = platform::net::Url::parse(*url);
    item->title_ = shareItemText(d, "title");
    item->text_ = shareItemText(d, "text");
    item->tags_ = shareItemText(d, "tags");
    // A mutable copy, so that setCustomValue on the rebuilt item does not change the dictionary it
    // came from.
    if (const platform::DictRef custom = d.get("custom").dict()) item->custom_ = custom->mutableCopy();
    item->mimeType_ = shareItemText(d, "mimeType");
    item->filename_ = shareItemText(d, "filename");
    // Only "image" is decoded from bytes; the "data" key is left unread.
    if (const Value image = d.get("image"); image.isData())
        item->image_ = platform::ui::UIImage::imageWithData(image.bytes());
    return item;
}

// The first value creates the dictionary; removing the last key still leaves an empty dictionary,
// not null.
void ShareItem::setCustomValue(Text value, std::string_view key) {
    if (!custom_) custom_ = platform::Dictionary::make();
    if (value) custom_->set(key, Value(std::move(*value)));
    else custom_->remove(key);
}

ShareItem::Text ShareItem::customValueForKey(std::string_view key) const {
    if (!custom_) return std::nullopt;
    return shareItemText(*custom_, key);
}

// Only the exact text "1" counts: "0", "true" or an absent value all give false.
bool ShareItem::customBoolForSwitchKey(std::string_view key) const { return customValueForKey(key) == "1"; }

platform::DictRef ShareItem::dictionaryRepresentation() const {
    platform::DictRef d = platform::Dictionary::make();
    d->set("shareType", Value(shareType_));
    // Stores the item's own custom dictionary, not a copy, so later custom edits also show in this
    // dictionary.
    if (custom_) d->set("custom", Value(custom_));
    // The absolute text as it stands: unescaping it would turn "%26" into a separator and
    // "%20" into a blank the URL parser then refuses.
    if (url_) d->set("URL", Value(url_->absoluteString()));
    shareItemPut(*d, "title", title_);
    shareItemPut(*d, "text", text_);
    shareItemPut(*d, "tags", tags_);
    shareItemPut(*d, "mimeType", mimeType_);
    shareItemPut(*d, "filename", filename_);
    if (data_) d->set("data", Value::data(*data_));
    if (image_) d->set("image", Value::data(platform::ui::UIImagePNGRepresentation(image_)));
    return d;
}

// Any value outside 0 to 5, such as 6 or -1, throws instead of returning a name.
std::string ShareItem::shareTypeToString(int type) {
    switch (type) {
        case ShareTypeUndefined: return "ShareTypeUndefined";
        case ShareTypeURL: return "ShareTypeURL";
        case ShareTypeText: return "ShareTypeText";
        case ShareTypeImage: return "ShareTypeImage";
        case ShareTypeFile: return "ShareTypeFile";
        case ShareTypeUserInfo: return "ShareTypeUserInfo";
        default: throw platform::Exception(platform::kGenericException, "Unexpected FormatType.");
    }
}

// The file name, MIME type and data are not part of the description; absent fields are formatted
// from an empty Value.
std::string ShareItem::description() const {
    const auto text = [](const Text& t) { return t ? Value(*t) : Value(); };
    return platform::format("Share type: %@\nURL:%@\nImage:%@\nTitle: %@\nText: %@\nTags:%@\nCustom fields:%@",
                            {Value(shareTypeToString(shareType_)), url_ ? Value(url_->absoluteString()) : Value(),
                             image_ ? Value(image_->description()) : Value(), text(title_), text(text_), text(tags_),
                             custom_ ? Value(custom_) : Value()});
}

}  // namespace sns::sharing
