#pragma once
// The modal screen in which a person types a user name, a password and, for NTLM, a domain
// for a request that a server (401) or a proxy (407) challenged. One dialog is on screen at a
// time; requests that need one meanwhile wait in a class-wide list, and Login or Cancel
// answers every waiting request for the same server, port, scheme, realm and kind at once.
// Main thread only. With no window to show it in, the request's authentication is cancelled
// at once (code 3): nothing would ever answer it.
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/UITableView.h"
#include "src/common/http/HttpAutorotatingViewController.h"

namespace platform::ui {
class UITextField;
class UIWindow;
}

namespace common::http {

class HttpRequest;

class HttpAuthenticationDialog : public HttpAutorotatingViewController,
                                 public platform::ui::UITableViewDataSource,
                                 public platform::ui::UITableViewDelegate {
public:
    enum Type : int { ServerCredentials = 0, ProxyCredentials = 1 };

    static void presentAuthenticationDialogForRequest(const std::shared_ptr<HttpRequest>& request);
    // The dialog on screen, if any.
    static std::shared_ptr<HttpAuthenticationDialog> current();
    static std::vector<std::shared_ptr<HttpRequest>> waitingRequestsForTesting();
    static void dismiss();

    const std::shared_ptr<HttpRequest>& request() const { return request_; }
    Type type() const { return type_; }
    std::shared_ptr<platform::ui::UITextField> usernameField();
    std::shared_ptr<platform::ui::UITextField> passwordField();
    std::shared_ptr<platform::ui::UITextField> domainField();
    std::shared_ptr<platform::ui::UITableView> tableView() const { return tableView_; }

    // The Login and Cancel buttons.
    void loginWithCredentialsFromDialog();
    void cancelAuthenticationFromDialog();
    // The waiting requests that match this one, then this dialog's own request.
    std::vector<std::shared_ptr<HttpRequest>> requestsRequiringTheseCredentials() const;

    // Table data source and delegate.
    int numberOfSectionsInTableView(platform::ui::UITableView&) override;
    int numberOfRowsInSection(platform::ui::UITableView&, int section) override;
    std::shared_ptr<platform::ui::UITableViewCell> cellForRowAtIndexPath(
        platform::ui::UITableView&, const platform::ui::NSIndexPathRef& indexPath) override;
    std::string titleForHeaderInSection(platform::ui::UITableView&, int section) override;
    std::string titleForFooterInSection(platform::ui::UITableView&, int section) override;
    platform::ui::CGFloat heightForHeaderInSection(platform::ui::UITableView&, int section) override;
    platform::ui::CGFloat heightForFooterInSection(platform::ui::UITableView&, int section) override;

    std::string className() const override { return "HttpAuthenticationDialog"; }

    HttpAuthenticationDialog(std::shared_ptr<HttpRequest> request, Type type);
    ~HttpAuthenticationDialog() override;

private:
    void show();
    void observeKeyboardAndRotation();
    void keyboardWillShow(const platform::Notification& n);
    void orientationChanged();
    platform::ui::UIViewControllerRef presenter(platform::ui::UIWindow& window);
    void showTitle();
    void finish();
    bool usesNtlm() const;
    std::shared_ptr<platform::ui::UITextField> textFieldInRow(int row, int section);
    static void presentNextDialog();

    std::shared_ptr<HttpRequest> request_;
    Type type_;
    std::shared_ptr<platform::ui::UITableView> tableView_;
    std::shared_ptr<platform::ui::UINavigationItem> navigationItem_;
    std::shared_ptr<HttpAutorotatingViewController> presentingController_;
    std::vector<std::shared_ptr<platform::ui::UITableViewCell>> cells_;
    bool didEnableRotationNotifications_ = false;
    platform::NotificationCenter::Token keyboardObserver_, orientationObserver_;
};

}  // namespace common::http
