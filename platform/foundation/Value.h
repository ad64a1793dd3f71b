#pragma once
// Value: the one dynamic type for every position where the platform would hold an id:
// JSON and property-list trees, SQL arguments and rows, query and form parameters, user info.
//
// Kinds: absent (nil), null (the null object), number, string, data, date, array,
// dictionary, object. Absent and null are different kinds. A number remembers the platform
// kind it was made with, because encoders and binders branch on it.
//
// Arrays and dictionaries are shared references (copying a Value copies the reference) with
// a run-time immutable flag. Dictionaries keep insertion order and have text keys.
//
// A Value is 16 bytes: a number or date inline, or one counted reference (a SharedText, an Array
// or Dictionary counting holders alone or on a count shared with pieces near them, an ObjectRef
// in a counted box), beside the kinds. Counts are atomic: frozen trees may be read on any thread.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"

namespace platform {

class DocumentPass;

// The base of a decoded document's arena, the one kind of class that makes a DocumentPass: a
// decoder's arena derives from it and hands passes to its own pieces alone.
class DocumentArenaBase {
protected:
    DocumentArenaBase() = default;
    ~DocumentArenaBase() = default;
    static DocumentPass pass() noexcept;
};

// The pass to a decoded document's memory scheme: texts placed in a group that frees them
// together, pieces counting on a count they share, links inside the tree that hold no count. In
// any other hands these calls free memory still in use or leak it, so each takes a pass, and
// only a decoder's arena (DocumentArenaBase) makes one.
class DocumentPass {
    friend class DocumentArenaBase;
    DocumentPass() = default;
};

inline DocumentPass DocumentArenaBase::pass() noexcept { return {}; }

class Array;
class Dictionary;
using ArrayRef = Ref<Array>;
using DictRef = Ref<Dictionary>;

// The text of a string or data value, shared by the values copied from one. A text is either
// counted by itself (make()) or one of a group of texts sharing one count (a decoded
// document's texts), which frees them together.
class SharedText {
public:
    // A count shared by the texts placed in one block after it (and possibly other pieces of
    // that block), which frees them together. The count comes first, where a value holding
    // one of the texts finds it.
    class Group {
    public:
        void retain() const noexcept { refs_.add(); }
        void release() const noexcept {
            if (refs_.drop()) destroy_(const_cast<Group*>(this));
        }
        const RefCount& count() const noexcept { return refs_; }

    protected:
        // `destroy` frees the group and its texts.
        Group(DocumentPass, void (*destroy)(Group*) noexcept) noexcept : destroy_(destroy) {}
        ~Group() = default;
        Group(const Group&) = delete;
        Group& operator=(const Group&) = delete;

    private:
        friend class Value;
        RefCount refs_;
        void (*destroy_)(Group*) noexcept;
    };

    static Ref<SharedText> make(std::string text);
    // A text of `group`, placed at `at` (after the group, within 4 GB of it); counted by the group.
    template <class... Args>
    static SharedText* placeInGroup(DocumentPass, void* at, const Group* group, Args&&... args) {
        return new (at) SharedText(group, std::forward<Args>(args)...);
    }

    // Lives as long as the text (see Value::str()).
    const std::string& str() const noexcept { return text_; }
    std::string& mutableStrForGroup(DocumentPass) noexcept { return text_; }  // only while its group fills
    // Bytes from this text to the count that holds it (its own or its group's, which come
    // first in each).
    int32_t countOffset() const noexcept { return -static_cast<int32_t>(groupOffset_); }
    void retain() const noexcept {
        if (groupOffset_) groupAt(this, groupOffset_)->retain();
        else refs_.add();
    }
    void release() const noexcept {
        if (groupOffset_) groupAt(this, groupOffset_)->release();
        else if (refs_.drop()) delete this;
    }

private:
    friend class Value;
    static const Group* groupAt(const SharedText* t, uint32_t offset) noexcept {
        return reinterpret_cast<const Group*>(reinterpret_cast<const char*>(t) - offset);
    }
    template <class... Args>
    explicit SharedText(const Group* group, Args&&... args)
        : groupOffset_(
              group ? static_cast<uint32_t>(reinterpret_cast<const char*>(this) - reinterpret_cast<const char*>(group))
                    : 0),
          text_(std::forward<Args>(args)...) {}

    RefCount refs_;         // a text of its own only; first, where a value finds it
    uint32_t groupOffset_;  // bytes back from this text to its group; 0 for a text counted by itself
    std::string text_;
};

// The base of objects held through Ref: arrays and dictionaries. An object counts its holders
// itself, or (a piece of a decoded document) on a count it shares with the pieces near it.
// destroy() runs when that count reaches zero: the default deletes the object; an object
// placed elsewhere overrides it.
class CountedObject : public Object {
public:
    void retain() const noexcept { count()->add(); }
    void release() const noexcept {
        if (count()->drop()) const_cast<CountedObject*>(this)->destroy();
    }
    uint32_t holders() const noexcept { return count()->holders(); }

    // Bytes from the object to the count that holds it.
    static int32_t countOffset(const CountedObject* o) noexcept { return o->countAt_; }

protected:
    CountedObject() noexcept
        : countAt_(static_cast<int32_t>(reinterpret_cast<const char*>(&refs_) - reinterpret_cast<const char*>(this))) {}
    // From now on the object's holders count on `count` (within 2 GB of the object), before
    // any holder counts.
    void countOn(DocumentPass, const RefCount& count) noexcept {
        countAt_ = static_cast<int32_t>(reinterpret_cast<const char*>(&count) - reinterpret_cast<const char*>(this));
    }
    virtual void destroy() noexcept;
    // A shared pointer holding one count of the object's, as a Ref converts to.
    std::shared_ptr<Object> sharedSelf() override;

private:
    friend class Value;
    const RefCount* count() const noexcept {
        return reinterpret_cast<const RefCount*>(reinterpret_cast<const char*>(this) + countAt_);
    }
    RefCount refs_;
    int32_t countAt_;  // bytes from the object to the count that holds it (refs_ unless countOn)
};

enum class ValueKind : uint8_t { Absent, Null, Number, String, Data, Date, Array, Dictionary, Object };
enum class NumberKind : uint8_t { Bool, Int, LongLong, UnsignedLongLong, Float, Double };

class Value {
public:
    // Absent.
    Value() noexcept : n_{}, kind_(ValueKind::Absent), num_(NumberKind::Int) {}
    // Copies, moves and destruction stay inline and branch once on the kind: absent, null,
    // numbers and dates cost no call, and a moved-from value is left absent.
    Value(const Value& o) noexcept : kind_(o.kind_), num_(o.num_), countAt_(o.countAt_) { copyFrom(o); }
    Value(Value&& o) noexcept : kind_(o.kind_), num_(o.num_), countAt_(o.countAt_) { takeFrom(o); }
    Value& operator=(const Value& o) noexcept {
        if (this != &o) {
            Value tmp(o);
            *this = std::move(tmp);
        }
        return *this;
    }
    Value& operator=(Value&& o) noexcept {
        if (this != &o) {
            // The old value goes last: the source may live inside the container it holds.
            Value old(std::move(*this));
            kind_ = o.kind_;
            num_ = o.num_;
            countAt_ = o.countAt_;
            takeFrom(o);
        }
        return *this;
    }
    ~Value() { release(); }

    // Numbers, keeping the platform kind.
    Value(bool b) noexcept : n_{}, kind_(ValueKind::Number), num_(NumberKind::Bool) { n_.i = b ? 1 : 0; }
    Value(int v) noexcept : n_{}, kind_(ValueKind::Number), num_(NumberKind::Int) { n_.i = v; }
    Value(unsigned v) noexcept : n_{}, kind_(ValueKind::Number), num_(NumberKind::LongLong) { n_.i = v; }
    Value(long v) noexcept : n_{}, kind_(ValueKind::Number), num_(NumberKind::LongLong) { n_.i = v; }
    Value(long long v) noexcept : n_{}, kind_(ValueKind::Number), num_(NumberKind::LongLong) { n_.i = v; }
    Value(unsigned long v) noexcept : n_{}, kind_(ValueKind::Number), num_(NumberKind::UnsignedLongLong) { n_.u = v; }
    Value(unsigned long long v) noexcept : n_{}, kind_(ValueKind::Number), num_(NumberKind::UnsignedLongLong) {
        n_.u = v;
    }
    Value(float v) noexcept : n_{}, kind_(ValueKind::Number), num_(NumberKind::Float) { n_.d = v; }
    Value(double v) noexcept : n_{}, kind_(ValueKind::Number), num_(NumberKind::Double) { n_.d = v; }

    // Text (UTF-8; embedded NUL allowed).
    Value(const char* s);  // nullptr gives absent
    Value(std::string s);
    Value(std::string_view s);
    // Shares the text (decoders' token cache); a null reference gives absent.
    Value(Ref<SharedText> s) noexcept : Value(s.detach(), ValueKind::String) {}
    // Shares a text the caller holds a count of, taking over that count; null gives absent.
    static Value adoptText(DocumentPass, const SharedText* s) noexcept { return Value(s, ValueKind::String); }

    // Containers and objects. A null pointer gives absent.
    Value(ArrayRef a) noexcept;
    Value(DictRef d) noexcept;
    // A subclass of Array or Dictionary.
    template <class T>
    Value(Ref<T> r) noexcept : Value(containerRef(std::move(r))) {}
    Value(ObjectRef o) noexcept;  // an Array or Dictionary passed as Object keeps its kind
    template <class T, class = std::enable_if_t<std::is_base_of_v<Object, T> && !std::is_same_v<T, Object> &&
                                                !std::is_base_of_v<Array, T> && !std::is_base_of_v<Dictionary, T>>>
    Value(std::shared_ptr<T> o) noexcept : Value(std::static_pointer_cast<Object>(std::move(o))) {}

    // Gives up the count this value holds and leaves the value as it is: a link inside a tree
    // whose holders count on the tree as a whole (a decoded document). The tree must still
    // hold that count, and the value is never released again: it stays in memory the tree
    // frees whole, without reading it.
    void releaseAsLink(DocumentPass) noexcept {
        if (hasRef()) (void)count()->drop();
    }

    // Kinds that need a name.
    static Value null() noexcept {
        Value v;
        v.kind_ = ValueKind::Null;
        return v;
    }
    static Value data(std::string bytes);
    static Value data(Ref<SharedText> bytes);
    static Value date(double secondsSince1970) noexcept;
    static Value number(NumberKind kind, double value) noexcept;  // a double converted into the kind

    ValueKind kind() const noexcept { return kind_; }
    NumberKind numberKind() const noexcept { return num_; }  // meaningful for numbers only
    bool isAbsent() const noexcept { return kind_ == ValueKind::Absent; }
    bool present() const noexcept { return kind_ != ValueKind::Absent; }
    bool isNull() const noexcept { return kind_ == ValueKind::Null; }
    // Absent or the null object: what callers read as "no value" (JSON null is read as absent).
    bool isNil() const noexcept { return kind_ == ValueKind::Absent || kind_ == ValueKind::Null; }
    bool isNumber() const noexcept { return kind_ == ValueKind::Number; }
    bool isString() const noexcept { return kind_ == ValueKind::String; }
    bool isData() const noexcept { return kind_ == ValueKind::Data; }
    bool isDate() const noexcept { return kind_ == ValueKind::Date; }
    bool isArray() const noexcept { return kind_ == ValueKind::Array; }
    bool isDictionary() const noexcept { return kind_ == ValueKind::Dictionary; }
    bool isObject() const noexcept { return kind_ == ValueKind::Object; }

    // Numeric readers with the platform's rules. Numbers convert as C casts from their kind
    // (integers narrow modulo 2^32 / 2^64); floating values, where C leaves the result undefined,
    // saturate to the target's range (NaN gives 0; a negative double read unsigned wraps as its
    // integer part would). Text is read from its leading number after white space and an
    // optional sign ("12abc" -> 12, " -3" -> -3, anything else 0), saturating for intValue
    // (32 bits) and longLongValue; unsignedLongLongValue reads text as strtoull does;
    // doubleValue reads the leading decimal number as strtod does (C locale). boolValue of
    // text: "Y", "y", "T", "t" or, after an optional sign and zeros, a digit 1-9; of numbers:
    // non-zero. An object reads as the text of its description would, so a decimal number
    // kept as an object (the strict JSON codec's numbers with more digits than a double holds)
    // reads as its value. Null, absent and other kinds give 0 / false.
    int intValue() const noexcept;
    long long longLongValue() const noexcept;
    unsigned long long unsignedLongLongValue() const noexcept;
    double doubleValue() const noexcept;
    float floatValue() const noexcept;
    bool boolValue() const noexcept;

    // Text of a string value; the empty text for every other kind. The reference lives as long
    // as the text, not as this value: while some holder keeps the text (this value, a copy, a
    // sharedStr(); for a decoded document's text any holder of any piece of that document). Past
    // that it reads freed memory (the AddressSanitizer build reports it): keep the value, or copy
    // the text, to use it later.
    const std::string& str() const noexcept;
    // The shared text of a string value, or null.
    Ref<SharedText> sharedStr() const noexcept;
    // Bytes of a data value; the empty text for every other kind. The reference lives as str()'s.
    const std::string& bytes() const noexcept;
    // Seconds since 1970 of a date value; 0 otherwise.
    double dateValue() const noexcept { return kind_ == ValueKind::Date ? n_.d : 0.0; }

    // Containers: null unless the kind matches.
    const ArrayRef& array() const noexcept;
    const DictRef& dict() const noexcept;
    // The object of an object, array or dictionary value; null otherwise.
    ObjectRef object() const noexcept;
    template <class T>
    std::shared_ptr<T> as() const {
        return std::dynamic_pointer_cast<T>(object());
    }

    // Shortcuts for dictionaries and arrays: absent when this is not a container or the key /
    // index is missing.
    Value operator[](std::string_view key) const;
    Value operator[](size_t index) const;
    Value operator[](int index) const { return (*this)[static_cast<size_t>(index)]; }

    // The one description rule: text as is; integers in decimal; booleans "1"/"0"; floats and
    // doubles in shortest round-trip form ("3", "0.1", "1e+300", "nan", "inf"); null "<null>";
    // data "<0a1b2c3d 4e>"; dates "YYYY-MM-DD HH:MM:SS +0000"; objects their own description;
    // absent "(null)"; containers in a stable property-list-like text (exact rule at
    // describeArray in Value.cpp): "(\n    a,\n    b\n)", "{\n    key = value;\n}", 4 spaces per
    // level, dictionary keys in byte order, texts quoted unless plain words.
    std::string description() const;

    // isEqual: numbers by value across kinds, text and data by content, dates by time,
    // containers deeply, objects through Object::isEqual. Absent equals only absent.
    bool operator==(const Value& o) const;
    bool operator!=(const Value& o) const { return !(*this == o); }

private:
    // An Object that is no container, in a counted box of its own.
    struct ObjectBox {
        RefCount refs;
        ObjectRef object;
    };

    // A text (String or Data) taken over with its count.
    Value(const SharedText* s, ValueKind kind) noexcept
        : n_{}, kind_(s ? kind : ValueKind::Absent), num_(NumberKind::Int), countAt_(s ? s->countOffset() : 0) {
        s_ = s;
    }

    template <class T>
    static auto containerRef(Ref<T>&& r) noexcept {
        if constexpr (std::is_base_of_v<Array, T>) return ArrayRef(std::move(r));
        else return DictRef(std::move(r));
    }

    // Kinds that hold a reference, in the member of the union that matches the kind.
    static constexpr unsigned kRefKinds = 1u << unsigned(ValueKind::String) | 1u << unsigned(ValueKind::Data) |
                                          1u << unsigned(ValueKind::Array) | 1u << unsigned(ValueKind::Dictionary) |
                                          1u << unsigned(ValueKind::Object);
    bool hasRef() const noexcept { return (kRefKinds >> unsigned(kind_)) & 1u; }

    // The count that holds this value's reference (kinds with a reference only), found at a
    // distance the value keeps, so that counting reads nothing but the count.
    const RefCount* count() const noexcept {
        return reinterpret_cast<const RefCount*>(reinterpret_cast<const char*>(s_) + countAt_);
    }
    // Frees what the last holder let go of.
    void freeReferent() noexcept;

    // Fills the payload from o (kinds already set from o's).
    void copyFrom(const Value& o) noexcept {
        n_.u = o.n_.u;
        if (hasRef()) count()->add();
    }
    // As copyFrom, taking o's reference and leaving o absent. A moved-from reference holds
    // nothing, so it is not destroyed.
    [[gnu::always_inline]] void takeFrom(Value& o) noexcept {
        n_.u = o.n_.u;
        o.kind_ = ValueKind::Absent;
    }
    void release() noexcept {
        if (hasRef() && count()->drop()) freeReferent();
        kind_ = ValueKind::Absent;
    }

    // Active member: n_ for absent, null, numbers and dates; s_ for String and Data, a_ for
    // Array, d_ for Dictionary, o_ for Object. Each is one word; copies and moves go through
    // n_.u and count by the kind. The references are never destroyed as such: release()
    // counts down by hand.
    union {
        union {
            int64_t i;
            uint64_t u;
            double d;
        } n_;
        const SharedText* s_;
        ArrayRef a_;
        DictRef d_;
        ObjectBox* o_;
    };
    ValueKind kind_;
    NumberKind num_;
    int32_t countAt_ = 0;  // bytes from the reference to its count
};

static_assert(sizeof(Value) == 16);

// Mutation of an immutable container, a nil insertion and an out-of-range index raise
// platform::Exception. The texts come from the container's className() and the selector:
//   NSInternalInconsistencyException "*** -[%@ %@]: mutating method sent to immutable object"
//   NSInvalidArgumentException       "*** -[%@ %@]: attempt to insert nil" (and the key forms)
//   NSRangeException                 "*** -[%@ %@]: index (%lu) beyond bounds (%lu)"
// Subclasses (the JSON decoder's collections) change the class name and may override the
// virtual operations.
class Array : public CountedObject {
public:
    static ArrayRef make(bool isMutable = true);
    static ArrayRef make(std::vector<Value> items, bool isMutable = true);
    static ArrayRef of(std::initializer_list<Value> items, bool isMutable = true);
    ~Array() override;
    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;

    std::string className() const override;  // "__NSArrayM" / "__NSArrayI"
    std::string description() const override;
    bool isEqual(const Object& other) const override;

    size_t count() const noexcept { return count_; }
    bool empty() const noexcept { return count_ == 0; }
    // objectAtIndex: raises the range exception past the end.
    const Value& at(size_t index) const;
    // Absent past the end.
    Value get(size_t index) const noexcept;
    // The members in order (valid until the array changes).
    std::span<const Value> items() const noexcept { return {items_, count_}; }
    const Value* begin() const noexcept { return items_; }
    const Value* end() const noexcept { return items_ + count_; }
    bool contains(const Value& v) const;
    // Index of the first equal member, or npos.
    size_t indexOf(const Value& v) const;
    static constexpr size_t npos = static_cast<size_t>(-1);

    bool isMutable() const noexcept { return mutations_ != 0; }
    // Freezes the array (used by parsers that build mutable and hand out immutable).
    void setImmutable() noexcept { mutations_ = 0; }
    // Mutation counter: 0 for immutable, else starts at 1 and wraps from the maximum to 1.
    uint32_t mutations() const noexcept { return mutations_; }

    virtual void add(Value v);
    virtual void insert(Value v, size_t index);
    virtual void removeAt(size_t index);
    virtual void replace(size_t index, Value v);
    virtual void removeAll();
    void removeLast();
    void addAll(const Array& other);

    // Immutable: the same reference. Mutable: a new immutable array with the same members.
    ArrayRef copy();
    // Always a new mutable array with the same members.
    ArrayRef mutableCopy() const;

protected:
    explicit Array(bool isMutable) noexcept : mutations_(isMutable ? 1 : 0) {}
    // For a subclass allocated together with room for `capacity` members at `room` (nothing
    // constructed there yet). Members move to the heap if the array outgrows the room.
    Array(Value* room, size_t capacity, bool isMutable) noexcept
        : items_(room), capacity_(capacity), mutations_(isMutable ? 1 : 0) {}
    // Raises the immutable-object exception when frozen; otherwise advances the counter.
    void willMutate(const char* selector);
    [[noreturn]] void raiseRange(const char* selector, size_t index, size_t bound) const;

    // Storage only (no checks, no counting). insertItem grows the room when it is full.
    void insertItem(size_t index, Value&& v);
    void eraseItem(size_t index) noexcept;
    void clearItems() noexcept;

    Value* items_ = nullptr;
    size_t count_ = 0;
    size_t capacity_ = 0;
    uint32_t mutations_;
    bool ownsItems_ = false;  // items_ is a heap block of this array's own

private:
    static ArrayRef withItems(std::span<const Value> items, bool isMutable);
};

class Dictionary : public CountedObject {
public:
    struct Entry {
        std::string key;
        Value value;
        // Spelled out so emplace_back(key, value) works on compilers without parenthesised
        // aggregate initialisation (the fuzz build uses clang).
        Entry() = default;
        Entry(std::string_view k, Value&& v) : key(k), value(std::move(v)) {}
        Entry(std::string_view k, const Value& v) : key(k), value(v) {}
        Entry(std::string&& k, Value&& v) : key(std::move(k)), value(std::move(v)) {}
    };

    static DictRef make(bool isMutable = true);
    static DictRef of(std::initializer_list<std::pair<std::string_view, Value>> entries, bool isMutable = true);
    ~Dictionary() override;
    Dictionary(const Dictionary&) = delete;
    Dictionary& operator=(const Dictionary&) = delete;

    std::string className() const override;  // "__NSDictionaryM" / "__NSDictionaryI"
    std::string description() const override;
    bool isEqual(const Object& other) const override;

    size_t count() const noexcept { return count_; }
    bool empty() const noexcept { return count_ == 0; }
    // The value for the key, or null when missing.
    virtual const Value* find(std::string_view key) const;
    // The value for the key, or absent.
    Value get(std::string_view key) const;
    Value operator[](std::string_view key) const { return get(key); }
    bool has(std::string_view key) const { return find(key) != nullptr; }
    // Entries in insertion order (a repeated key keeps its first place); valid until the
    // dictionary changes.
    std::span<const Entry> entries() const noexcept { return {entries_, count_}; }
    const Entry* begin() const noexcept { return entries_; }
    const Entry* end() const noexcept { return entries_ + count_; }
    std::vector<std::string> keys() const;

    bool isMutable() const noexcept { return mutations_ != 0; }
    void setImmutable() noexcept { mutations_ = 0; }
    uint32_t mutations() const noexcept { return mutations_; }

    // setObject:forKey:; an absent value raises "attempt to insert nil value (key: %@)".
    virtual void set(std::string_view key, Value v);
    // removeObjectForKey:; a missing key changes nothing.
    virtual void remove(std::string_view key);
    virtual void removeAll();
    void addEntriesFrom(const Dictionary& other);

    DictRef copy();
    DictRef mutableCopy() const;

protected:
    explicit Dictionary(bool isMutable) noexcept : mutations_(isMutable ? 1 : 0) {}
    // For a subclass allocated together with room for `capacity` entries at `room`, as for
    // Array.
    Dictionary(Entry* room, size_t capacity, bool isMutable) noexcept
        : entries_(room), capacity_(capacity), mutations_(isMutable ? 1 : 0) {}
    void willMutate(const char* selector);
    size_t indexOf(std::string_view key) const;  // position in entries_, or npos
    void rebuildIndex() const;

    // Storage only (no checks, no counting, no index upkeep). appendEntry grows the room when
    // it is full.
    void appendEntry(std::string_view key, Value&& v);
    void eraseEntry(size_t pos) noexcept;
    void clearEntries() noexcept;
    void reserveEntries(size_t capacity);

    Entry* entries_ = nullptr;
    size_t count_ = 0;
    size_t capacity_ = 0;
    uint32_t mutations_;
    bool ownsEntries_ = false;  // entries_ is a heap block of this dictionary's own
    // Look-up index (open addressing, slot = position + 1) for dictionaries past a few
    // entries. Only mutating calls build it, never a look-up, so a frozen dictionary can be
    // read from several threads; without a valid index look-ups scan. A subclass that changes
    // entries_ directly calls rebuildIndex() afterwards.
    mutable bool indexValid_ = false;
    mutable std::vector<uint32_t> index_;

private:
    DictRef copyAs(bool isMutable) const;
};

inline Value::Value(ArrayRef a) noexcept
    : n_{}, kind_(a ? ValueKind::Array : ValueKind::Absent), num_(NumberKind::Int) {
    if (a) {
        countAt_ = CountedObject::countOffset(a.get());
        new (&a_) ArrayRef(std::move(a));
    }
}

inline Value::Value(DictRef d) noexcept
    : n_{}, kind_(d ? ValueKind::Dictionary : ValueKind::Absent), num_(NumberKind::Int) {
    if (d) {
        countAt_ = CountedObject::countOffset(d.get());
        new (&d_) DictRef(std::move(d));
    }
}

}  // namespace platform
