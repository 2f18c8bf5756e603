#pragma once

namespace valdex {

// The portal's one style sheet, served as /static/portal.css: readable at a phone's width and
// at 1280×800, with visible focus for keyboard use.
const char* PortalStyleSheet();

} // namespace valdex
