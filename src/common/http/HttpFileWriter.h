#pragma once
// A file a request writes: the body file of an upload, and the download files. It is opened
// only as a regular file (a link is never written through, a FIFO never waited on) and held
// open until it is put in place, so that what is put there is the file written, whatever
// stands at its path by then.
#include <cstdint>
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
    // Opens the file for writing, from the start (emptying it) or at its end; null when it
    // cannot be opened (`error` then tells why). A symbolic link (ELOOP), a folder (EISDIR)
    // and whatever else is not a regular file (ENXIO) are refused and left as they are.
    static std::unique_ptr<HttpFileWriter> open(const std::string& path, bool append,
                                                platform::ErrorRef* error = nullptr);
    HttpFileWriter(const HttpFileWriter&) = delete;
    HttpFileWriter& operator=(const HttpFileWriter&) = delete;

    // Writes every byte; false (with error() set) when the file cannot take them.
    bool write(std::string_view bytes);
    // Cuts the file back to its first `size` bytes.
    bool truncate(uint64_t size);
    // The open file (-1 once closed): read and put in place through it, never by its path.
    int fd() const noexcept { return fd_.get(); }
    // Closes; false when a byte could not be written or the file could not be closed.
    bool close();
    const std::string& path() const noexcept { return path_; }
    platform::ErrorRef error() const { return error_; }

private:
    HttpFileWriter(platform::UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}
    platform::UniqueFd fd_;
    std::string path_;
    platform::ErrorRef error_;
};

}  // namespace common::http
