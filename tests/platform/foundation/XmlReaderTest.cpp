/*
 * Checks that XmlReader reports element starts, attributes, text, CDATA and element ends to a
 * delegate in document order, with entities decoded. It also checks that malformed,
 * entity-declaring, doctype-bearing, empty or non-XML input is refused with a reason and nothing
 * past the fault reaches the delegate. A delegate that throws ends the parse, and its message
 * shows in the error text. Documents over the byte limit are not read. EventLog turns each
 * callback into one string, so each test compares a whole vector of lines.
 */
#include "platform/foundation/XmlReader.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/foundation/FileUtil.h"
#include "tests/support/TestEnvironment.h"

namespace {

using platform::DictRef;
using platform::XmlReader;

// Every event as one line: "<name k=v>", "text", "cdata:...", "</name>". Adjacent text pieces
// are joined, so the lines do not depend on how the library splits text.
class EventLog : public platform::XmlReaderDelegate {
public:
    void didStartElement(const std::string& name, const DictRef& attributes) override {
        std::string line = "<" + name;
        // Attributes appear in the order the DictRef iterates them, each as key=value with no
        // quoting.
        for (const auto& entry : *attributes) line += " " + entry.key + "=" + entry.value.str();
        push(line + ">");
        // The line is pushed before throwing, so the refusing element still shows in the log:
        // "<b>" is last in the throwing test.
        if (name == throwAt) throw std::runtime_error("refused");
    }
    void foundCharacters(std::string_view text) override {
        // rfind with position 0 is a prefix test: text arriving right after a text line is
        // appended to it, not pushed as a new line.
        if (!events.empty() && events.back().rfind("text:", 0) == 0) events.back() += text;
        else push("text:" + std::string(text));
    }
    void foundCDATA(std::string_view bytes) override { push("cdata:" + std::string(bytes)); }
    void didEndElement(const std::string& name) override { push("</" + name + ">"); }

    std::vector<std::string> events;
    std::string throwAt;

private:
    void push(std::string line) { events.push_back(std::move(line)); }
};

TEST(XmlReaderTest, ReportsElementsAttributesAndTextInDocumentOrder) {
    // "&amp;#38;" decodes only once, to the literal "&#38;", while "&#38;" and "&amp;" each become
    // "&". The CDATA's "&amp;" stays raw.
    const std::string xml =
        "<?xml version=\"1.0\"?>\n"
        "<rsp stat=\"fail\" xmlns:f=\"urn:x\"><f:err code=\"401\" msg=\"a &amp; b&#38;&amp;#38;\">x &lt; "
        "y&#x4e2d;&amp;</f:err>"
        "<empty/><![CDATA[<raw>&amp;]]></rsp>";
    EventLog log;
    XmlReader reader(xml);
    ASSERT_TRUE(reader.parse(log)) << reader.errorText();
    EXPECT_TRUE(reader.errorText().empty());
    const std::vector<std::string> expected = {
        "<rsp stat=fail xmlns:f=urn:x>",
        "<f:err code=401 msg=a & b&&#38;>",
        "text:x < y中&",
        "</f:err>",
        "<empty>",
        "</empty>",
        "cdata:<raw>&amp;",
        "</rsp>",
    };
    EXPECT_EQ(log.events, expected);
}

// A document the reader refuses gives false and a reason, and nothing after the fault reaches
// the delegate.
TEST(XmlReaderTest, RefusesWhatItMustNotReadAndStopsAtTheFirstError) {
    const std::string secretPath = platform::FileUtil::join(tvapp::test::makeTempDir("xml"), "secret.txt");
    ASSERT_TRUE(platform::FileUtil::writeFileAtomically(secretPath, "top-secret-contents"));
    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">";
    for (int i = 1; i <= 9; ++i) {
        laughs += "<!ENTITY lol" + std::to_string(i) + " \"";
        // Each lol i is ten references to lol i-1, so &lol9; would expand to 10^9 copies of "lol".
        // The expected log is empty because the reader refuses before the root.
        for (int j = 0; j < 10; ++j) laughs += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
        laughs += "\">";
    }
    laughs += "]><lolz>&lol9;</lolz>";
    const struct {
        const char* name;
        std::string xml;
        std::vector<std::string> events;
    } cases[] = {
        {"not closed", "<a><b>text</a>", {"<a>", "<b>", "text:text"}},
        {"content after the root", "<a/><b/>", {"<a>", "</a>"}},
        {"undeclared entity", "<a>&nope;</a>", {"<a>"}},
        {"external entity",
         "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY x SYSTEM \"file://" + secretPath + "\">]><a>&x;</a>",
         {}},
        {"billion laughs", laughs, {}},
        {"plain doctype", "<!DOCTYPE a><a/>", {}},
        {"empty", "", {}},
        {"not XML", "{\"json\": true}", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventLog log;
        XmlReader reader(c.xml);
        EXPECT_FALSE(reader.parse(log));
        EXPECT_FALSE(reader.errorText().empty());
        EXPECT_EQ(log.events, c.events);
        // No event may carry any part of the file the external entity names.
        for (const auto& e : log.events) EXPECT_EQ(e.find("top-secret"), std::string::npos);
    }
}

TEST(XmlReaderTest, ADelegateThatThrowsStopsTheParse) {
    EventLog log;
    log.throwAt = "b";
    XmlReader reader("<a><b><c/></b><d/></a>");
    EXPECT_FALSE(reader.parse(log));
    EXPECT_NE(reader.errorText().find("refused"), std::string::npos) << reader.errorText();
    EXPECT_EQ(log.events, (std::vector<std::string>{"<a>", "<b>"}));
}

TEST(XmlReaderTest, DocumentsLargerThanTheLimitAreNotRead) {
    const auto documentOf = [](size_t size) {
        std::string xml = "<a>";
        // "<a>" plus "</a>" take 7 bytes, so size must be at least 7. For example, 100 gives 93
        // x's.
        xml.append(size - 7, 'x');
        return xml + "</a>";
    };
    const struct {
        size_t size;
        size_t limit;  // 0: the default
        bool read;
    } cases[] = {
        {XmlReader::kDefaultMaxBytes, 0, true},
        {XmlReader::kDefaultMaxBytes + 1, 0, false},
        {100, 100, true},
        {101, 100, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, limit " + std::to_string(c.limit));
        const std::string xml = documentOf(c.size);
        ASSERT_EQ(xml.size(), c.size);
        EventLog log;
        XmlReader reader(xml);
        // A new reader always starts at the default limit. A limit of 0 in the table keeps it.
        EXPECT_EQ(reader.maxBytes(), XmlReader::kDefaultMaxBytes);
        if (c.limit) reader.setMaxBytes(c.limit);
        EXPECT_EQ(reader.parse(log), c.read) << reader.errorText();
        // A document counts as read exactly when the delegate heard at least one event.
        EXPECT_EQ(log.events.empty(), !c.read);
    }
}

}  // namespace
