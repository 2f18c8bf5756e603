#include "received_text.h"

namespace valdex {

// One left-to-right pass that gives what replacing every CR by CR LF and then every LF LF pair
// by LF would give over the whole stream: of each run of LFs, every second one is dropped.
std::string ReceivedTextCleaner::clean(const char* bytes, int count) {
    std::string text;
    text.reserve(static_cast<std::size_t>(count > 0 ? count : 0) + 8);
    const auto emitLf = [&] {
        if (!m_lastWasSingleLf)
            text += '\n';
        m_lastWasSingleLf = !m_lastWasSingleLf;
    };
    for (int index = 0; index < count && !m_zeroSeen; ++index) {
        const char cleaned = static_cast<char>(bytes[index] & 0x7F);
        if (cleaned == '\0') {
            m_zeroSeen = true;
        } else if (cleaned == '\r') {
            text += '\r';
            m_lastWasSingleLf = false;
            emitLf();
        } else if (cleaned == '\n') {
            emitLf();
        } else {
            text += cleaned;
            m_lastWasSingleLf = false;
        }
    }
    return text;
}

} // namespace valdex
