#include "src/common/http/HttpFileWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/network/NetErrors.h"
#include "src/common/http/HttpTemporaryFiles.h"

namespace common::http {

namespace {
platform::ErrorRef errnoError(int e) { return platform::net::posixError(platform::net::bsdErrno(e)); }
}  // namespace

std::unique_ptr<HttpFileWriter> HttpFileWriter::open(const std::string& path, bool append, platform::ErrorRef* error) {
    // Owner-only: a download can hold what only this user may read. Locked while written, so
    // a process starting meanwhile does not take it for a leftover. A link is refused (ELOOP):
    // writing through it would truncate or grow whatever file it points at.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (append ? O_APPEND : O_TRUNC);
    platform::UniqueFd fd(::open(path.c_str(), flags, 0600));
    if (fd.valid()) (void)HttpTemporaryFiles::lockForWriting(fd.get());
    StdioFileHandle f(fd.valid() ? ::fdopen(fd.get(), append ? "ab" : "wb") : nullptr);
    if (!f) {
        if (error) *error = errnoError(errno);
        return nullptr;
    }
    (void)fd.release();  // the stdio file owns it now
    return std::unique_ptr<HttpFileWriter>(new HttpFileWriter(std::move(f), path));
}

HttpFileWriter::~HttpFileWriter() { close(); }

bool HttpFileWriter::write(std::string_view bytes) {
    if (!file_) return false;
    if (bytes.empty()) return true;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size()) {
        error_ = errnoError(errno ? errno : EIO);
        return false;
    }
    return true;
}

bool HttpFileWriter::close() {
    if (!file_) return !error_;
    // Closed here rather than by the handle: the result says whether the last bytes got out.
    bool ok = std::fclose(file_.release()) == 0;
    if (!ok && !error_) error_ = errnoError(errno ? errno : EIO);
    return ok && !error_;
}

}  // namespace common::http
