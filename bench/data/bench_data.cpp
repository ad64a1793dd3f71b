// Data libraries against the libraries a Linux developer would call directly.
//   SQLite: 100,000-row inserts and selects, our layer vs the C API.
//   Regex: a cached match and a replacement vs ICU uregex with a pre-compiled pattern.
//   Base64: vs OpenSSL EVP_EncodeBlock / EVP_DecodeBlock.
//   Gzip: vs zlib deflate / inflate with the same parameters.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <sqlite3.h>
#include <unicode/uregex.h>
#include <unicode/ustring.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "bench/support/BenchMachine.h"
#include "src/common/regex/RegexAdditions.h"
#include "src/common/sqldb/SqlDatabase.h"
#include "src/common/sqldb/SqlResultSet.h"
#include "src/common/utils/Base64Codec.h"
#include "src/common/utils/GzipCompressor.h"
#include "src/common/utils/GzipDecompressor.h"

namespace {

// Every SQLite benchmark inserts or selects this many rows, and items processed are counted in
// rows.
constexpr int kRows = 100000;
// id is an integer primary key, so the insert omits it and SQLite assigns 1, 2, 3 and so on.
const char* kCreate = "create table media (id integer primary key, gid text, title text, score real)";
const char* kInsert = "insert into media (gid, title, score) values (?, ?, ?)";
const char* kSelect = "select id, gid, title, score from media";

// Distinct per row, so each insert binds a different title.
std::string titleFor(int i) { return "News item number " + std::to_string(i) + " about the weather"; }

// ------------------------------------------------------------------------------ SQLite

void BM_Sql_Insert_Layer(benchmark::State& state) {
    // Arg 1 runs with statement caching on and 0 with it off, so the layer is measured both ways.
    const bool cache = state.range(0) != 0;
    std::vector<std::string> titles;
    // Titles are built before timing, so string formatting is not counted.
    for (int i = 0; i < kRows; ++i) titles.push_back(titleFor(i));
    for (auto _ : state) {
        auto db = common::sqldb::SqlDatabase::databaseWithPath(std::nullopt);
        db->open();
        db->setShouldCacheStatements(cache);
        db->executeUpdate(kCreate);
        // All rows go in one transaction, so there is one commit rather than one per row.
        db->beginTransaction();
        for (int i = 0; i < kRows; ++i) db->executeUpdate(kInsert, "news", titles[i], i * 0.5);
        db->commit();
        // Using the last rowid keeps the inserts from being optimized away.
        benchmark::DoNotOptimize(db->lastInsertRowId());
    }
    // kRows items per iteration, so the reported rate is rows per second.
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Sql_Insert_Layer)->Arg(1)->Arg(0)->ArgName("cached")->Unit(benchmark::kMillisecond);

void BM_Sql_Insert_CApi(benchmark::State& state) {
    // Arg 1 prepares the insert once and resets it per row. Arg 0 prepares and finalizes a
    // statement for every row, matching the layer's two cache settings.
    const bool prepareOnce = state.range(0) != 0;
    std::vector<std::string> titles;
    for (int i = 0; i < kRows; ++i) titles.push_back(titleFor(i));
    for (auto _ : state) {
        sqlite3* db = nullptr;
        // A new in-memory database each iteration, so every run starts with an empty table.
        sqlite3_open(":memory:", &db);
        sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr);
        // One exclusive transaction around all inserts, committed once below.
        sqlite3_exec(db, "BEGIN EXCLUSIVE TRANSACTION;", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        if (prepareOnce) sqlite3_prepare_v2(db, kInsert, -1, &st, nullptr);
        for (int i = 0; i < kRows; ++i) {
            if (!prepareOnce) sqlite3_prepare_v2(db, kInsert, -1, &st, nullptr);
            // SQLITE_TRANSIENT makes SQLite copy the bound text before the call returns. 4 is the
            // byte length of news.
            sqlite3_bind_text(st, 1, "news", 4, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, titles[i].data(), static_cast<int>(titles[i].size()), SQLITE_TRANSIENT);
            sqlite3_bind_double(st, 3, i * 0.5);
            sqlite3_step(st);
            // Reset returns the statement to its start for the next row. The next row's binds
            // replace the old values.
            if (prepareOnce) sqlite3_reset(st);
            else sqlite3_finalize(st);
        }
        if (prepareOnce) sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT TRANSACTION;", nullptr, nullptr, nullptr);
        // A fresh database with auto-assigned ids, so this value is 100,000 after every run.
        benchmark::DoNotOptimize(sqlite3_last_insert_rowid(db));
        sqlite3_close(db);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Sql_Insert_CApi)->Arg(1)->Arg(0)->ArgName("prepareOnce")->Unit(benchmark::kMillisecond);

// Filled once before timing through the cached layer. All three select benchmarks read its 100,000
// rows, the C API one through its raw handle.
common::sqldb::SqlDatabaseRef filledDatabase() {
    auto db = common::sqldb::SqlDatabase::databaseWithPath(std::nullopt);
    db->open();
    db->setShouldCacheStatements(true);
    db->executeUpdate(kCreate);
    db->beginTransaction();
    for (int i = 0; i < kRows; ++i) db->executeUpdate(kInsert, "news", titleFor(i), i * 0.5);
    db->commit();
    return db;
}

void BM_Sql_Select_Layer(benchmark::State& state) {
    auto db = filledDatabase();
    for (auto _ : state) {
        // A new query each iteration, reading every row.
        auto rs = db->executeQuery(kSelect);
        size_t bytes = 0;
        while (rs->next()) {
            // The sum of ids, text lengths and truncated scores is a checksum, not a byte count.
            // It forces every column to be read.
            bytes += static_cast<size_t>(rs->longLongIntForColumnIndex(0));
            bytes += rs->stringForColumnIndex(1)->size();
            bytes += rs->stringForColumnIndex(2)->size();
            bytes += static_cast<size_t>(rs->doubleForColumnIndex(3));
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Sql_Select_Layer)->Unit(benchmark::kMillisecond);

void BM_Sql_Select_LayerResultDict(benchmark::State& state) {
    auto db = filledDatabase();
    for (auto _ : state) {
        auto rs = db->executeQuery(kSelect);
        size_t n = 0;
        while (rs->next()) n += rs->resultDict()->count();
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Sql_Select_LayerResultDict)->Unit(benchmark::kMillisecond);

void BM_Sql_Select_CApi(benchmark::State& state) {
    auto db = filledDatabase();
    // The handle of the same filled database, so both sides read identical rows.
    sqlite3* h = db->sqliteHandle();
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        // Prepared once per iteration and finalized after the last row, as the layer runs one
        // query per iteration.
        sqlite3_prepare_v2(h, kSelect, -1, &st, nullptr);
        size_t bytes = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            bytes += static_cast<size_t>(sqlite3_column_int64(st, 0));
            // Each text column is copied into a std::string, so this side also pays for an owned
            // string per column.
            bytes += std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                                 static_cast<size_t>(sqlite3_column_bytes(st, 1)))
                         .size();
            bytes += std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)),
                                 static_cast<size_t>(sqlite3_column_bytes(st, 2)))
                         .size();
            bytes += static_cast<size_t>(sqlite3_column_double(st, 3));
        }
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Sql_Select_CApi)->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------------------------ Regex

const char* kEmailPattern = "^[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,6}$";
// All ASCII and matching the anchored pattern, so a successful find has to reach the end of the
// text.
const std::string kEmail = "viewer.name+tv@example-station.com.cn";
// A run of CR or LF followed by any mix of tab, CR, space and LF. In the text below, each \r\n \n
// line ending is one match.
const char* kBreaksPattern = "[\\n\\r]+[\\t\\r \\n]*";

std::string paragraphText() {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "Line " + std::to_string(i) + " of the article body.\r\n \n";
    return s;
}

// The pattern as the callers hold it: a string constant whose length is known.
void BM_Regex_Match_Layer(benchmark::State& state) {
    // A string_view over the constant, so its length is taken once, outside the loop.
    const std::string_view pattern = kEmailPattern;
    for (auto _ : state) benchmark::DoNotOptimize(common::regex::isMatchedByRegex(kEmail, pattern));
}
BENCHMARK(BM_Regex_Match_Layer);

struct IcuPattern {
    URegularExpression* re = nullptr;
    explicit IcuPattern(const char* pattern) {
        UErrorCode st = U_ZERO_ERROR;
        re = uregex_openC(pattern, 0, nullptr, &st);
    }
    ~IcuPattern() { uregex_close(re); }
};

// UTF-8 into `buf` (resized to hold it), as a caller holding UTF-8 must; the UTF-16 length.
int32_t toUtf16(const std::string& text, std::u16string& buf, UErrorCode& st) {
    // A UTF-16 string never has more units than its UTF-8 form has bytes, so text.size() units
    // hold the result.
    int32_t len = 0;
    buf.resize(text.size());
    // len receives the UTF-16 length, which callers pass on instead of buf.size().
    u_strFromUTF8(reinterpret_cast<UChar*>(buf.data()), static_cast<int32_t>(buf.size()), &len, text.data(),
                  static_cast<int32_t>(text.size()), &st);
    return len;
}

// The text converted from UTF-8 on every call, as a caller holding UTF-8 must.
void BM_Regex_Match_Uregex(benchmark::State& state) {
    // Compiled once outside the loop, so only the conversion, setText and find are timed.
    IcuPattern p(kEmailPattern);
    std::u16string buf;
    for (auto _ : state) {
        // Reset each iteration, because ICU calls do nothing when the status already holds an
        // error.
        UErrorCode st = U_ZERO_ERROR;
        int32_t len = toUtf16(kEmail, buf, st);
        uregex_setText(p.re, reinterpret_cast<const UChar*>(buf.data()), len, &st);
        // Searches from index 0.
        benchmark::DoNotOptimize(uregex_find(p.re, 0, &st));
    }
}
BENCHMARK(BM_Regex_Match_Uregex);

// The text already in UTF-16 and set once: ICU's own cost of a match (with the layer's time
// and stack limits when the argument is 1).
void BM_Regex_Match_UregexPreset(benchmark::State& state) {
    IcuPattern p(kEmailPattern);
    // Widening each char gives the UTF-16 form without calling ICU, because the text is ASCII.
    std::u16string text(kEmail.begin(), kEmail.end());
    UErrorCode st = U_ZERO_ERROR;
    // With limits=1 the pattern gets the layer's time and stack limits, so the two arguments
    // differ only by the cost of those limits.
    if (state.range(0)) {
        uregex_setTimeLimit(p.re, common::regex::kMatchTimeLimit, &st);
        uregex_setStackLimit(p.re, common::regex::kMatchStackLimit, &st);
    }
    // Text set once before timing, so each iteration only repeats the find.
    uregex_setText(p.re, reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), &st);
    for (auto _ : state) benchmark::DoNotOptimize(uregex_find(p.re, 0, &st));
}
BENCHMARK(BM_Regex_Match_UregexPreset)->Arg(0)->Arg(1)->ArgName("limits");

void BM_Regex_Replace_Layer(benchmark::State& state) {
    const std::string text = paragraphText();
    for (auto _ : state)
        benchmark::DoNotOptimize(common::regex::stringByReplacingOccurrencesOfRegex(text, kBreaksPattern, "\n"));
    // The byte rate counts the input text.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Regex_Replace_Layer);

void BM_Regex_Replace_Uregex(benchmark::State& state) {
    const std::string text = paragraphText();
    IcuPattern p(kBreaksPattern);
    const UChar repl[] = {'\n'};
    std::u16string in, out;
    std::string result;
    for (auto _ : state) {
        UErrorCode st = U_ZERO_ERROR;
        int32_t len = toUtf16(text, in, st);
        uregex_setText(p.re, reinterpret_cast<const UChar*>(in.data()), len, &st);
        // Each match is at least one unit and is replaced by one unit, so the output is never
        // longer than the input. The 16 spare units go beyond that.
        out.resize(static_cast<size_t>(len) + 16);
        int32_t n = uregex_replaceAll(p.re, repl, 1, reinterpret_cast<UChar*>(out.data()),
                                      static_cast<int32_t>(out.size()), &st);
        // Each UTF-16 unit becomes at most 3 UTF-8 bytes (a surrogate pair's two units become 4),
        // so n × 3 bytes hold the result.
        result.resize(static_cast<size_t>(n) * 3);
        int32_t outLen = 0;
        // Cleared so a status left by the replace does not carry into the conversion.
        st = U_ZERO_ERROR;
        u_strToUTF8(result.data(), static_cast<int32_t>(result.size()), &outLen,
                    reinterpret_cast<const UChar*>(out.data()), n, &st);
        // Trimmed to the bytes actually written.
        result.resize(static_cast<size_t>(outLen));
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Regex_Replace_Uregex);

// ------------------------------------------------------------------------------ Base64

std::string randomBytes(size_t n) {
    std::string s(n, '\0');
    // Xorshift with shifts 13, 17 and 5 from a fixed seed gives the same bytes every run, so the
    // layer and OpenSSL benchmarks of one size encode identical input.
    uint32_t x = 2463534242u;
    for (auto& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Each byte takes the low 8 bits of the current state.
        c = static_cast<char>(x);
    }
    return s;
}

void BM_Base64_Encode_Layer(benchmark::State& state) {
    const std::string data = randomBytes(static_cast<size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(common::utils::Base64Codec::encodeData(data));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
// 48 bytes encode to 64 characters with no padding. 1 MiB measures throughput.
BENCHMARK(BM_Base64_Encode_Layer)->Arg(48)->Arg(1 << 20);

void BM_Base64_Encode_OpenSSL(benchmark::State& state) {
    const std::string data = randomBytes(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // EVP_EncodeBlock writes 4 characters per 3-byte group plus a terminating NUL, so 48 bytes
        // need 64 + 1. n excludes the NUL, so the resize drops it.
        std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
        int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
        out.resize(static_cast<size_t>(n));
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Base64_Encode_OpenSSL)->Arg(48)->Arg(1 << 20);

void BM_Base64_Decode_Layer(benchmark::State& state) {
    // The input is the layer's own encoding of the same random bytes, so both decoders read
    // identical text.
    const std::string text = *common::utils::Base64Codec::encodeData(randomBytes(static_cast<size_t>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(common::utils::Base64Codec::decodeData(text));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Base64_Decode_Layer)->Arg(48)->Arg(1 << 20);

void BM_Base64_Decode_OpenSSL(benchmark::State& state) {
    const std::string text = *common::utils::Base64Codec::encodeData(randomBytes(static_cast<size_t>(state.range(0))));
    for (auto _ : state) {
        // 3 bytes per 4 characters: 64 characters give 48.
        std::string out(3 * (text.size() / 4), '\0');
        int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
        // EVP_DecodeBlock keeps the padding bytes as zeros; trim them as a caller must.
        size_t pad = text.size() >= 2 ? (text[text.size() - 1] == '=') + (text[text.size() - 2] == '=') : 0;
        // n counts the padded positions. For example, QQ== gives n = 3 and pad = 2, leaving 1
        // byte.
        out.resize(static_cast<size_t>(n) - pad);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Base64_Decode_OpenSSL)->Arg(48)->Arg(1 << 20);

// ------------------------------------------------------------------------------ Gzip

std::string sampleText(size_t n) {
    std::string s;
    const char* words[] = {"news ", "live ", "weather ", "report ", "video ", "\n", "channel ", "12345 "};
    // A fixed linear congruential generator gives the same text every run: repeated words with
    // occasional numbers.
    uint32_t x = 1;
    while (s.size() < n) {
        x = x * 1103515245u + 12345u;
        // Bits 16 and up pick one of the 8 words.
        s += words[(x >> 16) % 8];
        // About one step in five also appends a number below 100,000.
        if ((x >> 8) % 5 == 0) s += std::to_string(x % 100000);
    }
    // Cut to exactly n bytes, since the last word can overshoot.
    s.resize(n);
    return s;
}

void BM_Gzip_Compress_Layer(benchmark::State& state) {
    const std::string data = sampleText(static_cast<size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(common::utils::HttpDataCompressor::compressData(data, nullptr));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
// A 4 KiB body and a 1 MiB body.
BENCHMARK(BM_Gzip_Compress_Layer)->Arg(4096)->Arg(1 << 20);

void BM_Gzip_Compress_Zlib(benchmark::State& state) {
    const std::string data = sampleText(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        z_stream z{};
        // windowBits 31 is 15 plus 16, which makes zlib write a gzip header and trailer. Memory
        // level 8 and the default strategy complete the settings.
        deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
        // deflateBound called after deflateInit2 accounts for the gzip wrapper, so one Z_FINISH
        // call fits the whole output.
        std::string out(deflateBound(&z, data.size()), '\0');
        // zlib does not write through next_in; the cast only satisfies its non-const field.
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        z.avail_in = static_cast<uInt>(data.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, Z_FINISH);
        // Trimmed to the compressed size.
        out.resize(z.total_out);
        deflateEnd(&z);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Gzip_Compress_Zlib)->Arg(4096)->Arg(1 << 20);

void BM_Gzip_Inflate_Layer(benchmark::State& state) {
    const std::string data = sampleText(static_cast<size_t>(state.range(0)));
    // Compressed once before timing by the layer, so both decompressors read the same gzip stream.
    const std::string gz = *common::utils::HttpDataCompressor::compressData(data, nullptr);
    for (auto _ : state) benchmark::DoNotOptimize(common::utils::HttpDataDecompressor::uncompressData(gz, nullptr));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Gzip_Inflate_Layer)->Arg(4096)->Arg(1 << 20);

// zlib as a caller would use it on a body of unknown size: a buffer that doubles.
void BM_Gzip_Inflate_Zlib(benchmark::State& state) {
    const std::string data = sampleText(static_cast<size_t>(state.range(0)));
    const std::string gz = *common::utils::HttpDataCompressor::compressData(data, nullptr);
    for (auto _ : state) {
        z_stream z{};
        // windowBits 47 is 15 plus 32, so zlib detects a zlib or gzip header on its own.
        inflateInit2(&z, 47);
        // The buffer starts at twice the compressed size. A 1,000-byte stream starts with 2,000
        // bytes and grows to 4,000, then 8,000, only when full.
        std::string out(gz.size() * 2, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
        z.avail_in = static_cast<uInt>(gz.size());
        int rc = Z_OK;
        // Loops while inflate returns Z_OK. Z_STREAM_END at the end of the stream, or any other
        // code, stops the loop.
        while (rc == Z_OK) {
            // Doubles only when every byte is used, so avail_out is never zero when inflate is
            // called.
            if (z.total_out == out.size()) out.resize(out.size() * 2);
            // A resize may move the buffer, so the output pointer is recomputed from total_out on
            // each pass.
            z.next_out = reinterpret_cast<Bytef*>(out.data() + z.total_out);
            z.avail_out = static_cast<uInt>(out.size() - z.total_out);
            rc = inflate(&z, Z_NO_FLUSH);
        }
        // Trimmed to the inflated size.
        out.resize(z.total_out);
        inflateEnd(&z);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Gzip_Inflate_Zlib)->Arg(4096)->Arg(1 << 20);

// One untimed round first, so the benchmark that happens to run first does not pay for growing
// the process heap.
void warmUp() {
    // The same fill as filledDatabase; the database goes out of scope when warmUp returns.
    auto db = common::sqldb::SqlDatabase::databaseWithPath(std::nullopt);
    db->open();
    db->setShouldCacheStatements(true);
    db->executeUpdate(kCreate);
    db->beginTransaction();
    for (int i = 0; i < kRows; ++i) db->executeUpdate(kInsert, "news", titleFor(i), i * 0.5);
    db->commit();
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Exits with 1 when arguments remain that Google Benchmark did not recognize.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Runs before any timed benchmark.
    warmUp();
    return bench_support::runBenchmarksBetweenMachineLoads();
}
