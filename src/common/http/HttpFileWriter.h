#pragma once
// An output stream on a file: the writer of a request body file and of download files.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"
#include "platform/foundation/Handle.h"

namespace common::http {

inline int closeStdioFile(std::FILE* f) { return std::fclose(f); }
// A C stdio file, closed when the handle goes away.
using StdioFileHandle = platform::UniqueHandle<std::FILE, closeStdioFile>;

class HttpFileWriter {
public:
    // Opens the file for writing, from the start (truncating) or at its end; null when it
    // cannot be opened (`error` then tells why), and for a symbolic link (ELOOP).
    static std::unique_ptr<HttpFileWriter> open(const std::string& path, bool append,
                                                platform::ErrorRef* error = nullptr);
    ~HttpFileWriter();
    HttpFileWriter(const HttpFileWriter&) = delete;
    HttpFileWriter& operator=(const HttpFileWriter&) = delete;

    // Writes every byte; false (with error() set) when the file cannot take them.
    bool write(std::string_view bytes);
    // Flushes and closes; false when the last bytes could not be written.
    bool close();
    const std::string& path() const noexcept { return path_; }
    platform::ErrorRef error() const { return error_; }

private:
    HttpFileWriter(StdioFileHandle f, std::string path) : file_(std::move(f)), path_(std::move(path)) {}
    StdioFileHandle file_;
    std::string path_;
    platform::ErrorRef error_;
};

}  // namespace common::http
