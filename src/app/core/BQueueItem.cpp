#include "src/app/core/BQueueItem.h"

#include "src/common/json/JSONDeserializing.h"

namespace app::core {

namespace {

constexpr const char* kQueueItemDataColumns[6] = {"data", "data2", "data3", "data4", "data5", "data6"};

// A column's text: text as it is, blobs as their bytes, numbers as their decimal text; NULL
// and a missing column give none.
std::optional<std::string> queueItemText(const platform::Value& v) {
    if (v.isString()) return v.str();
    if (v.isData()) return v.bytes();
    if (v.isNumber()) return v.description();
    return std::nullopt;
}

platform::Value queueItemJson(const std::optional<std::string>& text) {
    if (!text) return {};
    return common::json::deserializing::objectFromJSONString(*text);
}

}  // namespace

BQueueItem::BQueueItem(const platform::Dictionary& row)
    : tabId_(row.get("id").intValue()),
      domain_(queueItemText(row.get("domain"))),
      qid_(queueItemText(row.get("qid"))),
      status_(row.get("status").intValue()) {
    for (size_t i = 0; i < 6; ++i) data_[i] = queueItemText(row.get(kQueueItemDataColumns[i]));
}

platform::Value BQueueItem::jsonData() const { return queueItemJson(data_[0]); }
platform::Value BQueueItem::jsonData2() const { return queueItemJson(data_[1]); }
platform::Value BQueueItem::jsonData3() const { return queueItemJson(data_[2]); }

}  // namespace app::core
