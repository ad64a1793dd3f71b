#pragma once
// The drawing and measuring side of the HTML engine (internal to the UI layer): fonts and text
// through Pango with the UI's Latin-then-CJK family list, lines broken where ICU's line rules
// allow (so Chinese text wraps between characters), backgrounds, borders, list markers and
// pictures through Cairo. It never touches the network: pictures the page names are noted as
// wanted, and the renderer fetches them and hands the decoded bitmaps back.
//
// Everything runs on the caller's behalf while a document call is in progress; the drawing
// target is the Cairo context handed to beginDrawing.
#include <litehtml/litehtml.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/CGImage.h"

// NOLINTNEXTLINE(bugprone-reserved-identifier): cairo's own struct name, declared ahead
typedef struct _cairo cairo_t;

typedef struct UBreakIterator UBreakIterator;

namespace platform::ui {

class WebDocumentContainer final : public litehtml::document_container {
public:
    WebDocumentContainer();
    ~WebDocumentContainer();
    WebDocumentContainer(const WebDocumentContainer&) = delete;
    WebDocumentContainer& operator=(const WebDocumentContainer&) = delete;

    // The page address relative addresses resolve against (a <base> element replaces it).
    void setPageURL(const std::string& url);
    const std::string& baseURL() const noexcept { return baseURL_; }
    const std::string& pageURL() const noexcept { return pageURL_; }
    std::string resolve(const char* href) const;
    void setViewport(int width, int height);
    // The text of the page's <title>, as the engine saw it.
    const std::string& caption() const noexcept { return title_; }

    // Pictures: addresses asked for since the last call; bitmaps once they arrived (a null
    // bitmap marks a picture that cannot be had: its box stays empty).
    std::vector<std::string> takeWantedImages();
    void setImage(const std::string& url, CGImageRef image);
    bool hasImage(const std::string& url) const;

    // Style sheets from the network (<link> and @import): addresses asked for since the last
    // call, at most kMaximumStyleSheets a page; their text once fetched ("" when they cannot
    // be had). The page is parsed again once they are in.
    static constexpr size_t kMaximumStyleSheets = 32;
    std::vector<std::string> takeWantedStyleSheets();
    void setStyleSheet(const std::string& url, std::string text);
    // Every fetched style sheet left out (they made the page impossible to lay out).
    void dropStyleSheets();

    // The Cairo context the next document draw paints into (user space: CSS pixels).
    void beginDrawing(cairo_t* cr);
    void endDrawing();

    // ---- litehtml::document_container ----
    litehtml::uint_ptr create_font(const litehtml::tchar_t* faceName, int size, int weight, litehtml::font_style italic,
                                   unsigned int decoration, litehtml::font_metrics* fm) override;
    void delete_font(litehtml::uint_ptr hFont) override;
    int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont) override;
    void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr hFont,
                   litehtml::web_color color, const litehtml::position& pos) override;
    int pt_to_px(int pt) const override;
    int get_default_font_size() const override;
    const litehtml::tchar_t* get_default_font_name() const override;
    void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override;
    void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool redraw_on_ready) override;
    void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, litehtml::size& sz) override;
    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override;
    void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders, const litehtml::position& draw_pos,
                      bool root) override;
    void set_caption(const litehtml::tchar_t* caption) override;
    void set_base_url(const litehtml::tchar_t* base_url) override;
    void link(const std::shared_ptr<litehtml::document>& doc, const litehtml::element::ptr& el) override;
    void on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr& el) override;
    void set_cursor(const litehtml::tchar_t* cursor) override;
    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override;
    void import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring& baseurl) override;
    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses& bdr_radius, bool valid_x,
                  bool valid_y) override;
    void del_clip() override;
    void get_client_rect(litehtml::position& client) const override;
    std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t* tag_name,
                                                      const litehtml::string_map& attributes,
                                                      const std::shared_ptr<litehtml::document>& doc) override;
    void get_media_features(litehtml::media_features& media) const override;
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override;
    void split_text(const char* text, const std::function<void(const litehtml::tchar_t*)>& on_word,
                    const std::function<void(const litehtml::tchar_t*)>& on_space) override;

    struct Font;

private:
    void drawImage(cairo_t* cr, const CGImage& image, const litehtml::background_paint& bg);
    std::string title_;
    std::string pageURL_;
    std::string baseURL_;
    int viewportWidth_ = 0;
    int viewportHeight_ = 0;
    std::map<const Font*, std::unique_ptr<Font>> fonts_;
    std::map<std::string, CGImageRef> images_;  // arrived (null: failed)
    std::set<std::string> asked_;
    std::vector<std::string> wanted_;
    std::map<std::string, std::string> styleSheets_;  // fetched (or given up)
    std::set<std::string> askedSheets_;
    std::vector<std::string> wantedSheets_;
    cairo_t* drawing_ = nullptr;
    int clipDepth_ = 0;
    struct PangoState;
    std::unique_ptr<PangoState> pango_;
    struct LineBreaks;
    std::unique_ptr<LineBreaks> lineBreaks_;
};

}  // namespace platform::ui
