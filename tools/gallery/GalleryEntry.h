#pragma once
// One gallery picture, and the per-module lists of pictures. Each list brings its screens into
// their states against the in-process fixture backend; main.cpp draws them in order.
#include <functional>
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

EntryList detailEntries(tools::fixture::FixtureBackend& backend);         // detail base, comments
EntryList newsEntries(tools::fixture::FixtureBackend& backend);           // news screens
EntryList vodEntries(tools::fixture::FixtureBackend& backend);            // video on demand
EntryList reportScreenEntries(tools::fixture::FixtureBackend& backend);   // report list, upload, detail, map
EntryList shareEntries(tools::fixture::FixtureBackend& backend);          // the sharing progress box
EntryList playerEntries(tools::fixture::FixtureBackend& backend);         // the full-screen player
EntryList weiboEntries(tools::fixture::FixtureBackend& backend);          // microblog screens and panels
EntryList tencentEntries(tools::fixture::FixtureBackend& backend);        // the Tencent microblog sharer
EntryList socialSharerEntries(tools::fixture::FixtureBackend& backend);   // VKontakte captcha, Facebook login
EntryList serviceSharerEntries(tools::fixture::FixtureBackend& backend);  // the service sharers' screens
EntryList renrenEntries(tools::fixture::FixtureBackend& backend);         // the Renren dialogs
EntryList foursquareEntries(tools::fixture::FixtureBackend& backend);     // the check-in sharer's forms
EntryList sinaSharerEntries(tools::fixture::FixtureBackend& backend);     // the Sina microblog sharer's login

}  // namespace tools::gallery
