#pragma once
// A composed mail message as an RFC 5322 file (".eml"), which desktop mail programs open and
// send: UTF-8 headers (the subject as an encoded word), the body as text/html or text/plain,
// attachments as parts of a multipart/mixed message, every part in base64. Header values lose
// their control characters, so no text of the message can add a header of its own.
#include <string>
#include <vector>

#include "platform/foundation/Error.h"

namespace platform::ui {

struct MailMessage {
    struct Attachment {
        std::string data;
        std::string mimeType;
        std::string fileName;
    };
    std::vector<std::string> to;
    std::vector<std::string> cc;
    std::string subject;
    std::string body;
    bool isHTML = false;
    std::vector<Attachment> attachments;
};

// The message's file text; `boundary` separates the parts of a message with attachments.
std::string mailMessageText(const MailMessage& message, const std::string& boundary = "tvapp-mail-part");

// Writes the message into a new file "message-<n>.eml" of the folder (made when missing,
// owner-only like every file the application keeps) and answers its path; empty with *error
// set when the folder or the file cannot be written.
std::string writeMailMessageFile(const MailMessage& message, const std::string& folder, ErrorRef* error);

}  // namespace platform::ui
