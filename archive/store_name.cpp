#include "store_name.h"

#include <QChar>
#include <QList>
#include <QString>
#include <QStringDecoder>
#include <cstdio>

namespace valdex {
namespace {

// The central table's store column takes this many characters.
constexpr qsizetype kLongestStore = 64;

// "U+202E", as a reader looks the character up.
std::string CodePoint(uint c) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", c);
    return text;
}

} // namespace

ArchiveResult CheckStoreName(const std::string& store) {
    if (store.empty())
        return {false, "STORE is empty: give this store's name in the central archive"};
    // A leading byte order mark is kept, to be judged as the format character it is.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    const QString text =
        decoder(QByteArrayView(store.data(), static_cast<qsizetype>(store.size())));
    if (decoder.hasError())
        return {false, "STORE is not UTF-8 text"};
    // Whole characters, so that those beyond the first 65536 are judged as themselves.
    const QList<uint> characters = text.toUcs4();
    if (characters.size() > kLongestStore)
        return {false, "STORE is longer than 64 characters"};
    for (const uint c : characters) {
        const QChar::Category category = QChar::category(c);
        if (category == QChar::Other_Control)
            return {false, "STORE has a control character, " + CodePoint(c)};
        if (category == QChar::Other_Format)
            return {false, "STORE has an invisible format character, " + CodePoint(c) +
                               ", which can change how the text around it shows"};
    }
    return {};
}

} // namespace valdex
