#pragma once
// BQueueItem: one row of the persistent queue (table `queue`). Texts are kept as the row holds
// them, a database NULL as none; the JSON readers parse a data column on each call.
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace app::core {

class BQueueItem {
public:
    BQueueItem() = default;
    // From a result row keyed by lower-case column names: "id" and "status" by the integer
    // rule (NULL gives 0), the texts with NULL read as none.
    explicit BQueueItem(const platform::Dictionary& row);

    // `data`, `data2`, `data3` parsed as JSON text; absent when the column is none or not JSON.
    platform::Value jsonData() const;
    platform::Value jsonData2() const;
    platform::Value jsonData3() const;

    int tabId() const { return tabId_; }
    void setTabId(int tabId) { tabId_ = tabId; }
    const std::optional<std::string>& domain() const { return domain_; }
    void setDomain(std::optional<std::string> v) { domain_ = std::move(v); }
    const std::optional<std::string>& qid() const { return qid_; }
    void setQid(std::optional<std::string> v) { qid_ = std::move(v); }
    const std::optional<std::string>& data() const { return data_[0]; }
    void setData(std::optional<std::string> v) { data_[0] = std::move(v); }
    const std::optional<std::string>& data2() const { return data_[1]; }
    void setData2(std::optional<std::string> v) { data_[1] = std::move(v); }
    const std::optional<std::string>& data3() const { return data_[2]; }
    void setData3(std::optional<std::string> v) { data_[2] = std::move(v); }
    const std::optional<std::string>& data4() const { return data_[3]; }
    void setData4(std::optional<std::string> v) { data_[3] = std::move(v); }
    const std::optional<std::string>& data5() const { return data_[4]; }
    void setData5(std::optional<std::string> v) { data_[4] = std::move(v); }
    const std::optional<std::string>& data6() const { return data_[5]; }
    void setData6(std::optional<std::string> v) { data_[5] = std::move(v); }
    int status() const { return status_; }
    void setStatus(int status) { status_ = status; }

private:
    int tabId_ = 0;
    std::optional<std::string> domain_;
    std::optional<std::string> qid_;
    std::optional<std::string> data_[6];  // data, data2 ... data6
    int status_ = 0;
};

}  // namespace app::core
