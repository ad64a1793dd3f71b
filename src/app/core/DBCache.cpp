/*
 * Stores key/value text in the cache table through the shared Dao connection, converting each
 * value to text on write and back to a number or JSON object on read. Typed setters funnel into
 * setDomain and typed getters into valueForKey; every getter and removal works on the default
 * domain only.
 */
#include "src/app/core/DBCache.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "src/app/core/Dao.h"
#include "src/app/core/MainThread.h"
#include "src/common/json/JSONDeserializing.h"
#include "src/common/json/JSONSerializing.h"

namespace app::core {

using common::sqldb::SqlDatabaseRef;
using platform::Value;

namespace {

// The text a value is stored as: a string value, or absent for NULL; nullopt when the value
// cannot be stored at all.
std::optional<Value> cacheStoredText(const Value& value) {
    // An empty Value is returned here, which setDomain binds as NULL, so a null write reads back
    // as none.
    if (value.isNil()) return Value();
    if (value.isString()) return value;
    if (value.isDictionary() || value.isArray()) {
        Value json = common::json::serializing::JSONString(value);
        if (!json.isString()) return std::nullopt;
        return json;
    }
    // Anything else, such as a number, is stored as its description: setInt(7, k) stores "7".
    return Value(value.description());
}

Value cacheJsonForKey(std::string_view key) {
    const std::optional<std::string> text = DBCache::valueForKey(key);
    // No row gives an empty value, so dictForKey and arrayForKey answer null without parsing.
    if (!text) return {};
    return common::json::deserializing::objectFromJSONString(*text);
}

Value cacheNumberForKey(std::string_view key) {
    const std::optional<std::string> text = DBCache::valueForKey(key);
    // The text is wrapped as is and converted by the caller's intValue, floatValue or doubleValue,
    // so "7" reads back as 7.
    return text ? Value(*text) : Value();
}

}  // namespace

bool DBCache::setDomain(std::string_view domain, std::string_view key, const Value& value) {
    TVAPP_DCHECK_MAIN_THREAD();
    const std::optional<Value> text = cacheStoredText(value);
    // Checked before the database is opened, so a value that cannot be stored never touches it.
    if (!text) {
        platform::logf("[DBCache] value for %@ cannot be written as JSON, not stored", key);
        return false;
    }
    const SqlDatabaseRef db = Dao::openDatabase();
    if (!db) return false;
    // One timestamp for both columns, so a new row's read time equals its write time.
    const double now = platform::Clock::now();
    return db->executeUpdate("INSERT INTO cache (domain,key, value, updatetime,readtime) VALUES (?,?,?,?,?)", domain,
                             key, *text, now, now);
}

bool DBCache::setValue(const Value& value, std::string_view key) { return setDomain(kCacheDefaultDomain, key, value); }
bool DBCache::setInt(int value, std::string_view key) { return setValue(Value(value), key); }
bool DBCache::setFloat(float value, std::string_view key) { return setValue(Value(value), key); }
bool DBCache::setDouble(double value, std::string_view key) { return setValue(Value(value), key); }

std::optional<std::string> DBCache::valueForKey(std::string_view key) { return valueForKey(key, kCacheDefaultDomain); }

std::optional<std::string> DBCache::valueForKey(std::string_view key, std::string_view domain) {
    TVAPP_DCHECK_MAIN_THREAD();
    const SqlDatabaseRef db = Dao::openDatabase();
    if (!db) return std::nullopt;
    return db->stringForQuery("select value from cache where domain=? and key=?", domain, key);
}

int DBCache::intForKey(std::string_view key) { return cacheNumberForKey(key).intValue(); }
float DBCache::floatForKey(std::string_view key) { return cacheNumberForKey(key).floatValue(); }
double DBCache::doubleForKey(std::string_view key) { return cacheNumberForKey(key).doubleValue(); }

platform::DictRef DBCache::dictForKey(std::string_view key) { return cacheJsonForKey(key).dict(); }
platform::ArrayRef DBCache::arrayForKey(std::string_view key) { return cacheJsonForKey(key).array(); }

bool DBCache::removeForKey(std::string_view key) {
    TVAPP_DCHECK_MAIN_THREAD();
    const SqlDatabaseRef db = Dao::openDatabase();
    if (!db) return false;
    // Only the default domain is deleted; a key written through setDomain under another domain
    // stays.
    return db->executeUpdate("delete from cache where domain=? and key=?", kCacheDefaultDomain, key);
}

void DBCache::clear() {}

}  // namespace app::core
