/*
 * Builds each segment of the endless stream from a copy of a looped segment. The constructor
 * counts, per packet id, how many payload packets one loop carries. segment() then adds one loop's
 * length to every PCR, PTS and DTS, and adds that count to every continuity counter, once per
 * completed round. Both walk the bytes in 188-byte packets, skip any not starting with the sync
 * byte 0x47, and leave a trailing partial packet untouched.
 */
#include "tools/fixture-backend/TransportStreamLoop.h"

namespace tools::fixture {

namespace {

constexpr size_t kTsPacket = 188;
// Stamps are 33-bit counts of a 90 kHz clock, so every sum is reduced modulo 2^33.
constexpr uint64_t kTsTimeWrap = uint64_t{1} << 33;
constexpr uint64_t kTsTicksPerSecond = 90000;

unsigned tsPid(const unsigned char* packet) { return (unsigned(packet[1]) & 0x1f) << 8 | packet[2]; }

bool tsHasPayload(const unsigned char* packet) { return packet[3] & 0x10; }

// A 33-bit time in the five bytes of a PES header field, its marker bits kept.
void shiftPesTime(unsigned char* p, uint64_t shift) {
    // The top three bits sit in bits 3–1 of the first byte, and two 15-bit halves follow, each
    // closed by a marker in bit 0; the write masks keep those markers and the first byte's high
    // nibble.
    uint64_t t = (uint64_t(p[0] >> 1 & 0x07) << 30) | (uint64_t(p[1]) << 22) | (uint64_t(p[2] >> 1) << 15) |
                 (uint64_t(p[3]) << 7) | uint64_t(p[4] >> 1);
    t = (t + shift) % kTsTimeWrap;
    p[0] = static_cast<unsigned char>((p[0] & 0xf1) | ((t >> 29) & 0x0e));
    p[1] = static_cast<unsigned char>(t >> 22);
    p[2] = static_cast<unsigned char>((p[2] & 0x01) | ((t >> 14) & 0xfe));
    p[3] = static_cast<unsigned char>(t >> 7);
    p[4] = static_cast<unsigned char>((p[4] & 0x01) | ((t << 1) & 0xfe));
}

// The 33-bit base of a programme clock reference (its 9-bit extension stays).
void shiftPcr(unsigned char* p, uint64_t shift) {
    // The base fills four bytes and the top bit of the fifth; the 0x7f mask keeps the rest of that
    // fifth byte.
    uint64_t base = (uint64_t(p[0]) << 25) | (uint64_t(p[1]) << 17) | (uint64_t(p[2]) << 9) | (uint64_t(p[3]) << 1) |
                    uint64_t(p[4] >> 7);
    base = (base + shift) % kTsTimeWrap;
    p[0] = static_cast<unsigned char>(base >> 25);
    p[1] = static_cast<unsigned char>(base >> 17);
    p[2] = static_cast<unsigned char>(base >> 9);
    p[3] = static_cast<unsigned char>(base >> 1);
    p[4] = static_cast<unsigned char>((p[4] & 0x7f) | ((base & 1) << 7));
}

void shiftTsTimes(unsigned char* packet, uint64_t shift) {
    const bool payloadStart = packet[1] & 0x40;
    const int control = packet[3] >> 4 & 0x03;
    size_t payload = 4;
    if (control & 0x02) {  // an adaptation field
        const size_t length = packet[4];
        // A PCR needs the flags byte plus six bytes, hence a length of at least 7; the payload
        // starts after the length byte and the field.
        if (length >= 7 && (packet[5] & 0x10)) shiftPcr(packet + 6, shift);
        payload = 5 + length;
    }
    // Only a packet that starts a payload can hold a PES header, and 19 bytes must fit: nine of
    // header, five of PTS and five of DTS.
    if (!(control & 0x01) || !payloadStart || payload + 19 > kTsPacket) return;
    unsigned char* pes = packet + payload;
    const bool pesStart = pes[0] == 0 && pes[1] == 0 && pes[2] == 1 && pes[3] >= 0xbd;
    if (!pesStart || (pes[6] & 0xc0) != 0x80) return;
    const int flags = pes[7] >> 6;
    if (flags & 0x02) shiftPesTime(pes + 9, shift);
    if (flags == 0x03) shiftPesTime(pes + 14, shift);
}

}  // namespace

TransportStreamLoop::TransportStreamLoop(std::vector<std::string> segments, int loopSeconds)
    : segments_(std::move(segments)), loopTicks_(static_cast<uint64_t>(loopSeconds) * kTsTicksPerSecond) {
    for (const auto& segment : segments_)
        for (size_t at = 0; at + kTsPacket <= segment.size(); at += kTsPacket) {
            const auto* packet = reinterpret_cast<const unsigned char*>(segment.data() + at);
            if (packet[0] == 0x47 && tsHasPayload(packet))
                counterStep_[tsPid(packet)] = (counterStep_[tsPid(packet)] + 1) & 0x0f;
        }
}

std::string TransportStreamLoop::segment(uint64_t number) const {
    std::string bytes = segments_[number % segments_.size()];
    const uint64_t rounds = number / segments_.size();
    // Three segments and a 30-second loop (2,700,000 ticks), number 7: loop segment 1, rounds 2,
    // shift 5,400,000.
    const uint64_t shift = (rounds % kTsTimeWrap) * loopTicks_ % kTsTimeWrap;
    for (size_t at = 0; at + kTsPacket <= bytes.size(); at += kTsPacket) {
        auto* packet = reinterpret_cast<unsigned char*>(bytes.data() + at);
        if (packet[0] != 0x47) continue;
        shiftTsTimes(packet, shift);
        // With 20 payload packets of an id per loop the step is 4; in round 2 a counter of 5
        // becomes 13, and only the low four bits change.
        const unsigned step = static_cast<unsigned>((rounds * counterStep_[tsPid(packet)]) & 0x0f);
        packet[3] = static_cast<unsigned char>((packet[3] & 0xf0) | ((packet[3] + step) & 0x0f));
    }
    return bytes;
}

}  // namespace tools::fixture
