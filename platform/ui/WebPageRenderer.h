#pragma once
// Lays out and draws one HTML page with the HTML engine: the document of a web view. The page
// is parsed from UTF-8 (bytes that are not UTF-8 become U+FFFD; the engine's parser tolerates
// any markup, and deep nesting runs on the deep-stack worker), laid out for a viewport width,
// drawn into any CGContext, and hit-tested for links.
//
// Pictures and style sheets the page names are fetched through the loaders registered for
// their schemes (WebResourceLoader.h); "data:" ones are decoded at once, and a local page
// (file:) reads its own files. Each picture that arrives lays the page out again; once the
// style sheets are in, the page is parsed again with them. Either way the change handler
// runs, on the main run loop. A picture that cannot be had keeps an empty box. Page scripts
// are never run.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Geometry.h"
#include "platform/ui/WebResourceLoader.h"

namespace platform::ui {

class CGContext;

class WebPageRenderer {
public:
    WebPageRenderer();
    ~WebPageRenderer();
    WebPageRenderer(const WebPageRenderer&) = delete;
    WebPageRenderer& operator=(const WebPageRenderer&) = delete;

    // Replaces the page. `pageURL` names it (relative addresses resolve against it or the
    // page's <base>). False, with no page left, when the page's style sheets nest tables past
    // the limit the markup itself is held to (the layout would not end in reasonable time).
    [[nodiscard]] bool loadHTML(const std::string& html, const std::string& pageURL);
    void clear();
    bool hasDocument() const;

    // Lays the page out for a viewport (points = CSS pixels); answers the document's size
    // (at least the viewport's width).
    CGSize layout(CGSize viewport);
    CGSize documentSize() const;

    // Draws the part of the page inside `rect` (document coordinates) at `rect` in the
    // context, at the context's resolution.
    void draw(CGContext& context, const CGRect& rect);

    // The absolute address of the link at a document point, or "" when there is none.
    std::string linkAt(CGPoint point);
    struct Link {
        std::string url;  // absolute
        CGRect frame;     // document coordinates
    };
    // The first link whose text (white space collapsed) is `text`.
    std::optional<Link> linkWithText(const std::string& text);

    // Runs after pictures arrived and the page was laid out again (on the main run loop).
    void setChangeHandler(std::function<void()> handler);
    // Largest picture accepted, in bytes (0: no limit).
    void setMaximumResourceBytes(size_t bytes);

    struct State;

private:
    void fetch(const std::string& url, WebResourceLoader::Completion done);
    void fetchWanted();
    void styleSheetsArrived();
    std::shared_ptr<State> state_;
};

}  // namespace platform::ui
