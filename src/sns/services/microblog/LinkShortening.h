#pragma once
// The one link-shortening step of the sharers that put a short link in their text. It owns
// the request, the activity box and the completion; the sharer only says what follows.
//
//   offline, or the shortener not set up  -> Skipped: nothing sent, the caller goes on at once
//   otherwise -> Started: a GET of the shortener's request for the item's link becomes the
//                sharer's current request, "Shortening URL..." shows (unless the sharer is
//                quiet); the reply hides the box, then `arrived` runs on the sharer with the
//                short link the reply names (none when it names none, or on no reply)
//
// The request holds the sharer for the call to `arrived`. The shortener must outlive the
// request (the shorteners are stateless statics). Main thread only.
#include <functional>
#include <optional>
#include <string>

#include "src/sns/services/microblog/MicroblogShortener.h"
#include "src/sns/sharing/lifecycle/Sharer.h"

namespace sns::services {

enum class LinkShortening {
    Skipped,  // nothing sent: the link stays as it is, the caller goes on now
    Started,  // a request runs: `arrived` carries the share on
};

using ShortLinkArrived = std::function<void(platform::Object& sharer, const std::optional<std::string>& shortLink)>;

LinkShortening startLinkShortening(sharing::Sharer& sharer, const MicroblogShortener& shortener,
                                   ShortLinkArrived arrived);

// The same with a member of the sharer's class as the completion.
template <class S>
LinkShortening startLinkShortening(S& sharer, const MicroblogShortener& shortener,
                                   void (S::*arrived)(const std::optional<std::string>&)) {
    return startLinkShortening(static_cast<sharing::Sharer&>(sharer), shortener,
                               [arrived](platform::Object& target, const std::optional<std::string>& shortLink) {
                                   if (auto* own = dynamic_cast<S*>(&target)) (own->*arrived)(shortLink);
                               });
}

}  // namespace sns::services
