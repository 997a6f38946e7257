#include "hand_off_frame.h"

#include "deep_link_receiver.h"

#include <QStringDecoder>
#include <QtEndian>

namespace HandOffFrame {

QByteArray encode(const QByteArray &payload)
{
    QByteArray message(headerBytes, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(payload.size()), message.data());
    return message + payload;
}

Reading read(const QByteArray &buffer)
{
    Reading reading;
    if (buffer.size() < headerBytes)
        return reading;
    const quint32 length = qFromBigEndian<quint32>(buffer.constData());
    if (length > quint32(maxPayloadBytes)) {
        reading.state = Reading::State::Refused;
        return reading;
    }
    if (buffer.size() < headerBytes + qsizetype(length))
        return reading;
    reading.consumed = headerBytes + qsizetype(length);

    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString link = utf8.decode(QByteArrayView(buffer.constData() + headerBytes, length));
    if (utf8.hasError() || (!link.isEmpty() && !DeepLinkReceiver::isOurLink(link))) {
        reading.state = Reading::State::Refused;
        return reading;
    }
    reading.state = Reading::State::Accepted;
    reading.link = link;
    return reading;
}

} // namespace HandOffFrame
