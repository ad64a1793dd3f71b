/*
 * Starts a link shortening for a sharer and reports whether a request was sent. The reply handler
 * hides the activity box and passes the shortener's reading of the reply to the caller's
 * completion.
 */
#include "src/sns/services/microblog/LinkShortening.h"

#include "src/sns/sharing/forms/ShareActivityIndicator.h"
#include "src/sns/sharing/lifecycle/ShareCenter.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"
#include "src/sns/sharing/plumbing/ShareRequest.h"

namespace sns::services {

LinkShortening startLinkShortening(sharing::Sharer& sharer, const MicroblogShortener& shortener,
                                   ShortLinkArrived arrived) {
    const std::optional<platform::net::Url> request = shortener.requestURL(sharer.item()->url());
    // No request is sent and no activity box shown when the shortener yields no address or the
    // device is offline.
    if (!request || !sharing::ShareCenter::connected()) return LinkShortening::Skipped;
    if (!sharer.quiet())
        sharing::ShareActivityIndicator::currentIndicator()->displayActivity(
            sharing::ShareLocalizedFormat("Shortening URL..."));
    const sharing::ShareRequest::FinishSelector finished(
        nullptr, [&shortener, arrived = std::move(arrived)](platform::Object& target, sharing::ShareRequest& reply) {
            sharing::ShareActivityIndicator::currentIndicator()->hide();
            arrived(target, shortener.shortLink(reply.getResult()));
        });
    sharer.setRequest(
        sharing::ShareRequest::create(request, std::nullopt, sharer.shared_from_this(), finished, "GET", true));
    return LinkShortening::Started;
}

}  // namespace sns::services
