// The decoder's array and dictionary: the mutable and immutable rules with their exception
// texts, copies, the private-class guard, and the dictionary's index under mutation.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/foundation/Exception.h"
#include "src/common/json/JSONArray.h"
#include "src/common/json/JSONDeserializing.h"
#include "src/common/json/JSONDictionary.h"

namespace {

using namespace common::json;
using platform::Value;

// Runs the call and fails the test if it returns normally. Both the exception name and the reason
// must match exactly. Only platform::Exception is caught; any other exception propagates to the
// test framework.
template <class F>
void expectRaise(F&& call, const std::string& name, const std::string& reason) {
    try {
        call();
        ADD_FAILURE() << "no exception, wanted " << reason;
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.name(), name);
        EXPECT_EQ(e.reason(), reason);
    }
}

// The exception names that the checks below compare exactly.
const char* const kImmutable = "NSInternalInconsistencyException";
const char* const kInvalid = "NSInvalidArgumentException";
const char* const kRange = "NSRangeException";

TEST(JSONArrayRules, ImmutableParseRaisesOnEveryMutation) {
    // objectFromJSONString gives an immutable array with a mutation count of 0.
    const auto a = deserializing::objectFromJSONString("[1,2]").array();
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->isMutable());
    EXPECT_EQ(a->mutations(), 0u);
    const std::string tail = "]: mutating method sent to immutable object";
    expectRaise([&] { a->insert(Value(3), 0); }, kImmutable, "*** -[JSONArray insertObject:atIndex:" + tail);
    // The reasons show add reported as insertObject:atIndex: and removeAll reported as
    // removeObjectAtIndex:.
    expectRaise([&] { a->add(Value(3)); }, kImmutable, "*** -[JSONArray insertObject:atIndex:" + tail);
    expectRaise([&] { a->removeAt(0); }, kImmutable, "*** -[JSONArray removeObjectAtIndex:" + tail);
    expectRaise([&] { a->replace(0, Value(3)); }, kImmutable,
                "*** -[JSONArray replaceObjectAtIndex:withObject:" + tail);
    expectRaise([&] { a->removeAll(); }, kImmutable, "*** -[JSONArray removeObjectAtIndex:" + tail);
    // None of the raises changed the contents.
    EXPECT_EQ(a->count(), 2u);
}

TEST(JSONArrayRules, MutableParseMutatesAndCounts) {
    const auto a = deserializing::mutableObjectFromJSONString("[1,2]").array();
    ASSERT_TRUE(a->isMutable());
    const uint32_t before = a->mutations();
    // Trace: [1,2] becomes [1,"x",2], then [1,"x",2,9], then [0,"x",2,9], then [0,"x",2]. That is
    // four mutations, matching the check below.
    a->insert(Value("x"), 1);
    a->add(Value(9));
    a->replace(0, Value(0));
    a->removeAt(3);
    EXPECT_EQ(a->mutations(), before + 4);
    EXPECT_EQ(Value(a), Value(platform::Array::of({Value(0), Value("x"), Value(2)})));
    // A null Value is rejected with an invalid-argument error rather than a range error.
    expectRaise([&] { a->insert(Value(), 0); }, kInvalid,
                "*** -[JSONArray insertObject:atIndex:]: attempt to insert nil");
    expectRaise([&] { a->replace(0, Value()); }, kInvalid,
                "*** -[JSONArray replaceObjectAtIndex:withObject:]: attempt to insert nil");
    // Insert accepts an index up to the count, so with 3 items the reported bound is 4. Remove,
    // replace and at report the count itself, 3.
    expectRaise([&] { a->insert(Value(1), 4); }, kRange,
                "*** -[JSONArray insertObject:atIndex:]: index (4) beyond bounds (4)");
    expectRaise([&] { a->removeAt(3); }, kRange, "*** -[JSONArray removeObjectAtIndex:]: index (3) beyond bounds (3)");
    expectRaise([&] { a->replace(7, Value(1)); }, kRange,
                "*** -[JSONArray replaceObjectAtIndex:withObject:]: index (7) beyond bounds (3)");
    expectRaise([&] { (void)a->at(3); }, kRange, "*** -[JSONArray objectAtIndex:]: index (3) beyond bounds (3)");
    a->removeAll();
    EXPECT_TRUE(a->empty());
}

TEST(JSONArrayRules, CopiesAndPrivateClass) {
    const auto immutable = deserializing::objectFromJSONString("[1]").array();
    // Copying an immutable array returns the same object; mutableCopy always gives a new mutable
    // one.
    EXPECT_EQ(immutable->copy().get(), immutable.get());
    const auto mutableCopy = immutable->mutableCopy();
    EXPECT_NE(mutableCopy.get(), immutable.get());
    EXPECT_TRUE(mutableCopy->isMutable());
    const auto parsedMutable = deserializing::mutableObjectFromJSONString("[1]").array();
    // Copying a mutable array gives a new immutable array with the class name "__NSArrayI".
    const auto frozen = parsedMutable->copy();
    EXPECT_NE(frozen.get(), parsedMutable.get());
    EXPECT_FALSE(frozen->isMutable());
    EXPECT_EQ(frozen->className(), "__NSArrayI");
    // Both classes refuse direct allocation with an invalid-argument error.
    expectRaise([] { JSONArray::alloc(); }, kInvalid,
                "*** - [JSONArray allocWithZone:]: The JSONArray class is private to JSONCodec and should not be used "
                "in this fashion.");
    expectRaise([] { JSONDictionary::alloc(); }, kInvalid,
                "*** - [JSONDictionary allocWithZone:]: The JSONDictionary class is private to JSONCodec and should "
                "not be used in this fashion.");
}

TEST(JSONDictionaryRules, ImmutableParseRaises) {
    const auto d = deserializing::objectFromJSONString("{\"a\":1}").dict();
    const std::string tail = "]: mutating method sent to immutable object";
    expectRaise([&] { d->set("b", Value(2)); }, kImmutable, "*** -[JSONDictionary setObject:forKey:" + tail);
    expectRaise([&] { d->remove("a"); }, kImmutable, "*** -[JSONDictionary removeObjectForKey:" + tail);
    // removeAll is reported as removeObjectForKey:, like remove.
    expectRaise([&] { d->removeAll(); }, kImmutable, "*** -[JSONDictionary removeObjectForKey:" + tail);
    expectRaise(
        [&] {
            d->addEntriesFrom(*platform::Dictionary::of({{"x", Value(1)}}));
        },
        kImmutable, "*** -[JSONDictionary addEntriesFromDictionary:" + tail);
    // An immutable dictionary's copy is the same object.
    EXPECT_EQ(d->copy().get(), d.get());
    EXPECT_EQ(d->get("a").intValue(), 1);
}

TEST(JSONDictionaryRules, MutableParseMutates) {
    const auto d = deserializing::mutableObjectFromJSONString("{}").dict();
    EXPECT_EQ(d->count(), 0u);
    EXPECT_TRUE(d->get("x").isAbsent());
    auto* jd = dynamic_cast<JSONDictionary*>(d.get());
    ASSERT_TRUE(jd);
    // An empty mutable dictionary has no table. The first set gives capacity 3, the table's
    // capacity for one entry.
    EXPECT_EQ(jd->capacity(), 0u);
    const uint32_t m0 = d->mutations();
    d->set("x", Value(1));
    EXPECT_EQ(jd->capacity(), 3u);
    d->set("x", Value(2));  // same key: replaced in place
    d->remove("missing");   // nothing removed: no mutation
    // Replacing an existing key counts as a mutation; removing a missing key does not. That makes
    // m0 + 2.
    EXPECT_EQ(d->mutations(), m0 + 2);
    EXPECT_EQ(d->get("x").intValue(), 2);
    // A null value's message names the key.
    expectRaise([&] { d->set("k", Value()); }, kInvalid,
                "*** -[JSONDictionary setObject:forKey:]: attempt to insert nil value (key: k)");
    // A default-constructed string_view counts as a nil key, unlike the key "", which a later test
    // finds.
    expectRaise([&] { d->set(std::string_view(), Value(1)); }, kInvalid,
                "*** -[JSONDictionary setObject:forKey:]: attempt to insert nil key");
    expectRaise([&] { d->remove(std::string_view()); }, kInvalid,
                "*** -[JSONDictionary removeObjectForKey:]: attempt to remove nil key");
    // Enumeration code sees the change through the mutations counter.
    const uint32_t seen = d->mutations();
    d->set("y", Value(3));
    EXPECT_NE(d->mutations(), seen);
    const auto frozen = d->copy();
    EXPECT_FALSE(frozen->isMutable());
    // The frozen copy is immutable but equal in content to the mutable original.
    EXPECT_TRUE(frozen->isEqual(*d));
}

TEST(JSONDictionaryRules, CapacitiesFollowThePrimeTable) {
    const std::pair<size_t, uint32_t> table[] = {{0, 0},  {1, 3},   {3, 3},   {4, 7},     {6, 7},
                                                 {7, 13}, {10, 13}, {18, 23}, {100, 191}, {1000000, 1468927}};
    // Each count must map to exactly the listed capacity; for example, 4 entries get 7.
    for (const auto& [count, capacity] : table) EXPECT_EQ(JSONDictionary::capacityForCount(count), capacity) << count;
    // A count this large makes capacityForCount raise a malloc exception instead of returning a
    // capacity.
    expectRaise([] { JSONDictionary::capacityForCount(400000000); }, "NSMallocException",
                "Unable to allocate memory for hash table.");
}

// Random sets and removals on a mutable parsed dictionary against a std::map: every key stays
// findable through cluster re-insertion and growth, and entries keep insertion order.
// Objects of every size around the one where the index starts: each key found, order kept, a
// repeated key keeping its first place with the last value, keys that share length and end
// bytes (so the build's repeat filter cannot tell them apart) kept apart, the empty key found.
TEST(JSONDictionaryRules, EverySizeFindsItsKeysWithOrWithoutTheIndex) {
    for (bool isMutable : {false, true}) {
        // Sizes run from 0 to three past kLinearMaxCount, covering both sides of the point where
        // the index starts.
        for (size_t n = 0; n <= JSONDictionary::kLinearMaxCount + 3; ++n) {
            SCOPED_TRACE((isMutable ? "mutable, " : "immutable, ") + std::to_string(n) + " keys");
            std::vector<std::string> keys;
            // Key 0 is ""; the others are "k" plus a letter plus "z", so they share a length and a
            // first and last byte.
            for (size_t i = 0; i < n; ++i) keys.push_back(i == 0 ? "" : std::string("k") + char('a' + i) + "z");
            std::string text = "{";
            for (size_t i = 0; i < n; ++i) text += (i ? ",\"" : "\"") + keys[i] + "\":" + std::to_string(i);
            // Repeats key 1 at the end: it keeps place 1, takes the value 100, and makes the text
            // hold one more pair than the count.
            if (n > 1) text += ",\"" + keys[1] + "\":100";  // repeated: keeps place 1, takes 100
            text += "}";
            const Value v = isMutable ? deserializing::mutableObjectFromJSONString(text)
                                      : deserializing::objectFromJSONString(text);
            const auto* d = dynamic_cast<const JSONDictionary*>(v.dict().get());
            ASSERT_TRUE(d);
            ASSERT_EQ(d->count(), n);
            // Sized for the pairs in the text, the repeated one included.
            const size_t pairs = n > 1 ? n + 1 : n;
            EXPECT_EQ(d->capacity(), JSONDictionary::capacityForCount(pairs));
            // Mutable dictionaries are always indexed; immutable ones only when their pairs exceed
            // kLinearMaxCount.
            EXPECT_EQ(d->indexed(), isMutable || pairs > JSONDictionary::kLinearMaxCount);
            for (size_t i = 0; i < n; ++i) {
                EXPECT_EQ(d->entries()[i].key, keys[i]);
                EXPECT_EQ(d->get(keys[i]).intValue(), i == 1 ? 100 : static_cast<int>(i)) << keys[i];
            }
            // Keys with a present key's first or last byte, but absent themselves, must not be
            // found.
            EXPECT_TRUE(d->get("kzz").isAbsent());
            EXPECT_TRUE(d->get("k").isAbsent());
            EXPECT_FALSE(d->has(std::string_view()));
        }
    }
}

TEST(JSONDictionaryRules, RandomMutationsMatchAModel) {
    // The std::map model holds the expected values and the vector holds the expected key order.
    const auto d = deserializing::mutableObjectFromJSONString("{\"seed\":0}").dict();
    std::map<std::string, int> model{{"seed", 0}};
    std::vector<std::string> order{"seed"};
    // A fixed seed makes the run repeat exactly.
    std::mt19937 rng(7);
    for (int step = 0; step < 4000; ++step) {
        // Only 300 possible keys, so sets and removes often hit existing keys.
        const std::string key = "k" + std::to_string(rng() % 300);
        if (rng() % 3 == 0) {
            d->remove(key);
            // The key leaves the order only if it was present; setting an existing key keeps its
            // place.
            if (model.erase(key)) order.erase(std::find(order.begin(), order.end(), key));
        } else {
            const int v = static_cast<int>(rng() % 1000);
            d->set(key, Value(v));
            if (!model.count(key)) order.push_back(key);
            model[key] = v;
        }
        // Every 97 steps, checks the count, every value, membership for all 300 keys and the full
        // key order.
        if (step % 97 == 0) {
            ASSERT_EQ(d->count(), model.size());
            for (const auto& [k, v] : model) ASSERT_EQ(d->get(k).intValue(), v) << k;
            for (int probe = 0; probe < 300; ++probe) {
                const std::string k = "k" + std::to_string(probe);
                ASSERT_EQ(d->has(k), model.count(k) == 1) << k;
            }
            ASSERT_EQ(d->keys(), order);
        }
    }
    // removeAll also removes "seed", leaving the dictionary empty.
    d->removeAll();
    EXPECT_EQ(d->count(), 0u);
    EXPECT_TRUE(d->get("seed").isAbsent());
}

// The same for a mutable parsed array, whose members start in the room allocated with it and
// move out when it grows: inserts anywhere, removals and replacements keep order and values.
TEST(JSONArrayRules, RandomMutationsMatchAModel) {
    const auto a = deserializing::mutableObjectFromJSONString("[0,\"one\",2]").array();
    std::vector<Value> model{Value(0), Value("one"), Value(2)};
    std::mt19937 rng(11);
    for (int step = 0; step < 3000; ++step) {
        // Op 0 removes and op 1 replaces; ops 2 and 3, and ops 0 and 1 on an empty model, insert.
        // So about half the steps insert.
        const unsigned op = rng() % 4;
        if (op == 0 && !model.empty()) {
            const size_t i = rng() % model.size();
            a->removeAt(i);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (op == 1 && !model.empty()) {
            const size_t i = rng() % model.size();
            const Value v("r" + std::to_string(step));
            a->replace(i, v);
            model[i] = v;
        } else {
            // The index may equal the size, which appends.
            const size_t i = rng() % (model.size() + 1);
            const Value v = step % 2 ? Value(step) : Value("s" + std::to_string(step));
            a->insert(v, i);
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(i), v);
        }
        // Every 89 steps, checks the count and every position against the model.
        if (step % 89 == 0) {
            ASSERT_EQ(a->count(), model.size());
            for (size_t i = 0; i < model.size(); ++i) ASSERT_EQ(a->at(i), model[i]) << i;
        }
    }
    // The copy must hold the same values in the same order.
    const auto copy = a->copy();
    ASSERT_EQ(copy->count(), model.size());
    EXPECT_TRUE(std::equal(copy->begin(), copy->end(), model.begin(), model.end()));
    a->removeAll();
    EXPECT_TRUE(a->empty());
}

}  // namespace
