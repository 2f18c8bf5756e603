#pragma once

#include "chain_health.h"

#include <string>

namespace valdex {

// The content type of MetricsText's output.
inline constexpr const char* kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

// The health as Prometheus's text exposition format 0.0.4: every family with its # HELP and
// # TYPE lines, even when it has no sample; per store, per unit, one valdex_rule_firing sample
// for each rule that fires, and the server's own gauges. servedAt is the time the health is
// served, which gives its age. Label values are mended to UTF-8 and escaped.
std::string MetricsText(const ChainHealth& health, UnixTime servedAt);

} // namespace valdex
