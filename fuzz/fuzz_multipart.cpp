// The peers' multipart readers on hostile bodies and on bodies written from hostile parts. The
// first byte picks the mode. Raw: the rest is boundary, 0x01, body; whatever the strict reader
// takes the tolerant one reads alike, and no part read holds a delimiter.
// Written: the rest is names and contents separated by 0x01, written with a fixed boundary
// either as RFC 7578 clients do or as some services' clients do (blanks around "=", maybe text
// before the first delimiter, no closing "--", maybe a line break after the last delimiter);
// the tolerant reader gives back every part exactly, the strict one only the first kind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/httpserver/MultipartParser.h"

using tvapp::test::MultipartPart;
using tvapp::test::MultipartReading;
using tvapp::test::parseMultipart;

namespace {

constexpr std::string_view kFuzzMultipartBoundary = "fuzzB0undary7Yq";

struct FuzzMultipartField {
    std::string name;
    std::string content;
    bool file = false;
};

bool sameMultipartParts(const std::vector<MultipartPart>& a, const std::vector<MultipartPart>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].headerText != b[i].headerText || a[i].name != b[i].name || a[i].fileName != b[i].fileName ||
            a[i].content != b[i].content)
            return false;
    return true;
}

void checkRawMultipart(std::string_view in) {
    const size_t split = in.find('\x01');
    if (split == std::string_view::npos) return;
    const std::string_view boundary = in.substr(0, split);
    const std::string_view body = in.substr(split + 1);
    const auto strict = parseMultipart(body, boundary, MultipartReading::Strict);
    const auto tolerant = parseMultipart(body, boundary, MultipartReading::Tolerant);
    if (strict && (!tolerant || !sameMultipartParts(*strict, *tolerant))) abort();
    if (!tolerant) return;
    if (tolerant->empty()) abort();
    const std::string partEnd = "\r\n--" + std::string(boundary);
    for (const MultipartPart& part : *tolerant)
        if (part.content.find(partEnd) != std::string::npos) abort();
}

// Names as clients write them: no quote, ";" or line break (they escape or refuse those).
std::string fuzzMultipartName(std::string_view text) {
    std::string name;
    for (const char c : text)
        if (c != '"' && c != ';' && c != '\r' && c != '\n') name += c;
    return name;
}

std::vector<FuzzMultipartField> fuzzMultipartFields(std::string_view in) {
    std::vector<FuzzMultipartField> fields;
    while (fields.size() < 8 && !in.empty()) {
        const size_t nameEnd = in.find('\x01');
        const std::string_view name = in.substr(0, nameEnd);
        in = nameEnd == std::string_view::npos ? std::string_view() : in.substr(nameEnd + 1);
        const size_t contentEnd = in.find('\x01');
        const std::string_view content = in.substr(0, contentEnd);
        in = contentEnd == std::string_view::npos ? std::string_view() : in.substr(contentEnd + 1);
        fields.push_back({fuzzMultipartName(name), std::string(content), fields.size() % 2 == 1});
    }
    return fields;
}

std::string fuzzMultipartHead(const FuzzMultipartField& field, bool standard) {
    const std::string equals = standard ? "=" : " = ";
    std::string head = "Content-Disposition: form-data; name" + equals + "\"" + field.name + "\"";
    if (field.file) head += "; filename" + equals + "\"" + field.name + ".bin\"\r\nContent-Type: image/jpeg";
    return head;
}

// How the services' clients' bodies begin and end, beside the blanks around "=".
struct FuzzMultipartLooseness {
    bool preamble = false;
    bool lineAfterLast = false;
};

std::string fuzzMultipartBody(const std::vector<FuzzMultipartField>& fields, bool standard,
                              FuzzMultipartLooseness loose) {
    const std::string delimiter = "--" + std::string(kFuzzMultipartBoundary);
    std::string body = !standard && loose.preamble ? "preamble\r\n" : "";
    for (const FuzzMultipartField& field : fields)
        body += delimiter + "\r\n" + fuzzMultipartHead(field, standard) + "\r\n\r\n" + field.content + "\r\n";
    if (standard) return body + delimiter + "--\r\n";
    return body + delimiter + (loose.lineAfterLast ? "\r\n" : "");
}

void checkWrittenMultipart(std::string_view in, FuzzMultipartLooseness loose) {
    const std::vector<FuzzMultipartField> fields = fuzzMultipartFields(in);
    if (fields.empty()) return;
    for (const FuzzMultipartField& field : fields)
        if (field.content.find(kFuzzMultipartBoundary) != std::string::npos) return;
    for (const bool standard : {true, false}) {
        const std::string body = fuzzMultipartBody(fields, standard, loose);
        const auto tolerant = parseMultipart(body, kFuzzMultipartBoundary, MultipartReading::Tolerant);
        const auto strict = parseMultipart(body, kFuzzMultipartBoundary, MultipartReading::Strict);
        if (!tolerant || tolerant->size() != fields.size() || strict.has_value() != standard) abort();
        for (size_t i = 0; i < fields.size(); ++i) {
            const MultipartPart& part = (*tolerant)[i];
            if (part.name != fields[i].name || part.content != fields[i].content ||
                part.headerText != fuzzMultipartHead(fields[i], standard) ||
                part.fileName.has_value() != fields[i].file)
                abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) checkWrittenMultipart(in, {.preamble = (data[0] & 2) != 0, .lineAfterLast = (data[0] & 4) != 0});
    else checkRawMultipart(in);
    return 0;
}
