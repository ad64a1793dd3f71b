// The media store against the SQLite C API running the same statements on a file of its own:
// a 10-item page inserted in one transaction, and a 200-row group read row by row
// ("LIMIT ?,1" per row, the list columns without content and metadata), as the list screens
// do. A summary line gives each pair's ratio.
#include <sqlite3.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/support/BenchMachine.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "src/app/core/Dao.h"
#include "src/app/media/Media.h"

namespace {

using app::media::Media;
using platform::Value;

constexpr const char* kInsertSql =
    "INSERT INTO media (gid, sid,cateid,catename,author,title,bigpic,pic,note,pubdate, intro, content, area, score, "
    "views, mp4,m3u8,url,metadata) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
// LIMIT ?,1 skips `?` rows and returns one, so offset i is the i-th row of the group by id. The
// columns are numbered from 0 (id, gid, cateid, catename, author, sid, title…), which puts the
// title at column 6.
constexpr const char* kReadSql =
    "SELECT id, gid,cateid,catename,author, sid,title,bigpic,pic,pubdate,note, intro, area, score, views, "
    "mp4,m3u8,url,data1,data2,data3,data4,data5 FROM media WHERE gid=? ORDER BY id ASC LIMIT ?,1";
constexpr const char* kReadGroup = "bench-read-group";
// A 200-row group is filled as twenty 10-item pages.
constexpr int kPageSize = 10;
constexpr int kGroupSize = 200;

// One list item as the backend sends it.
platform::DictRef benchItem(int i) {
    // The index goes into every identifying text field so that rows differ; intro is 160 and
    // content 2000 characters, so the inserts carry a realistic amount of text.
    const std::string n = std::to_string(i);
    return platform::Dictionary::of(
        {{"id", i},
         {"sid", "s" + n},
         {"cateid", "4"},
         {"catename", "体育"},
         {"author", "记者"},
         {"title", "标题 " + n + " 市民关心的一件事"},
         {"bigpic", "http://img.example.test/big/" + n + ".jpg"},
         {"pic", "http://img.example.test/pic/" + n + ".jpg"},
         {"note", "短评"},
         {"pubdate", "2026-12-12 08:00"},
         {"intro", std::string(160, 'i')},
         {"content", std::string(2000, 'c')},
         {"area", "本市"},
         {"score", 4.5},
         {"views", 1200 + i},
         {"mp4", "http://v.example.test/" + n + ".mp4"},
         {"m3u8", "http://v.example.test/" + n + ".m3u8"},
         {"url", "http://www.example.test/a/" + n},
         {"metadata", Value(platform::Dictionary::of({{"duration", 95.5}, {"vcount", 2}}))}});
}

// Items numbered first through first+9.
platform::ArrayRef benchPage(int first) {
    platform::ArrayRef page = platform::Array::make();
    for (int i = 0; i < kPageSize; ++i) page->add(Value(benchItem(first + i)));
    return page;
}

// A store rooted in a fresh temporary folder, and a raw C connection on a second file with
// the same schema.
struct BenchFixture {
    std::string root;
    sqlite3* raw = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* read = nullptr;

    BenchFixture() {
        // The folder name carries the process id, so two runs at the same time use separate files.
        root = (std::filesystem::temp_directory_path() / ("bench_media_" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(root);
        platform::Paths::setRoot(root);
        platform::Bundle::setResourcesDirectory(TVAPP_RESOURCES_DIR);
        // A failed set-up is only printed; the benchmarks then report their own failures.
        if (!app::core::Dao::setup()) std::fprintf(stderr, "store set-up failed\n");
        sqlite3_open((root + "/raw.sqlite").c_str(), &raw);
        // The raw file gets the store's own media statements, so both sides run on the same table
        // and indexes.
        sqlite3_exec(raw, schema().c_str(), nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(raw, kInsertSql, -1, &insert, nullptr);
        sqlite3_prepare_v2(raw, kReadSql, -1, &read, nullptr);
    }
    ~BenchFixture() {
        // Statements are finalized before the connection is closed, since SQLite will not close a
        // connection that still has live statements.
        sqlite3_finalize(insert);
        sqlite3_finalize(read);
        sqlite3_close(raw);
        app::core::Dao::resetForTesting();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    // The store's own media statements, read back from the store's file.
    static std::string schema() {
        // group_concat joins every stored statement of the media table with ';', and a trailing
        // ';' ends the last one; with none it yields just ";".
        auto db = app::core::Dao::db();
        return db->stringForQuery("SELECT group_concat(sql, ';') FROM sqlite_master WHERE tbl_name='media'")
                   .value_or("") +
               ";";
    }
};

BenchFixture& fixture() {
    // Built on the first benchmark that needs it and torn down at program exit.
    static BenchFixture f;
    return f;
}

// Keyed by the name of the benchmark function, for the summary lines in main.
std::map<std::string, double> benchTimes;  // mean real time per iteration, ns

// Each iteration inserts the same ten items again under "bench-insert", so the table grows as the
// benchmark runs; a count other than 10 stops the run.
void BM_StoreInsertPage(benchmark::State& state) {
    fixture();
    const platform::ArrayRef page = benchPage(0);
    for (auto _ : state) {
        if (Media::addMedias(page, "bench-insert") != kPageSize) {
            state.SkipWithError("insert failed");
            break;
        }
    }
}

void bindText(sqlite3_stmt* st, int index, const Value& v) {
    // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes before the call returns; a
    // value that is not a string is bound as NULL.
    if (v.isString()) sqlite3_bind_text(st, index, v.str().data(), static_cast<int>(v.str().size()), SQLITE_TRANSIENT);
    else sqlite3_bind_null(st, index);
}

// The same page through the C API, from the same item dictionaries (metadata as JSON text).
void BM_CApiInsertPage(benchmark::State& state) {
    // Binds the same items into the raw statement, with the metadata as fixed JSON text rather
    // than encoded from the dictionary.
    BenchFixture& f = fixture();
    const platform::ArrayRef page = benchPage(0);
    const char* textKeys[] = {"sid", "cateid", "catename", "author", "title",   "bigpic",
                              "pic", "note",   "pubdate",  "intro",  "content", "area"};
    const std::string metadata = R"({"duration":95.5,"vcount":2})";
    for (auto _ : state) {
        // BEGIN and COMMIT wrap the ten rows, so the page is one transaction, as the store's
        // insert is.
        sqlite3_exec(f.raw, "BEGIN;", nullptr, nullptr, nullptr);
        int inserted = 0;
        for (const Value& item : *page) {
            // The statement is reset before each row, so it can be bound and stepped again.
            sqlite3_reset(f.insert);
            sqlite3_bind_text(f.insert, 1, "bench-insert", -1, SQLITE_STATIC);
            int i = 2;
            // The twelve text keys fill indexes 2 through 13, which leaves i at 14 for score.
            for (const char* key : textKeys) bindText(f.insert, i++, item[key]);
            sqlite3_bind_double(f.insert, i++, item["score"].doubleValue());
            sqlite3_bind_int64(f.insert, i++, item["views"].longLongValue());
            bindText(f.insert, i++, item["mp4"]);
            bindText(f.insert, i++, item["m3u8"]);
            bindText(f.insert, i++, item["url"]);
            sqlite3_bind_text(f.insert, i++, metadata.data(), static_cast<int>(metadata.size()), SQLITE_STATIC);
            if (sqlite3_step(f.insert) == SQLITE_DONE) ++inserted;
        }
        sqlite3_exec(f.raw, "COMMIT;", nullptr, nullptr, nullptr);
        if (inserted != kPageSize) {
            state.SkipWithError("C insert failed");
            break;
        }
    }
}

// Fills the read group once: when the store already holds 200 rows for it, nothing is done again.
// Otherwise it adds twenty pages through the store, then copies those rows into the raw file in id
// order, so offset i names the same item in both files.
bool fillReadGroups() {
    BenchFixture& f = fixture();
    if (Media::getMediaCount(kReadGroup) == kGroupSize) return true;
    for (int first = 0; first < kGroupSize; first += kPageSize) {
        const platform::ArrayRef page = benchPage(first);
        if (Media::addMedias(page, kReadGroup) != kPageSize) return false;
    }
    const std::string columns =
        "gid,sid,cateid,catename,author,title,bigpic,pic,note,pubdate,intro,content,area,score,views,mp4,m3u8,url,"
        "metadata,data1,data2,data3,data4,data5,data6";
    // The store's file is attached to the raw connection for the copy and detached afterwards.
    const std::string copy = std::string("ATTACH '") + app::core::Dao::databasePath() +
                             "' AS store; INSERT INTO media (" + columns + ") SELECT " + columns +
                             " FROM store.media WHERE gid='" + kReadGroup + "' ORDER BY id; DETACH store;";
    char* message = nullptr;
    const bool copied = sqlite3_exec(f.raw, copy.c_str(), nullptr, nullptr, &message) == SQLITE_OK;
    if (!copied) std::fprintf(stderr, "copy into the C API's file failed: %s\n", message ? message : "?");
    // sqlite3_free accepts a null pointer, so it is called whether or not a message was set.
    sqlite3_free(message);
    return copied;
}

// Reads offsets 0 to 199 one row at a time and sums the title lengths; the sum keeps the work from
// being dropped, and zero means no row was read.
void storeReadGroup(benchmark::State& state) {
    // After SkipWithError the benchmark loop runs no iterations.
    if (!fillReadGroups()) state.SkipWithError("could not fill the group");
    for (auto _ : state) {
        size_t titles = 0;
        for (int i = 0; i < kGroupSize; ++i) {
            app::media::MediaRef m = Media::getMediaAtIndex(i, kReadGroup);
            if (m && m->title()) titles += m->title()->size();
        }
        benchmark::DoNotOptimize(titles);
        if (titles == 0) {
            state.SkipWithError("nothing read");
            break;
        }
    }
}

void BM_StoreReadGroup(benchmark::State& state) { storeReadGroup(state); }

// The same with the connection keeping its prepared statements (off by default): most of the
// store's extra time per row is preparing the statement again.
void BM_StoreReadGroupCachedStatements(benchmark::State& state) {
    const auto db = app::core::Dao::db();
    // Caching is switched off again after the run, so the other benchmarks see the default.
    db->setShouldCacheStatements(true);
    storeReadGroup(state);
    db->setShouldCacheStatements(false);
}

// Each row read into owned strings, as a record would hold them.
void BM_CApiReadGroup(benchmark::State& state) {
    BenchFixture& f = fixture();
    if (!fillReadGroups()) state.SkipWithError("could not fill the group");
    for (auto _ : state) {
        size_t titles = 0;
        for (int i = 0; i < kGroupSize; ++i) {
            // Each row resets the statement and binds the group and the offset afresh, which is
            // the per-row work of the list screens.
            sqlite3_reset(f.read);
            sqlite3_bind_text(f.read, 1, kReadGroup, -1, SQLITE_STATIC);
            sqlite3_bind_int(f.read, 2, i);
            // An offset without a row is skipped rather than counted as a failure.
            if (sqlite3_step(f.read) != SQLITE_ROW) continue;
            std::vector<std::string> texts;
            for (int c = 0; c < sqlite3_column_count(f.read); ++c) {
                const unsigned char* t = sqlite3_column_text(f.read, c);
                // A NULL column becomes an empty string; `sqlite3_column_bytes`, called after the
                // text, gives its length.
                texts.emplace_back(t ? reinterpret_cast<const char*>(t) : "",
                                   static_cast<size_t>(sqlite3_column_bytes(f.read, c)));
            }
            // Column 6 is the title in kReadSql's column order.
            titles += texts[6].size();
        }
        benchmark::DoNotOptimize(titles);
        if (titles == 0) {
            state.SkipWithError("nothing read");
            break;
        }
    }
}

// Times are reported in microseconds per iteration.
BENCHMARK(BM_StoreInsertPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CApiInsertPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StoreReadGroup)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StoreReadGroupCachedStatements)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CApiReadGroup)->Unit(benchmark::kMicrosecond);

// Console output as usual, while also keeping each benchmark's mean real time per iteration for
// main's summary.
class BenchSummary : public benchmark::ConsoleReporter {
public:
    explicit BenchSummary(OutputOptions options) : ConsoleReporter(options) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.iterations == 0 || run.error_occurred) continue;
            // Everything after the first '/' is dropped, so the key matches the names that main
            // looks up; a later run with the same key overwrites the earlier one.
            const std::string name = run.benchmark_name().substr(0, run.benchmark_name().find('/'));
            // The accumulated time is in seconds for all iterations: 0.5 s over 2000 iterations
            // gives 250000 ns, which main shows as 250 us.
            benchTimes[name] = run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Makes this thread the main thread before any store call.
    platform::RunLoop::main();  // this thread is the main thread
    benchmark::Initialize(&argc, argv);
    const auto loadAtStart = bench_support::machineLoad();
    bench_support::printMachineLoad("at start", loadAtStart);
    BenchSummary reporter(bench_support::consoleOptions(argc, argv));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A benchmark that did not run reads as 0, and its summary line is left out.
    auto us = [](const char* name) { return benchTimes.count(name) ? benchTimes[name] / 1000 : 0.0; };
    auto line = [&](const char* what, const char* ours, const char* theirs) {
        // A ratio above 1 means the store took longer than the C API.
        if (us(ours) > 0 && us(theirs) > 0)
            std::printf("%s: store %.1f us, SQLite C API %.1f us, ratio %.2fx\n", what, us(ours), us(theirs),
                        us(ours) / us(theirs));
    };
    line("insert a 10-item page   ", "BM_StoreInsertPage", "BM_CApiInsertPage");
    line("read a 200-row group    ", "BM_StoreReadGroup", "BM_CApiReadGroup");
    line("  with cached statements", "BM_StoreReadGroupCachedStatements", "BM_CApiReadGroup");
    // The load at start and at end frames the figures, since a busy machine skews them.
    bench_support::printMachineLoadAtStartAndEnd(loadAtStart);
    benchmark::Shutdown();
    return 0;
}
