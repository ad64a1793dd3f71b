/*
 * Builds the text of a composed mail message and writes it to a new numbered file in a folder.
 * mailMessageText puts To, Cc and an encoded Subject first. With no attachments, a single base64
 * body part follows. Otherwise a multipart/mixed message follows, with the body part and then one
 * part per attachment. writeMailMessageFile makes the folder, builds the text once, then takes the
 * first free name from message-1.eml upward. The helpers strip control characters from header
 * values, and quotes and backslashes from quoted parameters.
 */
#include "platform/ui/MailMessageFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/foundation/FileUtil.h"

namespace platform::ui {

namespace {

constexpr size_t kMailLineLength = 76;
constexpr int kMailFileAttempts = 10000;

std::string mailBase64(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounds up to whole four-character groups: 5 bytes reserve (7 / 3) * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        uint32_t chunk = 0;
        for (size_t k = 0; k < 3; ++k) chunk = (chunk << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0);
        // Only n + 1 characters carry bits and the rest are padding. For "ab", n = 2 and chunk =
        // 0x616200, which gives "YWI=".
        for (size_t k = 0; k < 4; ++k) out += k <= n ? kAlphabet[(chunk >> (18 - 6 * k)) & 0x3f] : '=';
    }
    return out;
}

// Base64 in lines of 76 characters, as mail wants it.
std::string mailBase64Lines(std::string_view bytes) {
    const std::string encoded = mailBase64(bytes);
    std::string out;
    // The last line may be shorter. Empty input gives an empty string with no line break.
    for (size_t at = 0; at < encoded.size(); at += kMailLineLength) out += encoded.substr(at, kMailLineLength) + "\r\n";
    return out;
}

// A header value without control characters (no line break can start a header of its own).
std::string mailHeaderValue(std::string_view text) {
    std::string out;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) out += c;
    return out;
}

std::string mailAddressList(const std::vector<std::string>& addresses) {
    std::string out;
    for (const auto& address : addresses) {
        const std::string clean = mailHeaderValue(address);
        // Addresses that end up empty after cleaning are skipped, so no stray ", " appears. If
        // none remain, the caller leaves out the header.
        if (clean.empty()) continue;
        out += (out.empty() ? "" : ", ") + clean;
    }
    return out;
}

// A quoted parameter value: no quote, backslash or control character inside.
std::string mailQuoted(std::string_view text) {
    std::string out = "\"";
    for (char c : mailHeaderValue(text))
        if (c != '"' && c != '\\') out += c;
    return out + "\"";
}

std::string mailBodyPart(const MailMessage& message) {
    return std::string("Content-Type: ") + (message.isHTML ? "text/html" : "text/plain") +
           "; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" + mailBase64Lines(message.body);
}

}  // namespace

std::string mailMessageText(const MailMessage& message, const std::string& boundary) {
    std::string text;
    if (const std::string to = mailAddressList(message.to); !to.empty()) text += "To: " + to + "\r\n";
    if (const std::string cc = mailAddressList(message.cc); !cc.empty()) text += "Cc: " + cc + "\r\n";
    // Written even for an empty subject. The whole subject goes into one encoded word.
    text += "Subject: =?UTF-8?B?" + mailBase64(message.subject) + "?=\r\n";
    text += "MIME-Version: 1.0\r\nX-Unsent: 1\r\n";
    // The body part's own headers continue the message headers directly.
    if (message.attachments.empty()) return text + mailBodyPart(message);
    text += "Content-Type: multipart/mixed; boundary=" + mailQuoted(boundary) + "\r\n\r\n";
    // Delimiter lines use the boundary as given, while the header carries it in its quoted form.
    text += "--" + boundary + "\r\n" + mailBodyPart(message);
    for (const auto& attachment : message.attachments) {
        const std::string name = mailQuoted(attachment.fileName);
        text.append("--").append(boundary).append("\r\nContent-Type: ");
        text.append(mailHeaderValue(attachment.mimeType)).append("; name=").append(name);
        text.append("\r\nContent-Disposition: attachment; filename=").append(name);
        text.append("\r\nContent-Transfer-Encoding: base64\r\n\r\n").append(mailBase64Lines(attachment.data));
    }
    return text + "--" + boundary + "--\r\n";
}

std::string writeMailMessageFile(const MailMessage& message, const std::string& folder, ErrorRef* error) {
    // Reads errno when called, so each failure path must leave the relevant errno set first.
    const auto fail = [error](const std::string& why) {
        if (error) *error = Error::make("NSPOSIXErrorDomain", errno, why + ": " + std::strerror(errno));
        return std::string();
    };
    if (!FileUtil::createDirectories(folder, 0700)) return fail("cannot make the mail folder " + folder);
    const std::string text = mailMessageText(message);
    for (int n = 1; n <= kMailFileAttempts; ++n) {
        std::string path = FileUtil::join(folder, "message-" + std::to_string(n) + ".eml");
        // O_EXCL: an earlier message is never written over, nor a link followed.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        // A name already in use just moves on to the next number. Any other failure ends the
        // attempt.
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return fail("cannot write " + path);
        const bool complete = FileUtil::writeAll(fd, text);
        // Kept because close may change errno before it is reported.
        const int saved = errno;
        ::close(fd);
        if (!complete) {
            ::unlink(path.c_str());
            errno = saved;
            return fail("cannot write " + path);
        }
        return path;
    }
    // Set so the error still carries a meaningful code when every name is taken.
    errno = EEXIST;
    return fail("no free file name in " + folder);
}

}  // namespace platform::ui
