/*
 * Streams a program file into a BackplotInterpreter in 64 KiB pieces, so the whole file or its
 * decoded text is never held at once. The first two bytes choose the encoding: an FF FE or FE FF
 * byte-order mark means little- or big-endian UTF-16 and is skipped, and anything else is fed as
 * raw bytes. UTF-16 pieces are decoded into a reused buffer of 16-bit units. An odd trailing byte
 * moves to the front of the byte buffer for the next read. After the last read, finish() ends the
 * interpretation and result() gives the toolpath.
 */
#include "backplot/InterpretFile.h"

#include <QFile>
#include <QtEndian>

#include <vector>

std::optional<Toolpath> interpretProgramFile(const QString &path, const BackplotOptions &options, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) {
            *error = file.errorString();
        }
        return std::nullopt;
    }
    // Small enough that a piece is still in the processor's cache when it is interpreted.
    constexpr qsizetype kPiece = qsizetype(1) << 16;
    // Room for a full piece after the one byte that may be held, with one byte to spare.
    std::vector<char> bytes(size_t(kPiece) + 2);
    std::vector<char16_t> units;
    BackplotInterpreter interpreter(options);
    enum class Encoding { Bytes, Utf16LE, Utf16BE, Unknown } encoding = Encoding::Unknown;
    qsizetype held = 0; // bytes kept from the previous piece (the first byte of a split 16-bit unit)
    for (;;) {
        const qint64 read = file.read(bytes.data() + held, kPiece);
        if (read < 0) {
            if (error) {
                *error = file.errorString();
            }
            return std::nullopt;
        }
        qsizetype size = held + qsizetype(read);
        qsizetype from = 0;
        if (encoding == Encoding::Unknown) {
            // A first read of one byte is kept so that the mark test sees two bytes; a one-byte
            // file comes back here with read 0 and is fed as bytes.
            if (size < 2 && read > 0) {
                held = size;
                continue;
            }
            const auto b0 = uchar(size > 0 ? bytes[0] : 0);
            const auto b1 = uchar(size > 1 ? bytes[1] : 0);
            if (size >= 2 && b0 == 0xFF && b1 == 0xFE) {
                encoding = Encoding::Utf16LE;
                from = 2;
            } else if (size >= 2 && b0 == 0xFE && b1 == 0xFF) {
                encoding = Encoding::Utf16BE;
                from = 2;
            } else {
                encoding = Encoding::Bytes;
            }
        }
        if (encoding == Encoding::Bytes) {
            interpreter.feed(bytes.data(), size);
            held = 0;
        } else {
            const qsizetype count = (size - from) / 2;
            units.resize(size_t(count));
            const auto *data = reinterpret_cast<const uchar *>(bytes.data() + from);
            for (qsizetype i = 0; i < count; ++i) {
                units[size_t(i)] = encoding == Encoding::Utf16LE ? qFromLittleEndian<quint16>(data + 2 * i)
                                                                 : qFromBigEndian<quint16>(data + 2 * i);
            }
            interpreter.feed(QStringView(units.data(), count));
            // For example, 5 bytes after a 2-byte mark give one unit (bytes 2 and 3), and byte 4
            // moves to bytes[0].
            held = (size - from) % 2;
            if (held) {
                bytes[0] = bytes[size_t(size - 1)];
            }
        }
        // The loop ends only after a read returns zero, so the piece read just before that has
        // already been fed.
        if (read == 0) {
            break;
        }
    }
    interpreter.finish();
    return interpreter.result();
}
