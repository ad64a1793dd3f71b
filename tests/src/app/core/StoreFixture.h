#pragma once
// A fresh application root for each test, with the store set up from the repository's
// "sql.plist" on a real SQLite file in its caches folder, and a second, raw connection on the
// same file for looking at what was stored.
#include <gtest/gtest.h>

#include <memory>

#include "src/app/core/Dao.h"
#include "src/common/sqldb/SqlDatabase.h"
#include "src/common/sqldb/SqlResultSet.h"
#include "tests/support/TestEnvironment.h"

namespace app::core::test {

class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Dao::resetForTesting();
        root_ = std::make_unique<tvapp::test::TempAppRoot>();
        ASSERT_TRUE(Dao::setup());
    }
    void TearDown() override {
        if (raw_) (void)raw_->close();
        raw_.reset();
        Dao::resetForTesting();
        root_.reset();
    }

    // Another connection on the store's file, as a separate process would see it.
    common::sqldb::SqlDatabase& raw() {
        if (!raw_) {
            raw_ = common::sqldb::SqlDatabase::databaseWithPath(Dao::databasePath());
            EXPECT_TRUE(raw_->open());
        }
        return *raw_;
    }
    const std::string& rootPath() const { return root_->path(); }

private:
    std::unique_ptr<tvapp::test::TempAppRoot> root_;
    common::sqldb::SqlDatabaseRef raw_;
};

}  // namespace app::core::test
