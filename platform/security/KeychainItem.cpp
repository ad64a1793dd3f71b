/*
 * Builds an item's attribute dictionary and tests an item against a query, for the keychain
 * operations that list attributes and pick items.
 */
#include "platform/security/KeychainItem.h"

namespace platform::security {

DictRef KeychainItem::attributes() const {
    DictRef d = Dictionary::make();
    d->set(kSecClass, kSecClassGenericPassword);
    d->set(kSecAttrService, service);
    d->set(kSecAttrAccount, account);
    if (label) d->set(kSecAttrLabel, *label);
    if (accessibility) d->set(kSecAttrAccessible, *accessibility);
    d->set(kSecAttrCreationDate, Value::date(creationDate));
    d->set(kSecAttrModificationDate, Value::date(modificationDate));
    d->setImmutable();
    return d;
}

// A label named in the query matches only an item whose label is set and equal; an unlabelled item
// never matches it.
bool KeychainQuery::matches(const KeychainItem& item) const {
    return (!service || *service == item.service) && (!account || *account == item.account) &&
           (!label || item.label == label);
}

}  // namespace platform::security
