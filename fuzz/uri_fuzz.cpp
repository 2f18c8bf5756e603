// Feeds arbitrary text to the check of ARCHIVE=, and checks that no outcome repeats a password.
//
// Input layout: byte 0 bit 0 clear: the rest follows "postgresql://" as it stands. Set: the rest
// is split at its first two 0 bytes into A, B and C, and the URI is
// "postgresql://" A ":" kPassword B "@" C, a password wherever a ':' before an '@' puts one.
// Either way the reason, the address described for messages and every setting must not hold
// kPassword, and an accepted address must describe itself.
#include "archive/central_uri.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using valdex::fuzz::Check;

constexpr std::string_view kPassword = "Pw7secretQ";

bool Holds(const std::string& text) {
    return text.find(kPassword) != std::string::npos;
}

// A, B and C of the input, cut at its first two 0 bytes.
std::string WithPassword(std::string_view rest) {
    const std::size_t first = rest.find('\0');
    const std::string_view a = rest.substr(0, first);
    const std::string_view afterA = first == std::string_view::npos ? "" : rest.substr(first + 1);
    const std::size_t second = afterA.find('\0');
    const std::string_view b = afterA.substr(0, second);
    const std::string_view c = second == std::string_view::npos ? "" : afterA.substr(second + 1);
    return "postgresql://" + std::string(a) + ":" + std::string(kPassword) + std::string(b) + "@" +
           std::string(c);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const bool password = (data[0] & 1) != 0;
    // A password the fuzzer wrote itself into the raw form is its own business.
    if (!password && rest.find(kPassword) != std::string_view::npos)
        return 0;
    const std::string uri = password ? WithPassword(rest) : "postgresql://" + std::string(rest);

    valdex::CentralAddress address;
    const valdex::ArchiveResult read = valdex::ReadCentralUri(uri, address);
    Check(!Holds(read.reason));
    Check(read.ok == read.reason.empty());
    if (!read.ok)
        return 0;
    Check(!password);
    const std::string described = valdex::DescribeCentral(address);
    Check(!Holds(described));
    for (const auto& [name, value] : address.options)
        Check(!Holds(name) && !Holds(value));
    return 0;
}
