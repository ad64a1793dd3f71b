#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <vector>

#include "platform/foundation/Format.h"

using namespace platform;

namespace {

struct Case {
    const char* fmt;
    std::vector<Value> args;
    std::string expected;
};

void runTable(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(formatArgs(c.fmt, c.args.data(), c.args.size()), c.expected) << "format: " << c.fmt;
    }
}

}  // namespace

TEST(Format, ObjectsAndText) {
    runTable({
        {"plain", {}, "plain"},
        {"", {}, ""},
        {"%@", {Value("text")}, "text"},
        {"%@/mod/comment/?", {Value("http://h:8080/tarn/api2")}, "http://h:8080/tarn/api2/mod/comment/?"},
        {"%@ %@ %@ %@", {Value(3), Value(2.5), Value(true), Value::null()}, "3 2.5 1 <null>"},
        {"[%@]", {}, "[(null)]"},
        {"[%@][%@]", {Value("only")}, "[only][(null)]"},
        {"%@", {Value(Array::of({1, "a b"}))}, "(\n    1,\n    \"a b\"\n)"},
        {"%@", {Value::data("\x01\x02")}, "<0102>"},
        {"%10@|", {Value("abc")}, "       abc|"},
        {"%-6@|", {Value("中文")}, "中文    |"},  // width counts UTF-16 units
        {"%.1@", {Value("中文")}, "中"},
        {"%s", {Value("bytes")}, "bytes"},
        {"%s", {}, "(null)"},
        {"%s", {Value(42)}, "42"},
        {"%.2s|", {Value("abcdef")}, "ab|"},
        {"%5s|%-5s|", {Value("ab"), Value("cd")}, "   ab|cd   |"},
        {"%*.*s|", {Value(6), Value(3), Value("abcdef")}, "   abc|"},
        {"%-*s|", {Value(4), Value("x")}, "x   |"},
        {"%*s|", {Value(-4), Value("x")}, "x   |"},    // a negative "*" width left-aligns
        {"%.*s|", {Value(-1), Value("abc")}, "abc|"},  // a negative "*" precision is none
        {"%c%c", {Value(65), Value("66")}, "AB"},
        {"%3c|", {Value('z')}, "  z|"},
        {"%lc", {Value(0x4E2D)}, "中"},
        {"%C", {Value(0xE9)}, "é"},
        {"100%%", {}, "100%"},
        {"%%%@%%", {Value("x")}, "%x%"},
    });
    // Embedded NUL survives %@ and %s.
    std::string withNul("a\0b", 3);
    EXPECT_EQ(fmt("<%@>", withNul), std::string("<a\0b>", 5));
    EXPECT_EQ(fmt("<%s>", withNul), std::string("<a\0b>", 5));
    EXPECT_EQ(fmt("<%.2s>", withNul), std::string("<a\0>", 4));
    EXPECT_EQ(fmt("%c", 0), std::string("\0", 1));
}

TEST(Format, Integers) {
    runTable({
        {"%d", {Value(-42)}, "-42"},
        {"%i", {Value(7)}, "7"},
        {"%d", {Value("12abc")}, "12"},
        {"%d", {Value(3.99)}, "3"},
        {"%d", {Value(true)}, "1"},
        {"%d", {Value(5000000000LL)}, "705032704"},  // %d reads intValue
        {"%ld", {Value(5000000000LL)}, "5000000000"},
        {"%lld", {Value(-5000000000LL)}, "-5000000000"},
        {"%qd", {Value(5000000000LL)}, "5000000000"},
        {"%zd", {Value(-3)}, "-3"},
        {"%hd", {Value(70000)}, "4464"},
        {"%hhd", {Value(200)}, "-56"},
        {"%u", {Value(-1)}, "4294967295"},
        {"%lu", {Value(-1)}, "18446744073709551615"},
        {"%llu", {Value(ULLONG_MAX)}, "18446744073709551615"},
        {"%zu", {Value(12ULL)}, "12"},
        {"%hu", {Value(-1)}, "65535"},
        {"%hhu", {Value(257)}, "1"},
        {"%x", {Value(255)}, "ff"},
        {"%X", {Value(0xABCDEF)}, "ABCDEF"},
        {"%x", {Value(-1)}, "ffffffff"},
        {"%lx", {Value(-1LL)}, "ffffffffffffffff"},
        {"%llX", {Value(0x1234567890ULL)}, "1234567890"},
        {"%o", {Value(8)}, "10"},
        {"%#o", {Value(8)}, "010"},
        {"%#x", {Value(255)}, "0xff"},
        {"%2.2x", {Value(5)}, "05"},
        {"%4.4x", {Value(0xab)}, "00ab"},
        {"%02x%02x", {Value(1), Value(0xfe)}, "01fe"},
        {"%5d|", {Value(42)}, "   42|"},
        {"%-5d|", {Value(42)}, "42   |"},
        {"%05d", {Value(-42)}, "-0042"},
        {"%+d %+d", {Value(5), Value(-5)}, "+5 -5"},
        {"% d", {Value(5)}, " 5"},
        {"%.3d", {Value(7)}, "007"},
        {"%*d", {Value(4), Value(9)}, "   9"},
        {"%d", {}, "0"},
        {"%d %d", {Value(1)}, "1 0"},
        {"%d", {Value::null()}, "0"},
        {"%dG", {Value(3)}, "3G"},
        {"%d天%d时", {Value(1), Value(2)}, "1天2时"},
    });
}

TEST(Format, Floating) {
    runTable({
        {"%f", {Value(1.5)}, "1.500000"},
        {"%.2f", {Value(2.0)}, "2.00"},
        {"%@ %.2fM", {Value(""), Value(1.0)}, " 1.00M"},
        {"%.2f", {Value("3.14159")}, "3.14"},
        {"%.2f", {Value(7)}, "7.00"},
        {"%.17g", {Value(0.1)}, "0.10000000000000001"},
        {"%g", {Value(1e20)}, "1e+20"},
        {"%G", {Value(1e-20)}, "1E-20"},
        {"%e", {Value(12345.678)}, "1.234568e+04"},
        {"%.1E", {Value(0.5)}, "5.0E-01"},
        {"%8.3f|", {Value(-1.0)}, "  -1.000|"},
        {"%-8.1f|", {Value(2.25f)}, "2.2     |"},
        {"%+.0f", {Value(2.5)}, "+2"},
        {"%#.0f", {Value(3.0)}, "3."},
        {"%010.2f", {Value(-3.5)}, "-000003.50"},
        {"%f", {Value(std::numeric_limits<double>::infinity())}, "inf"},
        {"%Lf", {Value(1.0)}, "1.000000"},
        {"%f", {}, "0.000000"},
        {"%.*f", {Value(1), Value(2.25)}, "2.2"},
    });
    // Wider than the stack buffer.
    std::string wide = fmt("%300.1f", 1.0);
    EXPECT_EQ(wide.size(), 300u);
    EXPECT_EQ(wide.substr(297), "1.0");
    EXPECT_EQ(fmt("%f", 1e300).size(), 308u);
}

TEST(Format, PositionalUnknownAndIncomplete) {
    runTable({
        {"%2$@ %1$@", {Value("a"), Value("b")}, "b a"},
        {"%1$@%1$@", {Value("x")}, "xx"},
        {"%2$d|%1$5s", {Value("s"), Value(3)}, "3|    s"},
        {"%3$@", {Value(1)}, "(null)"},
        {"%1$*2$d|", {Value(7), Value(4)}, "   7|"},
        {"%k", {Value(1)}, "%k"},
        {"%5k %@", {Value(1)}, "%5k 1"},  // an unknown conversion takes no argument
        {"%n%@", {Value(1)}, "%n1"},
        {"%p", {Value(1)}, "%p"},
        {"100%", {}, "100%"},
        {"%-", {}, "%-"},
        {"%.2", {}, "%.2"},
        {"%l", {}, "%l"},
    });
    // The variadic form turns arguments into Values.
    EXPECT_EQ(fmt("%@=%@&%d %s %.1f", "k", std::string("v"), 3, "s", 0.25), "k=v&3 s 0.2");
    EXPECT_EQ(format("{%@}", {Value("name")}), "{name}");
}

TEST(Format, HugeWidthIsBounded) {
    // A width from outside data cannot ask for gigabytes.
    std::string out = fmt("%*d", INT_MAX, 1);
    EXPECT_LE(out.size(), (1u << 20) + 1);
    EXPECT_EQ(out.back(), '1');
    out = fmt("%99999999999s", "x");
    EXPECT_LE(out.size(), (1u << 20) + 1);
}
