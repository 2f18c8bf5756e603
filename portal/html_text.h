#pragma once

#include <string>
#include <string_view>

namespace valdex {

// Text placed in HTML, in an element or a quoted attribute: & < > " ' become references.
// Invalid UTF-8 (a store's name may hold any bytes) becomes U+FFFD first.
std::string HtmlText(std::string_view text);

// A value placed in a URL's query, percent-encoded but for unreserved characters.
std::string QueryValue(std::string_view text);

// Where a page sits in the portal's navigation.
enum class PortalPage { Stores, Store, Compare, Health, None };

// What every page around its content needs.
struct PageFrame {
    std::string title;     // plain text
    std::string language;  // the html element's lang, e.g. "de"
    std::string account;   // who is logged in; "" on the login page
    std::string csrfToken; // for the log-out form
    PortalPage current = PortalPage::None;
};

// The whole document: the head with the style sheet, a skip link, the navigation with the
// current page marked for screen readers, the log-out form, then the content in <main>.
std::string HtmlPage(const PageFrame& frame, const std::string& content);

} // namespace valdex
