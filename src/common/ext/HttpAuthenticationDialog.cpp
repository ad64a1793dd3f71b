/*
 * Shows a login form when an HTTP request asks for credentials, and keeps a single such form on
 * screen at a time. install hands HttpRequest a presenter; presentAuthenticationDialogForRequest
 * either shows a dialog for the request or queues the request behind the dialog already showing.
 * The dialog builds a bar and a table of text fields. Login or Cancel answers its own request plus
 * every queued request for the same server, port, scheme and realm. finish clears the on-screen
 * slot and posts presentNextDialog to the main run loop, which opens a dialog for the oldest
 * request still waiting.
 */
#include "src/common/ext/HttpAuthenticationDialog.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/NoDestructor.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/NSValue.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UIKeyboard.h"
#include "platform/ui/UINavigationBar.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UITableViewCell.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UIWindow.h"
#include "src/common/http/HttpRequest.h"

namespace common::http {

using namespace platform::ui;

namespace {

// Main thread only, so no lock: the dialog on screen and the requests waiting for one.
std::shared_ptr<HttpAuthenticationDialog>& dialogOnScreen() {
    // Held in a NoDestructor, so the slot is created on first use and is not torn down at exit. An
    // empty pointer means no dialog is showing.
    static platform::NoDestructor<std::shared_ptr<HttpAuthenticationDialog>> d;
    return *d;
}

// The waiting requests, oldest first; presentNextDialog takes from the front. A request pushed
// twice sits here twice until std::erase removes every copy.
std::vector<std::shared_ptr<HttpRequest>>& waitingRequests() {
    static platform::NoDestructor<std::vector<std::shared_ptr<HttpRequest>>> w;
    return *w;
}

constexpr CGFloat kBarHeight = 44;
constexpr CGFloat kFieldInset = 10;

// Compares as std::optional: two absent realms match, while an absent realm and a present one
// never match.
bool sameRealm(const std::optional<std::string>& a, const std::optional<std::string>& b) { return a == b; }

}  // namespace

HttpAuthenticationDialog::HttpAuthenticationDialog(std::shared_ptr<HttpRequest> request, Type type)
    : request_(std::move(request)), type_(type) {}

// Removes both observers so their callbacks stop. Orientation notifications end only when this
// dialog began them, which leaves them running for whoever had already turned them on. The
// invisible presenter view, if one was made, leaves the window.
HttpAuthenticationDialog::~HttpAuthenticationDialog() {
    keyboardObserver_.remove();
    orientationObserver_.remove();
    if (didEnableRotationNotifications_) UIDevice::currentDevice()->endGeneratingDeviceOrientationNotifications();
    if (presentingController_ && presentingController_->isViewLoaded())
        presentingController_->view()->removeFromSuperview();
}

namespace {
// The first window a person can see; a hidden one would keep the dialog from ever being
// answered.
std::shared_ptr<UIWindow> firstVisibleWindow() {
    for (const auto& w : UIApplication::sharedApplication()->windows())
        if (!w->isHidden()) return w;
    return nullptr;
}
}  // namespace

std::shared_ptr<HttpAuthenticationDialog> HttpAuthenticationDialog::current() { return dialogOnScreen(); }

std::vector<std::shared_ptr<HttpRequest>> HttpAuthenticationDialog::waitingRequestsForTesting() {
    return waitingRequests();
}

// Until this runs, HttpRequest has no presenter from this file; afterwards each request needing
// credentials comes to presentAuthenticationDialogForRequest.
void HttpAuthenticationDialog::install() {
    HttpRequest::setAuthenticationDialogPresenter(
        [](const std::shared_ptr<HttpRequest>& request) { presentAuthenticationDialogForRequest(request); });
}

// A null request is ignored. While a dialog is showing, the request only joins the queue. With no
// visible window the request's authentication is cancelled at once rather than waiting for a
// dialog nobody could answer.
void HttpAuthenticationDialog::presentAuthenticationDialogForRequest(const std::shared_ptr<HttpRequest>& request) {
    if (!request) return;
    if (dialogOnScreen()) {
        waitingRequests().push_back(request);
        return;
    }
    if (!firstVisibleWindow()) {
        request->cancelAuthentication();
        return;
    }
    // A value of 2 from authenticationNeeded() selects the proxy form; any other value selects the
    // server form.
    Type type = request->authenticationNeeded() == 2 ? ProxyCredentials : ServerCredentials;
    auto dialog = UIViewController::make<HttpAuthenticationDialog>(request, type);
    // Recorded before show, so a request arriving while the dialog is being built joins the queue
    // instead of opening a second dialog.
    dialogOnScreen() = dialog;
    dialog->show();
}

// ---------------------------------------------------------------------------------------------
// Building the screen

void HttpAuthenticationDialog::show() {
    // Relies on presentAuthenticationDialogForRequest having just found a visible window; the root
    // view takes that window's bounds.
    auto window = firstVisibleWindow();
    auto root = view();
    root->setFrame(window->bounds());
    // Iterates over a copy because removeFromSuperview changes the list. Clearing the root lets
    // show build the screen from nothing.
    for (const auto& sub : std::vector<UIViewRef>(root->subviews())) sub->removeFromSuperview();
    const CGRect bounds = root->bounds();

    // The bar takes the top 44 points and the table the rest. The table's height is clamped at
    // zero, so a 30-point-high root gives a table 0 high, not -14.
    auto bar = UINavigationBar::create(CGRectMake(0, 0, bounds.size.width, kBarHeight));
    bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    navigationItem_ = UINavigationItem::create();
    // The two buttons' target and the table's data source and delegate are all this dialog, taken
    // as a shared pointer.
    auto me = std::static_pointer_cast<HttpAuthenticationDialog>(shared_from_this());
    const auto url = request_->url();
    // The proxy form is titled with the proxy host, the server form with the URL's host; a missing
    // host or URL gives an empty title.
    navigationItem_->setTitle(type_ == ProxyCredentials ? request_->proxyHost().value_or("")
                                                        : (url ? url->host().value_or("") : ""));
    navigationItem_->setLeftBarButtonItem(UIBarButtonItem::createWithSystemItem(
        UIBarButtonSystemItemCancel, TargetAction(me, &HttpAuthenticationDialog::cancelAuthenticationFromDialog)));
    navigationItem_->setRightBarButtonItem(
        UIBarButtonItem::createWithTitle("Login", UIBarButtonItemStyleDone,
                                         TargetAction(me, &HttpAuthenticationDialog::loginWithCredentialsFromDialog)));
    bar->pushNavigationItem(navigationItem_);
    root->addSubview(bar);
    // Must follow the assignment of navigationItem_, since showTitle returns early without it.
    showTitle();

    tableView_ = UITableView::create(
        CGRectMake(0, kBarHeight, bounds.size.width, std::max<CGFloat>(0, bounds.size.height - kBarHeight)),
        UITableViewStyleGrouped);
    tableView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    tableView_->setDataSource(me);
    tableView_->setDelegate(me);
    root->addSubview(tableView_);
    // Loads the rows first, because usernameField asks the table for its cell and finds nothing
    // before the cells exist.
    tableView_->reloadData();
    if (auto field = usernameField()) field->becomeFirstResponder();
    observeKeyboardAndRotation();

    presenter(*window)->presentViewController(me, true);
}

// The screen in front of the first window presents the dialog; a window without a screen gets
// an invisible one that does.
UIViewControllerRef HttpAuthenticationDialog::presenter(UIWindow& window) {
    // Walks from the window's root controller to the topmost controller it has presented, so the
    // dialog lands in front of whatever is showing.
    auto front = std::dynamic_pointer_cast<UIViewController>(window.rootViewController());
    while (front && front->presentedViewController()) front = front->presentedViewController();
    if (front) return front;
    // Only for a window without a root controller: a zero-sized view that takes no touches is
    // added to the window to present from. The destructor takes it out again.
    presentingController_ = UIViewController::make<HttpAutorotatingViewController>();
    presentingController_->view()->setFrame(CGRectZero);
    presentingController_->view()->setUserInteractionEnabled(false);
    window.addSubview(presentingController_->view());
    return presentingController_;
}

void HttpAuthenticationDialog::showTitle() {
    // Only portrait and upside-down portrait count as upright. Landscape, face-up, face-down and
    // unknown orientations all show an empty prompt.
    const auto o = UIDevice::currentDevice()->orientation();
    const bool upright = o == UIDeviceOrientationPortrait || o == UIDeviceOrientationPortraitUpsideDown;
    if (!navigationItem_) return;
    navigationItem_->setPrompt(!upright                    ? ""
                               : type_ == ProxyCredentials ? "Login to this secure proxy server."
                                                           : "Login to this secure server.");
}

// ---------------------------------------------------------------------------------------------
// Keyboard and rotation (the device is a phone)

void HttpAuthenticationDialog::observeKeyboardAndRotation() {
    // The observers capture the dialog weakly, so they never keep it alive. Once it is gone, a
    // notification does nothing until the destructor removes them.
    auto& center = platform::NotificationCenter::defaultCenter();
    std::weak_ptr<HttpAuthenticationDialog> weak =
        std::static_pointer_cast<HttpAuthenticationDialog>(shared_from_this());
    keyboardObserver_ =
        center.addObserver(UIKeyboardWillShowNotification, nullptr, [weak](const platform::Notification& n) {
            if (auto d = weak.lock()) d->keyboardWillShow(n);
        });
    auto device = UIDevice::currentDevice();
    // Begins notifications only if nobody has, and records that, so the destructor's end call
    // balances this dialog's own begin.
    if (!device->isGeneratingDeviceOrientationNotifications()) {
        device->beginGeneratingDeviceOrientationNotifications();
        didEnableRotationNotifications_ = true;
    }
    orientationObserver_ =
        center.addObserver(UIDeviceOrientationDidChangeNotification, nullptr, [weak](const platform::Notification&) {
            if (auto d = weak.lock()) d->orientationChanged();
        });
}

// Sets the table's bottom content inset and scroll-indicator inset to the keyboard's end height. A
// 216-point keyboard gives a bottom inset of 216, so the lower rows can scroll above it.
void HttpAuthenticationDialog::keyboardWillShow(const platform::Notification& n) {
    if (!tableView_ || !n.userInfo) return;
    auto value = n.userInfo->get(UIKeyboardFrameEndUserInfoKey).as<NSValue>();
    if (!value) return;
    const CGFloat height = value->CGRectValue().size.height;
    UIEdgeInsets inset = tableView_->contentInset();
    inset.bottom = height;
    tableView_->setContentInset(inset);
    tableView_->setScrollIndicatorInsets(inset);
}

// Rotates the root to match the device. Upside-down is π, landscape-left π/2, landscape-right
// −π/2, and any other orientation 0. In landscape the application frame's sides swap, so 320×460
// becomes 460×320. The change animates over 0.3 seconds.
void HttpAuthenticationDialog::orientationChanged() {
    showTitle();
    const auto o = UIDevice::currentDevice()->orientation();
    const bool landscape = o == UIDeviceOrientationLandscapeLeft || o == UIDeviceOrientationLandscapeRight;
    CGRect frame = UIScreen::mainScreen()->applicationFrame();
    if (landscape) std::swap(frame.size.width, frame.size.height);
    CGFloat angle = 0;
    if (o == UIDeviceOrientationPortraitUpsideDown) angle = M_PI;
    if (o == UIDeviceOrientationLandscapeLeft) angle = M_PI / 2;
    if (o == UIDeviceOrientationLandscapeRight) angle = -M_PI / 2;
    auto root = view();
    UIView::animateWithDuration(0.3, [root, angle, frame] {
        root->setTransform(CGAffineTransformMakeRotation(angle));
        root->setFrame(frame);
    });
}

// Reads the proxy's scheme for the proxy form and the server's otherwise, and matches only the
// exact string "NTLM".
bool HttpAuthenticationDialog::usesNtlm() const {
    auto scheme = type_ == ProxyCredentials ? request_->proxyAuthenticationScheme() : request_->authenticationScheme();
    return scheme == "NTLM";
}

// ---------------------------------------------------------------------------------------------
// The form

int HttpAuthenticationDialog::numberOfSectionsInTableView(UITableView&) { return usesNtlm() ? 2 : 1; }

// Section 0 holds the user and password rows; the second section, present only for NTLM, holds the
// domain row.
int HttpAuthenticationDialog::numberOfRowsInSection(UITableView&, int section) { return section == 0 ? 2 : 1; }

std::shared_ptr<UITableViewCell> HttpAuthenticationDialog::cellForRowAtIndexPath(UITableView&,
                                                                                 const NSIndexPathRef& indexPath) {
    // Builds a new cell on each call, with no reuse. The text field is the content view's only
    // subview, which is what textFieldInRow relies on when it takes the front subview. cells_
    // keeps every cell made.
    auto cell = UITableViewCell::create(UITableViewCellStyleDefault, "");
    cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    const CGRect content = cell->contentView()->bounds();
    auto field = UITextField::create(
        CGRectMake(kFieldInset, 0, std::max<CGFloat>(0, content.size.width - 2 * kFieldInset), content.size.height));
    field->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    field->setAutocapitalizationType(0);
    field->setAutocorrectionType(1);
    if (indexPath->section() == 0 && indexPath->row() == 0) {
        field->setPlaceholder("User");
    } else if (indexPath->section() == 0) {
        field->setPlaceholder("Password");
        field->setSecureTextEntry(true);
    } else {
        field->setPlaceholder("Domain");
    }
    cell->contentView()->addSubview(field);
    cells_.push_back(cell);
    return cell;
}

// Only the first section has a header: the realm of the request's proxy or server, or empty when
// absent.
std::string HttpAuthenticationDialog::titleForHeaderInSection(UITableView&, int section) {
    if (section != 0) return {};
    return (type_ == ProxyCredentials ? request_->proxyAuthenticationRealm() : request_->authenticationRealm())
        .value_or("");
}

// The footer goes on the last section: section 0 without NTLM, section 1 with it. It reads the
// server scheme; Basic over anything but https warns that the password goes in the clear.
std::string HttpAuthenticationDialog::titleForFooterInSection(UITableView& table, int section) {
    if (section != numberOfSectionsInTableView(table) - 1) return {};
    auto url = request_->url();
    const bool https = url && url->schemeLower() == "https";
    if (request_->authenticationScheme() == "Basic" && !https) return "Password will be sent in the clear.";
    return "Password will be sent securely.";
}

CGFloat HttpAuthenticationDialog::heightForHeaderInSection(UITableView&, int section) { return section == 0 ? 30 : 0; }

CGFloat HttpAuthenticationDialog::heightForFooterInSection(UITableView& table, int section) {
    return section == numberOfSectionsInTableView(table) - 1 ? 30 : 0;
}

// Returns null when there is no table, when the table gives no cell for the path, or when the
// cell's content view is empty. Otherwise it returns the content view's first subview, cast to a
// text field.
std::shared_ptr<UITextField> HttpAuthenticationDialog::textFieldInRow(int row, int section) {
    if (!tableView_) return nullptr;
    auto cell = tableView_->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, section));
    if (!cell || cell->contentView()->subviews().empty()) return nullptr;
    return std::dynamic_pointer_cast<UITextField>(cell->contentView()->subviews().front());
}

std::shared_ptr<UITextField> HttpAuthenticationDialog::usernameField() { return textFieldInRow(0, 0); }
std::shared_ptr<UITextField> HttpAuthenticationDialog::passwordField() { return textFieldInRow(1, 0); }
std::shared_ptr<UITextField> HttpAuthenticationDialog::domainField() { return textFieldInRow(0, 1); }

// ---------------------------------------------------------------------------------------------
// Answers

std::vector<std::shared_ptr<HttpRequest>> HttpAuthenticationDialog::requestsRequiringTheseCredentials() const {
    // Picks the queued requests that need the same kind of authentication as this one and share
    // its host, port and lower-cased scheme, with both URLs present. They must also share its
    // server realm. This dialog's own request, which is not queued, is added last.
    std::vector<std::shared_ptr<HttpRequest>> out;
    const auto url = request_->url();
    for (const auto& r : waitingRequests()) {
        const auto other = r->url();
        if (r->authenticationNeeded() != request_->authenticationNeeded() || !url || !other) continue;
        if (other->host() != url->host() || other->port() != url->port() || other->schemeLower() != url->schemeLower())
            continue;
        if (!sameRealm(r->authenticationRealm(), request_->authenticationRealm())) continue;
        out.push_back(r);
    }
    out.push_back(request_);
    return out;
}

// A field that cannot be found reads as an empty string. The domain is set only for NTLM. Each
// chosen request gets the credentials on the proxy or server side matching the form, retries, and
// leaves the queue before the dialog finishes.
void HttpAuthenticationDialog::loginWithCredentialsFromDialog() {
    auto user = usernameField();
    auto password = passwordField();
    auto domain = domainField();
    const std::string u = user ? user->text() : "";
    // The password text is wrapped in a platform::Secret once and handed to every request.
    const platform::Secret p(password ? password->text() : "");
    const bool ntlm = usesNtlm();
    const std::string d = domain ? domain->text() : "";
    for (const auto& r : requestsRequiringTheseCredentials()) {
        if (type_ == ProxyCredentials) {
            r->setProxyUsername(u);
            r->setProxyPassword(p);
            if (ntlm) r->setProxyDomain(d);
        } else {
            r->setUsername(u);
            r->setPassword(p);
            if (ntlm) r->setDomain(d);
        }
        r->retryUsingSuppliedCredentials();
        // Removes every copy of the request from the queue, so a duplicate cannot later open a
        // second dialog for an answered request.
        std::erase(waitingRequests(), r);
    }
    finish();
}

// Cancels the same set of requests that login would have answered, and removes them from the
// queue.
void HttpAuthenticationDialog::cancelAuthenticationFromDialog() {
    for (const auto& r : requestsRequiringTheseCredentials()) {
        r->cancelAuthentication();
        std::erase(waitingRequests(), r);
    }
    finish();
}

// Finishes whichever dialog is showing; with none showing it does nothing.
void HttpAuthenticationDialog::dismiss() {
    if (auto d = dialogOnScreen()) d->finish();
}

// Closes the dialog; the next waiting request gets its own on the next turn.
void HttpAuthenticationDialog::finish() {
    // Holds a reference until finish returns, because resetting the on-screen slot below may drop
    // the last other reference to this dialog.
    auto keep = std::static_pointer_cast<HttpAuthenticationDialog>(shared_from_this());
    if (presentingViewController()) dismissViewControllerAnimated(true);
    // Clears the slot only if it still holds this dialog, so finishing a dialog that is no longer
    // on screen leaves the current one in place.
    if (dialogOnScreen().get() == this) dialogOnScreen().reset();
    // The next dialog opens on a later turn of the main run loop, not inside this dismissal.
    platform::RunLoop::main().perform([] { presentNextDialog(); });
}

void HttpAuthenticationDialog::presentNextDialog() {
    // Does nothing while a dialog is showing or when nothing waits. The front request is taken off
    // the queue before it is presented, so it cannot queue behind itself.
    if (dialogOnScreen() || waitingRequests().empty()) return;
    auto next = waitingRequests().front();
    waitingRequests().erase(waitingRequests().begin());
    presentAuthenticationDialogForRequest(next);
}

}  // namespace common::http
