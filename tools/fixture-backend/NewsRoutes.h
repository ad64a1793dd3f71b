#pragma once
// The news article of the fixture backend: the first news item ("n1") carries a whole article,
// with an author, a web address, HTML content and metadata holding 2 images and 1 video. Their
// thumbnails and pictures are /pic/ addresses (ListRoutes serves them); the content marks each
// resource's place with an HTML comment, its "placeholder".
#include <string>

#include "platform/foundation/Value.h"

namespace tools::fixture {

// Adds the article's fields to the item; `origin` is the server's "http://127.0.0.1:PORT".
void addNewsArticle(platform::Dictionary& item, const std::string& origin);

}  // namespace tools::fixture
