/*
 * Implements the class-side operations of a sharer: finding and registering metaobjects in the
 * platform class registry, mapping share types to capability checks, and the default login rows
 * and logout. Every share entry point goes through shareFilled, which gets an instance from create
 * (make, link it to this metaobject, then setUp), hands it the item and calls share. Only
 * shareItem also records the favourite, before any instance exists.
 */
#include "src/sns/sharing/lifecycle/SharerClass.h"

#include "platform/foundation/ClassRegistry.h"
#include "src/sns/sharing/lifecycle/ShareCenter.h"
#include "src/sns/sharing/lifecycle/Sharer.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"

namespace sns::sharing {

std::shared_ptr<SharerClass> SharerClass::named(std::string_view className) {
    return platform::ClassRegistry::shared().metaAs<SharerClass>(className);
}

void SharerClass::registerClass(const std::shared_ptr<SharerClass>& sharerClass) {
    // A null class is ignored, so nothing is registered under an empty name.
    if (!sharerClass) return;
    // The factory lambda captures the shared metaobject, so the registry keeps it alive and every
    // by-name creation goes through create(), which sets the class link and runs setUp.
    platform::ClassRegistry::shared().registerClass(
        sharerClass->name(), [sharerClass]() -> platform::ObjectRef { return sharerClass->create(); }, sharerClass);
}

bool SharerClass::canShareType(int type) const {
    // Each type asks the virtual capability, so a subclass override shows up here; with the
    // header's numbering, type 3 answers canShareImage(), and any unlisted value such as 0 or 6
    // gives false.
    switch (type) {
        case ShareTypeURL: return canShareURL();
        case ShareTypeText: return canShareText();
        case ShareTypeImage: return canShareImage();
        case ShareTypeFile: return canShareFile();
        case ShareTypeUserInfo: return canGetUserInfo();
        default: return false;
    }
}

std::vector<ShareFormFieldSettingsRef> SharerClass::authorizationFormFields() const {
    return {ShareFormFieldSettings::create(ShareLocalizedFormat("Username"), "username", ShareFormFieldTypeUsername),
            ShareFormFieldSettings::create(ShareLocalizedFormat("Password"), "password", ShareFormFieldTypePassword)};
}

void SharerClass::logout() const {
    // The rows come through the virtual authorizationFormFields, so a class that overrides its
    // rows also changes which keys are removed; credentials are removed under sharerId(), not the
    // class name.
    for (const ShareFormFieldSettingsRef& field : authorizationFormFields())
        ShareCenter::removeAuthValueForKey(field->key(), sharerId());
}

bool SharerClass::isServiceAuthorized() const {
    // A whole instance, setUp included, is built just to ask it; a class whose make() gives null
    // reports false.
    const SharerRef sharer = create();
    return sharer && sharer->isAuthorized();
}

SharerRef SharerClass::create() const {
    SharerRef sharer = make();
    if (!sharer) return nullptr;
    // The back-link is set before setUp so the new instance already knows its class when it reads
    // its configuration; shared_from_this requires this metaobject to be held by a shared_ptr.
    sharer->class_ = std::dynamic_pointer_cast<const SharerClass>(shared_from_this());
    sharer->setUp();
    return sharer;
}

SharerRef SharerClass::shareItem(const ShareItemRef& item) const {
    if (!item) return nullptr;
    // The favourite is recorded before creating, so it is kept even when make() yields no sharer.
    ShareCenter::pushOnFavorites(sharerId(), item->shareType());
    return shareFilled(item);
}

SharerRef SharerClass::shareFilled(const ShareItemRef& filled) const {
    SharerRef sharer = create();
    if (!sharer) return nullptr;
    // The item must be in place before share() runs.
    sharer->setItem(filled);
    sharer->share();
    return sharer;
}

SharerRef SharerClass::shareURL(std::optional<platform::net::Url> url, ShareItem::Text title) const {
    return shareFilled(ShareItem::URL(std::move(url), std::move(title)));
}

SharerRef SharerClass::shareImage(ShareItem::ImageRef image, ShareItem::Text title) const {
    return shareFilled(ShareItem::image(std::move(image), std::move(title)));
}

SharerRef SharerClass::shareText(ShareItem::Text text) const { return shareFilled(ShareItem::text(std::move(text))); }

SharerRef SharerClass::shareFile(std::optional<std::string> data, ShareItem::Text filename, ShareItem::Text mimeType,
                                 ShareItem::Text title) const {
    return shareFilled(ShareItem::file(std::move(data), std::move(filename), std::move(mimeType), std::move(title)));
}

SharerRef SharerClass::getUserInfo() const {
    // A blank item marked only with the user-info type; it carries no payload.
    ShareItemRef item = ShareItem::create();
    item->setShareType(ShareTypeUserInfo);
    return shareFilled(item);
}

}  // namespace sns::sharing
