#pragma once
// The news article of the fixture backend: the first news item ("n1") carries a whole article,
// with an author, a web address, HTML content and metadata holding 2 images and 1 video. The
// content marks each resource's place with an HTML comment, its "placeholder". Its pictures
// ("/pic/article-NAME.png" and their "-thumb" thumbnails) come from the picture route.
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "tools/httpserver/HttpTestServer.h"

namespace tools::fixture {

// Adds the article's fields to the item; `origin` is the server's "http://127.0.0.1:PORT".
void addNewsArticle(platform::Dictionary& item, const std::string& origin);

}  // namespace tools::fixture
