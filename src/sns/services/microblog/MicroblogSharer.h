#pragma once
// MicroblogSharer: what the microblog sharers (Tencent, Sina, Twitter, NetEase, Plurk) have in
// common, over the OAuth 1.0 sharer. The text to post travels in the item's custom value
// "status"; it is edited in the large text form and posted by the subclass.
//
//   share -> prepareItem: link   -> shortenURL (online: startLinkShortening, the share waits
//                                   for shortenURLFinished; offline or no shortener: at once)
//                         image  -> status := title;  text -> status := text
//         -> the inherited share (authorise, then show) once the item is ready
//   show  -> link, text, image: showForm;  user information: quiet, tryToSend
//   form  -> sendForm: status := the edited text -> tryToSend -> send
//   send  -> validateItemAfterUserEdit -> postFor: sendStatus / sendImage / sendUserInfo
//         -> sendDidStart; the reply rule decides finished or failed
//
// A subclass hands its configuration keys to the constructor (MicroblogKeys: consumer,
// callback, xAuth switch, the legs' and the posts' addresses), describes its class side
// (describedClass over MicroblogClassTraits), fills the variation points and inherits the rest:
//   shortener()            the shortening service (the provider's short-URL service)
//   statusFormat()         how title and link make the status ("%@ %@")
//   shortLinkArrived()     what a shortening reply does to the item (the item's URL becomes the
//                          short link; no link: logged only)
//   resumeAfterShortening  what follows the shortening reply (the inherited share)
//   maxStatusLength(), imageTextLength()   the form's limit (140) and a picture's cost (25)
//   postFor()              which post an item gets (image items the picture, user information
//                          nothing, the rest the status)
//   sendStatus(), sendImage(), sendUserInfo()   the posts themselves (a status by default to
//                          the keys' statusPath as "status")
//   followMe()             the follow request an xAuth login's switch asks for (before a send)
//   replySucceeded()       the reply rule (the ticket succeeded)
//   handleUnsuccessfulTicket()   a refused post (failed without an error object)
//
// With xAuth on (Sina, Twitter, NetEase may set it; the login itself is the OAuth base's) the
// login form has, where the service has an account to follow, a follow switch: an accepted
// login copies it to the item's "followMe". The follow goes with the next send, at most once:
// followMe clears the switch.
//
// Every pass of share prepares the item again, so a link is shortened again after a login.
// Signed posts go out only over https or to this machine (ServiceTransportPolicy); logs show
// byte counts, never a reply that may echo the status or a token. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/UIViewController.h"
#include "src/sns/services/microblog/MicroblogShortener.h"
#include "src/sns/sharing/forms/ShareFormFieldSettings.h"
#include "src/sns/sharing/lifecycle/ShareOAuthSharer.h"
#include "src/sns/sharing/oauth/OAuth1RequestParameter.h"

namespace sns::services {

inline constexpr const char* kMicroblogStatusKey = "status";
inline constexpr const char* kMicroblogFollowMeKey = "followMe";
// The boundary of the services' multipart picture posts, and the item's custom value that makes
// a picture the user's profile image instead of a post.
inline constexpr const char* kMicroblogBoundary = "0xPtKtFaMjSsUcF";
inline constexpr const char* kMicroblogProfileUpdateKey = "profile_update";

// The configuration keys a microblog is set up from, and the three legs' paths.
struct MicroblogKeys {
    const char* consumerKey = "";
    const char* consumerSecret = "";
    const char* callbackURL = "";
    // The xAuth switch; none: the web legs only.
    const char* useXAuth = nullptr;
    // The address the three legs go to, and the one the posts go to (signedRequest).
    const char* legsBase = "";
    const char* apiBase = "";
    const char* requestTokenPath = "/oauth/request_token";
    const char* authorizePath = "/oauth/authorize";
    const char* accessTokenPath = "/oauth/access_token";
    // The posts' path a status goes to as the form value "status" (sendStatus); none: the
    // service posts it its own way.
    const char* statusPath = nullptr;
};

// What sets one microblog's class apart: an OAuth sharer class for links, texts and pictures.
struct MicroblogClassTraits {
    const char* name = "";
    const char* title = "";
    bool userInfo = false;
    // The login caption "Create a free account at %@" with this setting's value; none: none.
    const char* webDomainKey = nullptr;
    // The setting naming the account an xAuth login offers to follow (followLoginFields, the
    // user-name row of the given type), and the one naming it in the switch's label
    // (followLabel; none: the account itself); no account key: the base's login rows.
    const char* followAccountKey = nullptr;
    const char* followScreenNameKey = nullptr;
    int followUsernameType = sharing::ShareFormFieldTypeText;
    // The user default logout removes; none: nothing.
    const char* userInfoDefault = nullptr;
};

class MicroblogSharer : public sharing::ShareOAuthSharer {
public:
    // The class of the microblog sharer Self, as its traits tell it.
    template <class Self>
    static std::shared_ptr<sharing::SharerClass> describedClass(const MicroblogClassTraits& traits) {
        return describedClass(traits, [] { return platform::ui::UIViewController::make<Self>(); });
    }
    static std::shared_ptr<sharing::SharerClass> describedClass(const MicroblogClassTraits& traits,
                                                                std::function<sharing::SharerRef()> make);

    // The consumer, the callback, the xAuth switch and the three legs' addresses, from keys().
    void setUp() override;

    // ---- the status ----
    std::optional<std::string> status() const;
    void setStatus(const std::optional<std::string>& status);

    // ---- the flow ----
    void share() override;
    // Whether the item is ready now (NO: a shortening request runs and resumes the share).
    virtual bool prepareItem();
    // Whether the item is ready now. Offline, or without a shortener: the status from the
    // unescaped link, YES. Otherwise the shortening starts (startLinkShortening), NO.
    virtual bool shortenURL();
    // The shortening's answer: shortLinkArrived, then resumeAfterShortening.
    void shortenURLFinished(const std::optional<std::string>& shortLink);
    void show() override;
    // The large text form: the status, the limit, the item's picture and its cost, the bar
    // tint, pushed without animation and presented by ShareCenter.
    void showForm();
    void sendForm(sharing::ShareFormControllerLargeTextField& form) override;
    // A user-information item, or a status present.
    bool validateItem() override;
    // validateItem, and a status within maxStatusLength UTF-16 units.
    virtual bool validateItemAfterUserEdit();
    bool send() override;
    bool shouldAutoShare() const override { return false; }

    // ---- the login ----
    // The web flow: the page's "oauth_verifier" when it named one (a refresh carries the
    // session handle already).
    void tokenAccessModifyRequest(sharing::oauth::OAuth1MutableURLRequest& request) override;
    // The login rows of a service with an account to follow: none named (empty), the inherited
    // rows; else "Username" (the given row type), "Password" and the switch "followMe" (on),
    // labelled with followLabel.
    static std::vector<sharing::ShareFormFieldSettingsRef> followLoginFields(const std::string& account,
                                                                             const std::string& followLabel,
                                                                             int usernameType);
    // "Follow us" without a screen name, else "Follow <screen name>" (localised).
    static std::string followLabel(const std::string& screenName);
    // "Shorten URL Error" / "We could not shorten the URL." / "Continue".
    static void alertShortenURLError();

    // The reply of a post: replySucceeded finishes, anything else is handleUnsuccessfulTicket.
    void sendTicketDidFinishWithData(const sharing::oauth::OAuth1ServiceTicketRef& ticket, const std::string& data);
    // No reply: fails with the transport error.
    void sendTicketDidFailWithError(const sharing::oauth::OAuth1ServiceTicketRef& ticket,
                                    const platform::ErrorRef& error);
    // Logs the reply's size; fails without an error object.
    virtual void handleUnsuccessfulTicket(const std::string& body);

protected:
    // The keys outlive the sharer (a constant of the service).
    explicit MicroblogSharer(const MicroblogKeys& keys) : keys_(keys) {}

    enum class Post { Status, Image, UserInfo, Nothing };

    const MicroblogKeys& keys() const { return keys_; }

    // ---- variation points ----
    virtual const MicroblogShortener& shortener() const;
    virtual std::string statusFormat() const { return "%@ %@"; }
    virtual void shortLinkArrived(const std::optional<std::string>& shortLink);
    virtual void resumeAfterShortening();
    virtual unsigned maxStatusLength() const { return 140; }
    virtual unsigned imageTextLength() const { return 25; }
    virtual Post postFor(const sharing::ShareItem& item) const;
    // POST <api><statusPath> with "status".
    virtual void sendStatus();
    virtual void sendImage() = 0;
    virtual void sendUserInfo() {}
    virtual void followMe() {}
    virtual bool replySucceeded(const sharing::oauth::OAuth1ServiceTicketRef& ticket, const std::string& body) const;

    // ---- helpers for the subclasses ----
    // The item's title, else its text.
    std::optional<std::string> titleOrText() const;
    // status := statusFormat of titleOrText and the link.
    void composeStatus(const std::string& link);
    // A request to the posts' address and path with the method, signed with the access token in
    // the "Authorization" header; the parameters are its form (none: no body).
    sharing::oauth::OAuth1MutableURLRequestRef signedRequest(
        std::string_view path, const std::vector<sharing::oauth::OAuth1RequestParameter>& parameters = {},
        const char* method = "POST") const;
    // The same to an address under the realm (none: the empty realm), with no form.
    sharing::oauth::OAuth1MutableURLRequestRef signedRequest(const std::optional<platform::net::Url>& url,
                                                             const char* method,
                                                             const std::optional<std::string>& realm) const;
    // A new signed request of the service's kind (the base request; a service that signs
    // otherwise makes its own).
    virtual sharing::oauth::OAuth1MutableURLRequestRef makeSignedRequest(const std::optional<platform::net::Url>& url,
                                                                         const std::optional<std::string>& realm) const;
    // The posts' configured address, as the realm of a picture upload.
    std::string apiBaseText() const;
    // Puts a multipart body on the request with its "Content-Type" and "Content-Length". Its
    // parts are never signed: the request is signed before, or the fetcher signs after the
    // multipart type is set.
    static void attachMultipart(sharing::oauth::OAuth1MutableURLRequest& request, const std::string& contentType,
                                std::string body);
    // Signs and sends a post, its outcome to the send callbacks above; an address a secret may
    // not go to fails at once with the transport policy's error.
    void fetchPost(const sharing::oauth::OAuth1MutableURLRequestRef& request);
    // The same with the reply going to the given callbacks (null selectors: nobody hears it).
    void fetchPost(const sharing::oauth::OAuth1MutableURLRequestRef& request,
                   const sharing::oauth::OAuth1Fetcher::FinishSelector& finished,
                   const sharing::oauth::OAuth1Fetcher::FailSelector& failed);
    // The configured base address (the key's value) followed by the path; none, logged, where
    // a token may not go (plain http beyond this machine).
    std::optional<platform::net::Url> serviceEndpoint(std::string_view baseKey, std::string_view path) const;
    // The reply text between "<url>" and "</url>" (case-insensitive); none without both.
    static std::optional<std::string> urlElementText(const std::string& reply);
    // The text of a reply's "error" member ("error":"...", up to the next quote), else
    // "Unknown Error".
    static std::string replyErrorText(const std::string& reply);
    // The link-shortening service's answer (BitlyShortener): the status from the short link, or,
    // when it was short already or there is none, from the long link unescaped; none also shows
    // "Shorten URL Error". The item's URL stays.
    void composeStatusFromShortenerReply(const std::optional<std::string>& shortLink);

    // An xAuth login's follow switch, copied to the item's "followMe".
    void xAuthFormAccepted(sharing::ShareFormController& form) override;

private:
    const MicroblogKeys& keys_;
};

}  // namespace sns::services
