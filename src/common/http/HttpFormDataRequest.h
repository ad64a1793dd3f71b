#pragma once
// HttpFormDataRequest: an HTTP request that posts a form. Named values go out as an
// "application/x-www-form-urlencoded" body; as soon as a file or data part is present the body
// is "multipart/form-data" instead. The body is built once, when the request starts.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"
#include "platform/network/Charset.h"
#include "src/common/http/HttpRequest.h"

namespace common::http {

class HttpFormDataRequest;
using HttpFormDataRequestRef = std::shared_ptr<HttpFormDataRequest>;

enum HttpPostFormat : int {
    MultipartFormDataPostFormat = 0,
    URLEncodedPostFormat = 1,
};

class HttpFormDataRequest : public HttpRequest {
public:
    // The boundary of a multipart body: this prefix and a fresh UUID.
    static constexpr const char* kBoundaryFormat = "0xPtKtFaMjSsUcF-%@";

    // initWithURL:, then URL-encoded, UTF-8, method "POST".
    static HttpFormDataRequestRef requestWithURL(std::optional<Url> url);
    std::string className() const override { return "HttpFormDataRequest"; }

    // ---- values ----
    // Appends the value's description under the key (an absent value as empty text); nothing
    // for an absent key.
    void addPostValue(const platform::Value& value, const std::optional<std::string>& key);
    // Removes every value of the key, then adds this one at the end.
    void setPostValue(const platform::Value& value, const std::optional<std::string>& key);

    // ---- files and data ----
    // A path that is missing or a folder fails the request (code 6, "No file exists at %@");
    // the part is added all the same. The file name defaults to the path's last component,
    // the content type to the file's MIME type.
    void addFile(const std::string& filePath, const std::string& key);
    void addFile(const std::string& filePath, std::optional<std::string> fileName,
                 std::optional<std::string> contentType, const std::string& key);
    void setFile(const std::string& filePath, const std::string& key);
    void setFile(const std::string& filePath, std::optional<std::string> fileName,
                 std::optional<std::string> contentType, const std::string& key);
    // File name "file"; no content type means "application/octet-stream".
    void addData(std::string_view data, const std::string& key);
    void addData(std::string_view data, std::optional<std::string> fileName, std::optional<std::string> contentType,
                 const std::string& key);
    void setData(std::string_view data, const std::string& key);
    void setData(std::string_view data, std::optional<std::string> fileName, std::optional<std::string> contentType,
                 const std::string& key);

    // ---- body ----
    void buildPostBody() override;
    void buildURLEncodedPostBody();
    void buildMultipartFormDataPostBody();
    // The text in stringEncoding, appended to the body (nothing when it cannot be converted).
    void appendPostString(std::string_view string);
    // Percent-escapes the text in stringEncoding: every byte but letters, digits, "-", "." and
    // "_", as "%XX" in upper case. Empty when the text cannot be converted.
    std::string encodeURL(std::string_view string) const;

    // copyWithZone: the request's copy plus copies of both lists, the format, the encoding and
    // the method.
    HttpRequestRef copy() const override;

    // ---- accessors ----
    // Entries {"key", "value"} in the order added; absent until the first value.
    platform::ArrayRef postData() const;
    void setPostData(platform::ArrayRef postData);
    // Entries {"key", "fileName", "contentType", "data"}, "data" being bytes or a file path
    // (text); absent until the first file or data.
    platform::ArrayRef fileData() const;
    void setFileData(platform::ArrayRef fileData);
    int postFormat() const;
    void setPostFormat(int format);
    platform::net::Charset stringEncoding() const;
    void setStringEncoding(platform::net::Charset encoding);

protected:
    HttpFormDataRequest() = default;
    void setUp() override;
    HttpRequestRef newRequestOfSameClass(std::optional<Url> url) const override;

private:
    friend class HttpRequest;
    void addPart(platform::Value data, std::string fileName, std::optional<std::string> contentType,
                 const std::string& key);
    void removeParts(const std::string& key);
    // Text converted to the encoding; empty when it cannot be.
    static std::string encoded(const platform::net::Charset& encoding, std::string_view text);
    static std::string encodeURL(const platform::net::Charset& encoding, std::string_view string);

    // The form's own lock, a leaf: held only while the fields below are read or written,
    // never while the request's accessors are called.
    mutable platform::Mutex formLock_{lock_order::kLeaf};
    platform::ArrayRef postData_ GUARDED_BY(formLock_);
    platform::ArrayRef fileData_ GUARDED_BY(formLock_);
    int postFormat_ GUARDED_BY(formLock_) = URLEncodedPostFormat;
    platform::net::Charset stringEncoding_ GUARDED_BY(formLock_) = platform::net::Charset::utf8();
};

}  // namespace common::http
