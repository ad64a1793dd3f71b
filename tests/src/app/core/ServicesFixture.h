#pragma once
// AccountFixture plus one fixture backend program for the whole suite, with the base addresses
// and the two location services pointed at it, and helpers to wait for callbacks and read what
// the backend received.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/foundation/UserDefaults.h"
#include "platform/network/Url.h"
#include "src/app/core/BackendSettings.h"
#include "tests/src/app/FixtureBackendProcess.h"
#include "tests/src/app/core/AccountFixture.h"
#include "tests/support/RunLoopPump.h"

namespace app::core::test {

class ServicesFixture : public AccountFixture {
protected:
    static void SetUpTestSuite() { backend_ = std::make_unique<tvapp::test::FixtureBackendProcess>(); }
    static void TearDownTestSuite() { backend_.reset(); }

    void SetUp() override {
        AccountFixture::SetUp();
        pointServicesAt(backend().origin());
        backend().setFault("none");
        backend().clearRequests();
    }

    static tvapp::test::FixtureBackendProcess& backend() { return *backend_; }

    // Every backend and service address of the application at this origin.
    static void pointServicesAt(const std::string& origin) {
        auto defaults = platform::UserDefaults::standardUserDefaults();
        defaults->setObject(kApiBaseURLKey, origin + "/tarn/api2");
        defaults->setObject(kSnsApiBaseURLKey, origin + "/tarn/api2");
        defaults->setObject(kIpLocationURLKey, origin + "/iplookup/iplookup.php");
        defaults->setObject(kGeocodingURLKey, origin + "/maps/geo");
        defaults->setObject(kSinaApiBaseURLKey, origin + "/sina");
    }

    // For one case of a failure table: every service pointed at the suite's backend with `fault`
    // on, or, when `refused`, at a stopped backend whose port refuses connections. The stopped
    // backend is returned (null otherwise): hold it while the case runs.
    static std::unique_ptr<tvapp::test::FixtureBackendProcess> pointServicesForCase(bool refused,
                                                                                    const std::string& fault) {
        backend().setFault(fault);
        if (!refused) {
            pointServicesAt(backend().origin());
            return nullptr;
        }
        auto gone = std::make_unique<tvapp::test::FixtureBackendProcess>();
        gone->stop();
        pointServicesAt(gone->origin());
        return gone;
    }

    // Pumps the main loop until `done`; fails the test with `what` after 15 s.
    static void waitFor(const std::function<bool()>& done, const std::string& what) {
        ASSERT_TRUE(tvapp::test::pumpUntil(done, 15)) << "timed out waiting for " << what;
    }

    // The one request the backend received (fails the test when there is not exactly one).
    static platform::Value onlyRequest() {
        platform::ArrayRef log = backend().requests();
        EXPECT_EQ(log->count(), 1u) << platform::Value(log).description();
        return log->empty() ? platform::Value() : log->get(0);
    }

    // The pairs of a raw query text, each name and value percent-decoded.
    static std::vector<std::pair<std::string, std::string>> decodedQuery(const std::string& query) {
        std::vector<std::pair<std::string, std::string>> pairs;
        size_t start = 0;
        while (start <= query.size() && !query.empty()) {
            size_t amp = query.find('&', start);
            std::string piece = query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
            size_t eq = piece.find('=');
            auto name = platform::net::percentDecodeBytes(piece.substr(0, eq));
            auto value = platform::net::percentDecodeBytes(eq == std::string::npos ? "" : piece.substr(eq + 1));
            pairs.emplace_back(name.value_or("<bad escape>"), value.value_or("<bad escape>"));
            if (amp == std::string::npos) break;
            start = amp + 1;
        }
        return pairs;
    }

private:
    static inline std::unique_ptr<tvapp::test::FixtureBackendProcess> backend_;
};

}  // namespace app::core::test
