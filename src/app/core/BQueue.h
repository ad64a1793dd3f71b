#pragma once
// BQueue: the persistent queue of text rows (table `queue`) that modules keep between launches:
// the weather module's cities, the citizen reports waiting for upload, and others. Rows are
// grouped by a domain (the owner module, "G" by default) and a queue name (`qid`); each holds
// `data` and up to five further texts.
//
// Every operation runs on the one shared connection (Dao) and answers the connection's result:
// NO, none or an empty list when the file cannot be opened or the statement fails. Main thread
// only.
#include <optional>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"
#include "src/app/core/BQueueItem.h"

namespace app::core {

inline constexpr std::string_view kQueueDefaultDomain = "G";

class BQueue {
public:
    // Inserts a row: `data` is required (absent or null inserts nothing and answers NO); the
    // first five `datas` fill data2..data6 in order, the rest are dropped, missing ones stay
    // NULL; an absent domain is stored as "G". Logs "add queue state:%d".
    [[nodiscard]] static bool addDomain(const platform::Value& domain, const platform::Value& qid,
                                        const platform::Value& data, const std::vector<platform::Value>& datas);
    [[nodiscard]] static bool addDomain(const platform::Value& domain, const platform::Value& qid,
                                        const platform::Value& data);
    // Domain "G".
    [[nodiscard]] static bool addQueue(const platform::Value& qid, const platform::Value& data);

    // The first row of the domain (of its queue), or none.
    static std::optional<BQueueItem> getOneItemByDomain(const platform::Value& domain);
    static std::optional<BQueueItem> getOneItemByDomain(const platform::Value& domain, const platform::Value& qid);
    // The rows of one queue in insertion order; an absent (or null) qid lists the whole domain.
    static std::vector<BQueueItem> getAllItemsByDomain(const platform::Value& domain, const platform::Value& qid);
    // Every row of the domain, in the database's order.
    static std::vector<BQueueItem> getAllItemsByDomain(const platform::Value& domain);
    // As getAllItemsByDomain, but none when the store cannot be read (the file cannot be opened,
    // or the query fails before its last row), so that a reader who acts on what is missing
    // can tell no rows from an unreadable store.
    static std::optional<std::vector<BQueueItem>> readAllItemsByDomain(const platform::Value& domain,
                                                                       const platform::Value& qid);
    // The rows of one queue of domain "G", in insertion order.
    static std::vector<BQueueItem> getAllItemsByQueue(const platform::Value& qid);

    [[nodiscard]] static bool removeById(int tabId);
    [[nodiscard]] static bool removeByDomain(const platform::Value& domain);
    [[nodiscard]] static bool removeByDomain(const platform::Value& domain, const platform::Value& qid);
    // Domain "G".
    [[nodiscard]] static bool removeByQueue(const platform::Value& qid);

    // Deletes the rows whose column `field` holds `value`. Only the queue's own column names
    // are accepted (id, domain, qid, data, data2 ... data6, status); any other name answers NO
    // without running SQL.
    [[nodiscard]] static bool removeByField(std::string_view field, const platform::Value& value);
    // Sets column `field` to `value` in the rows whose column `keyField` holds `keyValue`; both
    // names are checked as for removeByField.
    [[nodiscard]] static bool setField(std::string_view field, const platform::Value& value, std::string_view keyField,
                                       const platform::Value& keyValue);

    static bool isQueueColumn(std::string_view name);
};

}  // namespace app::core
