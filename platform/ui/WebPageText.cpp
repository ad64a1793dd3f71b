#include "platform/ui/WebPageText.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/foundation/Utf.h"

namespace platform::ui::web_page_text {

namespace {

struct GumboOutputFree {
    void operator()(GumboOutput* output) const noexcept {
        if (output) gumbo_destroy_output(&kGumboDefaultOptions, output);
    }
};
using ParsedPage = std::unique_ptr<GumboOutput, GumboOutputFree>;

ParsedPage parsePage(const std::string& text) {
    return ParsedPage(gumbo_parse_with_options(&kGumboDefaultOptions, text.data(), text.size()));
}

bool isElement(const GumboNode* node) { return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE; }

const GumboVector* childrenOf(const GumboNode* node) {
    if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
    if (isElement(node)) return &node->v.element.children;
    return nullptr;
}

std::string tagName(const GumboNode* node) {
    const GumboElement& e = node->v.element;
    if (e.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(e.tag);
    GumboStringPiece piece = e.original_tag;
    gumbo_tag_from_original_text(&piece);
    return utf::asciiLower(std::string_view(piece.data, piece.length));
}

bool isVoid(GumboTag tag) {
    switch (tag) {
        case GUMBO_TAG_AREA:
        case GUMBO_TAG_BASE:
        case GUMBO_TAG_BR:
        case GUMBO_TAG_COL:
        case GUMBO_TAG_EMBED:
        case GUMBO_TAG_HR:
        case GUMBO_TAG_IMG:
        case GUMBO_TAG_INPUT:
        case GUMBO_TAG_KEYGEN:
        case GUMBO_TAG_LINK:
        case GUMBO_TAG_META:
        case GUMBO_TAG_PARAM:
        case GUMBO_TAG_SOURCE:
        case GUMBO_TAG_TRACK:
        case GUMBO_TAG_WBR: return true;
        default: return false;
    }
}

// Table structure, dropped (content kept) below the table limit.
bool isTablePart(GumboTag tag) {
    switch (tag) {
        case GUMBO_TAG_TABLE:
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_COLGROUP:
        case GUMBO_TAG_COL:
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_TR:
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH: return true;
        default: return false;
    }
}

// Elements whose text the parser takes as it stands.
bool isRawText(GumboTag tag) {
    switch (tag) {
        case GUMBO_TAG_SCRIPT:
        case GUMBO_TAG_STYLE:
        case GUMBO_TAG_XMP:
        case GUMBO_TAG_IFRAME:
        case GUMBO_TAG_NOEMBED:
        case GUMBO_TAG_NOFRAMES:
        case GUMBO_TAG_PLAINTEXT: return true;
        default: return false;
    }
}

bool isHiddenContent(GumboTag tag) {
    switch (tag) {
        case GUMBO_TAG_HEAD:
        case GUMBO_TAG_TITLE:
        case GUMBO_TAG_TEMPLATE:
        case GUMBO_TAG_NOSCRIPT: return true;
        default: return false;
    }
}

// ---- cell spans and table grids ----

bool isHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// HTML's rules for non-negative integers: spaces, an optional "+", then digits (the value
// saturates far above any limit); `fallback` when no digit comes.
long long nonNegativeInteger(std::string_view text, long long fallback) {
    size_t i = 0;
    while (i < text.size() && isHtmlSpace(text[i])) ++i;
    if (i < text.size() && text[i] == '+') ++i;
    if (i == text.size() || !isDigit(text[i])) return fallback;
    long long value = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) value = std::min(value * 10 + (text[i] - '0'), 1LL << 40);
    return value;
}

enum class Span { none, columns, rows };

Span spanNamed(std::string_view attribute) {
    if (attribute == "colspan") return Span::columns;
    if (attribute == "rowspan") return Span::rows;
    return Span::none;
}

// The span the engine is given for an attribute value. A rowspan of 0 spans the `rowsLeft`
// rows to the end of its row group: the engine does not count them itself, and mistakes 0.
long long heldSpan(Span span, std::string_view value, long long rowsLeft) {
    long long n = nonNegativeInteger(value, 1);
    if (span == Span::columns) return std::clamp<long long>(n, 1, kMaximumColspan);
    return std::min<long long>(n == 0 ? std::max(rowsLeft, 1LL) : n, kMaximumRowspan);
}

long long spanOf(const GumboNode* cell, Span span, long long rowsLeft) {
    const GumboAttribute* a =
        gumbo_get_attribute(&cell->v.element.attributes, span == Span::columns ? "colspan" : "rowspan");
    return a ? heldSpan(span, a->value, rowsLeft) : 1;
}

template <typename Visit>
void forEachChildElement(const GumboNode* node, Visit visit) {
    const GumboVector* children = childrenOf(node);
    for (unsigned i = 0; children && i < children->length; ++i) {
        const auto* child = static_cast<const GumboNode*>(children->data[i]);
        if (isElement(child)) visit(child);
    }
}

// Every element of the page, each before its children, in page order.
template <typename Visit>
void forEachElement(const GumboNode* document, Visit visit) {
    std::vector<const GumboNode*> pending{document};
    while (!pending.empty()) {
        const GumboNode* node = pending.back();
        pending.pop_back();
        if (isElement(node)) visit(node);
        const GumboVector* children = childrenOf(node);
        for (unsigned i = children ? children->length : 0; i-- > 0;) {
            const auto* child = static_cast<const GumboNode*>(children->data[i]);
            if (isElement(child)) pending.push_back(child);
        }
    }
}

bool isRowGroup(GumboTag tag) { return tag == GUMBO_TAG_THEAD || tag == GUMBO_TAG_TBODY || tag == GUMBO_TAG_TFOOT; }

using Rows = std::vector<const GumboNode*>;

Rows rowsIn(const GumboNode* group) {
    Rows rows;
    forEachChildElement(group, [&rows](const GumboNode* row) {
        if (row->v.element.tag == GUMBO_TAG_TR) rows.push_back(row);
    });
    return rows;
}

// The row groups of a table (its own rows first, if any), each with its rows.
std::vector<Rows> rowGroupsOf(const GumboNode* table) {
    std::vector<Rows> groups{rowsIn(table)};
    forEachChildElement(table, [&groups](const GumboNode* child) {
        if (isRowGroup(child->v.element.tag)) groups.push_back(rowsIn(child));
    });
    return groups;
}

// The rows of a table as the engine finds them: its own and those of its row groups.
Rows rowsOf(const GumboNode* table) {
    Rows rows;
    for (const Rows& group : rowGroupsOf(table)) rows.insert(rows.end(), group.begin(), group.end());
    return rows;
}

template <typename Visit>
void forEachCell(const GumboNode* row, Visit visit) {
    forEachChildElement(row, [&visit](const GumboNode* cell) {
        if (cell->v.element.tag == GUMBO_TAG_TD || cell->v.element.tag == GUMBO_TAG_TH) visit(cell);
    });
}

// The cells of the engine's grid for a table: its rows times its widest row, a row being as
// wide as its cells' column spans plus the cells above that span down into it.
long long gridCells(const GumboNode* table) {
    const Rows rows = rowsOf(table);
    std::vector<long long> spanningFrom(rows.size() + 1, 0);  // change in cells spanning down, by row
    long long spanningDown = 0, widest = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        spanningDown += spanningFrom[r];
        long long width = spanningDown;
        const auto rowsLeft = static_cast<long long>(rows.size() - r);  // at least those of its group
        forEachCell(rows[r], [&](const GumboNode* cell) {
            width += spanOf(cell, Span::columns, rowsLeft);
            long long down = spanOf(cell, Span::rows, rowsLeft);
            if (down <= 1) return;
            ++spanningFrom[r + 1];
            --spanningFrom[std::min(rows.size(), r + static_cast<size_t>(down))];
        });
        widest = std::max(widest, width);
    }
    return static_cast<long long>(rows.size()) * widest;
}

// What writing the page out again must change for its tables.
struct TablePlan {
    bool spansPastLimits = false;                              // a span the engine must not see as written
    std::unordered_set<const GumboNode*> givingWay;            // tables past the cell budget
    std::unordered_map<const GumboNode*, long long> rowsLeft;  // of each cell, to the end of its row group
    bool holdsSpans = true;                                    // false: attributes written as they are
    bool changesNothing() const { return !spansPastLimits && givingWay.empty(); }

    // The value the engine is given for a span attribute of `element`.
    std::string spanValue(const GumboNode* element, Span span, std::string_view value) const {
        auto left = rowsLeft.find(element);
        return std::to_string(heldSpan(span, value, left == rowsLeft.end() ? 1 : left->second));
    }
};

void noteRowsLeft(const GumboNode* table, TablePlan& plan) {
    for (const Rows& group : rowGroupsOf(table))
        for (size_t r = 0; r < group.size(); ++r)
            forEachCell(group[r],
                        [&](const GumboNode* cell) { plan.rowsLeft[cell] = static_cast<long long>(group.size() - r); });
}

bool hasSpansPastLimits(const GumboNode* element, const TablePlan& plan) {
    const GumboVector& attrs = element->v.element.attributes;
    for (unsigned i = 0; i < attrs.length; ++i) {
        const auto* a = static_cast<const GumboAttribute*>(attrs.data[i]);
        Span span = spanNamed(a->name);
        if (span != Span::none && a->value != plan.spanValue(element, span, a->value)) return true;
    }
    return false;
}

// Tables keep their grids in page order while the page's cells stay within the budget. A
// table comes before its cells, so their rows are known when their spans are checked.
TablePlan planTables(const GumboNode* document) {
    TablePlan plan;
    long long cells = 0;
    forEachElement(document, [&](const GumboNode* element) {
        if (hasSpansPastLimits(element, plan)) plan.spansPastLimits = true;
        if (element->v.element.tag != GUMBO_TAG_TABLE) return;
        noteRowsLeft(element, plan);
        long long grid = gridCells(element);
        if (cells + grid > kMaximumTableCells) plan.givingWay.insert(element);
        else cells += grid;
    });
    return plan;
}

void appendEscaped(std::string& out, std::string_view text, bool attribute) {
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"':
                if (attribute) {
                    out += "&quot;";
                    break;
                }
                [[fallthrough]];
            default: out += c;
        }
    }
}

void appendStartTag(std::string& out, const GumboNode* node, const TablePlan& tablePlan) {
    out += '<';
    out += tagName(node);
    const GumboVector& attrs = node->v.element.attributes;
    for (unsigned i = 0; i < attrs.length; ++i) {
        const auto* a = static_cast<const GumboAttribute*>(attrs.data[i]);
        out += ' ';
        out += a->name;
        out += "=\"";
        Span span = spanNamed(a->name);
        if (span == Span::none || !tablePlan.holdsSpans) appendEscaped(out, a->value, true);
        else out += tablePlan.spanValue(node, span, a->value);
        out += '"';
    }
    out += '>';
}

// Where the writer stands in the parsed tree (see serializeCapped).
struct WriteFrame {
    const GumboNode* node;
    unsigned next = 0;
    int depth = 0;           // element depth of the node (document: 0)
    int tables = 0;          // tables written around it
    bool wroteTag = false;   // its start tag was written
    bool raw = false;        // text inside is written as it stands
    bool givingWay = false;  // inside a table past the cell budget (and no table written since)
};

// Whether an element inside `around` keeps its tags: within the nesting limits, and no part
// of a table that gives way to its content.
bool keepsTags(const WriteFrame& around, const GumboNode* element, const TablePlan& tablePlan) {
    GumboTag tag = element->v.element.tag;
    bool table = tag == GUMBO_TAG_TABLE;
    if (around.depth + 1 > kMaximumElementDepth) return false;
    if (!isTablePart(tag)) return true;
    if (around.tables + (table ? 1 : 0) > kMaximumTableDepth) return false;
    return table ? tablePlan.givingWay.count(element) == 0 : !around.givingWay;
}

WriteFrame frameOf(const WriteFrame& around, const GumboNode* element, bool keep, const TablePlan& tablePlan) {
    GumboTag tag = element->v.element.tag;
    bool table = tag == GUMBO_TAG_TABLE;
    return {element,
            0,
            keep ? around.depth + 1 : around.depth,
            around.tables + (keep && table ? 1 : 0),
            keep,
            keep && isRawText(tag),
            table ? tablePlan.givingWay.count(element) > 0 : around.givingWay};
}

// The parsed page (or the content of one element) written out again, elements past the limits
// replaced by their content and spans held to theirs. Walks with its own stack: the parsed
// tree may be far deeper than the limit.
std::string serializeCapped(const GumboNode* root, const TablePlan& tablePlan) {
    std::string out;
    const bool raw = isElement(root) && isRawText(root->v.element.tag);
    std::vector<WriteFrame> stack{{root, 0, 0, 0, false, raw, false}};
    while (!stack.empty()) {
        WriteFrame& top = stack.back();
        const GumboVector* children = childrenOf(top.node);
        if (!children || top.next >= children->length) {
            if (top.wroteTag && !isVoid(top.node->v.element.tag)) out += "</" + tagName(top.node) + ">";
            stack.pop_back();
            continue;
        }
        const auto* child = static_cast<const GumboNode*>(children->data[top.next++]);
        switch (child->type) {
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_WHITESPACE:
            case GUMBO_NODE_CDATA:
                if (top.raw) out += child->v.text.text;
                else appendEscaped(out, child->v.text.text, false);
                break;
            case GUMBO_NODE_ELEMENT: {
                GumboTag tag = child->v.element.tag;
                bool keep = keepsTags(top, child, tablePlan);
                // Scripts, styles and the like past the limit go whole: their text is no content.
                if (!keep && (isRawText(tag) || isHiddenContent(tag))) break;
                if (keep) appendStartTag(out, child, tablePlan);
                stack.push_back(frameOf(top, child, keep, tablePlan));  // made before the stack moves
                break;
            }
            default: break;  // comments, template contents
        }
    }
    return out;
}

Nesting deepest(const GumboNode* document) {
    Nesting most;
    struct Pending {
        const GumboNode* node;
        Nesting at;
    };
    std::vector<Pending> pending{{document, {}}};
    while (!pending.empty()) {
        auto [node, at] = pending.back();
        pending.pop_back();
        most.elements = std::max(most.elements, at.elements);
        most.tables = std::max(most.tables, at.tables);
        if (const GumboVector* children = childrenOf(node))
            for (unsigned i = 0; i < children->length; ++i) {
                const auto* child = static_cast<const GumboNode*>(children->data[i]);
                if (!isElement(child)) continue;
                bool table = child->v.element.tag == GUMBO_TAG_TABLE;
                pending.push_back({child, {at.elements + 1, at.tables + (table ? 1 : 0)}});
            }
    }
    return most;
}

bool withinLimits(const Nesting& n) { return n.elements <= kMaximumElementDepth && n.tables <= kMaximumTableDepth; }

// A cheap bound first: too few tags, or too few tables, cannot break a limit. Nor can too few
// tags make a table past the cell budget, unless spans widen it (see prepare).
static_assert(static_cast<long long>(kMaximumElementDepth / 2) * (kMaximumElementDepth / 2) < kMaximumTableCells);
bool mayBreakLimits(const std::string& text) {
    size_t tags = 0, tables = 0;
    for (size_t i = text.find('<'); i != std::string::npos; i = text.find('<', i + 1)) {
        ++tags;
        if (text.size() - i > 6 && utf::asciiLower(std::string_view(text).substr(i + 1, 5)) == "table") ++tables;
    }
    return tags > static_cast<size_t>(kMaximumElementDepth) || tables > static_cast<size_t>(kMaximumTableDepth);
}

bool mentionsSpans(std::string_view text) {
    for (std::string_view word : {std::string_view("colspan"), std::string_view("rowspan")}) {
        auto at = std::search(text.begin(), text.end(), word.begin(), word.end(),
                              [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
        if (at != text.end()) return true;
    }
    return false;
}

std::string validText(const std::string& html) {
    std::string text;
    if (html.find('\0') == std::string::npos) {
        text = html;
    } else {
        text.reserve(html.size() + 16);
        for (char c : html) {
            if (c == '\0') text += "\xEF\xBF\xBD";
            else text += c;
        }
    }
    if (!utf::isValidUtf8(text)) text = utf::fromUtf16(utf::toUtf16(text));
    return text;
}

}  // namespace

namespace {

// ---- a first pass over the markup, before any parser sees it ----
//
// The HTML parser checks the open elements on every tag, so a page of many thousand unclosed
// tags takes it quadratic time. This pass keeps a rough stack of open elements (start tags
// push, end tags pop to their element, the usual implied ends pop too) and drops start tags
// that would nest past the limit, with their end tags; text stays. The stack only errs on the
// deep side, so pages within the limit pass unchanged.

bool isVoidName(std::string_view name) {
    static const char* const names[] = {"area",   "base", "br",   "col",   "embed",  "hr",    "img", "input",
                                        "keygen", "link", "meta", "param", "source", "track", "wbr"};
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

bool isRawTextName(std::string_view name) {
    static const char* const names[] = {"script", "style",   "textarea", "title",    "xmp",
                                        "iframe", "noembed", "noframes", "plaintext"};
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

// Start tags that end an open element of the same kind (or its sibling kind) first.
std::string_view impliedEndOf(std::string_view name) {
    if (name == "p" || name == "li" || name == "option" || name == "tr" || name == "a") return name;
    if (name == "dt" || name == "dd") return "dt|dd";
    if (name == "td" || name == "th") return "td|th";
    if (name == "thead" || name == "tbody" || name == "tfoot") return "thead|tbody|tfoot";
    return {};
}

bool isTagNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ':' ||
           static_cast<unsigned char>(c) >= 0x80;
}

class RoughNesting {
public:
    explicit RoughNesting(const std::string& text) : text_(text) {}

    // The text with start tags past the limit (and their end tags) left out; the text as it
    // was when none had to go.
    std::string run() {
        size_t i = 0;
        while ((i = text_.find('<', i)) != std::string::npos) i = tag(i);
        if (!changed_) return text_;
        out_.append(text_, copied_, std::string::npos);
        return std::move(out_);
    }

private:
    // Handles the markup at `lt` ('<'); answers where scanning goes on.
    size_t tag(size_t lt) {
        if (text_.compare(lt, 4, "<!--") == 0) return skipPast(lt + 4, "-->");
        if (lt + 1 >= text_.size()) return text_.size();
        char c = text_[lt + 1];
        if (c == '!' || c == '?') return skipPast(lt + 2, ">");
        bool end = c == '/';
        size_t nameStart = lt + (end ? 2 : 1);
        if (nameStart >= text_.size() || !std::isalpha(static_cast<unsigned char>(text_[nameStart]))) return lt + 1;
        size_t nameEnd = nameStart;
        while (nameEnd < text_.size() && isTagNameChar(text_[nameEnd])) ++nameEnd;
        std::string name = utf::asciiLower(std::string_view(text_).substr(nameStart, nameEnd - nameStart));
        size_t close = tagEnd(nameEnd);
        bool selfClosing =
            close > lt && close <= text_.size() && text_[close - 1] == '>' && close >= 2 && text_[close - 2] == '/';
        if (end) return endTag(lt, close, name);
        return startTag(lt, close, name, selfClosing);
    }

    size_t startTag(size_t lt, size_t close, const std::string& name, bool selfClosing) {
        if (isRawTextName(name)) return name == "plaintext" ? text_.size() : skipRawText(close, name);
        if (isVoidName(name) || selfClosing) return close;
        popImpliedEnd(name);
        if (open_.size() >= static_cast<size_t>(kMaximumElementDepth)) {
            drop(lt, close);
            ++dropped_[name];
            return close;
        }
        open_.push_back(name);
        ++counts_[name];
        return close;
    }

    size_t endTag(size_t lt, size_t close, const std::string& name) {
        if (counts_[name] > 0) {
            popThrough(name);
        } else if (dropped_[name] > 0) {
            --dropped_[name];
            drop(lt, close);
        }
        return close;
    }

    void popImpliedEnd(const std::string& name) {
        std::string_view kinds = impliedEndOf(name);
        if (kinds.empty()) return;
        size_t start = 0;
        while (start <= kinds.size()) {
            size_t bar = kinds.find('|', start);
            std::string kind(kinds.substr(start, bar == std::string_view::npos ? bar : bar - start));
            if (counts_[kind] > 0) {
                popThrough(kind);
                return;
            }
            if (bar == std::string_view::npos) break;
            start = bar + 1;
        }
    }

    void popThrough(const std::string& name) {
        while (!open_.empty()) {
            std::string top = std::move(open_.back());
            open_.pop_back();
            --counts_[top];
            if (top == name) return;
        }
    }

    // The end of a tag that starts before `from`: past its '>', quotes respected.
    size_t tagEnd(size_t from) const {
        char quote = 0;
        for (size_t i = from; i < text_.size(); ++i) {
            char c = text_[i];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                return i + 1;
            }
        }
        return text_.size();
    }

    size_t skipPast(size_t from, std::string_view marker) const {
        size_t at = text_.find(marker, from);
        return at == std::string::npos ? text_.size() : at + marker.size();
    }

    // Past the end tag that closes a raw-text element (its content is no markup).
    size_t skipRawText(size_t from, const std::string& name) const {
        for (size_t at = text_.find("</", from); at != std::string::npos; at = text_.find("</", at + 2))
            if (utf::asciiLower(std::string_view(text_).substr(at + 2, name.size())) == name) return tagEnd(at + 2);
        return text_.size();
    }

    void drop(size_t from, size_t to) {
        out_.append(text_, copied_, from - copied_);
        copied_ = to;
        changed_ = true;
    }

    const std::string& text_;
    std::string out_;
    size_t copied_ = 0;
    bool changed_ = false;
    std::vector<std::string> open_;
    std::map<std::string, int> counts_;
    std::map<std::string, int> dropped_;
};

}  // namespace

Nesting nestingOf(const std::string& html) {
    auto page = parsePage(validText(html));
    return page ? deepest(page->document) : Nesting{};
}

long long tableCellsOf(const std::string& html) {
    auto page = parsePage(validText(html));
    long long cells = 0;
    if (page)
        forEachElement(page->document, [&cells](const GumboNode* element) {
            if (element->v.element.tag == GUMBO_TAG_TABLE) cells += gridCells(element);
        });
    return cells;
}

std::optional<std::string> innerHTMLOfElementWithId(const std::string& html, const std::string& id) {
    auto page = parsePage(validText(html));
    if (!page) return std::nullopt;
    const GumboNode* found = nullptr;
    forEachElement(page->document, [&found, &id](const GumboNode* element) {
        const GumboAttribute* a = gumbo_get_attribute(&element->v.element.attributes, "id");
        if (!found && a && id == a->value) found = element;
    });
    if (!found) return std::nullopt;
    TablePlan asWritten;
    asWritten.holdsSpans = false;
    return serializeCapped(found, asWritten);
}

std::string prepare(const std::string& html) {
    std::string text = validText(html);
    const bool deep = mayBreakLimits(text);
    if (!deep && !mentionsSpans(text)) return text;
    if (deep) text = RoughNesting(text).run();
    auto page = parsePage(text);
    if (!page) return text;
    TablePlan tables = planTables(page->document);
    if (withinLimits(deepest(page->document)) && tables.changesNothing()) return text;
    return serializeCapped(page->document, tables);
}

}  // namespace platform::ui::web_page_text
