#pragma once
// A fresh store and registry per test, one fixture backend (with its own block store folder)
// for the suite, the base address pointed at it, and helpers to make media files, store
// composed reports and read what the backend holds.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/crypto/Digest.h"
#include "platform/foundation/UserDefaults.h"
#include "src/app/core/BackendSettings.h"
#include "src/app/core/G.h"
#include "src/app/core/Utils.h"
#include "src/app/report/ReportMediaSave.h"
#include "src/app/report/ReportQueue.h"
#include "src/app/report/ReportRecord.h"
#include "src/common/json/JSONDeserializing.h"
#include "tests/src/app/FixtureBackendProcess.h"
#include "tests/src/app/core/StoreFixture.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/TestEnvironment.h"

namespace app::report::test {

class ReportFixture : public core::test::StoreFixture {
protected:
    static void SetUpTestSuite() {
        storeDir_ = tvapp::test::makeTempDir("report-store");
        backend_ = std::make_unique<tvapp::test::FixtureBackendProcess>(std::vector<std::string>{"--store", storeDir_});
    }
    static void TearDownTestSuite() { backend_.reset(); }

    void SetUp() override {
        StoreFixture::SetUp();
        core::G::resetForTesting();
        pointAt(backend().origin());
        backend().setFault("none");
        backend().control("/_fixture/report/clearplan");
        backend().control("/_fixture/report/reject?n=0");
        backend().clearRequests();
    }
    void TearDown() override {
        // A save still on the worker would write into the next test's folders.
        ReportMediaSave::settleForTesting();
        core::G::resetForTesting();
        StoreFixture::TearDown();
    }

    static tvapp::test::FixtureBackendProcess& backend() { return *backend_; }
    static void pointAt(const std::string& origin) {
        platform::UserDefaults::standardUserDefaults()->setObject(core::kApiBaseURLKey, origin + "/tarn/api2");
    }

    // A file of `size` bytes in caches/cache_image whose bytes depend on the name.
    static std::string makeFile(const std::string& name, size_t size) {
        auto path = core::Utils::getFilePath(name, std::nullopt, "cache_image");
        EXPECT_TRUE(path.has_value());
        std::string bytes(size, '\0');
        uint32_t x = 2166136261u;
        for (char c : name) x = (x ^ uint8_t(c)) * 16777619u;
        for (size_t i = 0; i < size; ++i) {
            x = x * 1103515245u + 12345u;
            bytes[i] = static_cast<char>(x >> 16);
        }
        std::ofstream(*path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return *path;
    }

    static std::string fileMd5(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return platform::crypto::md5Hex(bytes);
    }

    // A composed report with the files (photo first), its poster taken now, stored as a
    // waiting row.
    static ReportRecordRef storeReport(const std::string& content, const std::vector<std::string>& photos,
                                       const std::vector<std::string>& videos = {}) {
        auto record = ReportRecord::create();
        record->content = content;
        record->username = "我";
        record->lat = 39.9;
        record->lng = 116.4;
        record->type = 2;
        record->pubdate = 1767225600.0;
        auto add = [&](const std::string& path, bool video) {
            auto file = ReportRecordFile::create();
            if (video) file->setVideoPath(path);
            else file->setPicPath(path);
            file->size = static_cast<int64_t>(core::Utils::sizeOfFile(path));
            record->totalSize += file->size;
            record->addRecordFile(file);
        };
        for (const auto& p : photos) add(p, false);
        for (const auto& v : videos) add(v, true);
        record->capturePoster();
        EXPECT_TRUE(ReportQueue::addUploadRecord(*record));
        return record;
    }

    // The backend's report state: "records", "duplicates", "files" {fid: {"size", "md5"}}.
    static platform::Value backendState() {
        return common::json::deserializing::objectFromJSONString(backend().control("/_fixture/report/state"));
    }

    static void plan(const std::string& query) { backend().control("/_fixture/report/plan?" + query); }

    // The row's qid and data, read back from the file.
    struct Row {
        std::string qid;
        platform::Value data;
    };
    std::optional<Row> row(int tabId) {
        auto rs = raw().executeQuery("SELECT qid, data FROM queue WHERE id=?", tabId);
        std::optional<Row> found;
        if (rs && rs->next())
            found = Row{rs->stringForColumn("qid").value_or(""),
                        common::json::deserializing::objectFromJSONString(rs->stringForColumn("data").value_or(""))};
        if (rs) rs->close();
        return found;
    }

private:
    static inline std::string storeDir_;
    static inline std::unique_ptr<tvapp::test::FixtureBackendProcess> backend_;
};

}  // namespace app::report::test
