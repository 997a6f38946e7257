// The single-instance hand-off message reader over any bytes a later start
// (or anything else that reaches the channel) may write.
//
// The input is the channel's buffer as it stands. It is read in place, so
// the address sanitizer sees any read past its end.

#include "hand_off_frame.h"
#include "deep_link_receiver.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>

namespace {

using HandOffFrame::Reading;

bool sameReading(const Reading &a, const Reading &b)
{
    return a.state == b.state && a.link == b.link && a.consumed == b.consumed;
}

// What a complete message of this payload must read as.
void checkWhole(const QByteArray &payload)
{
    const QByteArray frame = HandOffFrame::encode(payload);
    fuzzCheck(frame.size() == HandOffFrame::headerBytes + payload.size(), "a message is not header and payload");
    const Reading whole = HandOffFrame::read(frame);
    if (payload.size() > HandOffFrame::maxPayloadBytes) {
        fuzzCheck(whole.state == Reading::State::Refused, "an oversized message was not refused");
    } else {
        fuzzCheck(whole.state != Reading::State::Incomplete, "a whole message reads as incomplete");
        if (whole.state == Reading::State::Accepted) {
            fuzzCheck(whole.consumed == frame.size(), "an accepted message took other than its own bytes");
            fuzzCheck(whole.link.toUtf8() == payload, "an accepted message's link is not its payload");
        }
    }
    // Bytes of the next message change nothing about this one.
    const Reading followed = HandOffFrame::read(frame + QByteArrayLiteral("\0\0\0\x05next!"));
    fuzzCheck(sameReading(followed, whole), "bytes after a message changed how it reads");
    // No part of a message is ever taken for a message.
    for (qsizetype cut = 0; cut < frame.size(); ++cut) {
        const Reading part = HandOffFrame::read(QByteArray::fromRawData(frame.constData(), cut));
        fuzzCheck(part.state != Reading::State::Accepted, "a part of a message was accepted");
        fuzzCheck(part.consumed == 0, "a part of a message consumed bytes");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray buffer = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const Reading reading = HandOffFrame::read(buffer);

    fuzzCheck(reading.consumed >= 0 && reading.consumed <= buffer.size(), "consumed more than the buffer holds");
    switch (reading.state) {
    case Reading::State::Incomplete:
        fuzzCheck(reading.consumed == 0 && reading.link.isEmpty(), "an incomplete message consumed or gave a link");
        break;
    case Reading::State::Refused:
        fuzzCheck(reading.link.isEmpty(), "a refused message gave a link");
        break;
    case Reading::State::Accepted: {
        fuzzCheck(reading.consumed >= HandOffFrame::headerBytes, "an accepted message without its header");
        fuzzCheck(reading.link.isEmpty() || DeepLinkReceiver::isOurLink(reading.link),
            "accepted a link that is not of our scheme");
        const QByteArray payload = buffer.mid(HandOffFrame::headerBytes, reading.consumed - HandOffFrame::headerBytes);
        fuzzCheck(reading.link.toUtf8() == payload, "an accepted link is not the message's payload");
        const Reading again = HandOffFrame::read(HandOffFrame::encode(payload));
        fuzzCheck(sameReading(again, reading), "an accepted payload does not read the same once encoded again");
        break;
    }
    }

    // The same bytes as a payload of their own.
    if (size <= size_t(HandOffFrame::maxPayloadBytes) + 1)
        checkWhole(buffer);
    return 0;
}
