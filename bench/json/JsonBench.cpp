// Decoding and encoding speed of our JSON codec beside RapidJSON (DOM), nlohmann-json and
// simdjson (DOM), on the fixture documents of the test tree. Every library decodes the same
// bytes and encodes the tree it decoded. After the run a table gives MB/s and our speed over
// each other library's (ratio > 1: ours is faster). On a busy machine run with
// --benchmark_repetitions=5: the table then uses the medians. Two more modes: --loop runs a
// fixed number of decodes or encodes (for instruction counts under callgrind) and --ab times
// our decoder and RapidJSON in alternation (see runLoop and runAlternating).
//
// Where the codec stands (--ab with 41 samples, median of three alternating rounds on one
// pinned core of an 8-core machine, load 3.4 falling to 0.8 after a build): decoding over
// RapidJSON config 1.23, user 1.13, news 1.46, report 1.19, weather 1.10, large_list 0.95,
// large_epg 1.03; encoding 1.30 (weather) to 1.87 (config).
// Two changes brought decoding there from config 0.95, user 1.01, news 1.26, report 0.90,
// weather 0.82, large_list 0.81, large_epg 0.88:
// - Scanning: a string that closes within 16 bytes is read in one block (its UTF-8 checked by
//   byte masks; anything doubtful goes the long way), numbers of up to 15 digits are read eight
//   bytes at a time, braces and a key's colon are told apart where the token is read. Weather
//   went from 0.85 to 0.68 million instructions per decode (RapidJSON 0.79), large_list from
//   36.2 to 32.5 (44.0). The same mask check over every block of long texts lost to the
//   three-byte block scan (news 1.40 -> 1.02).
// - Memory: an immutable document is released whole (see JSONAllocation.h): its pieces count on
//   their chunk, links inside the tree hold no count, and the last holder frees the chunks
//   reading only the texts whose characters are on the heap. Simulated misses per decode
//   (cachegrind, a 1 MB last level; thousands, first level / last level) fell from 208 / 153 to
//   159 / 100 on large_list and from 158 / 130 to 106 / 75 on large_epg (RapidJSON 69 / 66 and
//   56 / 48), for 1% more instructions. Alone it moved the time within the noise; after the
//   scanning work, in alternating runs of the two builds, it took large_list from 0.97 to 1.02
//   and large_epg from 1.00 to 1.05. Keeping freed text blocks per thread for the next
//   document cost more misses than it saved.
// What is left: the tree is larger than RapidJSON's (a container's object of about 150 bytes, a
// dictionary entry of 48, a text object of 40 with characters past 15 bytes in a heap block of
// their own, which std::string requires), so writing it misses more, and those heap blocks cost
// a tenth of a large_list decode in the C library's allocator; weather's largest cost is the
// token cache's probe, which hashes each text again. The decoder's own share is small: texts
// come in runs, repeated strings are shared through the ageing token cache, long runs of Chinese
// text are checked five characters at a time, and objects of up to twelve members carry no
// hash index.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <simdjson.h>
#include <nlohmann/json.hpp>

#include "bench/support/BenchMachine.h"
#include "src/common/json/JSONDeserializing.h"
#include "src/common/json/JSONSerializing.h"

namespace {

namespace cj = common::json;

const char* const kFixtures[] = {"config", "user", "news", "report", "weather", "large_list", "large_epg"};
const char* const kLibraries[] = {"ours", "rapidjson", "nlohmann", "simdjson"};

const std::string& fixture(const std::string& name) {
    static std::map<std::string, std::string> texts;
    auto it = texts.find(name);
    if (it != texts.end()) return it->second;
    std::ifstream in(std::string(JSON_FIXTURE_DIR) + "/" + name + ".json", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    if (ss.str().empty()) {
        std::fprintf(stderr, "missing fixture %s\n", name.c_str());
        std::abort();
    }
    return texts.emplace(name, ss.str()).first->second;
}

void setBytes(benchmark::State& state, const std::string& text) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// ---- decoding ----

void decodeOurs(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        platform::Value v = cj::deserializing::objectFromJSONString(text);
        if (v.isAbsent()) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(v);
    }
    setBytes(state, text);
}

void decodeRapid(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        rapidjson::Document d;
        d.Parse(text.data(), text.size());
        if (d.HasParseError()) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(d);
    }
    setBytes(state, text);
}

void decodeNlohmann(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        auto j = nlohmann::json::parse(text.begin(), text.end());
        benchmark::DoNotOptimize(j);
    }
    setBytes(state, text);
}

void decodeSimd(benchmark::State& state, const std::string& text) {
    simdjson::dom::parser parser;
    simdjson::padded_string padded(text);
    for (auto _ : state) {
        simdjson::dom::element e;
        if (parser.parse(padded).get(e)) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(e);
    }
    setBytes(state, text);
}

// ---- encoding (of the tree each library decoded) ----

void encodeOurs(benchmark::State& state, const std::string& text) {
    const platform::Value v = cj::deserializing::objectFromJSONString(text);
    for (auto _ : state) {
        platform::Value out = cj::serializing::JSONString(v);
        if (out.isAbsent()) state.SkipWithError("encode failed");
        benchmark::DoNotOptimize(out);
    }
    setBytes(state, text);
}

void encodeRapid(benchmark::State& state, const std::string& text) {
    rapidjson::Document d;
    d.Parse(text.data(), text.size());
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        d.Accept(writer);
        std::string out(buffer.GetString(), buffer.GetSize());
        benchmark::DoNotOptimize(out);
    }
    setBytes(state, text);
}

void encodeNlohmann(benchmark::State& state, const std::string& text) {
    const auto j = nlohmann::json::parse(text.begin(), text.end());
    for (auto _ : state) {
        std::string out = j.dump();
        benchmark::DoNotOptimize(out);
    }
    setBytes(state, text);
}

void encodeSimd(benchmark::State& state, const std::string& text) {
    simdjson::dom::parser parser;
    simdjson::padded_string padded(text);
    simdjson::dom::element e = parser.parse(padded);
    for (auto _ : state) {
        std::string out = simdjson::to_string(e);
        benchmark::DoNotOptimize(out);
    }
    setBytes(state, text);
}

using BenchFn = void (*)(benchmark::State&, const std::string&);

void registerAll() {
    const BenchFn decoders[] = {decodeOurs, decodeRapid, decodeNlohmann, decodeSimd};
    const BenchFn encoders[] = {encodeOurs, encodeRapid, encodeNlohmann, encodeSimd};
    for (const char* f : kFixtures) {
        for (int op = 0; op < 2; ++op) {
            for (int lib = 0; lib < 4; ++lib) {
                const std::string name = std::string(op ? "encode/" : "decode/") + f + "/" + kLibraries[lib];
                const BenchFn fn = op ? encoders[lib] : decoders[lib];
                const std::string file = f;
                benchmark::RegisterBenchmark(name.c_str(), [fn, file](benchmark::State& s) { fn(s, fixture(file)); });
            }
        }
    }
}

// Console output as usual, then the MB/s of every library and our ratios over each.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(OutputOptions options) : ConsoleReporter(options) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // With --benchmark_repetitions the median of the repetitions stands for the benchmark.
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
            auto it = r.counters.find("bytes_per_second");
            if (it != r.counters.end()) mbps_[r.run_name.str()] = it->second / 1e6;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-8s %-11s %9s %9s %9s %9s   %8s %8s %8s\n", "op", "fixture", "ours", "rapidjson", "nlohmann",
                    "simdjson", "/rapid", "/nlohm", "/simd");
        for (const char* op : {"decode", "encode"}) {
            for (const char* f : kFixtures) {
                double v[4] = {0, 0, 0, 0};
                for (int lib = 0; lib < 4; ++lib) {
                    auto it = mbps_.find(std::string(op) + "/" + f + "/" + kLibraries[lib]);
                    if (it != mbps_.end()) v[lib] = it->second;
                }
                if (v[0] == 0) continue;
                auto ratio = [&](double other) { return other > 0 ? v[0] / other : 0.0; };
                std::printf("%-8s %-11s %9.1f %9.1f %9.1f %9.1f   %8.2f %8.2f %8.2f\n", op, f, v[0], v[1], v[2], v[3],
                            ratio(v[1]), ratio(v[2]), ratio(v[3]));
            }
        }
        std::printf("(MB/s of the fixture's size; ratios are ours over the other library)\n");
    }

private:
    std::map<std::string, double> mbps_;
};

// --loop=OP:FIXTURE:N[:rapidjson] runs N decodes or encodes of one fixture with our codec (or
// RapidJSON) and nothing else, for a fixed amount of work under an instruction counter
// (valgrind --tool=callgrind).
int runLoop(const std::string& spec) {
    const size_t a = spec.find(':'), b = spec.find(':', a == std::string::npos ? a : a + 1);
    if (a == std::string::npos || b == std::string::npos) {
        std::fprintf(stderr, "--loop=decode|encode:FIXTURE:N[:rapidjson]\n");
        return 2;
    }
    const size_t c = spec.find(':', b + 1);
    const std::string op = spec.substr(0, a), name = spec.substr(a + 1, b - a - 1);
    const long n = std::stol(spec.substr(b + 1, c == std::string::npos ? std::string::npos : c - b - 1));
    const bool rapid = c != std::string::npos && spec.substr(c + 1) == "rapidjson";
    const std::string& text = fixture(name);
    size_t sink = 0;
    if (rapid && op == "decode") {
        for (long i = 0; i < n; ++i) {
            rapidjson::Document d;
            d.Parse(text.data(), text.size());
            sink += d.HasParseError() ? 0 : 1;
        }
    } else if (rapid) {
        rapidjson::Document d;
        d.Parse(text.data(), text.size());
        for (long i = 0; i < n; ++i) {
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
            d.Accept(writer);
            sink += std::string(buffer.GetString(), buffer.GetSize()).size();
        }
    } else if (op == "decode") {
        for (long i = 0; i < n; ++i) sink += cj::deserializing::objectFromJSONString(text).isAbsent() ? 0 : 1;
    } else {
        const platform::Value v = cj::deserializing::objectFromJSONString(text);
        for (long i = 0; i < n; ++i) sink += cj::serializing::JSONString(v).str().size();
    }
    std::printf("%s %s x%ld (kept-work check %zu: only keeps the compiler from dropping the loop)\n", op.c_str(),
                name.c_str(), n, sink);
    return 0;
}

// --ab=OP:FIXTURE:SAMPLES times our codec and RapidJSON in alternation, one batch of each per
// sample, and prints the median time of each and their ratio. A load that comes and goes
// falls on both alike, which separate benchmark runs cannot promise on a busy machine.
int runAlternating(const std::string& spec) {
    const size_t a = spec.find(':'), b = spec.rfind(':');
    if (a == std::string::npos || b == a) {
        std::fprintf(stderr, "--ab=decode|encode:FIXTURE:SAMPLES\n");
        return 2;
    }
    const std::string op = spec.substr(0, a), name = spec.substr(a + 1, b - a - 1);
    const long samples = std::stol(spec.substr(b + 1));
    const std::string& text = fixture(name);
    const bool decode = op == "decode";
    // Batches of about a millisecond of work.
    const long batch = std::max<long>(1, static_cast<long>(500000 / text.size()));
    const platform::Value tree = cj::deserializing::objectFromJSONString(text);
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    size_t sink = 0;
    auto ours = [&] {
        for (long i = 0; i < batch; ++i) {
            if (decode) sink += cj::deserializing::objectFromJSONString(text).isAbsent() ? 0 : 1;
            else sink += cj::serializing::JSONString(tree).str().size();
        }
    };
    auto rapid = [&] {
        for (long i = 0; i < batch; ++i) {
            if (decode) {
                rapidjson::Document d;
                d.Parse(text.data(), text.size());
                sink += d.HasParseError() ? 0 : 1;
            } else {
                rapidjson::StringBuffer buffer;
                rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
                doc.Accept(writer);
                sink += std::string(buffer.GetString(), buffer.GetSize()).size();
            }
        }
    };
    auto timed = [](auto&& f) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    std::vector<double> tOurs, tRapid;
    for (long i = 0; i < samples; ++i) {
        if (i % 2) {
            tOurs.push_back(timed(ours));
            tRapid.push_back(timed(rapid));
        } else {
            tRapid.push_back(timed(rapid));
            tOurs.push_back(timed(ours));
        }
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double mb = static_cast<double>(text.size()) * static_cast<double>(batch) / 1e6;
    const double o = mb / median(tOurs), r = mb / median(tRapid);
    // The last figure sums what every decode or encode gave back, only so that the compiler keeps
    // the work; it means nothing else.
    std::printf("%s %-10s ours %7.1f MB/s  rapidjson %7.1f MB/s  ours/rapid %.2f  (kept-work check %zu)\n", op.c_str(),
                name.c_str(), o, r, o / r, sink % 10);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]).rfind("--loop=", 0) == 0) return runLoop(argv[1] + 7);
    if (argc == 2 && std::string(argv[1]).rfind("--ab=", 0) == 0) {
        bench_support::printMachineLoad("at start");
        const int status = runAlternating(argv[1] + 5);
        bench_support::printMachineLoad("at end");
        return status;
    }
    registerAll();
    benchmark::Initialize(&argc, argv);
    const auto loadAtStart = bench_support::machineLoad();
    bench_support::printMachineLoad("at start", loadAtStart);
    RatioReporter reporter(bench_support::consoleOptions(argc, argv));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    bench_support::printMachineLoadAtStartAndEnd(loadAtStart);
    return 0;
}
