#pragma once
// Registers the settings and account screens under the names other screens create them by.
namespace app::account {

void registerAccountClasses();

}  // namespace app::account
