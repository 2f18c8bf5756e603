/*
 * Holds the portal's whole look as one constant text, which PortalSite::handle sends for
 * /static/portal.css. The content policy sent with the pages allows styles from the portal's own
 * address only, so an inline style would be ignored and a new look needs a class or a selector
 * here. Most colours are named once in :root and used through var(), so a change there reaches
 * each rule that uses the name.
 */
#include "portal_style.h"

namespace valdex {

const char* PortalStyleSheet() {
    // In a raw string the backslashes reach the browser as they are, so \25BC and \25B2 are CSS
    // escapes for the sort arrows; the text must not hold the closing mark itself. The arrows hang
    // on aria-sort, so what is seen and what a screen reader says come from one attribute. The
    // block for narrow screens has to stay last: its rules for main and .account are no more
    // specific than those above and win only by coming later. Its 40rem is 640 pixels at the usual
    // 16-pixel font size.
    return R"css(:root { color-scheme: light; --ink: #1b1f24; --muted: #57606a; --line: #d0d7de;
  --accent: #0b5cad; --bad: #a40e26; --warn: #7a4d00; --good: #1a7f37; --shade: #f3f5f7; }
* { box-sizing: border-box; }
body { margin: 0; font: 16px/1.45 system-ui, sans-serif; color: var(--ink); background: #fff; }
a { color: var(--accent); }
:focus-visible { outline: 3px solid var(--accent); outline-offset: 2px; }
.skip { position: absolute; left: -999px; top: 0; background: #fff; padding: .5rem; }
.skip:focus { left: .5rem; z-index: 1; }
header { display: flex; flex-wrap: wrap; gap: .5rem 1.5rem; align-items: center;
  padding: .5rem 1rem; border-bottom: 1px solid var(--line); background: var(--shade); }
.brand { font-weight: 700; }
nav ul { display: flex; flex-wrap: wrap; gap: .25rem 1rem; list-style: none; margin: 0; padding: 0; }
nav a[aria-current] { font-weight: 700; color: var(--ink); }
.account { margin-left: auto; display: flex; gap: .5rem; align-items: center; }
main { padding: 1rem; max-width: 80rem; }
h1 { font-size: 1.5rem; margin: .25rem 0 1rem; }
form.choices { display: flex; flex-wrap: wrap; gap: .5rem 1rem; align-items: end; margin-bottom: 1rem; }
label { display: flex; flex-direction: column; font-size: .9rem; color: var(--muted); }
input, select, button { font: inherit; padding: .3rem .5rem; min-height: 2.5rem; }
button { cursor: pointer; }
.table { overflow-x: auto; }
table { border-collapse: collapse; min-width: 100%; }
caption { text-align: left; color: var(--muted); padding: .25rem 0; }
th, td { text-align: left; padding: .35rem .6rem; border-bottom: 1px solid var(--line); vertical-align: top; }
thead th { background: var(--shade); white-space: nowrap; }
td.number { text-align: right; white-space: nowrap; font-variant-numeric: tabular-nums; }
.mark { font-size: .8rem; padding: 0 .3rem; border-radius: .2rem; white-space: nowrap; }
.mark.complete { color: var(--good); border: 1px solid var(--good); }
.mark.incomplete, strong.incomplete { color: var(--bad); }
.mark.incomplete { border: 1px solid var(--bad); }
.filled { color: var(--warn); }
.problem { color: var(--bad); font-weight: 700; }
ul.states { display: flex; flex-wrap: wrap; gap: .5rem; list-style: none; padding: 0; }
ul.states li { border: 1px solid var(--line); border-radius: .3rem; padding: .4rem .8rem; }
ul.states li.silent, tr.silent th { color: var(--bad); }
ul.states li.attention, tr.attention th { color: var(--warn); }
ul.rules { margin: 0; padding-left: 1rem; }
th[aria-sort="descending"] a::after { content: " \25BC"; }
th[aria-sort="ascending"] a::after { content: " \25B2"; }
figure.chart { margin: 0 0 1rem; }
ul.legend { display: flex; flex-wrap: wrap; gap: .25rem 1rem; list-style: none; padding: 0;
  margin: .25rem 0; font-size: .9rem; }
ul.legend svg { vertical-align: -2px; }
nav.views { display: flex; gap: 1rem; margin-bottom: .5rem; }
nav.views a[aria-current] { font-weight: 700; color: var(--ink); }
td.good { color: var(--good); }
td.bad { color: var(--bad); font-weight: 700; }
td.none { color: var(--muted); }
select[multiple] { min-width: 14rem; }
.login { max-width: 22rem; display: flex; flex-direction: column; gap: .75rem; }
@media (max-width: 40rem) {
  main { padding: .5rem; }
  .account { margin-left: 0; }
  form.choices > * { flex: 1 1 100%; }
}
)css";
}

} // namespace valdex
