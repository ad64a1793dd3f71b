// The article page and the shared e-mail built from backend text, read back with libxml2's
// parsers: markers, media links and their addresses, escaping of hostile text.
#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/network/Url.h"
#include "src/app/core/CacheURL.h"
#include "src/app/media/Media.h"
#include "src/app/news/NewsArticlePage.h"
#include "tests/support/TestEnvironment.h"

namespace {

using app::media::Media;
using app::media::MediaRef;
using platform::Array;
using platform::Dictionary;
using platform::Value;
namespace page = app::news::page;
namespace cacheurl = app::core::cacheurl;

struct XmlDocDeleter {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDoc = std::unique_ptr<xmlDoc, XmlDocDeleter>;

// Parses with libxml2's lenient HTML parser, with errors and warnings silenced and network access
// off; a parse failure yields an empty pointer, which every caller checks with ASSERT_TRUE before
// walking the tree.
XmlDoc parseHtml(const std::string& html) {
    return XmlDoc(htmlReadMemory(html.data(), static_cast<int>(html.size()), "article.html", "UTF-8",
                                 HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET));
}

// Copies the attribute into a std::string and frees libxml2's buffer; a missing attribute also
// gives "", so a check against "" cannot tell absent from empty.
std::string prop(xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string out = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return out;
}

// Gives the concatenated text of the node and all its descendants, so text inside child elements
// counts too; comment nodes add nothing, which is why a surviving marker reads as empty.
std::string text(xmlNode* node) {
    xmlChar* value = xmlNodeGetContent(node);
    std::string out = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return out;
}

// Only element nodes match, never text or comments; the comparison ignores case, so the same
// helper serves both the HTML parse and the strict XML parse of the e-mail body.
bool named(xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE && xmlStrcasecmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// Walks depth first in document order over the node, its following siblings and all their
// descendants, so matches come out in page order, which the link-order test relies on.
void collect(xmlNode* node, const char* name, std::vector<xmlNode*>& out) {
    for (xmlNode* n = node; n; n = n->next) {
        if (named(n, name)) out.push_back(n);
        collect(n->children, name, out);
    }
}

// Pass a node's children to search inside that node without counting the node itself.
std::vector<xmlNode*> elements(xmlNode* root, const char* name) {
    std::vector<xmlNode*> out;
    collect(root, name, out);
    return out;
}

// The number of elements under the node, itself and its siblings included.
size_t elementCount(xmlNode* node) {
    size_t n = 0;
    // Each element adds 1, and every node adds its subtree's count; for a sibling chain
    // <i/>x<b><u/></b> the result is 3, since the text node adds 0.
    for (; node; node = node->next) n += (node->type == XML_ELEMENT_NODE ? 1 : 0) + elementCount(node->children);
    return n;
}

// Returns the first element in document order whose id attribute equals id, searching siblings
// before going deeper only along each branch, or nullptr when none matches.
xmlNode* findById(xmlNode* node, const std::string& id) {
    for (; node; node = node->next) {
        if (node->type == XML_ELEMENT_NODE && prop(node, "id") == id) return node;
        if (xmlNode* found = findById(node->children, id)) return found;
    }
    return nullptr;
}

// Compares the raw comment text, the part between "<!--" and "-->", so "{$author}" matches a
// left-over <!--{$author}--> marker exactly.
bool hasComment(xmlNode* node, const std::string& body) {
    for (; node; node = node->next) {
        if (node->type == XML_COMMENT_NODE && reinterpret_cast<const char*>(node->content) == body) return true;
        if (hasComment(node->children, body)) return true;
    }
    return false;
}

// The placeholder wraps the title in comment marks, so "img1" gives "<!--img1-->", the same text
// the item's content carries where that resource belongs.
Value resource(const std::string& src, const std::string& thumb, const std::string& title) {
    return Value(Dictionary::of(
        {{"src", src}, {"thumbnail", thumb}, {"title", title}, {"placeholder", "<!--" + title + "-->"}}));
}

// Builds the item in memory only, without storing it. The content holds one <i> element, which
// tests count to show the content went in once and as markup, followed by three placeholders that
// the e-mail body replaces.
MediaRef item(std::optional<std::string> author, bool withMedia, const std::string& title = "大桥通车") {
    auto dict = Dictionary::of({{"id", 7},
                                {"sid", "n7"},
                                {"title", title},
                                {"pubdate", "2026-12-12 08:00"},
                                {"content", "<p>正文 <i>一</i></p><!--img1--><!--img2--><!--vid1-->"}});
    // With no author the key is left out entirely, not set to an empty value.
    if (author) dict->set("author", *author);
    if (withMedia) {
        auto images = Array::make();
        // The first image's address mixes case and has a query with '&', so tests can see both
        // survive encoding into links and escaping in attributes.
        images->add(resource("http://127.0.0.1:9/pic/Big-One.png?a=1&b=2", "http://127.0.0.1:9/pic/t1.png", "img1"));
        images->add(resource("http://127.0.0.1:9/pic/big2.png", "http://127.0.0.1:9/pic/t2.png", "img2"));
        auto videos = Array::make();
        videos->add(resource("http://127.0.0.1:9/video/v1.mp4", "http://127.0.0.1:9/pic/tv.png", "vid1"));
        dict->set("metadata", Value(Dictionary::of({{"images", Value(images)}, {"videos", Value(videos)}})));
    }
    return Media::initWithDictionary(dict);
}

class NewsArticlePageTest : public ::testing::Test {
protected:
    // Each test gets a fresh TempAppRoot, replaced before the next test runs.
    void SetUp() override { env_ = std::make_unique<tvapp::test::TempAppRoot>(); }
    std::unique_ptr<tvapp::test::TempAppRoot> env_;
};

TEST_F(NewsArticlePageTest, TheTemplateHoldsTheFiveMarkersAndTheLinkScript) {
    // readTemplate gives nullopt when the template cannot be read; the assertion message names the
    // resource it should come from.
    const std::optional<std::string> text = page::readTemplate();
    ASSERT_TRUE(text) << "resources/template_news_detail.html";
    for (const char* key : {"title", "pubdate", "author", "content", "medias"})
        EXPECT_NE(text->find(std::string("<!--{$") + key + "}-->"), std::string::npos) << key;
    // The article screen calls this script function when an image link is tapped, to learn where
    // the link sits on the page.
    EXPECT_NE(text->find("function getLinkPosition(url)"), std::string::npos);
}

TEST_F(NewsArticlePageTest, MarkersAreFilledFromTheItem) {
    struct Case {
        const char* name;
        std::optional<std::string> author;
        bool media;
        std::string authorText;
        size_t links;
    };
    // links counts the <a> elements in the media block: two images plus one video give 3, and an
    // item without metadata gives 0.
    const Case cases[] = {
        {"full item", "本台记者", true, "本台记者", 3},
        {"no author", std::nullopt, true, "", 3},
        {"no media", "本台记者", false, "本台记者", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MediaRef article = item(c.author, c.media);
        const std::string html = page::articleHTML(*article);
        XmlDoc doc = parseHtml(html);
        ASSERT_TRUE(doc);
        xmlNode* root = xmlDocGetRootElement(doc.get());
        ASSERT_TRUE(findById(root, "title"));
        EXPECT_EQ(text(findById(root, "title")), "大桥通车");
        EXPECT_EQ(text(findById(root, "pubdate")), "2026-12-12 08:00");
        EXPECT_EQ(text(findById(root, "author")), c.authorText);
        // The author marker survives as a comment exactly when the item has no author; comments
        // carry no text, so authorText is "" in that case.
        EXPECT_EQ(hasComment(findById(root, "author")->children, "{$author}"), !c.author)
            << "a missing value leaves its marker, which shows nothing";
        xmlNode* content = findById(root, "content");
        // If the content were escaped, <i> would be literal text and this count would be 0.
        ASSERT_EQ(elements(content->children, "i").size(), 1u) << "content goes in as markup";
        EXPECT_EQ(elements(findById(root, "medias")->children, "a").size(), c.links);
        if (!c.media) {
            EXPECT_EQ(text(findById(root, "medias")), "");
        }
        EXPECT_EQ(html.find("<!--{$title}-->"), std::string::npos);
        // Both checks read the raw HTML, so a marker left anywhere, even inside a comment, would
        // be found.
        EXPECT_EQ(html.find("<!--{$medias}-->"), std::string::npos) << "an empty media list fills its marker";
    }
}

TEST_F(NewsArticlePageTest, MediaLinksComeInOrderAndCarryTheirAddresses) {
    const MediaRef article = item("a", true);
    XmlDoc doc = parseHtml(page::articleHTML(*article));
    ASSERT_TRUE(doc);
    const std::vector<xmlNode*> links = elements(findById(xmlDocGetRootElement(doc.get()), "medias")->children, "a");
    ASSERT_EQ(links.size(), 3u);
    const std::string sources[] = {"http://127.0.0.1:9/pic/Big-One.png?a=1&b=2", "http://127.0.0.1:9/pic/big2.png",
                                   "http://127.0.0.1:9/video/v1.mp4"};
    const std::string thumbs[] = {"http://127.0.0.1:9/pic/t1.png", "http://127.0.0.1:9/pic/t2.png",
                                  "http://127.0.0.1:9/pic/tv.png"};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const bool video = i == 2;
        const std::string href = prop(links[i], "href");
        // rfind(prefix, 0) == 0 is a starts-with test: the first two links are images, the third
        // the video.
        EXPECT_EQ(href.rfind(video ? "video://" : "image://", 0), 0u) << href;
        const auto url = platform::net::Url::parse(href);
        ASSERT_TRUE(url);
        // httpURLString maps the scheme link back to the http address, so the query and upper-case
        // path must come back unchanged.
        EXPECT_EQ(cacheurl::httpURLString(*url), sources[i]) << "the link decodes back to its src, case kept";
        const std::vector<xmlNode*> pictures = elements(links[i]->children, "img");
        ASSERT_EQ(pictures.size(), video ? 2u : 1u) << "only the video carries the play mark";
        // Thumbnails are wrapped by cacheImageURLString, so the page loads them through the
        // cache-image scheme rather than over http.
        EXPECT_EQ(prop(pictures[0], "src"), cacheurl::cacheImageURLString(thumbs[i]));
        EXPECT_EQ(prop(pictures[0], "src").rfind("cache-image://", 0), 0u);
        if (video) {
            EXPECT_EQ(prop(pictures[1], "class"), "play");
            // The play mark is embedded inline as a data URL, so showing it needs no request.
            EXPECT_EQ(prop(pictures[1], "src").rfind("data:image/png;base64,iVBORw0KGgo", 0), 0u) << "a PNG";
        }
    }
}

TEST_F(NewsArticlePageTest, BackendTextNeverBecomesMarkup) {
    // A harmless title in the same media-free shape gives the baseline element count each hostile
    // title is compared with.
    const std::string plainHtml = page::articleHTML(*item("a", false, "plain"));
    XmlDoc plain = parseHtml(plainHtml);
    struct Case {
        const char* name;
        std::string title;
    };
    const Case cases[] = {
        {"tags and ampersand", "<b>A&B</b>"},
        {"a marker", "<!--{$content}-->"},
        {"quotes closing an attribute", "x' onload='alert(1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string html = page::articleHTML(*item("a", false, c.title));
        XmlDoc doc = parseHtml(html);
        ASSERT_TRUE(doc);
        EXPECT_EQ(elementCount(xmlDocGetRootElement(doc.get())), elementCount(xmlDocGetRootElement(plain.get())))
            << "no element added";
        EXPECT_EQ(text(findById(xmlDocGetRootElement(doc.get()), "title")), c.title) << "shown as written";
        // Had the marker text in the title been filled, the content would appear a second time and
        // this count would be 2.
        EXPECT_EQ(elements(findById(xmlDocGetRootElement(doc.get()), "content")->children, "i").size(), 1u)
            << "the content appears once, in its place";
    }
}

TEST_F(NewsArticlePageTest, FillingIsOnePassAndLeavesUnknownMarkers) {
    // x is replaced by "<!--{$y}-->" and that inserted text is not scanned again; the later y
    // becomes "Y"; the trailing "<!--{$x" has no closing "}-->" and stays as written.
    EXPECT_EQ(page::fillTemplate("a<!--{$x}-->b<!--{$y}-->c<!--{$x", {{"x", "<!--{$y}-->"}, {"y", "Y"}}),
              "a<!--{$y}-->bYc<!--{$x");
    EXPECT_EQ(page::fillTemplate("<!--{$z}-->", {{"x", "1"}}), "<!--{$z}-->");
    EXPECT_EQ(page::fillTemplate("", {{"x", "1"}}), "");
}

TEST_F(NewsArticlePageTest, ScriptStringsKeepQuotesInside) {
    // Quotes, backslash and newline get backslash escapes, and '<' and '>' become \x3c and \x3e,
    // so the text can neither end the quoted string nor close the script element.
    EXPECT_EQ(page::scriptStringEscape("image://a'b\"c\\d</script>\n"), "image://a\\'b\\\"c\\\\d\\x3c/script\\x3e\\n");
    EXPECT_EQ(page::scriptStringEscape("a\xe2\x80\xa8"
                                       "b"),
              "a\\u2028b");
    EXPECT_EQ(page::scriptStringEscape("image://QUJD-_"), "image://QUJD-_") << "addresses stay verbatim";
}

TEST_F(NewsArticlePageTest, TheEmailBodyIsWellFormedWithPlaceholdersReplaced) {
    const MediaRef article = item("a", true, "<b>A&B</b>");
    const std::string body = page::emailBody(*article);
    // Strict XML: any unclosed or mismatched element fails.
    const std::string wrapped = "<body>" + body + "</body>";
    XmlDoc doc(xmlReadMemory(wrapped.data(), static_cast<int>(wrapped.size()), "mail.xml", "UTF-8",
                             XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NONET));
    ASSERT_TRUE(doc) << body;
    xmlNode* root = xmlDocGetRootElement(doc.get());
    const std::vector<xmlNode*> links = elements(root->children, "a");
    ASSERT_GE(links.size(), 1u);
    EXPECT_EQ(prop(links[0], "href"), app::media::kMakerWebAddress);
    EXPECT_EQ(text(elements(root->children, "small").at(0)), "Share via VardaForiPhone:");
    EXPECT_EQ(text(elements(root->children, "b").at(0)), "<b>A&B</b>") << "the title stays text";
    const std::vector<xmlNode*> images = elements(root->children, "img");
    ASSERT_EQ(images.size(), 2u);
    // In the e-mail the media point at their original http addresses, not at scheme or cache
    // links, and the '&' in the query reads back intact.
    EXPECT_EQ(prop(images[0], "src"), "http://127.0.0.1:9/pic/Big-One.png?a=1&b=2");
    EXPECT_EQ(prop(images[0], "width"), "240px");
    const std::vector<xmlNode*> videos = elements(root->children, "video");
    ASSERT_EQ(videos.size(), 1u);
    EXPECT_EQ(prop(videos[0], "src"), "http://127.0.0.1:9/video/v1.mp4");
    EXPECT_EQ(body.find("<!--img1-->"), std::string::npos) << "placeholders replaced";
}

}  // namespace
