#pragma once
// One gallery picture, and the per-module lists of pictures. Each list brings its screens into
// their states against the in-process fixture backend; main.cpp draws them in order.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tools::fixture {
class FixtureBackend;
}

namespace tools::gallery {

// One picture: what brings the screen into its state, and when the state is reached.
struct GalleryEntry {
    std::string name;  // <screen>-<state>
    std::function<void()> prepare;
    std::function<bool()> ready;
};

using EntryList = std::vector<GalleryEntry>;

// What the lists keep between their pictures (screens, windows, players, sharers). It is held
// here, not by static objects, so that main lets it all go, newest first, before it tears the
// application down and returns: nothing of the screens outlives main, or the run loop and the
// thread-locals they use. Each list's builder, run once, takes its own:
//   static auto& window = galleryKeep<std::shared_ptr<platform::ui::UIWindow>>();
// The reference stays good until releaseGalleryKeeps: each object has a block of its own, so
// the list growing moves only the owners, never the objects.
std::vector<std::shared_ptr<void>>& galleryKeeps();
template <class T>
T& galleryKeep() {
    auto kept = std::make_shared<T>();
    galleryKeeps().push_back(kept);
    return *kept;
}
// Lets go of everything kept, newest first (main, on its way out).
void releaseGalleryKeeps();

EntryList detailEntries(tools::fixture::FixtureBackend& backend);        // detail base, comments
EntryList newsEntries(tools::fixture::FixtureBackend& backend);          // news screens
EntryList vodEntries(tools::fixture::FixtureBackend& backend);           // video on demand
EntryList reportScreenEntries(tools::fixture::FixtureBackend& backend);  // report list, upload, detail, map
EntryList shareEntries(tools::fixture::FixtureBackend& backend);         // the sharing progress box
EntryList playerEntries(tools::fixture::FixtureBackend& backend);        // the full-screen player
// The player the last player picture leaves up closed, as its viewer would ("Done"): it hid the
// status bar for the screens drawn after it.
void closeGalleryPlayer();
EntryList weiboEntries(tools::fixture::FixtureBackend& backend);          // microblog screens and panels
EntryList tencentEntries(tools::fixture::FixtureBackend& backend);        // the Tencent microblog sharer
EntryList socialSharerEntries(tools::fixture::FixtureBackend& backend);   // VKontakte captcha, Facebook login
EntryList serviceSharerEntries(tools::fixture::FixtureBackend& backend);  // the service sharers' screens
EntryList renrenEntries(tools::fixture::FixtureBackend& backend);         // the Renren dialogs
// The publish-photo dialog the Renren pictures leave up: its 取消 tapped, and whether it has
// left its window.
void closeRenrenGalleryDialog();
bool renrenGalleryDialogGone();
EntryList foursquareEntries(tools::fixture::FixtureBackend& backend);  // the check-in sharer's forms
EntryList sinaSharerEntries(tools::fixture::FixtureBackend& backend);  // the Sina microblog sharer's login

}  // namespace tools::gallery
