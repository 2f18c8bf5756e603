#include "fakes.h"

#include <algorithm>
#include <cstring>

namespace valdex::test {

int FakeSerialPort::open(const std::string& name) {
    openCalls.push_back(name);
    if (openResult != 0)
        return openResult;
    opened = true;
    openedName = name;
    return 0;
}

int FakeSerialPort::setLine(int baud, int dataBits, int parity, int stopBits) {
    if (!opened)
        return kSerialNotOpen;
    lastLine = {baud, dataBits, parity, stopBits};
    return setLineResult;
}

int FakeSerialPort::setHandshaking(int mode) {
    if (!opened)
        return kSerialNotOpen;
    lastHandshaking = mode;
    return setHandshakingResult;
}

int FakeSerialPort::write(const char* data, int count) {
    if (!opened)
        return kSerialNotOpen;
    written.append(data, static_cast<std::size_t>(count));
    return 0;
}

int FakeSerialPort::read(char* buffer, int size) {
    if (m_pending.empty())
        return 0;
    std::string& next = m_pending.front();
    const int count = std::min(size, static_cast<int>(next.size()));
    std::memcpy(buffer, next.data(), static_cast<std::size_t>(count));
    next.erase(0, static_cast<std::size_t>(count));
    if (next.empty())
        m_pending.pop_front();
    return count;
}

void FakeSerialPort::deliver(const std::string& bytes) {
    m_pending.push_back(bytes);
    if (onEvent)
        onEvent(kCharactersReceived);
}

void FakeTimers::fire(int id) {
    if (onTimeout)
        onTimeout(id);
}

} // namespace valdex::test
