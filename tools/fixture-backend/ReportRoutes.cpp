/*
 * Serves the report endpoints and their fault plan, with all state behind mutex_. Block uploads
 * are appended to one file per fid under dir_/blocks, named by the SHA-1 of the fid, with a ".fid"
 * sidecar holding the fid itself. Record forms go into records_, which is saved to records.json
 * after every accepted form. Control "plan" entries are matched by takeFault() against request
 * counters kept per route and fid. BlockVisit wraps every block request to apply the pace and to
 * count requests of one fid that are in the backend at the same time.
 */
#include "tools/fixture-backend/ReportRoutes.h"

#include <chrono>
#include <climits>
#include <fstream>
#include <thread>

#include "platform/crypto/Digest.h"
#include "src/common/json/JSONDeserializing.h"
#include "tools/fixture-backend/Replies.h"

namespace tools::fixture {

namespace fs = std::filesystem;
using platform::Array;
using platform::Dictionary;
using platform::DictRef;
using platform::Value;
using tvapp::test::TestRequest;
using tvapp::test::TestResponse;

namespace {

// A list page holds at most 10 reports, drawn from 19 made-up ones (indices 0 to 18).
constexpr int kReportPageSize = 10;
constexpr int kReportListTotal = 19;
constexpr const char* kRecordsFile = "records.json";

TestResponse reportErrorPage() {
    return TestResponse::text("<html><body><h1>500 Internal Server Error</h1></body></html>", 500,
                              "text/html; charset=utf-8");
}

}  // namespace

class ReportRoutes::BlockVisit {
public:
    // The count rises, and any overlap is noted, before the pace's sleep. The sleep runs with
    // mutex_ released, so with a 200 ms pace two requests of one fid are inside at once, and the
    // second adds 1 to overlaps_.
    BlockVisit(ReportRoutes& routes, std::string fid) : routes_(routes), fid_(std::move(fid)) {
        int pace = 0;
        {
            std::lock_guard<std::mutex> lock(routes_.mutex_);
            if (++routes_.inBackend_[fid_] > 1) ++routes_.overlaps_;
            pace = routes_.paceMs_;
        }
        if (pace > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pace));
    }
    // This runs only after block() has built its reply, because answer() keeps the visit alive
    // across that call. The fid's entry stays in the map at zero.
    ~BlockVisit() {
        std::lock_guard<std::mutex> lock(routes_.mutex_);
        --routes_.inBackend_[fid_];
    }
    BlockVisit(const BlockVisit&) = delete;
    BlockVisit& operator=(const BlockVisit&) = delete;

private:
    ReportRoutes& routes_;
    std::string fid_;
};

ReportRoutes::ReportRoutes(std::string storeDir) : dir_(std::move(storeDir)) {
    std::error_code ec;
    // The blocks directory must exist before the first append. An error here is ignored, and the
    // records are loaded from whatever records.json holds.
    fs::create_directories(dir_ / "blocks", ec);
    loadRecords();
}

std::optional<TestResponse> ReportRoutes::answer(const std::string& endpoint, const TestRequest& request,
                                                 const DictRef& query, const DictRef& formFields) {
    if (endpoint == "/mod/ugc/block.php") {
        // The visit starts before block() takes mutex_. Pacing and counting therefore also apply
        // to a request with no fid, which block() then refuses.
        BlockVisit visit(*this, query->get("fid").str());
        return block(request, query);
    }
    // Any non-POST to /mod/ugc counts as a list request for fault planning, before mod=report is
    // checked. List and category faults never name a fid, so their counters are per route only.
    const bool isList = endpoint == "/mod/ugc" && request.method != "POST";
    if (endpoint == "/mod/ugc/category.php" || isList) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (auto fault = takeFault(isList ? "list" : "category", "")) {
            if (fault->fault == "500") return reportErrorPage();
            // A planned reply here always goes out as HTML with status 200, whatever status the
            // plan named.
            if (fault->fault == "reply") return TestResponse::text(fault->body, 200, "text/html");
        }
    }
    if (endpoint == "/mod/ugc/category.php")
        return jsonReply(Value(
            Dictionary::of({{"list", Value(Array::of({Value(Dictionary::of({{"name", "交通"}, {"value", 1}})),
                                                      Value(Dictionary::of({{"name", "民生"}, {"value", 2}})),
                                                      Value(Dictionary::of({{"name", "天气"}, {"value", 3}}))}))}})));
    if (endpoint == "/mod/ugc/statis.php") return jsonReply(Value(Dictionary::of({{"status", 1}})));
    if (endpoint == "/mod/ugc" && query->get("mod").str() == "report") {
        if (request.method == "POST") return form(formFields);
        return list(query);
    }
    return std::nullopt;
}

fs::path ReportRoutes::storePath(const std::string& fid) const {
    // The store name is the SHA-1 hex of the fid, so any fid text maps to one flat file name
    // inside blocks.
    return dir_ / "blocks" / platform::crypto::sha1Hex(fid);
}

uint64_t ReportRoutes::storedSize(const std::string& fid) const {
    std::error_code ec;
    auto size = fs::file_size(storePath(fid), ec);
    return ec ? 0 : size;
}

uint64_t ReportRoutes::append(const std::string& fid, std::string_view bytes) const {
    const fs::path path = storePath(fid);
    // The sidecar is written once and is how state() gets the fid back from the hashed name. Each
    // ofstream here is a temporary destroyed at the end of its statement, so the bytes are flushed
    // and the file is closed before storedSize() reads the new length.
    if (!fs::exists(path.string() + ".fid")) std::ofstream(path.string() + ".fid", std::ios::binary) << fid;
    std::ofstream(path, std::ios::binary | std::ios::app)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return storedSize(fid);
}

std::optional<ReportRoutes::PlannedFault> ReportRoutes::takeFault(const std::string& route, const std::string& fid) {
    // Every call advances the route|fid counter, whether or not a fault matches. plan_ is searched
    // in order and the first matching entry wins. With nth=2, every=3, count=2 the entry covers
    // requests 2 and 5. An entry with no fid matches any fid, but against that fid's own count.
    // Callers hold mutex_.
    const int n = ++counts_[route + "|" + fid];
    for (const PlannedFault& f : plan_)
        if (f.route == route && (f.fid.empty() || f.fid == fid) && n >= f.first && n <= f.last &&
            (n - f.first) % f.every == 0)
            return f;
    return std::nullopt;
}

TestResponse ReportRoutes::block(const TestRequest& request, const DictRef& query) {
    const std::string fid = query->get("fid").str();
    // A request with no fid is refused with status 0 before any counter moves, so it uses up no
    // planned fault.
    if (fid.empty()) return jsonReply(Value(Dictionary::of({{"status", 0}, {"msg", "缺少文件编号"}})));
    std::lock_guard<std::mutex> lock(mutex_);
    auto fault = takeFault("block", fid);
    const std::string& body = request.body;
    auto offsetReply = [&](uint64_t offset) {
        return jsonReply(Value(Dictionary::of({{"offset", static_cast<long long>(offset)}})));
    };
    if (!fault) return offsetReply(append(fid, body));
    const std::string& kind = fault->fault;
    if (kind == "500") return reportErrorPage();
    if (kind == "replyonly") return TestResponse::text(fault->body, fault->status, "application/json");
    if (kind == "drop" || kind == "holdpartial") {
        // drop stores the first k bytes only with keep=1; holdpartial always stores them. min()
        // keeps k inside the body, so k=10 on a 4-byte body stores all 4 bytes.
        if (fault->keep || kind == "holdpartial")
            append(fid, std::string_view(body).substr(0, std::min(fault->k, body.size())));
        return TestResponse::withFault(kind == "drop" ? TestResponse::Fault::CloseWithoutReply
                                                      : TestResponse::Fault::NoReply);
    }
    // Every remaining kind stores the whole body first, and the offset is the store's size after
    // this append.
    const uint64_t offset = append(fid, body);
    if (kind == "storeclose") return TestResponse::withFault(TestResponse::Fault::CloseWithoutReply);
    if (kind == "reset") {
        TestResponse r = offsetReply(offset);
        r.fault = TestResponse::Fault::ResetAfterHeaders;
        return r;
    }
    if (kind == "hold") return TestResponse::withFault(TestResponse::Fault::NoReply);
    if (kind == "reply") return TestResponse::text(fault->body, fault->status, "application/json");
    // The body is appended a second time and the size after both appends is reported. For example,
    // 100 bytes already stored plus a 50-byte body answers 200.
    if (kind == "dup") return offsetReply(append(fid, body));
    // A kind not named above falls through to the normal offset reply, with the body stored.
    TestResponse r = offsetReply(offset);
    if (kind == "slow") {
        r.fault = TestResponse::Fault::SlowDrip;
        r.dripBytes = 2;
        r.dripDelayMs = 20;
    }
    return r;
}

TestResponse ReportRoutes::form(const DictRef& fields) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The form route has a single counter. 500, drop and reset end the request before anything is
    // stored, and they do not use up a pending rejection.
    auto fault = takeFault("form", "");
    if (fault && fault->fault == "500") return reportErrorPage();
    if (fault && fault->fault == "drop") return TestResponse::withFault(TestResponse::Fault::CloseWithoutReply);
    if (fault && fault->fault == "reset") return TestResponse::withFault(TestResponse::Fault::ResetAfterHeaders);
    if (rejectForms_ > 0) {
        --rejectForms_;
        return jsonReply(Value(Dictionary::of({{"status", 0}, {"msg", "报料被拒绝"}})));
    }
    int id = 0;
    // A form matching an earlier record in all five fields gets that record's id back. Records are
    // never removed, so at most one record carries each id.
    for (const Value& r : *records_) {
        bool same = true;
        for (const char* key : {"uid", "pubdate", "pic", "video", "content"}) same = same && r[key] == fields->get(key);
        if (same) {
            id = r["id"].intValue();
            ++duplicates_;
            break;
        }
    }
    if (id == 0) {
        // New ids follow the record count: the first record gets 1001 and the third gets 1003.
        id = 1000 + static_cast<int>(records_->count()) + 1;
        DictRef record = fields->mutableCopy();
        record->set("id", id);
        records_->add(Value(record));
    }
    // Records are saved for duplicates as well, because duplicates_ is written alongside them.
    saveRecords();
    TestResponse accepted =
        jsonReply(Value(Dictionary::of({{"status", 1}, {"param", Value(Dictionary::of({{"id", id}}))}})));
    // storeclose, hold and reply take effect only after the record is stored and saved, so a
    // resent form is found as a duplicate.
    if (fault && fault->fault == "storeclose") return TestResponse::withFault(TestResponse::Fault::CloseWithoutReply);
    if (fault && fault->fault == "hold") return TestResponse::withFault(TestResponse::Fault::NoReply);
    if (fault && fault->fault == "reply") return TestResponse::text(fault->body, fault->status, "application/json");
    return accepted;
}

// One made-up report of the list; odd ones carry "id" as a number and null fields.
Value ReportRoutes::listItem(int i) const {
    DictRef d = Dictionary::make();
    if (i % 2) {
        d->set("id", 500 + i);
        d->set("addr", Value::null());
    } else {
        d->set("sid", std::to_string(500 + i));
        d->set("addr", "长安街" + std::to_string(i) + "号");
    }
    d->set("title", "报料 " + std::to_string(i));
    d->set("content", "内容 " + std::to_string(i));
    d->set("type", 1 + i % 3);
    d->set("username", "网友" + std::to_string(i));
    d->set("pubdate", "2026-01-02 03:04:05 +0000");
    d->set("pic", origin_ + "/pic/report-" + std::to_string(i) + ".png");
    // Indices 0, 4, 8, 12 and 16 carry a video, with a duration of 60 + 7i; for i=4 that is 88.
    if (i % 4 == 0) {
        d->set("video", origin_ + "/video/report-" + std::to_string(i) + ".mp4");
        d->set("duration", 60 + i * 7);
    }
    d->set("lat", 39.9 + i * 0.01);
    d->set("lng", 116.4 + i * 0.01);
    d->set("views", i * 3);
    return Value(d);
}

TestResponse ReportRoutes::list(const DictRef& query) const {
    // The type filter applies before the offset skip. With type=2 the matches are i=1, 4, 7, 10,
    // 13, 16, and offset=4 yields i=13 and 16. With no type, offset=10 yields nine items, and an
    // offset of 19 or more yields an empty list.
    const int offset = std::max(0, query->get("offset").intValue());
    const int type = query->get("type").intValue();
    auto items = Array::make();
    int matched = 0;
    // The scan stops as soon as a page is full, so later items are never built.
    for (int i = 0; i < kReportListTotal && static_cast<int>(items->count()) < kReportPageSize; ++i) {
        Value item = listItem(i);
        if (type > 0 && item["type"].intValue() != type) continue;
        if (matched++ >= offset) items->add(item);
    }
    return jsonReply(Value(Dictionary::of({{"list", Value(items)}})));
}

void ReportRoutes::loadRecords() {
    Value stored = common::json::deserializing::mutableObjectFromJSONString(readFileBytes(dir_ / kRecordsFile));
    // A missing or unreadable records.json reads as empty text. Anything without a "records" array
    // starts a fresh list.
    records_ = stored.isDictionary() && stored["records"].isArray() ? stored["records"].array() : Array::make();
    duplicates_ = stored["duplicates"].intValue();
}

void ReportRoutes::saveRecords() const {
    // The records are written to a temporary file and renamed over records.json, so the file is
    // replaced in one step rather than rewritten in place. Write and rename errors are not
    // reported.
    const fs::path tmp = dir_ / (std::string(kRecordsFile) + ".tmp");
    std::ofstream(tmp, std::ios::binary | std::ios::trunc)
        << jsonText(Value(Dictionary::of({{"records", Value(records_)}, {"duplicates", duplicates_}})));
    std::error_code ec;
    fs::rename(tmp, dir_ / kRecordsFile, ec);
}

std::string ReportRoutes::state() const {
    DictRef files = Dictionary::make();
    std::error_code ec;
    // Only block stores are listed, each keyed by the fid from its sidecar, with size and MD5
    // taken from a full read of the store. A missing blocks directory gives an empty "files"
    // object through the error code.
    for (const auto& entry : fs::directory_iterator(dir_ / "blocks", ec)) {
        if (entry.path().extension() == ".fid") continue;
        const std::string fid = readFileBytes(entry.path().string() + ".fid");
        const std::string bytes = readFileBytes(entry.path());
        files->set(fid, Value(Dictionary::of({{"size", static_cast<long long>(bytes.size())},
                                              {"md5", platform::crypto::md5Hex(bytes)}})));
    }
    return jsonText(Value(Dictionary::of({{"records", Value(records_)},
                                          {"duplicates", duplicates_},
                                          {"overlaps", overlaps_},
                                          {"files", Value(files)}})));
}

TestResponse ReportRoutes::control(const std::string& command, const DictRef& q) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (command == "plan") {
        PlannedFault f;
        f.route = q->get("route").str();
        f.fid = q->get("fid").str();
        f.fault = q->get("fault").str();
        f.body = q->get("body").str();
        // nth and every are raised to at least 1, and the status defaults to 200. last follows
        // from the count: nth=3, every=2, count=3 gives last=7, covering requests 3, 5 and 7.
        // Every above 1 with no count runs without end; otherwise the entry covers only request
        // nth.
        f.first = std::max(1, q->get("nth").intValue());
        f.every = std::max(1, q->get("every").intValue());
        if (q->has("status")) f.status = q->get("status").intValue();
        if (f.every > 1 && !q->has("count")) {
            f.last = INT_MAX;
        } else {
            const int count = std::max(1, q->has("count") ? q->get("count").intValue() : 1);
            f.last = f.first + (count - 1) * f.every;
        }
        f.k = static_cast<size_t>(std::max(0, q->get("k").intValue()));
        f.keep = q->get("keep").intValue() != 0;
        plan_.push_back(f);
        return jsonReply(Value(Dictionary::of({{"status", 1}})));
    }
    if (command == "clearplan") {
        // The request counts restart from zero, so later plans count from the next request.
        // Records, duplicates, pending rejections and block stores stay as they are.
        plan_.clear();
        counts_.clear();
        paceMs_ = 0;
        overlaps_ = 0;
    } else if (command == "pace") {
        paceMs_ = std::max(0, q->get("ms").intValue());
    } else if (command == "reject") {
        rejectForms_ = q->get("n").intValue();
    } else if (command == "wipe") {
        std::error_code ec;
        // This removes the block stores and their sidecars, but records.json and the counters are
        // left alone.
        fs::remove_all(dir_ / "blocks", ec);
        fs::create_directories(dir_ / "blocks", ec);
    } else if (command == "state") {
        return TestResponse::text(state(), 200, "application/json");
    } else if (command == "file") {
        // An unknown fid answers an empty body with status 200.
        return TestResponse::text(readFileBytes(storePath(q->get("fid").str())), 200, "application/octet-stream");
    } else {
        return TestResponse::text("unknown report control", 404);
    }
    return jsonReply(Value(Dictionary::of({{"status", 1}})));
}

}  // namespace tools::fixture
