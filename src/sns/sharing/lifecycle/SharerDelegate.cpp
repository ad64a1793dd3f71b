/*
 * Default delegate reactions that ignore most of their arguments and read the sharer's own state
 * instead (quiet, pendingAction, lastError). Progress and completion go to the one current
 * activity indicator.
 */
#include "src/sns/sharing/lifecycle/SharerDelegate.h"

#include "platform/ui/UIAlertView.h"
#include "src/sns/sharing/forms/ShareActivityIndicator.h"
#include "src/sns/sharing/lifecycle/Sharer.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"

namespace sns::sharing {

void SharerDelegate::sharerStartedSending(Sharer& sharer) {
    if (sharer.quiet()) return;
    ShareActivityIndicator::currentIndicator()->displayActivity(
        ShareLocalizedFormat("Saving to %@", {platform::Value(sharer.sharerTitle())}));
}

void SharerDelegate::sharerFinishedSending(Sharer& sharer) {
    if (sharer.quiet()) return;
    ShareActivityIndicator::currentIndicator()->displayCompleted(ShareLocalizedFormat("Saved!"));
}

void SharerDelegate::sharerFailedWithError(Sharer& sharer, const platform::ErrorRef&, bool shouldRelogin) {
    // Hiding comes before the quiet check, so a failure always clears the indicator, even for a
    // quiet sharer.
    ShareActivityIndicator::currentIndicator()->hide();
    // A share or send waiting on the login is told by the login itself.
    const int pending = sharer.pendingAction();
    if (!sharer.quiet() && pending != SharePendingShare && pending != SharePendingSend) {
        // The text comes from sharer.lastError(); sendDidFailWithError stores the error there
        // before calling, so in that path it matches the argument.
        const platform::ErrorRef& error = sharer.lastError();
        platform::ui::UIAlertView::create(
            ShareLocalizedFormat("Error"),
            error ? error->localizedDescription() : ShareLocalizedFormat("There was an error while sharing"), nullptr,
            ShareLocalizedFormat("Close"))
            ->show();
    }
    // The relogin prompt runs whether or not the sharer is quiet.
    if (shouldRelogin) sharer.promptAuthorization();
}

}  // namespace sns::sharing
