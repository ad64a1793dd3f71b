/*
 * Keeps a form's named values and its file or data parts in two lists guarded by formLock_, and
 * turns them into the request body once, when buildPostBody runs. The add and set methods fill the
 * lists. buildPostBody picks URL-encoded or multipart output from postFormat_, and the URL-encoded
 * builder itself changes to multipart when any part is present. Only after the form's bytes are
 * appended does the base HttpRequest finish the body. Each read or write of a form field takes
 * formLock_ alone, and the lock is released before any request accessor or another locking method
 * is called.
 */
#include "src/common/http/HttpFormDataRequest.h"

#include <cctype>

#include "platform/crypto/Uuid.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Format.h"
#include "src/common/http/HttpRequestError.h"

namespace common::http {

using platform::Array;
using platform::ArrayRef;
using platform::Dictionary;
using platform::Value;
using platform::net::Charset;

namespace {

// Filled in with the path by addFile when the path is missing or names a folder.
constexpr const char* kNoFileFormat = "No file exists at %@";

// A quote, CR or LF in a part's name or file name would end the header parameter early (or
// the header itself); they are written as percent escapes, as browsers do.
std::string escapeHeaderParameter(std::string_view text) {
    // For example, a name of `a"b` is written as `a%22b`. Every other byte is copied unchanged.
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '"') out += "%22";
        else if (c == '\r') out += "%0D";
        else if (c == '\n') out += "%0A";
        else out += c;
    }
    return out;
}

// The platform answers IANA names in lower case ("utf-8").
std::string charsetName(const Charset& charset) {
    // Lowercased byte by byte, so a name reported as "UTF-8" still goes into the Content-Type's
    // charset parameter as "utf-8".
    std::string name = charset.ianaName();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// Only ASCII letters, digits, '-', '.' and '_' pass through encodeURL as they are. Any other byte,
// a space or '~' among them, is percent-escaped.
bool isUnescaped(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

}  // namespace

HttpFormDataRequestRef HttpFormDataRequest::requestWithURL(std::optional<Url> url) {
    return create<HttpFormDataRequest>(std::move(url));
}

// URL-encoded is only the starting format: buildURLEncodedPostBody switches to multipart whenever
// fileData has entries, so a form with parts never goes out URL-encoded.
void HttpFormDataRequest::setUp() {
    setPostFormat(URLEncodedPostFormat);
    setStringEncoding(Charset::utf8());
    setRequestMethod("POST");
}

// Gives the base class form requests, not plain ones, when it makes a new request of this class.
HttpRequestRef HttpFormDataRequest::newRequestOfSameClass(std::optional<Url> url) const {
    return create<HttpFormDataRequest>(std::move(url));
}

// ---------------------------------------------------------------------------------------------
// Values, files and data

void HttpFormDataRequest::addPostValue(const Value& value, const std::optional<std::string>& key) {
    if (!key) return;
    // A missing value is sent as empty text, not as the absent value's description.
    std::string text = value.isAbsent() ? std::string() : value.description();
    platform::MutexLock lock(formLock_);
    // The list is made on first use. The builders treat a list that exists, even an empty one, as
    // "there are values".
    if (!postData_) postData_ = Array::make();
    postData_->add(Dictionary::of({{"key", *key}, {"value", std::move(text)}}));
}

void HttpFormDataRequest::setPostValue(const Value& value, const std::optional<std::string>& key) {
    if (!key) return;
    {
        platform::MutexLock lock(formLock_);
        if (postData_) {
            // Walks backwards so that removeAt never shifts an entry that has not been checked
            // yet.
            for (size_t i = postData_->count(); i-- > 0;)
                if (postData_->at(i)["key"].str() == *key) postData_->removeAt(i);
        }
    }
    // Runs after the block closes because addPostValue takes formLock_ itself. Between the removal
    // and the add, the lock is free.
    addPostValue(value, key);
}

void HttpFormDataRequest::addFile(const std::string& filePath, const std::string& key) {
    addFile(filePath, std::nullopt, std::nullopt, key);
}

void HttpFormDataRequest::addFile(const std::string& filePath, std::optional<std::string> fileName,
                                  std::optional<std::string> contentType, const std::string& key) {
    if (!platform::FileUtil::fileExists(filePath) || platform::FileUtil::isDirectory(filePath))
        failWithError(
            HttpRequestError::make(InternalErrorWhileBuildingRequestType, platform::fmt(kNoFileFormat, filePath)));
    // For example, "/tmp/photo.png" is sent with the file name "photo.png".
    if (!fileName) fileName = platform::FileUtil::lastPathComponent(filePath);
    if (!contentType) contentType = mimeTypeForFileAtPath(filePath);
    // The path is stored as text and the bytes are not read here. The multipart builder later
    // streams a text entry from that file, while data parts hold bytes.
    addPart(Value(filePath), std::move(*fileName), std::move(contentType), key);
}

void HttpFormDataRequest::setFile(const std::string& filePath, const std::string& key) {
    setFile(filePath, std::nullopt, std::nullopt, key);
}

void HttpFormDataRequest::setFile(const std::string& filePath, std::optional<std::string> fileName,
                                  std::optional<std::string> contentType, const std::string& key) {
    // Files and data share fileData_, so this drops every part of the key, whichever kind it was.
    removeParts(key);
    addFile(filePath, std::move(fileName), std::move(contentType), key);
}

void HttpFormDataRequest::addData(std::string_view data, const std::string& key) {
    addData(data, std::string("file"), std::nullopt, key);
}

void HttpFormDataRequest::addData(std::string_view data, std::optional<std::string> fileName,
                                  std::optional<std::string> contentType, const std::string& key) {
    // Passing no file name gives an empty one, which goes out as filename="".
    addPart(Value::data(std::string(data)), std::move(fileName).value_or(std::string()), std::move(contentType), key);
}

void HttpFormDataRequest::setData(std::string_view data, const std::string& key) {
    setData(data, std::string("file"), std::nullopt, key);
}

void HttpFormDataRequest::setData(std::string_view data, std::optional<std::string> fileName,
                                  std::optional<std::string> contentType, const std::string& key) {
    removeParts(key);
    addData(data, std::move(fileName), std::move(contentType), key);
}

void HttpFormDataRequest::addPart(Value data, std::string fileName, std::optional<std::string> contentType,
                                  const std::string& key) {
    platform::MutexLock lock(formLock_);
    // Made on first use. A part with no content type is stored as "application/octet-stream".
    if (!fileData_) fileData_ = Array::make();
    fileData_->add(Dictionary::of({{"key", key},
                                   {"fileName", std::move(fileName)},
                                   {"contentType", std::move(contentType).value_or("application/octet-stream")},
                                   {"data", std::move(data)}}));
}

void HttpFormDataRequest::removeParts(const std::string& key) {
    platform::MutexLock lock(formLock_);
    if (!fileData_) return;
    // Goes backwards for the same reason as in setPostValue.
    for (size_t i = fileData_->count(); i-- > 0;)
        if (fileData_->at(i)["key"].str() == key) fileData_->removeAt(i);
}

// ---------------------------------------------------------------------------------------------
// Body

void HttpFormDataRequest::buildPostBody() {
    // Once the body is built, later calls do nothing.
    if (haveBuiltPostBody()) return;
    bool anyValues = false, anyParts = false;
    int format = URLEncodedPostFormat;
    {
        platform::MutexLock lock(formLock_);
        anyValues = postData_ != nullptr;
        anyParts = fileData_ && fileData_->count() > 0;
        format = postFormat_;
        // -1 marks a request with neither list. The base class then builds its own body and the
        // form adds nothing. An existing but empty fileData_ still goes to the form builders.
        if (!anyValues && !fileData_) format = -1;
    }
    if (format < 0) {
        HttpRequest::buildPostBody();
        return;
    }
    // The body is streamed from disk whenever a part exists, because file parts are appended from
    // their files.
    if (anyParts) setShouldStreamPostDataFromDisk(true);
    // The URL-encoded builder can still hand over to the multipart one when parts exist.
    if (format == URLEncodedPostFormat) buildURLEncodedPostBody();
    else buildMultipartFormDataPostBody();
    // Called last, after the form's bytes have been appended.
    HttpRequest::buildPostBody();
}

void HttpFormDataRequest::buildURLEncodedPostBody() {
    Charset encoding = Charset::utf8();
    std::string body;
    bool anyValues = false;
    {
        platform::MutexLock lock(formLock_);
        if (fileData_ && fileData_->count() > 0) {
            // The multipart format is stored, so postFormat() and any later build report
            // multipart.
            postFormat_ = MultipartFormDataPostFormat;
            // Unlocked here because the multipart builder takes formLock_ itself.
            lock.unlock();
            buildMultipartFormDataPostBody();
            return;
        }
        encoding = stringEncoding_;
        anyValues = postData_ != nullptr;
        const size_t count = postData_ ? postData_->count() : 0;
        // Builds key=value pairs joined by '&', each side escaped. For example, {a:"1"} and {b:"x
        // y"} give "a=1&b=x%20y".
        for (size_t i = 0; i < count; ++i) {
            const Value& entry = postData_->at(i);
            body += encodeURL(encoding, entry["key"].str());
            body += '=';
            body += encodeURL(encoding, entry["value"].str());
            if (i + 1 < count) body += '&';
        }
    }
    // The header is set even when there are no values to send.
    addRequestHeader("Content-Type", "application/x-www-form-urlencoded; charset=" + charsetName(encoding));
    // When postData_ was never made, no body bytes are appended, only the header.
    if (!anyValues) return;
    if (auto bytes = encoding.encode(body)) appendPostData(*bytes);
}

void HttpFormDataRequest::buildMultipartFormDataPostBody() {
    ArrayRef values, parts;
    Charset encoding = Charset::utf8();
    {
        platform::MutexLock lock(formLock_);
        values = postData_;
        parts = fileData_;
        encoding = stringEncoding_;
    }
    // A fresh boundary is made on each build from a new UUID, so it differs between requests.
    const std::string boundary = platform::fmt(kBoundaryFormat, platform::crypto::Uuid::create());
    addRequestHeader("Content-Type",
                     "multipart/form-data; charset=" + charsetName(encoding) + "; boundary=" + boundary);

    // Placed between entries only. The opening delimiter is written before the loops and the
    // closing one after them.
    const std::string separator = "\r\n--" + boundary + "\r\n";
    const size_t valueCount = values ? values->count() : 0;
    const size_t partCount = parts ? parts->count() : 0;
    auto appendText = [&](std::string_view text) {
        if (auto bytes = encoding.encode(text)) appendPostData(*bytes);
    };

    // Names, file names and values are converted on their own, so one the encoding cannot
    // express is written empty instead of taking the framing around it with it.
    appendText("--" + boundary + "\r\n");
    for (size_t i = 0; i < valueCount; ++i) {
        const Value& entry = values->at(i);
        appendText("Content-Disposition: form-data; name=\"");
        appendPostData(encoded(encoding, escapeHeaderParameter(entry["key"].str())));
        appendText("\"\r\n\r\n");
        appendPostData(encoded(encoding, entry["value"].str()));
        // For example, one value "k"="v" and no parts give "--B\r\nContent-Disposition: form-data;
        // name=\"k\"\r\n\r\nv\r\n--B--\r\n".
        if (i + 1 < valueCount || partCount > 0) appendText(separator);
    }
    for (size_t i = 0; i < partCount; ++i) {
        const Value& part = parts->at(i);
        appendText("Content-Disposition: form-data; name=\"");
        appendPostData(encoded(encoding, escapeHeaderParameter(part["key"].str())));
        appendText("\"; filename=\"");
        appendPostData(encoded(encoding, escapeHeaderParameter(part["fileName"].str())));
        appendText("\"\r\n");
        appendText("Content-Type: ");
        appendPostData(encoded(encoding, part["contentType"].str()));
        appendText("\r\n\r\n");
        const Value data = part["data"];
        // A text entry is a path whose file is appended, and a bytes entry is appended as it is.
        if (data.isString()) appendPostDataFromFile(data.str());
        else appendPostData(data.bytes());
        if (i + 1 < partCount) appendText(separator);
    }
    // The closing delimiter ends with "--", which marks the last boundary.
    appendText("\r\n--" + boundary + "--\r\n");
}

std::string HttpFormDataRequest::encoded(const Charset& encoding, std::string_view text) {
    return encoding.encode(text).value_or(std::string());
}

void HttpFormDataRequest::appendPostString(std::string_view string) {
    if (auto bytes = stringEncoding().encode(string)) appendPostData(*bytes);
}

std::string HttpFormDataRequest::encodeURL(std::string_view string) const {
    return encodeURL(stringEncoding(), string);
}

// The text is first converted to bytes in the encoding, then each byte is escaped. For example, "a
// b" in UTF-8 gives "a%20b", and "é" gives "%C3%A9".
std::string HttpFormDataRequest::encodeURL(const Charset& encoding, std::string_view string) {
    std::optional<std::string> bytes = encoding.encode(string);
    if (!bytes) return {};
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes->size() * 3);
    for (unsigned char c : *bytes) {
        if (isUnescaped(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // The high nibble comes first, then the low one. For 0xC3 that is 'C' then '3'.
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Copies and accessors

HttpRequestRef HttpFormDataRequest::copy() const {
    auto r = std::static_pointer_cast<HttpFormDataRequest>(HttpRequest::copy());
    // Read under this request's form lock, written under the copy's: never both at once.
    ArrayRef postData, fileData;
    int postFormat = 0;
    platform::net::Charset encoding = platform::net::Charset::utf8();
    std::string method;
    {
        platform::MutexLock lock(formLock_);
        // The copy gets its own lists, so later changes to either request's lists do not show up
        // in the other.
        postData = postData_ ? postData_->mutableCopy() : nullptr;
        fileData = fileData_ ? fileData_->mutableCopy() : nullptr;
        postFormat = postFormat_;
        encoding = stringEncoding_;
    }
    // Read after the form lock is released, since the lock is a leaf and must not be held while
    // request accessors run.
    method = requestMethod();
    // Each setter takes the copy's formLock_, never this one.
    r->setPostData(std::move(postData));
    r->setFileData(std::move(fileData));
    r->setPostFormat(postFormat);
    r->setStringEncoding(std::move(encoding));
    r->setRequestMethod(method);
    return r;
}

ArrayRef HttpFormDataRequest::postData() const {
    platform::MutexLock lock(formLock_);
    return postData_;
}

void HttpFormDataRequest::setPostData(ArrayRef postData) {
    platform::MutexLock lock(formLock_);
    postData_ = std::move(postData);
}

ArrayRef HttpFormDataRequest::fileData() const {
    platform::MutexLock lock(formLock_);
    return fileData_;
}

void HttpFormDataRequest::setFileData(ArrayRef fileData) {
    platform::MutexLock lock(formLock_);
    fileData_ = std::move(fileData);
}

int HttpFormDataRequest::postFormat() const {
    platform::MutexLock lock(formLock_);
    return postFormat_;
}

void HttpFormDataRequest::setPostFormat(int format) {
    platform::MutexLock lock(formLock_);
    postFormat_ = format;
}

Charset HttpFormDataRequest::stringEncoding() const {
    platform::MutexLock lock(formLock_);
    return stringEncoding_;
}

void HttpFormDataRequest::setStringEncoding(Charset encoding) {
    platform::MutexLock lock(formLock_);
    stringEncoding_ = std::move(encoding);
}

}  // namespace common::http
