#pragma once
// What a TableView asks of its delegate besides the platform's table roles: a refresh
// (`update`), the next page (`loadMore`), and optionally keeping the local file of a row
// picture itself (`cacheImageForIndexPath`, asked only when `handlesCacheImage` answers true;
// the table then stores nothing of its own). Bodies do nothing by default.
#include <string>

#include "platform/ui/NSIndexPath.h"

namespace common::ext {

class TableViewLoadingDelegate {
public:
    virtual ~TableViewLoadingDelegate() = default;
    virtual void update() {}
    virtual void loadMore() {}
    virtual bool handlesCacheImage() const { return false; }
    virtual void cacheImageForIndexPath(const std::string& /*localPath*/, const platform::ui::NSIndexPathRef&) {}
};

}  // namespace common::ext
