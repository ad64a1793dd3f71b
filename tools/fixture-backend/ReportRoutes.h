#pragma once
// The report endpoints of the fixture backend, with their own fault plan.
//
//   GET|POST /mod/ugc/block.php?fid=F&uid&username&ukey   appends the body to the store of F
//            (a file named by the SHA-1 of F, kept across restarts) and answers {"offset": size}
//   POST     /mod/ugc?mod=report                           the record form: {"status":1,
//            "param":{"id":N}}; a form whose uid, pubdate, pic, video and content repeat an
//            earlier one answers that record's id and counts a duplicate
//   GET      /mod/ugc?mod=report&offset&type[&loc]         pages of 10 reports (19 in all); their
//            pictures are the server's own "/pic/report-N.png", every fourth one has a video
//   GET      /mod/ugc/category.php?mod=report              the categories
//   GET      /mod/ugc/statis.php?id&action                 a StatusReply
//
// Control paths (under /_fixture/report/):
//   plan?route=block|form|list|category&nth=N[&count=C][&every=E][&fid=F]&fault=X[&k=K][&keep=1]
//        [&body=TEXT][&status=S]
//        the N-th (to N+C-1-th) request of the route (for blocks: of each fid, or of fid F)
//        meets fault X; with every=E the N-th, N+E-th, ... (C of them, all when no count):
//        drop (k body bytes stored when keep=1, then the connection closes unanswered),
//        storeclose (stored, then closed unanswered), reset (stored, reset after the head),
//        500 (an HTML error page, nothing stored), slow (stored, reply dripped), reply
//        (stored, answered with TEXT as the body and status S, 200 by default), replyonly
//        (as reply, nothing stored), dup (the body appended twice), hold (stored, never
//        answered), holdpartial (k body bytes stored, never answered: a sender that died
//        mid-body); the form route takes drop, reset, 500, storeclose, hold and reply (the
//        record stored, then TEXT); the list and category routes take 500 and reply
//   pace?ms=M (each block request is answered M ms after it arrived; two requests of one fid
//        in the backend at once count in "overlaps"), clearplan (also ends the pace),
//        reject?n=N (the next N forms are refused), wipe (drops every block store),
//   state (JSON: "records", "duplicates", "overlaps", "files" {fid: {"size", "md5"}}),
//   file?fid=F (bytes)
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "tools/httpserver/HttpTestServer.h"

namespace tools::fixture {

class ReportRoutes {
public:
    // `storeDir` holds the block stores and the records; made when missing.
    explicit ReportRoutes(std::string storeDir);
    // The server's "http://127.0.0.1:PORT", for the addresses the lists hand out.
    void setOrigin(std::string origin) { origin_ = std::move(origin); }

    // The answer for an endpoint below the base path, or none when it is not a report one.
    std::optional<tvapp::test::TestResponse> answer(const std::string& endpoint,
                                                    const tvapp::test::TestRequest& request,
                                                    const platform::DictRef& query, const platform::DictRef& form);
    // A control path below "/_fixture/report/".
    tvapp::test::TestResponse control(const std::string& command, const platform::DictRef& query);

private:
    struct PlannedFault {
        std::string route, fid, fault, body;
        int first = 0, last = 0, every = 1;
        int status = 200;
        size_t k = 0;
        bool keep = false;
    };
    // Counts the request of `fid` in the backend for its lifetime (overlaps noted), after the
    // pace's wait.
    class BlockVisit;

    tvapp::test::TestResponse block(const tvapp::test::TestRequest& request, const platform::DictRef& query);
    tvapp::test::TestResponse form(const platform::DictRef& form);
    tvapp::test::TestResponse list(const platform::DictRef& query) const;
    platform::Value listItem(int i) const;
    std::optional<PlannedFault> takeFault(const std::string& route, const std::string& fid);
    std::filesystem::path storePath(const std::string& fid) const;
    uint64_t append(const std::string& fid, std::string_view bytes) const;
    uint64_t storedSize(const std::string& fid) const;
    void loadRecords();
    void saveRecords() const;
    std::string state() const;

    std::filesystem::path dir_;
    std::string origin_ = "http://127.0.0.1";
    std::mutex mutex_;  // guards everything below, and the files under dir_
    std::vector<PlannedFault> plan_;
    std::map<std::string, int> counts_;        // requests seen per route and fid
    std::map<std::string, std::string> fids_;  // store name -> fid, for the state report
    platform::ArrayRef records_;
    int duplicates_ = 0;
    int rejectForms_ = 0;
    int paceMs_ = 0;
    std::map<std::string, int> inBackend_;  // block requests of each fid being answered
    int overlaps_ = 0;
};

}  // namespace tools::fixture
