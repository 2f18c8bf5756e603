/*
 * Builds the frame shared by the portal's pages and encodes text for the places it goes. HtmlText
 * serves elements and quoted attributes, QueryValue serves values in an address; an address with
 * such values still needs HtmlText when it is put in an attribute. HtmlPage joins the head, the
 * header and the content.
 */
#include "html_text.h"

#include "central/utf8_text.h"

#include <QByteArray>

namespace valdex {
namespace {

struct NavigationLink {
    PortalPage page;
    const char* path;
    const char* label;
};

constexpr NavigationLink kNavigation[] = {
    {PortalPage::Stores, "/stores", "Stores"},
    {PortalPage::Compare, "/compare", "Compare"},
    {PortalPage::Health, "/health", "Health"},
};

std::string Navigation(const PageFrame& frame) {
    std::string html = "<nav aria-label=\"Pages\"><ul>";
    for (const NavigationLink& link : kNavigation) {
        html += "<li><a href=\"";
        html += link.path;
        html += '"';
        // A single store's page has no link of its own, so it marks Stores as current.
        if (link.page == frame.current ||
            (frame.current == PortalPage::Store && link.page == PortalPage::Stores))
            html += " aria-current=\"page\"";
        html += '>';
        html += link.label;
        html += "</a></li>";
    }
    return html + "</ul></nav>";
}

std::string LogOut(const PageFrame& frame) {
    return "<form class=\"account\" method=\"post\" action=\"/logout\">"
           "<input type=\"hidden\" name=\"csrf\" value=\"" +
           HtmlText(frame.csrfToken) + "\"><span>" + HtmlText(frame.account) +
           "</span> <button type=\"submit\">Log out</button></form>";
}

} // namespace

std::string HtmlText(std::string_view text) {
    const std::string valid = MendUtf8(text);
    std::string html;
    html.reserve(valid.size());
    // Going byte by byte is enough: in valid UTF-8 these five characters never occur inside a
    // longer sequence. The single pass also keeps the & of a new reference from being replaced
    // again.
    for (const char c : valid) {
        switch (c) {
        case '&':
            html += "&amp;";
            break;
        case '<':
            html += "&lt;";
            break;
        case '>':
            html += "&gt;";
            break;
        case '"':
            html += "&quot;";
            break;
        case '\'':
            html += "&#39;";
            break;
        default:
            html += c;
        }
    }
    return html;
}

// A space becomes %20 and a plus %2B, so FormFields, which reads + as a space, gives back the same
// text.
std::string QueryValue(std::string_view text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()))
        .toPercentEncoding()
        .toStdString();
}

// The content goes in as it is, so the caller must already have encoded the text in it.
std::string HtmlPage(const PageFrame& frame, const std::string& content) {
    std::string html = "<!DOCTYPE html>\n<html lang=\"" + HtmlText(frame.language) +
                       "\"><head><meta charset=\"utf-8\">"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                       "<title>" +
                       HtmlText(frame.title) +
                       " · Valdex</title><link rel=\"stylesheet\" href=\"/static/portal.css\">"
                       "</head><body><a class=\"skip\" href=\"#main\">Skip to the content</a>";
    // Without an account there is no navigation and no log-out form, so the token is not written
    // either.
    if (!frame.account.empty())
        html += "<header><span class=\"brand\">Valdex</span>" + Navigation(frame) + LogOut(frame) +
                "</header>";
    html += "<main id=\"main\"><h1>" + HtmlText(frame.title) + "</h1>" + content +
            "</main></body></html>\n";
    return html;
}

} // namespace valdex
