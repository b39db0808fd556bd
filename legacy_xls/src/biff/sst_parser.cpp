#include "biff/sst_parser.h"

#include "biff/biff_records.h"
#include "little_endian.h"

#include <algorithm>

using namespace LittleEndian;

namespace {

struct SstStringResult
{
    QString text;
    qint64 consumed = 0;
};

// One string of the table from `start`. A break into a CONTINUE record inside the characters
// starts with an option byte that gives the width of the characters that follow.
SstStringResult _readSstString(QByteArrayView data, const QList<qint64> &breaks, qint64 start)
{
    SstStringResult result;
    const qint64 end = data.size();
    if (!fits(data, start, 3)) {
        result.consumed = end - start;
        return result;
    }
    const int count = u16Unchecked(data, start);
    const quint8 options = u8Unchecked(data, start + 2);
    bool wide = (options & 0x01) != 0;
    qint64 at = start + 3;

    quint32 runs = 0;
    if (options & 0x08) {
        if (!fits(data, at, 2)) {
            result.consumed = end - start;
            return result;
        }
        runs = u16Unchecked(data, at);
        at += 2;
    }
    quint32 extensionSize = 0;
    if (options & 0x04) {
        if (!fits(data, at, 4)) {
            result.consumed = end - start;
            return result;
        }
        extensionSize = u32Unchecked(data, at);
        at += 4;
    }

    auto nextBreak = std::upper_bound(breaks.cbegin(), breaks.cend(), start);
    result.text.reserve(std::min<qint64>(count, end - at));
    for (int i = 0; i < count && at < end; ++i) {
        while (nextBreak != breaks.cend() && *nextBreak < at)
            ++nextBreak;
        if (nextBreak != breaks.cend() && *nextBreak == at) {
            wide = (u8Unchecked(data, at) & 0x01) != 0;
            ++at;
            ++nextBreak;
        }
        if (wide) {
            if (!fits(data, at, 2))
                break;
            result.text.append(QChar(u16Unchecked(data, at)));
            at += 2;
        } else {
            if (!fits(data, at, 1))
                break;
            result.text.append(QChar(u8Unchecked(data, at)));
            at += 1;
        }
    }

    // 64-bit sums: the sizes come from the file.
    const qint64 after = at + 4 * qint64(runs) + qint64(extensionSize);
    result.consumed = std::min(after, end) - start;
    return result;
}

} // namespace

void SstParser::parse(const BiffRecord &record)
{
    const QByteArrayView data = record.data();
    if (data.size() <= 7)
        return;
    const quint32 uniqueCount = u32Unchecked(data, 4);
    qint64 at = 8;
    // The declared count is not trusted for allocation: strings are appended as they are read.
    for (quint32 read = 0; at < data.size() && read < uniqueCount; ++read) {
        SstStringResult one = _readSstString(data, record.continuePositions, at);
        _strings.append(std::move(one.text));
        at += std::max<qint64>(one.consumed, 1);
    }
}

QString SstParser::stringAt(qint64 index) const
{
    if (index < 0 || index >= _strings.size())
        return QString();
    return _strings.at(index);
}
