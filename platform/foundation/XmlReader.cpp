#include "platform/foundation/XmlReader.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <climits>
#include <exception>
#include <mutex>

#include "platform/foundation/Handle.h"

namespace platform {

void XmlReaderDelegate::didStartElement(const std::string&, const DictRef&) {}
void XmlReaderDelegate::foundCharacters(std::string_view) {}
void XmlReaderDelegate::foundCDATA(std::string_view) {}
void XmlReaderDelegate::didEndElement(const std::string&) {}

namespace {

using XmlReaderContextHandle = UniqueHandle<xmlParserCtxt, xmlFreeParserCtxt>;

// What the callbacks share: the context to stop, the delegate, and the first error seen.
struct XmlReaderSession {
    xmlParserCtxtPtr ctxt = nullptr;
    XmlReaderDelegate* delegate = nullptr;
    std::string error;

    // Stops the parser; the first reason given is the one kept.
    void fail(std::string reason) {
        if (error.empty()) error = reason.empty() ? std::string("the document is not well-formed") : std::move(reason);
        xmlStopParser(ctxt);
    }

    // Runs a delegate call; nothing may unwind through libxml2's frames.
    template <class F>
    void call(F&& f) {
        if (!error.empty()) return;
        try {
            f();
        } catch (const std::exception& e) {
            fail(std::string("the delegate failed: ") + e.what());
        } catch (...) {
            fail("the delegate failed");
        }
    }
};

XmlReaderSession& xmlReaderSession(void* ctx) { return *static_cast<XmlReaderSession*>(ctx); }

std::string_view xmlReaderText(const xmlChar* s, int len) {
    return {reinterpret_cast<const char*>(s), static_cast<size_t>(len)};
}

std::string xmlReaderLastError(xmlParserCtxtPtr ctxt) {
    const xmlError* e = xmlCtxtGetLastError(ctxt);
    if (!e || !e->message) return {};
    std::string text = "line " + std::to_string(e->line) + ": " + e->message;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// Without entity substitution libxml2 hands an attribute's "&" (written "&amp;" or "&#38;") on
// as the text "&#38;", for a tree builder to resolve; a literal "&#38;" in the value would have
// had its own "&" written so, so every occurrence stands for one "&".
std::string xmlReaderAttributeValue(const xmlChar* raw) {
    std::string value = raw ? reinterpret_cast<const char*>(raw) : "";
    static constexpr std::string_view kAmpersand = "&#38;";
    for (size_t at = value.find(kAmpersand); at != std::string::npos; at = value.find(kAmpersand, at + 1))
        value.replace(at, kAmpersand.size(), "&");
    return value;
}

void xmlReaderStartElement(void* ctx, const xmlChar* name, const xmlChar** atts) {
    XmlReaderSession& session = xmlReaderSession(ctx);
    session.call([&] {
        DictRef attributes = Dictionary::make();
        for (const xmlChar** a = atts; a && a[0]; a += 2)
            attributes->set(reinterpret_cast<const char*>(a[0]), Value(xmlReaderAttributeValue(a[1])));
        session.delegate->didStartElement(reinterpret_cast<const char*>(name), attributes);
    });
}

void xmlReaderEndElement(void* ctx, const xmlChar* name) {
    XmlReaderSession& session = xmlReaderSession(ctx);
    session.call([&] { session.delegate->didEndElement(reinterpret_cast<const char*>(name)); });
}

void xmlReaderCharacters(void* ctx, const xmlChar* ch, int len) {
    XmlReaderSession& session = xmlReaderSession(ctx);
    session.call([&] { session.delegate->foundCharacters(xmlReaderText(ch, len)); });
}

void xmlReaderCdata(void* ctx, const xmlChar* value, int len) {
    XmlReaderSession& session = xmlReaderSession(ctx);
    session.call([&] { session.delegate->foundCDATA(xmlReaderText(value, len)); });
}

// Any DOCTYPE ends the parse before its declarations are read: no entity can be declared, so
// none is expanded (no "billion laughs") or fetched (no external entities).
void xmlReaderDoctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    xmlReaderSession(ctx).fail("a document type declaration is not accepted");
}

// The message is libxml2's format string; the formatted text is read from the context instead.
void xmlReaderError(void* ctx, const char*, ...) {
    XmlReaderSession& session = xmlReaderSession(ctx);
    session.fail(xmlReaderLastError(session.ctxt));
}

void xmlReaderWarning(void*, const char*, ...) {}

xmlSAXHandler xmlReaderHandler() {
    xmlSAXHandler handler{};
    // Not XML_SAX2_MAGIC: the first SAX interface, which reports names as written and does not
    // process namespaces.
    handler.initialized = 1;
    handler.startElement = xmlReaderStartElement;
    handler.endElement = xmlReaderEndElement;
    handler.characters = xmlReaderCharacters;
    handler.ignorableWhitespace = xmlReaderCharacters;
    handler.cdataBlock = xmlReaderCdata;
    handler.internalSubset = xmlReaderDoctype;
    handler.warning = xmlReaderWarning;
    handler.error = xmlReaderError;
    handler.fatalError = xmlReaderError;
    return handler;
}

}  // namespace

XmlReader::XmlReader(std::string_view bytes) : bytes_(bytes) {}

void XmlReader::initializeLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

bool XmlReader::parse(XmlReaderDelegate& delegate) {
    initializeLibrary();
    errorText_.clear();
    if (bytes_.empty()) {
        errorText_ = "the document is empty";
        return false;
    }
    if (bytes_.size() > maxBytes_ || bytes_.size() > static_cast<size_t>(INT_MAX)) {
        errorText_ = "the document is larger than " + std::to_string(maxBytes_) + " bytes";
        return false;
    }
    XmlReaderContextHandle ctxt(xmlCreateMemoryParserCtxt(bytes_.data(), static_cast<int>(bytes_.size())));
    if (!ctxt || !ctxt->sax) {
        errorText_ = "out of memory";
        return false;
    }
    // No network and no entity substitution or DTD loading (the options' defaults when unset);
    // the handler goes in afterwards, since options may change handler fields.
    xmlCtxtUseOptions(ctxt.get(), XML_PARSE_NONET);
    XmlReaderSession session{ctxt.get(), &delegate, {}};
    *ctxt->sax = xmlReaderHandler();
    ctxt->userData = &session;
    const int result = xmlParseDocument(ctxt.get());
    if (session.error.empty() && (result != 0 || !ctxt->wellFormed)) {
        session.error = xmlReaderLastError(ctxt.get());
        if (session.error.empty()) session.error = "the document is not well-formed";
    }
    errorText_ = std::move(session.error);
    return errorText_.empty();
}

}  // namespace platform
