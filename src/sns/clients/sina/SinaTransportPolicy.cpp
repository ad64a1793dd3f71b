#include "src/sns/clients/sina/SinaTransportPolicy.h"

#include "src/sns/connectorkit/ServiceTransportPolicy.h"

namespace sns::clients::sina {

// The microblog client keeps its own names; the rule is the one every connector follows.

bool SinaTransportPolicy::maySendSecretsTo(const platform::net::Url& url) {
    return services::ServiceTransportPolicy::maySendSecretsTo(url);
}

bool SinaTransportPolicy::maySendSecretsTo(const std::string& address) {
    return services::ServiceTransportPolicy::maySendSecretsTo(address);
}

platform::ErrorRef SinaTransportPolicy::insecureTransportError() {
    return services::ServiceTransportPolicy::insecureTransportError();
}

std::string SinaTransportPolicy::loggableURL(const std::string& address) {
    return services::ServiceTransportPolicy::loggableURL(address);
}

}  // namespace sns::clients::sina
