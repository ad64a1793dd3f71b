/*
 * Tests the dynamic Value type and its Array and Dictionary containers. The tests cover
 * description text for every kind, numeric readers with their text parsing and saturation rules,
 * number kinds, absent versus null, reference counting across holders and threads, equality,
 * container copies, mutability and the exceptions they raise, and dictionary key order and hashed
 * look-up. Three local Object subclasses feed the tests: Point compares by its coordinates,
 * NumberText describes itself as a number, and ParsedArray renames its class and can set the
 * mutation counter directly. A group of concepts and static_asserts checks at compile time that
 * the low-level memory calls for decoded documents can only be reached with a DocumentPass, which
 * cannot be built without arguments.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/foundation/Exception.h"
#include "platform/foundation/Value.h"

using namespace platform;

namespace {

// An object kind of our own, to see objects described and compared through their class.
class Point : public Object {
public:
    Point(int x, int y) : x_(x), y_(y) {}
    std::string className() const override { return "Point"; }
    std::string description() const override { return "<Point " + std::to_string(x_) + "," + std::to_string(y_) + ">"; }
    // The dynamic_cast makes a comparison with any object other than a Point return false.
    bool isEqual(const Object& o) const override {
        auto* p = dynamic_cast<const Point*>(&o);
        return p && p->x_ == x_ && p->y_ == y_;
    }

private:
    int x_, y_;
};

// An object that describes itself as a number, as the strict JSON codec's decimal numbers do.
class NumberText : public Object {
public:
    // NumberText overrides only description. ReadersTable expects the numeric readers to parse
    // that text.
    explicit NumberText(std::string text) : text_(std::move(text)) {}
    std::string description() const override { return text_; }

private:
    std::string text_;
};

// A subclass the way a decoder makes one: its own class name, and a handle on the counter.
class ParsedArray : public Array {
public:
    explicit ParsedArray(bool isMutable) : Array(isMutable) {}
    std::string className() const override { return "JSONArray"; }
    // setCounter writes the protected mutations_ directly, so a test can set the counter to
    // UINT32_MAX and watch it wrap.
    void setCounter(uint32_t m) { mutations_ = m; }
};

}  // namespace

TEST(ValueDescription, EveryKind) {
    struct Case {
        const char* name;
        Value value;
        std::string expected;
    };
    // Worked rules from the table: absent prints "(null)" but null prints "<null>", and bools
    // print 1 or 0. An integral double drops ".0", while -0.0 keeps its sign. A double prints in
    // its shortest round-trip form, and NaN loses its sign. Data prints as lower-case hex grouped
    // four bytes at a time, so five bytes give "<0a1b2c3d 4e>". A date prints in UTC with the
    // fraction cut off, and a negative time falls in the previous day.
    const Case cases[] = {
        {"absent", Value(), "(null)"},
        {"null", Value::null(), "<null>"},
        {"text", Value("a b\n\"c\""), "a b\n\"c\""},
        {"text with NUL", Value(std::string("a\0b", 3)), std::string("a\0b", 3)},
        {"true", Value(true), "1"},
        {"false", Value(false), "0"},
        {"int", Value(-42), "-42"},
        {"int min", Value(INT_MIN), "-2147483648"},
        {"long long", Value(1234567890123LL), "1234567890123"},
        {"unsigned long long max", Value(ULLONG_MAX), "18446744073709551615"},
        {"integral double", Value(3.0), "3"},
        {"negative zero", Value(-0.0), "-0"},
        {"double shortest", Value(0.1), "0.1"},
        {"double 1/3", Value(1.0 / 3), "0.3333333333333333"},
        {"double large", Value(1e300), "1e+300"},
        {"float shortest", Value(0.1f), "0.1"},
        {"nan", Value(std::nan("")), "nan"},
        {"negative nan", Value(-std::nan("")), "nan"},
        {"inf", Value(std::numeric_limits<double>::infinity()), "inf"},
        {"-inf", Value(-std::numeric_limits<double>::infinity()), "-inf"},
        {"data", Value::data(std::string("\x0a\x1b\x2c\x3d\x4e", 5)), "<0a1b2c3d 4e>"},
        {"data 8 bytes", Value::data(std::string("\xff\0\1\2\3\4\5\6", 8)), "<ff000102 03040506>"},
        {"empty data", Value::data(""), "<>"},
        {"date", Value::date(1767323045.0), "2026-01-02 03:04:05 +0000"},
        {"date fraction rounds down", Value::date(1767323045.9), "2026-01-02 03:04:05 +0000"},
        {"date before 1970", Value::date(-1.0), "1969-12-31 23:59:59 +0000"},
        {"date leap day", Value::date(951782400.0), "2000-02-29 00:00:00 +0000"},
        {"object", Value(std::make_shared<Point>(1, 2)), "<Point 1,2>"},
        {"empty array", Value(Array::make()), "(\n)"},
        {"empty dictionary", Value(Dictionary::make()), "{\n}"},
        {"array", Value(Array::of({1, "b", Value::null()})), "(\n    1,\n    b,\n    <null>\n)"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value.description(), c.expected) << c.name;
}

TEST(ValueDescription, NestedContainersAreStableAndQuoted) {
    // Keys listed in byte order whatever the insertion order; texts quoted when not plain words.
    auto inner = Array::of({"plain_word", "two words", "", "中文", Value::date(0)});
    auto d = Dictionary::of({{"zeta", 1.5}, {"alpha", inner}, {"a key", Dictionary::of({{"k", "v"}})}, {"q\"", true}});
    const char* expected =
        "{\n"
        "    \"a key\" = {\n"
        "        k = v;\n"
        "    };\n"
        "    alpha = (\n"
        "        plain_word,\n"
        "        \"two words\",\n"
        "        \"\",\n"
        "        \"中文\",\n"
        "        \"1970-01-01 00:00:00 +0000\"\n"
        "    );\n"
        "    \"q\\\"\" = 1;\n"
        "    zeta = 1.5;\n"
        "}";
    std::string got = Value(d).description();
    EXPECT_EQ(got, expected);
    // '/', ':', '.', '-' and '$' count as plain characters. A tab forces quoting and is written as
    // \t.
    EXPECT_EQ(Value(Array::of({"a/b:c.d-e$f", "a\tb"})).description(), "(\n    a/b:c.d-e$f,\n    \"a\\tb\"\n)");
    // Equal dictionaries built in another order describe alike.
    auto e = Dictionary::of({{"q\"", true}, {"a key", Dictionary::of({{"k", "v"}})}, {"alpha", inner}, {"zeta", 1.5}});
    // e holds the same entries inserted in another order. Its identical text shows that the output
    // follows the sorted keys, not insertion order.
    EXPECT_EQ(Value(e).description(), got);
}

TEST(ValueNumbers, ReadersTable) {
    struct Case {
        const char* name;
        Value v;
        int i;
        long long ll;
        unsigned long long ull;
        double d;
        bool b;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Text is parsed after leading whitespace and a sign, stopping at the first character that
    // does not fit. "12abc" gives 12, and the integer readers give 1 for "1e3" while doubleValue
    // gives 1000. The int reader saturates ("3000000000" gives INT_MAX), and the unsigned reader
    // wraps negatives (" -3" gives ULLONG_MAX - 2). boolValue is true for YES or true, otherwise
    // only for a non-zero integer part, so "0.5" is false while "1e-999" is true.
    const Case cases[] = {
        {"text 12abc", Value("12abc"), 12, 12, 12, 12, true},
        {"text space minus", Value(" -3"), -3, -3, ULLONG_MAX - 2, -3, true},
        {"text plus", Value("\t+7x"), 7, 7, 7, 7, true},
        {"text fraction", Value("3.75"), 3, 3, 3, 3.75, true},
        {"text exponent", Value("1e3"), 1, 1, 1, 1000, true},
        {"text not a number", Value("abc"), 0, 0, 0, 0, false},
        {"text empty", Value(""), 0, 0, 0, 0, false},
        {"text sign only", Value("-"), 0, 0, 0, 0, false},
        {"text above int", Value("3000000000"), INT_MAX, 3000000000LL, 3000000000ULL, 3e9, true},
        {"text below int", Value("-3000000000"), INT_MIN, -3000000000LL, static_cast<unsigned long long>(-3000000000LL),
         -3e9, true},
        {"text above long long", Value("99999999999999999999"), INT_MAX, LLONG_MAX, ULLONG_MAX, 1e20, true},
        {"text huge exponent", Value("1e999"), 1, 1, 1, inf, true},
        {"text tiny exponent", Value("1e-999"), 1, 1, 1, 0, true},
        {"text YES", Value("YES"), 0, 0, 0, 0, true},
        {"text true", Value(" true"), 0, 0, 0, 0, true},
        {"text no", Value("no"), 0, 0, 0, 0, false},
        {"text leading zeros", Value("-007"), -7, -7, ULLONG_MAX - 6, -7, true},
        {"text zeros only", Value("000"), 0, 0, 0, 0, false},
        {"text point five", Value("0.5"), 0, 0, 0, 0.5, false},
        {"bool true", Value(true), 1, 1, 1, 1, true},
        {"int", Value(-5), -5, -5, static_cast<unsigned long long>(-5LL), -5, true},
        {"long long narrows like a cast", Value(0x100000005LL), 5, 0x100000005LL, 0x100000005ULL, 4294967301.0, true},
        {"unsigned max", Value(ULLONG_MAX), -1, -1, ULLONG_MAX, 18446744073709551615.0, true},
        {"double truncates", Value(-2.9), -2, -2, ULLONG_MAX - 1, -2.9, true},
        {"double saturates", Value(1e30), INT_MAX, LLONG_MAX, ULLONG_MAX, 1e30, true},
        {"double saturates low", Value(-1e30), INT_MIN, LLONG_MIN, static_cast<unsigned long long>(LLONG_MIN), -1e30,
         true},
        {"nan", Value(std::nan("")), 0, 0, 0, std::nan(""), true},
        {"float", Value(2.5f), 2, 2, 2, 2.5, true},
        {"null", Value::null(), 0, 0, 0, 0, false},
        {"absent", Value(), 0, 0, 0, 0, false},
        {"data", Value::data("12"), 0, 0, 0, 0, false},
        {"array", Value(Array::of({1})), 0, 0, 0, 0, false},
        {"object described as a number", Value(std::make_shared<NumberText>("-42.75")), -42, -42, ULLONG_MAX - 41,
         -42.75, true},
        {"object with more digits than a double", Value(std::make_shared<NumberText>("12345678901234567890123")),
         INT_MAX, LLONG_MAX, ULLONG_MAX, 12345678901234567890123.0, true},
        {"object described otherwise", Value(std::make_shared<Point>(1, 2)), 0, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.v.intValue(), c.i) << c.name;
        EXPECT_EQ(c.v.longLongValue(), c.ll) << c.name;
        EXPECT_EQ(c.v.unsignedLongLongValue(), c.ull) << c.name;
        // NaN never equals itself, so it is checked with isnan.
        if (std::isnan(c.d)) EXPECT_TRUE(std::isnan(c.v.doubleValue())) << c.name;
        else EXPECT_EQ(c.v.doubleValue(), c.d) << c.name;
        EXPECT_EQ(c.v.boolValue(), c.b) << c.name;
    }
    // 1e300 is beyond float range and becomes infinity.
    EXPECT_EQ(Value(1e300).floatValue(), std::numeric_limits<float>::infinity());
    EXPECT_EQ(Value("0.25").floatValue(), 0.25f);
}

TEST(ValueNumbers, KindsAreKept) {
    EXPECT_EQ(Value(true).numberKind(), NumberKind::Bool);
    EXPECT_EQ(Value(1).numberKind(), NumberKind::Int);
    // long maps to the LongLong kind.
    EXPECT_EQ(Value(1L).numberKind(), NumberKind::LongLong);
    EXPECT_EQ(Value(1LL).numberKind(), NumberKind::LongLong);
    EXPECT_EQ(Value(1ULL).numberKind(), NumberKind::UnsignedLongLong);
    EXPECT_EQ(Value(1.0f).numberKind(), NumberKind::Float);
    EXPECT_EQ(Value(1.0).numberKind(), NumberKind::Double);
    // Kinds survive copies into and out of containers.
    auto a = Array::of({true, 2.0f});
    EXPECT_EQ(a->at(0).numberKind(), NumberKind::Bool);
    EXPECT_EQ(Value(a)[1].numberKind(), NumberKind::Float);

    // Value::number converts the double into the named kind. For Int, 1e12 saturates to INT_MAX
    // and 7.9 truncates to 7. For UnsignedLongLong, -1 becomes ULLONG_MAX. For Bool, 0.5 becomes
    // true and prints "1". NaN becomes 0 for LongLong.
    EXPECT_EQ(Value::number(NumberKind::Int, 1e12).intValue(), INT_MAX);
    EXPECT_EQ(Value::number(NumberKind::Int, 7.9).numberKind(), NumberKind::Int);
    EXPECT_EQ(Value::number(NumberKind::Int, 7.9).intValue(), 7);
    EXPECT_EQ(Value::number(NumberKind::UnsignedLongLong, -1).unsignedLongLongValue(), ULLONG_MAX);
    EXPECT_EQ(Value::number(NumberKind::Bool, 0.5).description(), "1");
    EXPECT_EQ(Value::number(NumberKind::LongLong, std::nan("")).longLongValue(), 0);
}

TEST(ValueKinds, AbsentAndNullDiffer) {
    // Absent means no value, as from a default Value, a null char pointer or an empty reference.
    // Null is a real object. Both count as nil, but only null is present, and the two are unequal.
    Value absent, null = Value::null();
    EXPECT_TRUE(absent.isAbsent());
    EXPECT_FALSE(absent.present());
    EXPECT_TRUE(null.present());
    EXPECT_TRUE(null.isNull());
    EXPECT_TRUE(absent.isNil());
    EXPECT_TRUE(null.isNil());
    EXPECT_NE(absent, null);
    EXPECT_EQ(absent, Value());
    EXPECT_EQ(null, Value::null());
    EXPECT_EQ(Value(static_cast<const char*>(nullptr)).kind(), ValueKind::Absent);
    EXPECT_EQ(Value(ArrayRef()).kind(), ValueKind::Absent);
    EXPECT_EQ(Value(ObjectRef()).kind(), ValueKind::Absent);

    // The null object can be stored; absent cannot.
    auto d = Dictionary::make();
    d->set("n", null);
    EXPECT_TRUE(d->has("n"));
    EXPECT_TRUE(d->get("n").isNull());
    EXPECT_TRUE(d->get("missing").isAbsent());
    auto a = Array::make();
    a->add(null);
    EXPECT_EQ(a->count(), 1u);
    // An array refuses absent with an exception but accepts the null object, which counts as a
    // member.
    EXPECT_THROW(a->add(absent), Exception);
}

TEST(ValueKinds, AccessorsOfOtherKindsAreEmpty) {
    Value n(5);
    // Accessors of another kind give empty text, null pointers or absent values rather than
    // raising, and indexing a number gives absent.
    EXPECT_EQ(n.str(), "");
    EXPECT_EQ(n.sharedStr(), nullptr);
    EXPECT_EQ(n.bytes(), "");
    EXPECT_EQ(n.array(), nullptr);
    EXPECT_EQ(n.dict(), nullptr);
    EXPECT_EQ(n.object(), nullptr);
    EXPECT_TRUE(n["key"].isAbsent());
    EXPECT_TRUE(n[0].isAbsent());
    EXPECT_EQ(Value::data("x").str(), "");
    EXPECT_EQ(Value("x").bytes(), "");

    auto shared = platform::SharedText::make("shared");
    Value s(shared);
    // A value built from SharedText holds that same object, not a copy.
    EXPECT_EQ(s.sharedStr().get(), shared.get());
    EXPECT_EQ(s.str(), "shared");

    // An array handed over as an Object keeps its kind; objects come back by type.
    ObjectRef asObject = Array::of({1});
    // A plain ObjectRef that points at an Array is still classified as an array.
    EXPECT_TRUE(Value(asObject).isArray());
    auto p = std::make_shared<Point>(3, 4);
    Value pv(p);
    EXPECT_TRUE(pv.isObject());
    // as<T> returns the typed pointer, or null when the object is some other type.
    EXPECT_EQ(pv.as<Point>(), p);
    EXPECT_EQ(pv.as<Array>(), nullptr);
}

TEST(ValueKinds, CopiesShareContainers) {
    Value a(Array::make());
    Value b = a;
    // Copies share one container, so an add through a shows up through b.
    a.array()->add(1);
    EXPECT_EQ(b.array()->count(), 1u);
    Value moved = std::move(b);
    EXPECT_EQ(moved.array().get(), a.array().get());
    // Assigning to a moved-from value must work.
    b = moved;  // assignment after a move
    EXPECT_EQ(b.array().get(), a.array().get());
    b = Value(7);
    EXPECT_EQ(b.intValue(), 7);
    Value& self = b;
    // Self-assignment keeps the value.
    b = self;
    EXPECT_EQ(b.intValue(), 7);

    // Assigning a member of the only array that holds it, over the value that owns the array.
    Value owner(Array::of({Array::of({"inner"})}));
    // owner is the only holder of the outer array, which is the only holder of the inner one.
    // Assigning the inner array over owner frees the outer array, yet the moved inner array must
    // stay alive.
    owner = std::move(const_cast<Value&>(owner.array()->at(0)));
    ASSERT_TRUE(owner.isArray());
    EXPECT_EQ(owner[0].str(), "inner");
    Value owner2(Array::of({"kept"}));
    // The same case with a copied text: the source lives inside the array that the assignment
    // frees.
    owner2 = owner2.array()->at(0);
    EXPECT_EQ(owner2.str(), "kept");
}

// Whatever holds a container or a text (a value, a Ref, a shared pointer made from a Ref) keeps
// it alive alone, in any order of release; the sanitizers see an early free or a leak.
TEST(ValueKinds, EveryHolderKeepsItsReferenceAlone) {
    ObjectRef asObject;
    ArrayRef asRef;
    Value asValue;
    {
        ArrayRef made = Array::of({"member"});
        asObject = made;
        // dynamicCast goes from the base Ref<CountedObject> back to Array and shares the same
        // count.
        asRef = dynamicCast<Array>(Ref<CountedObject>(made));
        asValue = Value(made);
    }
    // The holders are released in a different order from how they were made, until back alone
    // holds the array.
    asRef.reset();
    asValue = Value();
    ASSERT_TRUE(Value(asObject).isArray());
    Value back(asObject);
    asObject.reset();
    EXPECT_EQ(back[0].str(), "member");
    EXPECT_EQ(back.as<Array>()->count(), 1u);
    // A cast to the wrong container type gives null.
    EXPECT_EQ(dynamicCast<Dictionary>(Ref<CountedObject>(back.array())), nullptr);

    // The same check for a shared text: first is dropped after the copy, and second alone must
    // keep it.
    auto text = SharedText::make("kept");
    Value first(text);
    text.reset();
    Value second = first;
    first = Value();
    EXPECT_EQ(second.str(), "kept");
}

// A container that no Ref made (std::make_shared) would be counted by its shared pointer and
// by itself, and freed by both: turning it into a Ref is refused.
TEST(ValueKindsDeathTest, AContainerNoRefMadeIsRefused) {
    // std::make_shared builds the array outside the Ref scheme. Turning it into an ArrayRef trips
    // a debug check, and the death test matches that message.
    auto loose = std::make_shared<ParsedArray>(true);
    EXPECT_DEATH({ ArrayRef counted(loose); }, "DCHECK failed");
    // An array made through makeRef converts back from an ObjectRef and reads as empty.
    ObjectRef fromRef = platform::makeRef<ParsedArray>(true);
    EXPECT_EQ(ArrayRef(std::static_pointer_cast<Array>(fromRef))->count(), 0u);
}

// A container hands itself out as other objects do (selfAs), through a shared pointer that
// keeps it alone after every Ref has gone (the sanitizers see an early free or a leak).
TEST(ValueKinds, AContainerHandsItselfOutAsASharedPointer) {
    std::shared_ptr<Array> array;
    std::shared_ptr<Object> dict;
    {
        ArrayRef madeArray = Array::of({"member"});
        // The false argument makes the dictionary immutable.
        DictRef madeDict = Dictionary::of({{"key", Value("value")}}, false);
        // selfAs<T> returns a shared pointer of the requested type. After the block drops both
        // Refs, these pointers alone keep the containers usable.
        array = madeArray->selfAs<Array>();
        dict = madeDict->selfAs<Object>();
        EXPECT_EQ(array.get(), madeArray.get());
        EXPECT_EQ(dict.get(), madeDict.get());
        // Asking for the wrong type gives null.
        EXPECT_EQ(madeArray->selfAs<Dictionary>(), nullptr);
    }
    EXPECT_EQ(array->at(0).str(), "member");
    EXPECT_EQ(Value(dict)["key"].str(), "value");
}

// A container nobody holds (one of a subclass made in place) is refused as any other object
// nobody holds is, in every build: a count taken from nothing would free it when the pointer
// goes.
TEST(ValueKinds, AContainerNobodyHoldsIsNotHandedOut) {
    ParsedArray unheld(true);
    unheld.add(Value("member"));
    // A container built in place has no holder, so selfAs throws std::bad_weak_ptr. The holder
    // count stays 0 and the container remains usable.
    EXPECT_THROW((void)unheld.selfAs<Array>(), std::bad_weak_ptr);
    EXPECT_EQ(unheld.holders(), 0u);
    EXPECT_EQ(unheld.at(0).str(), "member");
}

// A decoded document's memory scheme (texts placed in a group, pieces counting on a shared
// count, links that hold no count) frees or leaks memory in any other hands. Each of its calls
// needs a pass that only the decoder's arena can make; the forms without one are gone.
namespace {
// True when P can be made without arguments. The assert below requires that DocumentPass cannot.
template <class P>
concept MadeByAnyone = std::is_default_constructible_v<P> || requires {
    P{};
};
static_assert(!MadeByAnyone<DocumentPass>);
template <class V>
concept LinksWithoutPass = requires(V& v) {
    v.releaseAsLink();
};
template <class V, class P>
concept LinksWithPass = requires(V& v, P pass) {
    v.releaseAsLink(pass);
};
// Each pair of concepts checks that a call does not compile without a pass but does with one. An
// unmet requires-expression makes the concept false instead of stopping the build.
static_assert(!LinksWithoutPass<Value> && LinksWithPass<Value, DocumentPass>);
template <class V, class T>
concept AdoptsWithoutPass = requires(const T* text) {
    V::adoptText(text);
};
template <class V, class T, class P>
concept AdoptsWithPass = requires(const T* text, P pass) {
    V::adoptText(pass, text);
};
static_assert(!AdoptsWithoutPass<Value, SharedText> && AdoptsWithPass<Value, SharedText, DocumentPass>);
template <class T>
concept PlacesWithoutPass = requires(void* at, const typename T::Group* group) {
    T::placeInGroup(at, group, "x");
};
template <class T, class P>
concept PlacesWithPass = requires(void* at, const typename T::Group* group, P pass) {
    T::placeInGroup(pass, at, group, "x");
};
static_assert(!PlacesWithoutPass<SharedText> && PlacesWithPass<SharedText, DocumentPass>);
template <class T>
concept WritesWithoutPass = requires(T& text) {
    text.mutableStrForGroup();
};
template <class T, class P>
concept WritesWithPass = requires(T& text, P pass) {
    text.mutableStrForGroup(pass);
};
static_assert(!WritesWithoutPass<SharedText> && WritesWithPass<SharedText, DocumentPass>);
// A subclass of a container, where the protected countOn is in reach.
struct CountingArray : Array {
    template <class A = CountingArray>
    static constexpr bool countsOnWithoutPass() {
        return requires(A & a, const RefCount& count) { a.countOn(count); };
    }
    template <class A = CountingArray, class P = DocumentPass>
    static constexpr bool countsOnWithPass() {
        return requires(A & a, const RefCount& count, P pass) { a.countOn(pass, count); };
    }
};
static_assert(!CountingArray::countsOnWithoutPass() && CountingArray::countsOnWithPass());
}  // namespace

// Frozen containers are read from several threads: copies of their members are counted
// atomically, so the tree is freed once, by the last holder, whichever thread that is.
TEST(ValueKinds, CopiesOnSeveralThreadsCountAsOne) {
    // Both containers are made immutable, and the 33-byte text is checked by length in every
    // thread.
    auto inner = Dictionary::of({{"text", Value("a text of more than fifteen bytes")}}, false);
    Value tree(Array::of({Value(inner), Value("short")}, false));
    // Releasing inner leaves the array as the only holder of the dictionary.
    inner.reset();
    std::vector<std::thread> threads;
    threads.reserve(4);
    for (int t = 0; t < 4; ++t) {
        // Each thread captures its own copy. The main thread then drops its copy while the workers
        // run, so the final release can happen on any thread.
        threads.emplace_back([copy = tree] {
            for (int i = 0; i < 2000; ++i) {
                Value member = copy[0];
                Value text = member["text"];
                Value other = copy[1];
                EXPECT_EQ(text.str().size(), 33u);
            }
        });
    }
    tree = Value();
    for (auto& t : threads) t.join();
}

namespace {
// Holder overrides nothing, so the tests see the default className, description and equality.
template <class T>
class Holder : public Object {};
}  // namespace

TEST(ValueKinds, DefaultObjectNamesAndDescriptions) {
    auto plain = std::make_shared<Holder<std::string>>();
    // The default class name starts with "Holder<", and the default description wraps it with the
    // object's address after ": 0x".
    EXPECT_EQ(plain->className().rfind("Holder<", 0), 0u) << plain->className();
    EXPECT_EQ(plain->description().rfind("<Holder<", 0), 0u) << plain->description();
    EXPECT_NE(plain->description().find(": 0x"), std::string::npos);
    // Identity by default.
    EXPECT_EQ(Value(plain), Value(plain));
    EXPECT_NE(Value(plain), Value(std::make_shared<Holder<std::string>>()));
}

TEST(ValueEquality, Table) {
    struct Case {
        const char* name;
        Value a, b;
        bool equal;
    };
    auto p = std::make_shared<Point>(1, 1);
    // Numbers compare by value across kinds, but exactly: -1 differs from ULLONG_MAX, and 2^53 + 1
    // differs from the double 2^53 even though converting it to double would round it there.
    // Different kinds never match (number and text, text and data, date and number). Arrays
    // compare deeply and ignore mutability. Dictionaries ignore key order.
    const Case cases[] = {
        {"int and double", Value(3), Value(3.0), true},
        {"int and fraction", Value(3), Value(3.5), false},
        {"bool true and 1", Value(true), Value(1), true},
        {"bool false and 0.0", Value(false), Value(0.0), true},
        {"long long and unsigned", Value(5LL), Value(5ULL), true},
        {"negative and huge unsigned", Value(-1LL), Value(ULLONG_MAX), false},
        {"beyond double precision", Value(9007199254740993LL), Value(9007199254740992.0), false},
        {"float and double", Value(0.5f), Value(0.5), true},
        {"nan", Value(std::nan("")), Value(std::nan("")), false},
        {"number and text", Value(1), Value("1"), false},
        {"text", Value("abc"), Value(std::string("abc")), true},
        {"text differs", Value("abc"), Value("abd"), false},
        {"text and data", Value("abc"), Value::data("abc"), false},
        {"data", Value::data("\x01\x02"), Value::data("\x01\x02"), true},
        {"dates", Value::date(5), Value::date(5), true},
        {"date and number", Value::date(5), Value(5.0), false},
        {"arrays deep", Value(Array::of({1, Array::of({"x"})})), Value(Array::of({1.0, Array::of({"x"}, false)})),
         true},
        {"arrays order", Value(Array::of({1, 2})), Value(Array::of({2, 1})), false},
        {"dicts any order", Value(Dictionary::of({{"a", 1}, {"b", 2}})), Value(Dictionary::of({{"b", 2}, {"a", 1}})),
         true},
        {"dicts differ", Value(Dictionary::of({{"a", 1}})), Value(Dictionary::of({{"a", 2}})), false},
        {"dict and array", Value(Dictionary::make()), Value(Array::make()), false},
        {"objects by isEqual", Value(p), Value(std::make_shared<Point>(1, 1)), true},
        {"objects differ", Value(p), Value(std::make_shared<Point>(1, 2)), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.name;
        // Each case is also checked reversed, so equality must be symmetric.
        EXPECT_EQ(c.b == c.a, c.equal) << c.name << " (reversed)";
    }
}

TEST(Containers, ClassNamesAndCopies) {
    auto m = Array::of({1, 2});
    auto i = Array::of({1, 2}, false);
    // The class name depends on mutability.
    EXPECT_EQ(m->className(), "__NSArrayM");
    EXPECT_EQ(i->className(), "__NSArrayI");
    // copy of an immutable container returns the same object, while copy of a mutable one makes a
    // new frozen snapshot. mutableCopy always makes a new object.
    EXPECT_EQ(i->copy(), i);
    auto frozen = m->copy();
    EXPECT_NE(frozen, m);
    EXPECT_FALSE(frozen->isMutable());
    EXPECT_EQ(frozen->className(), "__NSArrayI");
    m->add(3);
    EXPECT_EQ(frozen->count(), 2u);
    auto thawed = i->mutableCopy();
    EXPECT_NE(thawed, i);
    EXPECT_TRUE(thawed->isMutable());
    EXPECT_NE(m->mutableCopy(), m);

    auto dm = Dictionary::of({{"a", 1}});
    auto di = Dictionary::of({{"a", 1}}, false);
    EXPECT_EQ(dm->className(), "__NSDictionaryM");
    EXPECT_EQ(di->className(), "__NSDictionaryI");
    EXPECT_EQ(di->copy(), di);
    auto dfrozen = dm->copy();
    EXPECT_NE(dfrozen, dm);
    EXPECT_FALSE(dfrozen->isMutable());
    dm->set("b", 2);
    EXPECT_EQ(dfrozen->count(), 1u);
    EXPECT_TRUE(di->mutableCopy()->isMutable());
    EXPECT_NE(dm->mutableCopy(), dm);
}

TEST(Containers, MutatingImmutableRaises) {
    auto a = Array::of({1, 2}, false);
    auto d = Dictionary::of({{"k", 1}}, false);
    auto other = Array::of({3});
    struct Case {
        const char* reason;
        std::function<void()> call;
    };
    // Every mutating call on an immutable container raises NSInternalInconsistencyException with
    // the text "*** -[<class> <selector>]: mutating method sent to immutable object".
    const Case cases[] = {
        {"*** -[__NSArrayI addObject:]: mutating method sent to immutable object", [&] { a->add(3); }},
        {"*** -[__NSArrayI addObject:]: mutating method sent to immutable object", [&] { a->add(Value()); }},
        {"*** -[__NSArrayI insertObject:atIndex:]: mutating method sent to immutable object", [&] { a->insert(3, 0); }},
        {"*** -[__NSArrayI removeObjectAtIndex:]: mutating method sent to immutable object", [&] { a->removeAt(0); }},
        {"*** -[__NSArrayI replaceObjectAtIndex:withObject:]: mutating method sent to immutable object",
         [&] { a->replace(0, 5); }},
        {"*** -[__NSArrayI removeAllObjects]: mutating method sent to immutable object", [&] { a->removeAll(); }},
        {"*** -[__NSArrayI removeLastObject]: mutating method sent to immutable object", [&] { a->removeLast(); }},
        {"*** -[__NSArrayI addObjectsFromArray:]: mutating method sent to immutable object",
         [&] { a->addAll(*other); }},
        {"*** -[__NSDictionaryI setObject:forKey:]: mutating method sent to immutable object", [&] { d->set("x", 1); }},
        {"*** -[__NSDictionaryI removeObjectForKey:]: mutating method sent to immutable object",
         [&] { d->remove("k"); }},
        {"*** -[__NSDictionaryI removeAllObjects]: mutating method sent to immutable object", [&] { d->removeAll(); }},
        {"*** -[__NSDictionaryI addEntriesFromDictionary:]: mutating method sent to immutable object",
         [&] { d->addEntriesFrom(*Dictionary::make()); }},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "no exception: " << c.reason;
        } catch (const Exception& e) {
            EXPECT_EQ(e.name(), "NSInternalInconsistencyException");
            EXPECT_EQ(e.reason(), c.reason);
        }
    }
    EXPECT_EQ(a->count(), 2u);
    EXPECT_EQ(d->count(), 1u);
    // An immutable container reports 0 mutations.
    EXPECT_EQ(a->mutations(), 0u);
}

TEST(Containers, NilAndRangeRaise) {
    auto a = Array::of({1, 2, 3});
    auto d = Dictionary::make();
    auto frozen = Array::of({1}, false);
    struct Case {
        const char* name;
        const char* reason;
        std::function<void()> call;
    };
    // A nil argument raises NSInvalidArgumentException. A bad index raises NSRangeException with
    // "index (i) beyond bounds (n)". insert allows index == count, so on three members it reports
    // bounds (4) for index 4. removeLast on an empty array reports index 0, bounds 0.
    const Case cases[] = {
        {"NSInvalidArgumentException", "*** -[__NSArrayM addObject:]: attempt to insert nil", [&] { a->add(Value()); }},
        {"NSInvalidArgumentException", "*** -[__NSArrayM insertObject:atIndex:]: attempt to insert nil",
         [&] { a->insert(Value(), 0); }},
        {"NSInvalidArgumentException", "*** -[__NSArrayM replaceObjectAtIndex:withObject:]: attempt to insert nil",
         [&] { a->replace(0, Value()); }},
        {"NSInvalidArgumentException",
         "*** -[__NSDictionaryM setObject:forKey:]: attempt to insert nil value (key: k1)",
         [&] { d->set("k1", Value()); }},
        {"NSRangeException", "*** -[__NSArrayM objectAtIndex:]: index (3) beyond bounds (3)", [&] { a->at(3); }},
        {"NSRangeException", "*** -[__NSArrayI objectAtIndex:]: index (7) beyond bounds (1)", [&] { frozen->at(7); }},
        {"NSRangeException", "*** -[__NSArrayM insertObject:atIndex:]: index (4) beyond bounds (4)",
         [&] { a->insert(9, 4); }},
        {"NSRangeException", "*** -[__NSArrayM removeObjectAtIndex:]: index (3) beyond bounds (3)",
         [&] { a->removeAt(3); }},
        {"NSRangeException", "*** -[__NSArrayM replaceObjectAtIndex:withObject:]: index (5) beyond bounds (3)",
         [&] { a->replace(5, 1); }},
        {"NSRangeException", "*** -[__NSArrayM removeLastObject]: index (0) beyond bounds (0)",
         [&] { Array::make()->removeLast(); }},
    };
    uint32_t before = a->mutations();
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "no exception: " << c.reason;
        } catch (const Exception& e) {
            EXPECT_EQ(e.name(), c.name);
            EXPECT_EQ(e.reason(), c.reason);
            // what() joins the name and the reason with ": ".
            EXPECT_EQ(std::string(e.what()), std::string(c.name) + ": " + c.reason);
        }
    }
    // Refused calls change nothing, not even the counter.
    EXPECT_EQ(a->mutations(), before);
    EXPECT_EQ(a->count(), 3u);
    EXPECT_EQ(d->count(), 0u);
    // Inserting at the end is allowed; absent past the end for get().
    a->insert(4, 3);
    EXPECT_EQ(a->at(3).intValue(), 4);
    // get past the end gives absent, where at raises.
    EXPECT_TRUE(a->get(99).isAbsent());
}

TEST(Containers, SubclassNameInTextsAndCounterWraps) {
    auto frozen = platform::makeRef<ParsedArray>(false);
    try {
        frozen->insert(1, 0);
        FAIL();
    } catch (const Exception& e) {
        // The subclass's own class name appears in the exception text.
        EXPECT_EQ(e.reason(), "*** -[JSONArray insertObject:atIndex:]: mutating method sent to immutable object");
    }

    auto a = platform::makeRef<ParsedArray>(true);
    // A mutable container starts its counter at 1, and each change adds 1.
    EXPECT_EQ(a->mutations(), 1u);
    a->add(1);
    EXPECT_EQ(a->mutations(), 2u);
    a->setCounter(UINT32_MAX);
    a->add(2);
    // From UINT32_MAX the next change wraps to 1, skipping 0.
    EXPECT_EQ(a->mutations(), 1u);  // never 0, which would mean immutable
    EXPECT_TRUE(a->isMutable());
    // A copy of a mutable subclass is a plain immutable array.
    auto c = a->copy();
    EXPECT_EQ(c->className(), "__NSArrayI");

    auto d = Dictionary::make();
    EXPECT_EQ(d->mutations(), 1u);
    d->set("a", 1);
    d->set("a", 2);
    // Replacing an existing key counts as a change: 1 + 2 sets = 3.
    EXPECT_EQ(d->mutations(), 3u);
    d->remove("missing");  // nothing removed: no mutation counted
    EXPECT_EQ(d->mutations(), 3u);
    d->remove("a");
    EXPECT_EQ(d->mutations(), 4u);
}

TEST(Containers, ArrayOperations) {
    auto a = Array::make();
    a->add("x");
    a->insert("w", 0);
    a->add("z");
    a->insert("y", 2);
    // Trace: [x], then [w,x], then [w,x,z], then insert y at 2 gives [w,x,y,z].
    EXPECT_EQ(Value(a), Value(Array::of({"w", "x", "y", "z"})));
    a->replace(1, "X");
    a->removeAt(0);
    a->removeLast();
    // Replacing index 1 gives [w,X,y,z], removeAt(0) gives [X,y,z], and removeLast gives [X,y].
    EXPECT_EQ(Value(a), Value(Array::of({"X", "y"})));
    EXPECT_EQ(a->indexOf(Value("y")), 1u);
    EXPECT_EQ(a->indexOf(Value("q")), Array::npos);
    EXPECT_TRUE(a->contains(Value("X")));
    // Appending an array to itself adds its two original members once, giving four.
    a->addAll(*a);
    EXPECT_EQ(Value(a), Value(Array::of({"X", "y", "X", "y"})));
    a->removeAll();
    EXPECT_TRUE(a->empty());
}

TEST(Containers, DictionaryOrderWithRepeatedKeys) {
    // A repeated key in of() keeps its first position but takes its last value, so "b" reads 3.
    auto d = Dictionary::of({{"b", 1}, {"a", 2}, {"b", 3}, {"c", 4}});
    ASSERT_EQ(d->keys(), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(d->get("b").intValue(), 3);
    // Setting an existing key keeps its position.
    d->set("a", "new");
    d->set("d", 5);
    EXPECT_EQ(d->keys(), (std::vector<std::string>{"b", "a", "c", "d"}));
    EXPECT_EQ(d->get("a").str(), "new");
    d->remove("b");
    d->set("b", 6);  // a removed key comes back at the end
    EXPECT_EQ(d->keys(), (std::vector<std::string>{"a", "c", "d", "b"}));

    auto other = Dictionary::of({{"c", "C"}, {"e", "E"}});
    // addEntriesFrom replaces "c" in place and appends the new key "e".
    d->addEntriesFrom(*other);
    EXPECT_EQ(d->keys(), (std::vector<std::string>{"a", "c", "d", "b", "e"}));
    EXPECT_EQ(d->get("c").str(), "C");
    EXPECT_EQ(Value(d)["e"].str(), "E");
    d->removeAll();
    EXPECT_TRUE(d->empty());
    EXPECT_TRUE(d->get("a").isAbsent());
}

TEST(Containers, LargeDictionaryLookups) {
    // Past the linear-scan size the look-up goes through the hash index; it must survive
    // removals, replacements, copies and re-insertion.
    auto d = Dictionary::make();
    // Every third key is then removed, and every fifth is set to -i. Keys divisible by 5 end up
    // holding -i, including those like 0 and 15 that were removed and added again. Keys divisible
    // by 3 only are missing, and the rest hold i.
    for (int i = 0; i < 500; ++i) d->set("key" + std::to_string(i), i);
    for (int i = 0; i < 500; i += 3) d->remove("key" + std::to_string(i));
    for (int i = 0; i < 500; i += 5) d->set("key" + std::to_string(i), -i);
    auto frozen = d->copy();
    auto thawed = frozen->mutableCopy();
    // The original, its frozen copy and the copy thawed from that copy must agree, so the hash
    // index must carry over into copies.
    for (const auto& dict : {d, frozen, thawed}) {
        for (int i = 0; i < 500; ++i) {
            const Value* v = dict->find("key" + std::to_string(i));
            if (i % 5 == 0) {
                ASSERT_NE(v, nullptr) << i;
                EXPECT_EQ(v->intValue(), -i);
            } else if (i % 3 == 0) {
                EXPECT_EQ(v, nullptr) << i;
            } else {
                ASSERT_NE(v, nullptr) << i;
                EXPECT_EQ(v->intValue(), i);
            }
        }
        EXPECT_EQ(dict->find("absent key"), nullptr);
    }
    // Order: survivors in first-insertion order, re-added keys at the end.
    EXPECT_EQ(d->entries().front().key, "key1");
    EXPECT_EQ(d->entries().back().key, "key495");
    // Keys are compared over all their bytes, so "a\0b" does not match "a".
    std::string_view withNul("a\0b", 3);
    d->set(withNul, 1);
    EXPECT_TRUE(d->has(withNul));
    EXPECT_FALSE(d->has("a"));
}
