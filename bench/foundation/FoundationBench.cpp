// Value dictionaries against std::unordered_map, and format() against snprintf.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/support/BenchMachine.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Value.h"

using namespace platform;

namespace {

// Builds n distinct keys by spacing the numbers by 7919, so n = 3 gives "field_0", "field_7919"
// and "field_15838".
std::vector<std::string> makeKeys(size_t n) {
    std::vector<std::string> keys;
    for (size_t i = 0; i < n; ++i) keys.push_back("field_" + std::to_string(i * 7919));
    return keys;
}

void DictionaryBuildAndLookup(benchmark::State& state) {
    auto keys = makeKeys(static_cast<size_t>(state.range(0)));
    // The dictionary is rebuilt in every iteration, so each timed pass pays for the construction,
    // n sets and n finds together.
    for (auto _ : state) {
        auto d = Dictionary::make();
        for (size_t i = 0; i < keys.size(); ++i) d->set(keys[i], static_cast<int>(i));
        long long sum = 0;
        // The result of find is used without a check because every key in the list was set just
        // above.
        for (const auto& k : keys) sum += d->find(k)->intValue();
        benchmark::DoNotOptimize(sum);
    }
    // This counts one item per key per iteration, so the reported rate is per key, not per whole
    // pass.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void UnorderedMapBuildAndLookup(benchmark::State& state) {
    auto keys = makeKeys(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        std::unordered_map<std::string, Value> d;
        // The same n inserts and lookups are made with Value as the mapped type, so the two
        // timings differ only in the container.
        for (size_t i = 0; i < keys.size(); ++i) d.emplace(keys[i], static_cast<int>(i));
        long long sum = 0;
        for (const auto& k : keys) sum += d.find(k)->second.intValue();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void DictionaryLookupOnly(benchmark::State& state) {
    auto keys = makeKeys(static_cast<size_t>(state.range(0)));
    auto d = Dictionary::make();
    for (size_t i = 0; i < keys.size(); ++i) d->set(keys[i], static_cast<int>(i));
    // The dictionary is filled and copied before the timed loop, so only the lookups on the copy
    // are measured.
    auto frozen = d->copy();
    for (auto _ : state) {
        long long sum = 0;
        for (const auto& k : keys) sum += frozen->find(k)->intValue();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void FormatMixed(benchmark::State& state) {
    Value name("channel"), id(42), ratio(0.75);
    for (auto _ : state) {
        // Formats the same five values as the snprintf benchmark below, so their timings compare
        // like for like.
        std::string s = format("%@/mod/%@?id=%d&r=%.2f&h=%08x", {Value("http://host:8080/api"), name, id, ratio, id});
        benchmark::DoNotOptimize(s);
    }
}

void SnprintfMixed(benchmark::State& state) {
    const char* base = "http://host:8080/api";
    const char* name = "channel";
    for (auto _ : state) {
        char buf[128];
        // The output is about 56 characters, well inside the 128-byte buffer, so n is the full
        // length and the string takes exactly n bytes.
        int n = std::snprintf(buf, sizeof buf, "%s/mod/%s?id=%d&r=%.2f&h=%08x", base, name, 42, 0.75, 42u);
        std::string s(buf, static_cast<size_t>(n));
        benchmark::DoNotOptimize(s);
    }
}

void DescribeNested(benchmark::State& state) {
    auto d = Dictionary::make();
    // Twenty keys, each holding an array of an int, a double and a string, give description() a
    // nested structure to walk.
    for (int i = 0; i < 20; ++i) d->set("key" + std::to_string(i), Array::of({i, 0.5 * i, "text value"}));
    Value v(d);
    for (auto _ : state) {
        std::string s = v.description();
        benchmark::DoNotOptimize(s);
    }
}

}  // namespace

BENCHMARK(DictionaryBuildAndLookup)->Arg(4)->Arg(16)->Arg(256);
BENCHMARK(UnorderedMapBuildAndLookup)->Arg(4)->Arg(16)->Arg(256);
BENCHMARK(DictionaryLookupOnly)->Arg(4)->Arg(16)->Arg(256);
BENCHMARK(FormatMixed);
BENCHMARK(SnprintfMixed);
BENCHMARK(DescribeNested);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    return bench_support::runBenchmarksBetweenMachineLoads();
}
