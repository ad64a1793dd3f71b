/*
 * Turns each public entry point into one call of JSONSerializer::serializeObject, differing only
 * in the encode flags and in which formatter arguments it fills. The output kind (data or string)
 * goes into the low type bits and the receiver's expected kind into a require bit, so the
 * serializer can reject a receiver of the wrong kind. Entry points that take no formatter pass the
 * empty defaults below. The short JSONData and JSONString forms pass no error pointer, so their
 * failures show only as an absent result.
 */
#include "src/common/json/JSONSerializing.h"

namespace common::json::serializing {

using platform::ErrorRef;
using platform::Value;

namespace {

// Empty formatter arguments shared by every call that supplies none, so that no empty
// std::function or pointer is built per call.
const UnsupportedClassBlock kNoSerializeBlock;
const std::shared_ptr<platform::Object> kNoSerializeDelegate;
const UnsupportedClassSelector kNoSerializeSelector;

Value serializeReceiver(const Value& receiver, SerializeOptionFlags options, EncodeOptionFlags encodeOption,
                        const UnsupportedClassBlock& block, const std::shared_ptr<platform::Object>& delegate,
                        const UnsupportedClassSelector& selector, ErrorRef* error) {
    // An absent receiver never reaches the serializer, and the error is cleared, so a caller can
    // tell this case (absent result, null error) from a failure.
    if (receiver.isAbsent()) {
        if (error) *error = nullptr;
        return Value();
    }
    return JSONSerializer::serializeObject(receiver, options, encodeOption, block, delegate, selector, error);
}

// Adds the require-collection bit to the output kind: with kEncodeAsData this gives 1 | 8 = 9.
Value collectionForm(const Value& receiver, SerializeOptionFlags options, EncodeOptionFlags as, ErrorRef* error) {
    return serializeReceiver(receiver, options, as | kEncodeRequireCollection, kNoSerializeBlock, kNoSerializeDelegate,
                             kNoSerializeSelector, error);
}

// Without quotes the omit bit joins in: kEncodeAsString with includeQuotes false gives 2 | 16 | 32
// = 50, and with quotes 2 | 16 = 18.
Value stringForm(const Value& receiver, SerializeOptionFlags options, EncodeOptionFlags as, bool includeQuotes,
                 ErrorRef* error) {
    return serializeReceiver(receiver, options, as | kEncodeRequireString | (includeQuotes ? 0 : kEncodeOmitQuotes),
                             kNoSerializeBlock, kNoSerializeDelegate, kNoSerializeSelector, error);
}

}  // namespace

Value JSONData(const Value& receiver) {
    // A string receiver takes the string form with quotes. Every other kind, scalars included,
    // takes the collection form, so the serializer's collection requirement decides whether it can
    // be written.
    if (receiver.isString()) return stringForm(receiver, kSerializeOptionNone, kEncodeAsData, true, nullptr);
    return collectionForm(receiver, kSerializeOptionNone, kEncodeAsData, nullptr);
}

Value JSONString(const Value& receiver) {
    if (receiver.isString()) return stringForm(receiver, kSerializeOptionNone, kEncodeAsString, true, nullptr);
    return collectionForm(receiver, kSerializeOptionNone, kEncodeAsString, nullptr);
}

Value JSONDataWithOptions(const Value& collection, SerializeOptionFlags options, ErrorRef* error) {
    return collectionForm(collection, options, kEncodeAsData, error);
}

Value JSONStringWithOptions(const Value& collection, SerializeOptionFlags options, ErrorRef* error) {
    return collectionForm(collection, options, kEncodeAsString, error);
}

// The caller's delegate and selector go through unchecked alongside the empty block, so the
// serializer alone decides what an empty selector means.
Value JSONDataWithOptionsUsingDelegate(const Value& collection, SerializeOptionFlags options,
                                       const std::shared_ptr<platform::Object>& delegate,
                                       const UnsupportedClassSelector& selector, ErrorRef* error) {
    return serializeReceiver(collection, options, kEncodeAsData | kEncodeRequireCollection, kNoSerializeBlock, delegate,
                             selector, error);
}

Value JSONStringWithOptionsUsingDelegate(const Value& collection, SerializeOptionFlags options,
                                         const std::shared_ptr<platform::Object>& delegate,
                                         const UnsupportedClassSelector& selector, ErrorRef* error) {
    return serializeReceiver(collection, options, kEncodeAsString | kEncodeRequireCollection, kNoSerializeBlock,
                             delegate, selector, error);
}

// The block form passes the empty delegate and selector, which leaves the block as the only
// formatter.
Value JSONDataWithOptionsUsingBlock(const Value& collection, SerializeOptionFlags options,
                                    const UnsupportedClassBlock& block, ErrorRef* error) {
    return serializeReceiver(collection, options, kEncodeAsData | kEncodeRequireCollection, block, kNoSerializeDelegate,
                             kNoSerializeSelector, error);
}

Value JSONStringWithOptionsUsingBlock(const Value& collection, SerializeOptionFlags options,
                                      const UnsupportedClassBlock& block, ErrorRef* error) {
    return serializeReceiver(collection, options, kEncodeAsString | kEncodeRequireCollection, block,
                             kNoSerializeDelegate, kNoSerializeSelector, error);
}

// Told apart from the collection overload by the bool includeQuotes argument; the error pointer
// still defaults to null.
Value JSONDataWithOptions(const Value& string, SerializeOptionFlags options, bool includeQuotes, ErrorRef* error) {
    return stringForm(string, options, kEncodeAsData, includeQuotes, error);
}

Value JSONStringWithOptions(const Value& string, SerializeOptionFlags options, bool includeQuotes, ErrorRef* error) {
    return stringForm(string, options, kEncodeAsString, includeQuotes, error);
}

}  // namespace common::json::serializing
