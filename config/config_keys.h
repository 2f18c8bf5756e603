#pragma once

#include <string_view>

// The keys of the configuration file; each includes its '='.
namespace valdex::keys {

inline constexpr std::string_view kPort = "PORT=";
inline constexpr std::string_view kBaud = "BAUD=";
inline constexpr std::string_view kDataBits = "DATA_BITS=";
inline constexpr std::string_view kParity = "PARITY=";
inline constexpr std::string_view kStopBits = "STOP_BITS=";
inline constexpr std::string_view kHandshaking = "HANDSHAKING=";
inline constexpr std::string_view kTimeout = "TIMEOUT=";
inline constexpr std::string_view kUnitsFound = "UNITS_FOUND=";
inline constexpr std::string_view kStoreHourStart = "STORE_HOUR_START=";
inline constexpr std::string_view kStoreHourEnd = "STORE_HOUR_END=";
inline constexpr std::string_view kLogNonStoreHourEntrance = "LOG_NON_STORE_HOUR_ENTRANCE=";
inline constexpr std::string_view kLogError = "LOG_ERROR=";
inline constexpr std::string_view kLogAll = "LOG_ALL=";
inline constexpr std::string_view kDebugMode = "DEBUG_MODE=";
inline constexpr std::string_view kBoxVersion = "BOX_VER=";
inline constexpr std::string_view kAutoExit = "AUTO_EXIT=";
inline constexpr std::string_view kAutoExitMin = "AUTO_EXIT_INT=";
// Optional: the chain's central archive (a PostgreSQL connection URI) and this store's name in
// it. The settings writers never insert them and leave them as they stand.
inline constexpr std::string_view kArchive = "ARCHIVE=";
inline constexpr std::string_view kStore = "STORE=";
// Optional: the store's IANA time-zone name for the central archive, where the computer's own
// zone has no name (e.g. TIME_ZONE=Europe/Berlin). The settings writers leave it as it stands.
inline constexpr std::string_view kTimeZone = "TIME_ZONE=";

} // namespace valdex::keys
