/*
 * Makes UUID texts. random() formats 16 random bytes as a version 4 UUID. create() uses a
 * process-wide generator that tests install behind a mutex, and falls back to random() when none
 * is set.
 */
#include "platform/crypto/Uuid.h"

#include <cstdio>

#include "platform/crypto/Random.h"
#include "platform/foundation/Mutex.h"
#include "platform/foundation/NoDestructor.h"

namespace platform::crypto {

namespace {
platform::Mutex& generatorMutex() {
    static NoDestructor<platform::Mutex> m;
    return *m;
}
Uuid::Generator& generator() REQUIRES(generatorMutex()) {
    static NoDestructor<Uuid::Generator> g;
    return *g;
}
}  // namespace

std::string Uuid::random() {
    unsigned char b[16];
    Random::fill(b, sizeof b);
    // Byte 6's high nibble becomes 4 and byte 8's top bits become 10, so the text's 15th character
    // is 4 and its 20th is one of 8, 9, A or B.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    char out[37];
    std::snprintf(out, sizeof out, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return std::string(out, 36);
}

std::string Uuid::create() {
    Generator g;
    {
        platform::MutexLock lock(generatorMutex());
        g = generator();
    }
    // The generator is copied under the lock and called after the lock is released, so the call
    // itself runs unlocked.
    return g ? g() : random();
}

void Uuid::setGenerator(Generator g) {
    platform::MutexLock lock(generatorMutex());
    generator() = std::move(g);
}

}  // namespace platform::crypto
