/*
 * Common base for OAuth 1.0 microblog sharers: subclasses supply the keys, status format,
 * shortener and paths, and this class drives the share. share calls prepareItem, which shortens a
 * link first; when a shortening request starts, the share resumes later from shortenURLFinished.
 * The status text is kept as a custom value on the item, edited in the large text form, checked
 * against maxStatusLength, and sent by send through signedRequest and fetchPost. serviceEndpoint
 * and fetchPost check every address against ServiceTransportPolicy, and a refused one is not
 * fetched. describedClass builds the class entry with an optional caption and follow-me login
 * fields.
 */
#include "src/sns/services/microblog/MicroblogSharer.h"

#include "platform/foundation/Check.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Utf.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UITextView.h"
#include "src/sns/connectorkit/ServiceTransportPolicy.h"
#include "src/sns/services/microblog/LinkShortening.h"
#include "src/sns/sharing/forms/ShareFormController.h"
#include "src/sns/sharing/forms/ShareFormControllerLargeTextField.h"
#include "src/sns/sharing/forms/ShareFormFieldSettings.h"
#include "src/sns/sharing/lifecycle/ShareCenter.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"
#include "src/sns/sharing/lifecycle/SharerTraits.h"
#include "src/sns/sharing/oauth/OAuth1AsynchronousDataFetcher.h"
#include "src/sns/sharing/oauth/ParameterAdditions.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"

namespace sns::services {

using platform::Value;
using sharing::oauth::OAuth1Fetcher;

// ---- setting up ----

void MicroblogSharer::setUp() {
    ShareOAuthSharer::setUp();
    const MicroblogKeys& own = keys();
    setConsumerKey(sharing::settingText(own.consumerKey));
    setSecretKey(platform::Secret(sharing::settingText(own.consumerSecret)));
    setAuthorizeCallbackURL(platform::net::Url::parse(sharing::settingText(own.callbackURL)));
    // The xAuth flag is set only when the keys name a setting for it; otherwise the inherited
    // value stays.
    if (own.useXAuth) setXAuth(sharing::settingFlag(own.useXAuth));
    // Each leg is built by serviceEndpoint, so a refused base leaves that leg as nullopt.
    setAuthorizeURL(serviceEndpoint(own.legsBase, own.authorizePath));
    setRequestURL(serviceEndpoint(own.legsBase, own.requestTokenPath));
    setAccessURL(serviceEndpoint(own.legsBase, own.accessTokenPath));
}

// ---- the status ----

std::optional<std::string> MicroblogSharer::status() const {
    // The status lives on the item under kMicroblogStatusKey. It is empty whenever there is no
    // item, and it travels with the item between prepareItem, the form and send.
    return item() ? item()->customValueForKey(kMicroblogStatusKey) : std::nullopt;
}

void MicroblogSharer::setStatus(const std::optional<std::string>& status) {
    if (item()) item()->setCustomValue(status, kMicroblogStatusKey);
}

std::optional<std::string> MicroblogSharer::titleOrText() const {
    // A present title wins even when it is empty; the text is used only when there is no title.
    return item()->title() ? item()->title() : item()->text();
}

void MicroblogSharer::composeStatus(const std::string& link) {
    const std::optional<std::string> lead = titleOrText();
    // The first placeholder of statusFormat() takes the title or text, or an empty Value when
    // neither exists; the second takes the link.
    setStatus(platform::format(statusFormat(), {lead ? Value(*lead) : Value(), Value(link)}));
}

// ---- preparing ----

void MicroblogSharer::share() {
    // A false return from prepareItem means a shortening is in flight, and Sharer::share then runs
    // later from resumeAfterShortening.
    if (prepareItem()) sharing::Sharer::share();
}

bool MicroblogSharer::prepareItem() {
    const auto& shared = item();
    // Only items with an address are shortened. For an image or a text the status is then set from
    // the title or text, replacing what shortenURL composed. A shortening that returns later
    // recomposes the status in shortLinkArrived.
    const bool ready = shared->url() ? shortenURL() : true;
    if (shared->shareType() == sharing::ShareTypeImage) setStatus(shared->title());
    else if (shared->shareType() == sharing::ShareTypeText) setStatus(shared->text());
    return ready;
}

const MicroblogShortener& MicroblogSharer::shortener() const {
    // A function-local static, so it outlives any shortening request that refers to it.
    static const SinaShortURLShortener kSina;
    return kSina;
}

bool MicroblogSharer::shortenURL() {
    // Started means the reply will call shortenURLFinished, so false tells prepareItem to wait.
    if (startLinkShortening(*this, shortener(), &MicroblogSharer::shortenURLFinished) == LinkShortening::Started)
        return false;
    // Skipped: the status is composed at once from the unshortened link.
    composeStatus(unescapedLink(item()->url()));
    return true;
}

void MicroblogSharer::shortenURLFinished(const std::optional<std::string>& shortLink) {
    // The short link is applied before the share resumes, so the resumed share sees the recomposed
    // status.
    shortLinkArrived(shortLink);
    resumeAfterShortening();
}

void MicroblogSharer::shortLinkArrived(const std::optional<std::string>& shortLink) {
    auto shortURL = shortLink ? platform::net::Url::parse(*shortLink) : std::nullopt;
    // A missing or unparsable short link keeps the original address and, unless the sharer is
    // quiet, logs that.
    if (shortURL) item()->setURL(std::move(shortURL));
    else if (!quiet()) platform::log("The link could not be shortened; it goes in as it is");
    // Either way the status is recomposed from the item's current address.
    composeStatus(item()->url() ? item()->url()->absoluteString() : std::string());
}

// Goes straight to Sharer::share and skips prepareItem, so no second shortening starts.
void MicroblogSharer::resumeAfterShortening() { sharing::Sharer::share(); }

// ---- editing ----

void MicroblogSharer::show() {
    switch (item()->shareType()) {
        case sharing::ShareTypeURL:
        case sharing::ShareTypeText:
        // URL, text and image items get the editable form.
        case sharing::ShareTypeImage: showForm(); return;
        case sharing::ShareTypeUserInfo:
            // User info is sent without a form and without progress messages.
            setQuiet(true);
            (void)tryToSend();
            return;
        // Other types show nothing.
        default: return;
    }
}

void MicroblogSharer::showForm() {
    auto form = sharing::ShareCustomFormControllerLargeTextField::create(shared_from_this());
    // The form opens with the status that prepareItem or the shortening composed.
    form->setText(status());
    form->setMaxTextLength(maxStatusLength());
    form->setImage(item()->image());
    form->setImageTextLength(imageTextLength());
    presentScreen(form, BarTint::Configured);
}

void MicroblogSharer::sendForm(sharing::ShareFormControllerLargeTextField& form) {
    // The edited text replaces the status, then tryToSend carries it on toward send.
    setStatus(form.textView()->text());
    (void)tryToSend();
}

// ---- sending ----

bool MicroblogSharer::validateItem() {
    if (!item()) return false;
    // User-info items need no status; every other type needs one, even an empty one.
    return item()->shareType() == sharing::ShareTypeUserInfo || status().has_value();
}

bool MicroblogSharer::validateItemAfterUserEdit() {
    if (!validateItem()) return false;
    const std::optional<std::string> text = status();
    // The length is counted in UTF-16 units, so a character outside the basic plane counts as two.
    // E.g. with a maximum of 140, a status of 139 letters plus one emoji counts 141 and is
    // refused.
    return !text || platform::utf::utf16Length(*text) <= maxStatusLength();
}

MicroblogSharer::Post MicroblogSharer::postFor(const sharing::ShareItem& item) const {
    switch (item.shareType()) {
        case sharing::ShareTypeImage: return Post::Image;
        case sharing::ShareTypeUserInfo: return Post::Nothing;
        default: return Post::Status;
    }
}

bool MicroblogSharer::send() {
    // followMe runs before validation, only with xAuth and the follow switch on, so it happens
    // even if the send then returns false.
    if (xAuth() && item() && item()->customBoolForSwitchKey(kMicroblogFollowMeKey)) followMe();
    if (!validateItemAfterUserEdit()) return false;
    switch (postFor(*item())) {
        case Post::Status: sendStatus(); break;
        case Post::Image: sendImage(); break;
        case Post::UserInfo: sendUserInfo(); break;
        // Nothing is posted, yet the send is still reported as started.
        case Post::Nothing: break;
    }
    // Reported after the post is queued. A refused address reports its failure later on the run
    // loop, after this start.
    sendDidStart();
    return true;
}

sharing::oauth::OAuth1MutableURLRequestRef MicroblogSharer::makeSignedRequest(
    const std::optional<platform::net::Url>& url, const std::optional<std::string>& realm) const {
    return sharing::oauth::OAuth1MutableURLRequest::create(url, consumer(), accessToken(), realm, signatureProvider());
}

sharing::oauth::OAuth1MutableURLRequestRef MicroblogSharer::signedRequest(
    const std::optional<platform::net::Url>& url, const char* method, const std::optional<std::string>& realm) const {
    auto request = makeSignedRequest(url, realm);
    request->setHTTPMethod(method);
    return request;
}

sharing::oauth::OAuth1MutableURLRequestRef MicroblogSharer::signedRequest(
    std::string_view path, const std::vector<sharing::oauth::OAuth1RequestParameter>& parameters,
    const char* method) const {
    // The path is joined to the API base through serviceEndpoint. A refused base gives a request
    // with no URL, which fetchPost then fails.
    auto request = signedRequest(serviceEndpoint(keys().apiBase, path), method, std::nullopt);
    // Parameters are set only when there are any; an empty list leaves the request as created.
    if (!parameters.empty()) sharing::oauth::setParameters(*request, parameters);
    return request;
}

std::string MicroblogSharer::apiBaseText() const { return sharing::settingText(keys().apiBase); }

void MicroblogSharer::attachMultipart(sharing::oauth::OAuth1MutableURLRequest& request, const std::string& contentType,
                                      std::string body) {
    request.setValueForHTTPHeaderField(contentType, "Content-Type");
    // The byte count is taken before the body is moved into the request.
    request.setValueForHTTPHeaderField(std::to_string(body.size()), "Content-Length");
    request.setHTTPBody(std::move(body));
}

void MicroblogSharer::fetchPost(const sharing::oauth::OAuth1MutableURLRequestRef& request) {
    fetchPost(request, OAuth1Fetcher::FinishSelector::of(&MicroblogSharer::sendTicketDidFinishWithData),
              OAuth1Fetcher::FailSelector::of(&MicroblogSharer::sendTicketDidFailWithError));
}

void MicroblogSharer::fetchPost(const sharing::oauth::OAuth1MutableURLRequestRef& request,
                                const OAuth1Fetcher::FinishSelector& finished,
                                const OAuth1Fetcher::FailSelector& failed) {
    const auto& url = request->URL();
    // A missing address, or one the policy refuses, is never fetched.
    if (!url || !ServiceTransportPolicy::maySendSecretsTo(*url)) {
        platform::logf("A signed post to %@ is not sent: secrets go over https or to this machine only",
                       ServiceTransportPolicy::loggableURL(url ? url->absoluteString() : std::string()));
        // The failure is delivered later on the main run loop, and only when a fail selector was
        // given. It goes through a weak pointer, so a sharer released by then gets no call.
        std::weak_ptr<MicroblogSharer> weak = selfAs<MicroblogSharer>();
        platform::RunLoop::main().post([weak, failed] {
            if (auto sharer = weak.lock())
                if (failed) failed.perform(*sharer, nullptr, ServiceTransportPolicy::insecureTransportError());
        });
        return;
    }
    sharing::oauth::OAuth1AsynchronousDataFetcher::asynchronousFetcherWithRequest(
        request, finished || failed ? shared_from_this() : nullptr, finished, failed)
        ->start();
}

std::optional<platform::net::Url> MicroblogSharer::serviceEndpoint(std::string_view baseKey,
                                                                   std::string_view path) const {
    const std::string address = sharing::settingText(baseKey) + std::string(path);
    // The policy is checked on the text before parsing, and only the loggable form of the address
    // is written to the log.
    if (ServiceTransportPolicy::maySendSecretsTo(address)) return platform::net::Url::parse(address);
    platform::logf("%@: %@ is refused, tokens go over https or to this machine only", className(),
                   ServiceTransportPolicy::loggableURL(address));
    return std::nullopt;
}

std::optional<std::string> MicroblogSharer::urlElementText(const std::string& reply) {
    const std::string lower = platform::utf::asciiLower(reply);
    const size_t open = lower.find("<url>");
    if (open == std::string::npos) return std::nullopt;
    const size_t start = open + 5;
    const size_t close = lower.find("</url>", start);
    if (close == std::string::npos) return std::nullopt;
    return reply.substr(start, close - start);
}

std::string MicroblogSharer::replyErrorText(const std::string& reply) {
    // E.g. for {"error":"bad token"} the marker is at 1, the text starts at 10 and ends at the
    // quote at 19, giving "bad token". With no closing quote the rest of the reply is returned;
    // with no marker the result is "Unknown Error".
    const std::string marker = "\"error\":\"";
    const size_t at = reply.find(marker);
    if (at == std::string::npos) return "Unknown Error";
    const size_t start = at + marker.size();
    return reply.substr(start, reply.find('"', start) - start);
}

void MicroblogSharer::alertShortenURLError() {
    platform::ui::UIAlertView::create(sharing::ShareLocalizedFormat("Shorten URL Error"),
                                      sharing::ShareLocalizedFormat("We could not shorten the URL."), nullptr,
                                      sharing::ShareLocalizedFormat("Continue"))
        ->show();
}

void MicroblogSharer::composeStatusFromShortenerReply(const std::optional<std::string>& shortLink) {
    // The alert only informs. The status is composed either way from what
    // BitlyShortener::linkToPost makes of the reply and the item's address.
    if (!shortLink) alertShortenURLError();
    composeStatus(BitlyShortener::linkToPost(shortLink, item()->url()));
}

// ---- the login ----

void MicroblogSharer::tokenAccessModifyRequest(sharing::oauth::OAuth1MutableURLRequest& request) {
    const Value verifier = authorizeResponseQueryVars() ? authorizeResponseQueryVars()->get("oauth_verifier") : Value();
    // The verifier is added only when it is a string and the pending action is not a token
    // refresh.
    if (pendingAction() != sharing::SharePendingRefreshToken && verifier.isString())
        request.setOAuthParameterName(std::string("oauth_verifier"), verifier.str());
}

void MicroblogSharer::xAuthFormAccepted(sharing::ShareFormController& form) {
    const Value follow = form.formValues()->get(kMicroblogFollowMeKey);
    // A non-string switch value clears the follow-me value on the item.
    item()->setCustomValue(follow.isString() ? std::optional<std::string>(follow.str()) : std::nullopt,
                           kMicroblogFollowMeKey);
}

std::shared_ptr<sharing::SharerClass> MicroblogSharer::describedClass(const MicroblogClassTraits& traits,
                                                                      std::function<sharing::SharerRef()> make) {
    sharing::SharerTraits described{.name = traits.name,
                                    .title = traits.title,
                                    .url = true,
                                    .text = true,
                                    .image = true,
                                    .userInfo = traits.userInfo,
                                    .userInfoDefault = traits.userInfoDefault,
                                    .make = std::move(make)};
    // The caption is added only when a web domain key is given. It is computed when asked for,
    // reading the setting at that time.
    if (const char* domainKey = traits.webDomainKey)
        described.caption = [domainKey] {
            return std::optional<std::string>(
                sharing::ShareLocalizedFormat("Create a free account at %@", {sharing::setting(domainKey)}));
        };
    // Follow-me login fields are added only when there is an account key. The screen name falls
    // back to the account key when none is given.
    if (const char* accountKey = traits.followAccountKey)
        described.loginFields = [accountKey,
                                 screenNameKey = traits.followScreenNameKey ? traits.followScreenNameKey : accountKey,
                                 rowType = traits.followUsernameType] {
            return followLoginFields(sharing::settingText(accountKey), followLabel(sharing::settingText(screenNameKey)),
                                     rowType);
        };
    return sharing::DescribedSharerClass<sharing::ShareOAuthSharerClass>::create(std::move(described));
}

std::string MicroblogSharer::followLabel(const std::string& screenName) {
    // An empty screen name gives "Follow us".
    return screenName.empty() ? sharing::ShareLocalizedFormat("Follow us")
                              : sharing::ShareLocalizedFormat("Follow %@", {Value(screenName)});
}

std::vector<sharing::ShareFormFieldSettingsRef> MicroblogSharer::followLoginFields(const std::string& account,
                                                                                   const std::string& followLabel,
                                                                                   int usernameType) {
    // With no account to follow, the form has a plain username field and a password. With one, the
    // given username type is used and a follow switch that starts on ("1") is added.
    if (account.empty())
        return {sharing::ShareFormFieldSettings::create(sharing::ShareLocalizedFormat("Username"), "username",
                                                        sharing::ShareFormFieldTypeUsername),
                sharing::ShareFormFieldSettings::create(sharing::ShareLocalizedFormat("Password"), "password",
                                                        sharing::ShareFormFieldTypePassword)};
    return {
        sharing::ShareFormFieldSettings::create(sharing::ShareLocalizedFormat("Username"), "username", usernameType),
        sharing::ShareFormFieldSettings::create(sharing::ShareLocalizedFormat("Password"), "password",
                                                sharing::ShareFormFieldTypePassword),
        sharing::ShareFormFieldSettings::create(followLabel, kMicroblogFollowMeKey, sharing::ShareFormFieldTypeSwitch,
                                                std::string("1"))};
}

void MicroblogSharer::sendStatus() {
    // The keys must name a status path. An absent status sends an empty "status" parameter.
    TVAPP_DCHECK(keys().statusPath);
    fetchPost(
        signedRequest(keys().statusPath, {sharing::oauth::OAuth1RequestParameter("status", status().value_or(""))}));
}

bool MicroblogSharer::replySucceeded(const sharing::oauth::OAuth1ServiceTicketRef& ticket, const std::string&) const {
    return ticket && ticket->didSucceed;
}

void MicroblogSharer::sendTicketDidFinishWithData(const sharing::oauth::OAuth1ServiceTicketRef& ticket,
                                                  const std::string& data) {
    // Only the size of the reply is logged, never its content.
    platform::logf("%@ post reply: %@ bytes", className(), Value(static_cast<long long>(data.size())));
    // replySucceeded is the hook that judges a reply; here success is the ticket's own flag.
    if (replySucceeded(ticket, data)) sendDidFinish();
    else handleUnsuccessfulTicket(data);
}

void MicroblogSharer::sendTicketDidFailWithError(const sharing::oauth::OAuth1ServiceTicketRef&,
                                                 const platform::ErrorRef& error) {
    sendDidFailWithError(error);
}

void MicroblogSharer::handleUnsuccessfulTicket(const std::string& body) {
    platform::logf("%@ post refused (%@ bytes)", className(), Value(static_cast<long long>(body.size())));
    // Fails with no error object, after logging only the body's size.
    sendDidFailWithError(nullptr);
}

}  // namespace sns::services
