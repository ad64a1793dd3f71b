#pragma once
// Text encodings named by IANA character-set names ("utf-8", "gbk", "iso-8859-1"), with ICU's
// converters underneath: the platform's string encodings for response bodies and form data.
#include <optional>
#include <string>
#include <string_view>

namespace platform::net {

class Charset {
public:
    // Empty for a name ICU does not know.
    static std::optional<Charset> named(std::string_view ianaName);
    static Charset utf8();
    static Charset isoLatin1();

    // ICU's canonical converter name ("UTF-8", "ISO-8859-1", "GBK").
    const std::string& name() const noexcept { return name_; }
    // The preferred MIME (IANA) name, else the canonical name.
    std::string ianaName() const;

    // Bytes in this encoding to UTF-8; empty when the bytes are not valid in it.
    std::optional<std::string> decode(std::string_view bytes) const;
    // UTF-8 text to bytes in this encoding; empty when the text is not valid UTF-8 or holds a
    // character the encoding cannot express.
    std::optional<std::string> encode(std::string_view utf8) const;

    bool operator==(const Charset& o) const noexcept { return name_ == o.name_; }
    bool operator!=(const Charset& o) const noexcept { return name_ != o.name_; }

private:
    explicit Charset(std::string name) : name_(std::move(name)) {}
    std::string name_;
};

}  // namespace platform::net
