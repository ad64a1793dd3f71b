/*
 * Builds the report module's steps around two reports carrying a generated or fixture movie, plus
 * the steps that check them after the program restarts. The first report goes through the whole
 * compose, send and upload path. For the second, the backend's control path is asked to hold part
 * of its video upload, and the walk then waits to be killed mid-upload. After the restart, the
 * resume steps wait for the queues to settle and compare each local file's MD5 with the backend's
 * record. Two static values, planned and identical, carry results from a step's action to its
 * predicate.
 */
#include "programs/tvapp/walk/ReportWalk.h"

#include <cstdlib>

#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "platform/crypto/Digest.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/network/Url.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CLLocation.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/ScriptedLocationSource.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImagePickerController.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UITextView.h"
#include "programs/tvapp/walk/WalkScreens.h"
#include "src/app/core/BackendSettings.h"
#include "src/app/core/Utils.h"
#include "src/app/report/ReportQueue.h"
#include "src/app/report/ReportRecordFile.h"
#include "src/app/report/screens/ReportEditViewController.h"
#include "src/app/report/screens/ReportRootViewController.h"
#include "src/app/report/screens/ReportUploadViewController.h"
#include "src/app/report/upload/ReportUploadThread.h"
#include "src/common/ext/BDropMenu.h"
#include "src/common/ext/BIndicator.h"
#include "src/common/http/HttpRequest.h"
#include "src/common/json/JSONDeserializing.h"

namespace tvapp::entry {

namespace {

using namespace app::report;
using platform::ui::Automation;

// Time-out for the steps that wait on an upload or on the queues.
constexpr double kReportWalkUploadSeconds = 60;
// Time-out for the step that only waits for the run command to kill the program.
constexpr double kReportWalkKillSeconds = 120;
constexpr size_t kReportWalkMovieBytes = 700000;  // three blocks

// ---- the movie the camera takes ----

std::string reportWalkBe32(uint32_t v) {
    // Writes the value as four big-endian bytes, so 600 gives 00 00 02 58.
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string reportWalkBox(const std::string& type, const std::string& body) {
    // The size counts the 8-byte header, so a 12-byte body gives a box of 20.
    return reportWalkBe32(static_cast<uint32_t>(8 + body.size())) + type + body;
}

// The fixture clip ($TVAPP_FIXTURE_CLIP), or without it a 12-second MP4 with a 320 x 240 track;
// a free box or the media data fills it to the walk's size.
const std::string& reportWalkMovie() {
    // Computed once per process; later calls return the same path without writing again.
    static const std::string path = [] {
        std::string file = platform::FileUtil::join(platform::Paths::temporaryDirectory(), "report-walk-clip.mp4");
        const char* clipPath = std::getenv("TVAPP_FIXTURE_CLIP");
        // The clip is used only when it can be read and leaves room for a free box's 8-byte
        // header. For example, a 500000-byte clip gets a 200000-byte free box with 199992 zero
        // bytes, making 700000 in all.
        if (std::string clip;
            clipPath && platform::FileUtil::readFile(clipPath, clip) && clip.size() + 8 < kReportWalkMovieBytes) {
            (void)platform::FileUtil::writeFileAtomically(
                file, clip + reportWalkBox("free", std::string(kReportWalkMovieBytes - clip.size() - 8, '\0')));
            // The write's result is dropped, so the path is returned even when the write failed.
            return file;
        }
        // Version and flags, two zero times, a time scale of 600 and a duration of 7200 units,
        // which is 12 seconds, followed by zeros for the remaining fields.
        const std::string mvhd = std::string(4, '\0') + reportWalkBe32(0) + reportWalkBe32(0) + reportWalkBe32(600) +
                                 reportWalkBe32(600 * 12) + std::string(80, '\0');
        // Width and height close the track header in 16.16 fixed point, hence the shift by 16.
        const std::string tkhd = std::string(76, '\0') + reportWalkBe32(320u << 16) + reportWalkBe32(240u << 16);
        std::string head =
            reportWalkBox("ftyp", "isom" + reportWalkBe32(0) + "isom") +
            reportWalkBox("moov", reportWalkBox("mvhd", mvhd) + reportWalkBox("trak", reportWalkBox("tkhd", tkhd)));
        // Sized so that the head plus the mdat box's 8-byte header and its data come to exactly
        // kReportWalkMovieBytes.
        std::string data(kReportWalkMovieBytes - head.size() - 8, '\0');
        // Fills the media data with bytes computed from each index instead of leaving it zeroed.
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 2654435761u) >> 11);
        (void)platform::FileUtil::writeFileAtomically(file, head + reportWalkBox("mdat", data));
        return file;
    }();
    return path;
}

// ---- finding the screens ----

// Back to the grid (the walk's earlier module may still be open), then the report tile.
void reportWalkOpenTile() { walkOpenTile("报料"); }

std::shared_ptr<ReportRootViewController> reportWalkList() { return walkInNavigation<ReportRootViewController>(); }

bool reportWalkListShown() {
    auto list = walkVisible<ReportRootViewController>();
    // Requires exactly ten records, loaded categories and no overlay.
    return list && list->recordList.size() == 10 && !list->categories.empty() &&
           !common::ext::BIndicator::currentOverlay();
}

// ---- composing ----

// "Take video" on the media sheet, and the person picks the fixture movie.
void reportWalkPickVideo() {
    auto list = reportWalkList();
    if (!list) return;
    (void)Automation::tapAlertButton(platform::ui::NSLocalizedString("Take video"));
    if (auto picker = std::dynamic_pointer_cast<platform::ui::UIImagePickerController>(list->presentedViewController()))
        (void)platform::ui::ImagePickerDriver::pickMovie(*picker, reportWalkMovie());
}

// Back to the list, "Camera", then the movie.
void reportWalkTakeVideo() {
    auto list = reportWalkList();
    if (!list) return;
    // Pops to the list first, because an earlier report's screens may still be pushed over it.
    if (auto nav = list->navigationController()) nav->popToRootViewControllerAnimated(false);
    (void)Automation::tapView(list->cameraButton);
    reportWalkPickVideo();
}

bool reportWalkComposeShown() {
    auto compose = walkVisible<ReportEditViewController>();
    // Both a video path and an image path must be set before the compose screen counts as shown.
    return compose && compose->videoPath() && compose->imagePath();
}

// Answers the login prompt with "Cancel" and types the text.
void reportWalkWrite(const std::string& text) {
    // Cancels alerts one after another; a failed tap ends the loop, so it cannot spin on an alert
    // that has no Cancel button.
    while (!Automation::visibleAlerts().empty())
        if (!Automation::tapAlertButton(platform::ui::NSLocalizedString("Cancel"))) break;
    if (auto compose = walkVisible<ReportEditViewController>()) (void)Automation::typeText(compose->textView, text);
}

void reportWalkFillFirst() {
    reportWalkWrite("路口积水很深，行人只能绕行");
    auto compose = walkVisible<ReportEditViewController>();
    if (!compose) return;
    // Ends text editing before the type menu is opened and its 民生 item is tapped.
    compose->textView->resignFirstResponder();
    compose->selectReportType(nullptr);
    (void)Automation::tapText("民生");
    // Services are enabled before the one fix is fed, so the compose screen receives a location;
    // the filled check then looks for the annotation and the address.
    platform::ui::ScriptedLocationSource::shared().setServicesEnabled(true);
    platform::ui::ScriptedLocationSource::shared().feedLocation(platform::ui::CLLocation::create(30.2741, 120.1301));
}

bool reportWalkFirstFilled() {
    auto compose = walkVisible<ReportEditViewController>();
    // Needs the text, a location annotation, a filled address field and a chosen type filter, with
    // no alert left.
    return compose && Automation::visibleAlerts().empty() && !compose->textView->text().empty() && compose->locAnno() &&
           !compose->addrField->text().empty() && compose->dropMenu() && compose->dropMenu()->filterItem();
}

// ---- the backend's control paths ----

std::optional<std::string> reportWalkControl(const std::string& pathAndQuery) {
    const std::string base = app::core::ApiBaseURL();
    const size_t scheme = base.find("://");
    const size_t path = scheme == std::string::npos ? std::string::npos : base.find('/', scheme + 3);
    if (path == std::string::npos) return std::nullopt;
    auto request =
        common::http::HttpRequest::requestWithURL(platform::net::Url::parse(base.substr(0, path) + pathAndQuery));
    // Blocks until the response arrives; any error, or a status other than 200, gives nullopt.
    request->startSynchronous();
    if (request->error() || request->responseStatusCode() != 200) return std::nullopt;
    return request->responseString();
}

// Holds the second block of the video of the compose screen's report, when it is sent.
bool reportWalkPlanHold() {
    auto compose = walkVisible<ReportEditViewController>();
    if (!compose || !compose->videoPath()) return false;
    // A fresh record file given the compose screen's video path yields its file id without sending
    // anything; a missing id becomes an empty string.
    auto file = ReportRecordFile::create();
    file->setVideoPath(*compose->videoPath());
    const std::string fid = file->fileId().value_or("");
    const bool planned = reportWalkControl("/_fixture/report/plan?route=block&nth=3&fault=hold&fid=" +
                                           app::core::Utils::escapeURLComponent(fid))
                             .has_value();
    // Logs the outcome either way, so a failed plan shows in the run's log.
    platform::logf("[walk] the backend holds the second block of %@: %@", fid, planned ? "planned" : "NOT planned");
    return planned;
}

bool reportWalkSecondHeld() {
    auto upload = walkVisible<ReportUploadViewController>();
    if (!upload || upload->recordList.size() != 1) return false;
    const ReportRecordRef& record = upload->recordList.front();
    if (record->files.size() != 2 || record->totalSize <= 0) return false;
    // The fraction of the total reached when the first file and one block of the second are in.
    // For example, a 100000-byte first file, a total of 900000 and a block size B give (100000 +
    // B) / 900000.
    const float held =
        static_cast<float>(record->files[0]->size + kReportBlockSize) / static_cast<float>(record->totalSize);
    // The 0.001 margin absorbs float rounding, so progress sitting exactly at the held point
    // passes.
    return upload->progressForRecord(record->tabId) >= held - 0.001f;
}

// ---- after the restart ----

bool reportWalkAllUploaded(size_t count) {
    // Nothing may be left in the upload queue, and exactly count records must be complete.
    return ReportQueue::getReportRecordsByQueue(kReportQueueUpload).empty() &&
           ReportQueue::getReportRecordsByQueue(kReportQueueComplete).size() == count;
}

std::string reportWalkFileMd5(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return platform::crypto::md5Hex(bytes.str());
}

// Two records, no duplicate, and every file of every uploaded report held byte for byte.
bool reportWalkBackendIdentical() {
    const std::optional<std::string> text = reportWalkControl("/_fixture/report/state");
    if (!text) return false;
    const platform::Value state = common::json::deserializing::objectFromJSONString(*text);
    const auto records = ReportQueue::getReportRecordsByQueue(kReportQueueComplete);
    // The backend must hold two records and no duplicates, and two records must be complete
    // locally.
    bool same = state["records"].isArray() && state["records"].array()->count() == 2 &&
                state["duplicates"].intValue() == 0 && records.size() == 2;
    for (const auto& record : records)
        for (const auto& file : record->files) {
            const std::string fid = file->fileId().value_or("");
            // identical is computed before it is joined into same, so every file is checked and
            // logged even after a mismatch.
            const bool identical =
                file->filePath && state["files"][fid]["md5"].str() == reportWalkFileMd5(*file->filePath);
            platform::logf("[walk] %@ on the backend: %@", fid, identical ? "identical" : "DIFFERENT");
            same = same && identical;
        }
    return same;
}

}  // namespace

std::vector<RunWalk::Step> reportWalkSteps() {
    std::vector<RunWalk::Step> steps;
    steps.push_back({"report-list", reportWalkOpenTile, reportWalkListShown, {}});
    steps.push_back({"report-media-sheet",
                     [] {
                         // The camera button opens the media sheet; the predicate waits for any
                         // alert to show.
                         if (auto list = reportWalkList()) (void)Automation::tapView(list->cameraButton);
                     },
                     [] { return !Automation::visibleAlerts().empty(); },
                     {}});
    steps.push_back({"report-compose", reportWalkPickVideo, reportWalkComposeShown, {}});
    steps.push_back({"report-compose-filled", reportWalkFillFirst, reportWalkFirstFilled, {}});
    steps.push_back({"report-my-reports",
                     [] { (void)Automation::tapText(platform::ui::NSLocalizedString("Send")); },
                     [] { return walkVisible<ReportUploadViewController>() != nullptr; },
                     {}});
    steps.push_back({"report-uploaded-tab",
                     [] { (void)Automation::tapText("上传完成"); },
                     [] {
                         auto upload = walkVisible<ReportUploadViewController>();
                         return upload && upload->showType() == ReportUploadViewController::kUploadedTab &&
                                upload->recordList.size() == 1 && upload->recordList.front()->sid &&
                                reportWalkAllUploaded(1);
                     },
                     {},
                     kReportWalkUploadSeconds});
    steps.push_back({"report-second-compose", reportWalkTakeVideo, reportWalkComposeShown, {}});
    // A static, so the captureless lambdas below can share it; its value persists across calls of
    // reportWalkSteps.
    static bool planned = false;
    steps.push_back({"report-second-filled",
                     [] {
                         reportWalkWrite("公交站牌被撞歪了");
                         // Plans the hold before the next step's Send starts the upload. The
                         // fourth element returns true once planning has failed.
                         planned = reportWalkPlanHold();
                     },
                     [] {
                         auto compose = walkVisible<ReportEditViewController>();
                         return planned && compose && !compose->textView->text().empty() &&
                                Automation::visibleAlerts().empty();
                     },
                     [] { return !planned; }});
    // Sends the second report and waits until its progress reaches the held fraction.
    steps.push_back({kReportHeldState,
                     [] { (void)Automation::tapText(platform::ui::NSLocalizedString("Send")); },
                     reportWalkSecondHeld,
                     {},
                     kReportWalkUploadSeconds});
    // The run command kills the program here; reaching the time-out means nobody did.
    steps.push_back({"report-killed", {}, [] { return false; }, {}, kReportWalkKillSeconds});
    return steps;
}

std::vector<RunWalk::Step> reportResumeWalkSteps() {
    std::vector<RunWalk::Step> steps;
    // After the restart there is no action: the step waits for both reports to finish uploading.
    steps.push_back({"report-resumed", {}, [] { return reportWalkAllUploaded(2); }, {}, kReportWalkUploadSeconds});
    // Empty until the check has run, so the fourth element is true only for a check that ran and
    // failed.
    static std::optional<bool> identical;
    steps.push_back({"report-backend-identical", [] { identical = reportWalkBackendIdentical(); },
                     [] { return identical.value_or(false); }, [] { return identical.has_value() && !*identical; }});
    steps.push_back({"report-resumed-list", reportWalkOpenTile, reportWalkListShown, {}});
    steps.push_back({"report-resumed-uploaded",
                     [] {
                         // Opens the upload screen from the list, then taps its uploaded tab.
                         if (auto list = reportWalkList()) list->viewUpload(nullptr);
                         (void)Automation::tapText("上传完成");
                     },
                     [] {
                         auto upload = walkVisible<ReportUploadViewController>();
                         // Both reports must be listed on the uploaded tab.
                         return upload && upload->showType() == ReportUploadViewController::kUploadedTab &&
                                upload->recordList.size() == 2;
                     },
                     {}});
    return steps;
}

}  // namespace tvapp::entry
