#include "src/common/http/HttpFileWriter.h"

#include <unistd.h>

#include <cerrno>

#include "platform/foundation/FileUtil.h"
#include "platform/network/NetErrors.h"
#include "src/common/http/HttpTemporaryFiles.h"

namespace common::http {

namespace {
platform::ErrorRef errnoError(int e) { return platform::net::posixError(platform::net::bsdErrno(e)); }
}  // namespace

std::unique_ptr<HttpFileWriter> HttpFileWriter::open(const std::string& path, bool append, platform::ErrorRef* error) {
    // Owner-only: a download can hold what only this user may read. Locked while written, so
    // a process starting meanwhile does not take it for a leftover.
    platform::UniqueFd fd = platform::FileUtil::openRegularFileForWriting(path, append);
    if (!fd.valid()) {
        if (error) *error = errnoError(errno);
        return nullptr;
    }
    (void)HttpTemporaryFiles::lockForWriting(fd.get());
    return std::unique_ptr<HttpFileWriter>(new HttpFileWriter(std::move(fd), path));
}

bool HttpFileWriter::write(std::string_view bytes) {
    if (!fd_.valid() || error_) return false;
    if (platform::FileUtil::writeAll(fd_.get(), bytes)) return true;
    error_ = errnoError(errno ? errno : EIO);
    return false;
}

bool HttpFileWriter::truncate(uint64_t size) {
    if (!fd_.valid()) return false;
    return ::ftruncate(fd_.get(), static_cast<off_t>(size)) == 0;
}

bool HttpFileWriter::close() {
    if (!fd_.valid()) return !error_;
    if (const int e = fd_.close(); e != 0 && !error_) error_ = errnoError(e);
    return !error_;
}

}  // namespace common::http
