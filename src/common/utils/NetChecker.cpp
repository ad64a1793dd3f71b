/*
 * Gives network availability by asking two fresh Reachability objects, one for any route and one
 * for local Wi-Fi, and OR-ing their statuses; each object lives only inside its if block.
 */
#include "src/common/utils/NetChecker.h"

#include "src/common/utils/Reachability.h"

namespace common::utils {

int NetChecker::status() {
    int status = NetworkUnreachable;
    if (auto internet = Reachability::reachabilityForInternetConnection()) {
        internet->startNotifier();
        status = internet->currentReachabilityStatus();
    }
    if (auto wifi = Reachability::reachabilityForLocalWiFi()) {
        wifi->startNotifier();
        status |= wifi->currentReachabilityStatus();
    }
    return status;
}

bool NetChecker::isAvailable() { return status() != 0; }

}  // namespace common::utils
