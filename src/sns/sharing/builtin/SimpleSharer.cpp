/*
 * Implements the table-driven sharer class and its sharer base. create keeps the Traits and turns
 * the type list into a bitmask that the canShare queries test. SimpleSharer reads its class's
 * autoShares flag and gives subclasses one call that shows a completion text and finishes.
 */
#include "src/sns/sharing/builtin/SimpleSharer.h"

#include "src/sns/sharing/forms/ShareActivityIndicator.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"

namespace sns::sharing {

std::shared_ptr<SimpleSharerClass> SimpleSharerClass::create(std::string name, Traits traits) {
    // A plain new is used because the constructor is private, which make_shared cannot reach.
    return std::shared_ptr<SimpleSharerClass>(new SimpleSharerClass(std::move(name), std::move(traits)));
}

SimpleSharerClass::SimpleSharerClass(std::string name, Traits traits)
    : SharerClass(std::move(name)),
      title_(std::move(traits.title)),
      autoShares_(traits.autoShares),
      canShare_(std::move(traits.canShare)),
      make_(std::move(traits.make)) {
    // Each listed type sets bit 1<<type, so duplicates are harmless. Every type value must be
    // below the bit width of unsigned for the shift to be defined.
    for (const int type : traits.types) types_ |= 1u << type;
}

std::string SimpleSharerClass::sharerTitle() const { return ShareBundleLocalizedString(title_); }

bool SimpleSharer::shouldAutoShare() const {
    // A sharer whose class is not a SimpleSharerClass falls back to the base rule.
    const auto* simple = dynamic_cast<const SimpleSharerClass*>(&sharerClass());
    return simple ? simple->autoShares() : Sharer::shouldAutoShare();
}

void SimpleSharer::finishWithCompletedText(std::string_view text) {
    ShareActivityIndicator::currentIndicator()->displayCompleted(ShareLocalizedFormat(text));
    // The sharer is made quiet after the completion text is shown and before finish is reported.
    setQuiet(true);
    sendDidFinish();
}

}  // namespace sns::sharing
