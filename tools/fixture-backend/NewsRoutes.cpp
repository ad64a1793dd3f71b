/*
 * Fills one full news article into a given item: two image records and one video record, HTML
 * content that marks where each resource goes, the author, and the page address. Every address is
 * built on the origin passed in.
 */
#include "tools/fixture-backend/NewsRoutes.h"

namespace tools::fixture {

using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

// The placeholder is the HTML comment "<!--name-->", the same text as one of the markers written
// into the article content below.
Value resource(const std::string& origin, const std::string& name, const std::string& src, const std::string& title) {
    return Value(Dictionary::of({{"src", src},
                                 {"thumbnail", origin + "/pic/" + name + "-thumb.png"},
                                 {"title", title},
                                 {"placeholder", "<!--" + name + "-->"}}));
}

}  // namespace

void addNewsArticle(Dictionary& item, const std::string& origin) {
    auto images = Array::make();
    images->add(resource(origin, "article-img1", origin + "/pic/article-img1.png", "新落成的滨江大桥"));
    images->add(resource(origin, "article-img2", origin + "/pic/article-img2.png", "通车仪式现场"));
    auto videos = Array::make();
    videos->add(resource(origin, "article-video1", origin + "/video/article-video1.mp4", "通车仪式视频"));
    item.set("author", "本台记者 林晓");
    item.set("url", origin + "/news/n1.html");
    // The markers appear in the order img1, img2, video1, using the same names the resource
    // records are built with.
    item.set("content",
             "<p>滨江大桥今天上午正式通车, 两岸的车程由四十分钟缩短到八分钟。</p>"
             "<!--article-img1-->"
             "<p>大桥全长 2.6 公里, 双向六车道, 设有人行步道和观景平台。"
             "详情见<a href='" +
                 origin +
                 "/news/bridge.html'>建设回顾</a>。</p>"
                 "<!--article-img2--><!--article-video1-->"
                 "<p>市民可在今晚的新闻节目中观看通车仪式的完整报道。</p>");
    item.set("metadata", Value(Dictionary::of({{"images", Value(images)}, {"videos", Value(videos)}})));
}

}  // namespace tools::fixture
