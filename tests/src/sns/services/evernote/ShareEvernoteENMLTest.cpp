// The note text the note sharer writes: a title, address or text holding markup characters
// stays text (escaped in the element and in the link), so the note is still valid ENML.
#include "src/sns/services/evernote/ShareEvernoteENML.h"

#include <gtest/gtest.h>

#include <string>

namespace sns::services::evernote {
namespace {

TEST(ShareEvernoteENMLTest, MarkupCharactersInTheTitleAddressAndTextStayText) {
    const std::string header = kShareEvernoteENMLHeader;
    const struct {
        const char* name;
        ShareEvernoteENMLParts parts;
        std::string body;  // after the header
    } cases[] = {
        {"the text", {.text = "a < b & \"c\""}, "<p>a &lt; b &amp; &quot;c&quot;</p></en-note>"},
        {"the title", {.title = "Q&A <live>"}, "<h1>Q&amp;A &lt;live&gt;</h1></en-note>"},
        {"the link",
         {.url = "http://127.0.0.1/n?a=1&b=\"><x"},
         "<p><a href=\"http://127.0.0.1/n?a=1&amp;b=&quot;&gt;&lt;x\">http://127.0.0.1/n?a=1&amp;b=&quot;&gt;&lt;x</a>"
         "</p></en-note>"},
        {"the titled link",
         {.title = "A&B", .url = "http://127.0.0.1/?q=1&r=2"},
         "<h1><a href=\"http://127.0.0.1/?q=1&amp;r=2\">A&amp;B</a></h1>"
         "<p><a href=\"http://127.0.0.1/?q=1&amp;r=2\">http://127.0.0.1/?q=1&amp;r=2</a></p></en-note>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShareEvernoteENML(c.parts), header + c.body);
    }
}

}  // namespace
}  // namespace sns::services::evernote
