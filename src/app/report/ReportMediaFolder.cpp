#include "src/app/report/ReportMediaFolder.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "src/app/core/Dao.h"
#include "src/app/core/G.h"
#include "src/app/core/MainThread.h"
#include "src/app/report/ReportQueue.h"
#include "src/app/report/ReportUtils.h"
#include "src/app/report/upload/ReportUploader.h"

namespace app::report {

using platform::FileUtil;

namespace {

// A file by what it is, not by how it is named: links and other spellings of a path meet.
using FileIdentity = std::pair<dev_t, ino_t>;

std::optional<FileIdentity> identityOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

void addFilesOf(const ReportRecord& record, std::set<FileIdentity>& referred) {
    std::vector<std::optional<std::string>> paths{record.pic(), record.video(), record.thumbnail()};
    for (const auto& file : record.files)
        if (file) paths.push_back(file->filePath);
    for (const auto& path : paths)
        if (path && !path->empty())
            if (auto identity = identityOf(*path)) referred.insert(*identity);
}

// Whether every record was read whole: one whose row's text did not parse names no file,
// though the report it stands for may well have had some.
bool allWhole(const std::vector<ReportRecordRef>& records) {
    return std::all_of(records.begin(), records.end(), [](const auto& record) { return record->hasValidData(); });
}

// What the stored reports and the uploads under way refer to; none, with the reason logged,
// when the store cannot tell: a read failed, a stored report's text is not whole, or a damaged
// store went aside this run (read here or before) and the fresh one knows nothing of the
// reports whose files may still be wanted.
std::optional<std::set<FileIdentity>> referredFiles() {
    const auto stored = ReportQueue::readReportRecordsByDomain(kReportDomain, std::nullopt);
    const auto favourites = ReportQueue::readReportRecordsByDomain(kReportFavoriteDomain, std::nullopt);
    if (core::Dao::hasSetAsideADamagedStore()) {
        platform::log("[Report] media files kept: a damaged report store was set aside in this run");
        return std::nullopt;
    }
    if (!stored || !favourites) {
        platform::log("[Report] media files kept: the report store could not be read");
        return std::nullopt;
    }
    if (!allWhole(*stored) || !allWhole(*favourites)) {
        platform::log("[Report] media files kept: a stored report could not be read whole");
        return std::nullopt;
    }
    std::set<FileIdentity> referred;
    for (const auto& record : *stored) addFilesOf(*record, referred);
    for (const auto& record : *favourites) addFilesOf(*record, referred);
    if (auto uploader = core::G::object<ReportUploader>(core::kGReportUploaderKey))
        for (const auto& record : uploader->records()) addFilesOf(*record, referred);
    return referred;
}

}  // namespace

size_t ReportMediaFolder::removeUnreferenced() {
    TVAPP_DCHECK_MAIN_THREAD();
    const std::string folder = FileUtil::join(platform::Paths::cachesDirectory(), kReportMediaFolder);
    const std::optional<std::set<FileIdentity>> referred = referredFiles();
    if (!referred) return 0;
    size_t removed = 0;
    for (const std::string& name : FileUtil::listDirectory(folder)) {
        const std::string path = FileUtil::join(folder, name);
        const auto identity = identityOf(path);
        if (!identity || referred->count(*identity) || FileUtil::isDirectory(path)) continue;
        if (FileUtil::removeItem(path)) ++removed;
    }
    if (removed > 0) platform::logf("[Report] %d media files no report refers to removed", static_cast<int>(removed));
    return removed;
}

}  // namespace app::report
