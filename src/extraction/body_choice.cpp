// Main text without a rule: choosing the body.
#include "extraction/body_choice.h"

#include "extraction/text_measures.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ArticleExtractor::detail {

namespace {

void initScore(Node &n)
{
    if (n.scored)
        return;
    n.scored = true;
    n.score = tagScore(n.tag) + n.classWeight;
}

} // namespace

namespace {

// Names of a forum post's text: Discuz!, phpwind, phpBB, vBulletin and their kin.
bool forumPostName(std::string_view n)
{
    for (const std::string_view part : {"postmessage", "post_message", "t_msgfont", "tpc_content",
                                        "read-content", "read_tpc", "postbody", "postcontent",
                                        "post_content"})
        if (n.find(part) != std::string_view::npos)
            return true;
    return false;
}

// Names that mark a post only when they repeat.
bool repeatedPostName(std::string_view n)
{
    const auto letter = [](char c) { return c >= 'a' && c <= 'z'; };
    for (const std::string_view word : {"message", "t_f"}) {
        for (size_t at = n.find(word); at != std::string_view::npos; at = n.find(word, at + 1)) {
            const size_t after = at + word.size();
            if (at > 0 && letter(n[at - 1]))
                continue;
            if (after >= n.size() || !(letter(n[after]) || n[after] == '_'))
                return true;
        }
    }
    return false;
}

// Names with their numbers left out: post_12 and post_13 are one kind of element.
std::string kindOf(const Node &n)
{
    std::string key = std::to_string(int(n.tag));
    key += '|';
    bool digits = false;
    for (const char c : n.names) {
        if (c >= '0' && c <= '9') {
            if (!digits)
                key += '#';
            digits = true;
            continue;
        }
        digits = false;
        key += c;
    }
    return key;
}

bool sameTitle(const QString &heading, const QString &title)
{
    const QString h = heading.simplified();
    return h.size() >= 2 && !title.isEmpty() && h.compare(title, Qt::CaseInsensitive) == 0;
}

} // namespace

int chooseEntry(const std::vector<Node> &nodes, const BodyHints &hints, int chosen, QString *kind)
{
    std::unordered_map<std::string, std::vector<int>> groups;
    for (size_t i = 0; i < nodes.size(); ++i) {
        const Node &n = nodes[i];
        if (n.skip || n.names.empty() || n.text == 0 || isInline(n.tag) || isHeading(n.tag))
            continue;
        groups[kindOf(n)].push_back(int(i));
    }
    const auto memberHolding = [&](const std::vector<int> &members, int at) {
        auto it = std::upper_bound(members.begin(), members.end(), at);
        if (it == members.begin())
            return -1;
        --it;
        return at < nodes[size_t(*it)].end ? int(it - members.begin()) : -1;
    };

    // Entries compete when the body the scores chose lies in another of them, or holds several;
    // an entry of far less text than the one the scores chose (a row holding the title and a
    // byline above the row of the body) does not compete with it.
    const auto competing = [&](const std::vector<int> &members, int entry) {
        if (chosen < 0)
            return true;
        const int text = nodes[size_t(entry)].text;
        const int holder = memberHolding(members, chosen);
        if (holder >= 0)
            return members[size_t(holder)] != entry &&
                   text * 10 >= nodes[size_t(members[size_t(holder)])].text * 3;
        int held = 0;
        int longest = 0;
        for (const int m : members)
            if (m > chosen && m < nodes[size_t(chosen)].end) {
                ++held;
                longest = std::max(longest, nodes[size_t(m)].text);
            }
        return held >= 2 && text * 10 >= longest * 3;
    };

    // A blog's entries: several entries with headings of their own; the one headed by the
    // page's title is the article.
    int entry = -1;
    for (const auto &[key, members] : groups) {
        if (members.size() < 2)
            continue;
        std::vector<char> headed(members.size(), 0);
        int titled = -1;
        int titledCount = 0;
        int headingText = 0;
        for (const auto &[at, text] : hints.headings) {
            const int m = memberHolding(members, at);
            if (m < 0)
                continue;
            if (sameTitle(text, hints.title) && titled != m) {
                titled = m;
                ++titledCount;
                headingText = nodes[size_t(at)].text;
            }
            headed[size_t(m)] = 1;
        }
        if (titledCount != 1 || std::count(headed.begin(), headed.end(), 1) < 2)
            continue;
        const int e = members[size_t(titled)];
        // An entry holds text under its heading (a row holding only the title is no entry).
        if (nodes[size_t(e)].text - headingText < 60 || !competing(members, e))
            continue;
        // The smallest such entry is the most precise.
        if (entry < 0 || nodes[size_t(e)].end - e < nodes[size_t(entry)].end - entry)
            entry = e;
    }
    if (entry >= 0) {
        *kind = QStringLiteral("entry");
        return entry;
    }

    // A forum thread: its posts repeat one kind of element; the first post is the article.
    std::vector<int> firsts;
    for (const auto &[key, members] : groups) {
        const std::string_view names = nodes[size_t(members.front())].names;
        const bool strong = forumPostName(names);
        if (!strong && !(members.size() >= 2 && repeatedPostName(names)))
            continue;
        for (const int m : members)
            if (nodes[size_t(m)].text >= 10) {
                if (strong || competing(members, m))
                    firsts.push_back(m);
                break;
            }
    }
    if (firsts.empty())
        return -1;
    std::sort(firsts.begin(), firsts.end());
    // The earliest post; of the parts of one post (its container, its text), the innermost that
    // names the text.
    int first = firsts.front();
    for (const int m : firsts)
        if (m > first && m < nodes[size_t(first)].end && forumPostName(nodes[size_t(m)].names))
            first = m;
    *kind = QStringLiteral("first-post");
    return first;
}

// The container of the body and the siblings of similar worth, in document order.
std::vector<int> chooseBody(std::vector<Node> &nodes, QString *source, int *topOut, int scope)
{
    const int from = scope < 0 ? 0 : scope;
    const int to = scope < 0 ? int(nodes.size()) : nodes[size_t(scope)].end;
    const auto inScope = [&](int i) { return i >= from && i < to; };
    // A container the page marks as the article body wins when it holds real text.
    int marked = -1;
    for (int i = from; i < to; ++i)
        if (nodes[size_t(i)].articleBody && !nodes[size_t(i)].skip &&
            (marked < 0 || nodes[size_t(i)].text > nodes[size_t(marked)].text))
            marked = i;
    if (marked >= 0 && nodes[size_t(marked)].text >= 250) {
        *source = QStringLiteral("itemprop");
        *topOut = marked;
        return {marked};
    }

    constexpr int MinParagraph = 25;
    for (int i = from; i < to; ++i) {
        const Node &n = nodes[size_t(i)];
        if (n.skip || n.ownText < MinParagraph)
            continue;
        if (n.tag == GUMBO_TAG_A || n.tag == GUMBO_TAG_HTML)
            continue;
        // Text mostly made of links (a list of headlines) adds nothing.
        const double ownLd = double(n.ownLink) / n.ownText;
        double s = 1.0 + n.ownPunct + std::min(n.ownText / 100, 3);
        s *= (1.0 - ownLd);
        int at = isParagraph(n.tag) && i != scope ? n.parent : i;
        for (int level = 0; at >= 0 && inScope(at) && level < 5;
             ++level, at = nodes[size_t(at)].parent) {
            Node &c = nodes[size_t(at)];
            if (c.tag == GUMBO_TAG_HTML)
                break;
            initScore(c);
            c.score += level == 0 ? s : level == 1 ? s / 2 : s / (level * 3);
        }
    }
    std::vector<int> scored;
    for (int i = from; i < to; ++i) {
        Node &n = nodes[size_t(i)];
        if (!n.scored || n.skip)
            continue;
        n.score *= (1.0 - n.linkDensity());
        scored.push_back(i);
    }
    const auto wholeScope = [&]() -> std::vector<int> {
        // A short post or entry is its own body.
        if (scope < 0 || nodes[size_t(scope)].text == 0)
            return {};
        *source = QStringLiteral("scoring");
        *topOut = scope;
        return {scope};
    };
    if (scored.empty())
        return wholeScope();
    std::sort(scored.begin(), scored.end(),
              [&](int a, int b) { return nodes[size_t(a)].score > nodes[size_t(b)].score; });
    int top = scored.front();
    const double topScore = nodes[size_t(top)].score;
    if (topScore <= 0)
        return wholeScope();
    const auto climbs = [&](int p) {
        return p >= 0 && inScope(p) && nodes[size_t(p)].tag != GUMBO_TAG_BODY;
    };

    // Several strong candidates under one ancestor: the body is split into parts (a page that
    // wraps every few paragraphs in its own block), so the ancestor holds it whole.
    std::vector<int> alternatives;
    for (size_t k = 1; k < scored.size() && k < 5; ++k)
        if (nodes[size_t(scored[k])].score / topScore >= 0.75)
            alternatives.push_back(scored[k]);
    if (alternatives.size() >= 3) {
        std::unordered_map<int, int> holds;
        for (const int a : alternatives)
            for (int p = nodes[size_t(a)].parent; p >= 0; p = nodes[size_t(p)].parent)
                ++holds[p];
        for (int p = nodes[size_t(top)].parent; climbs(p); p = nodes[size_t(p)].parent) {
            if (holds[p] >= 3) {
                top = p;
                break;
            }
        }
    }
    // A parent that scores higher than the way up to it holds more of the body.
    {
        double last = nodes[size_t(top)].score;
        const double threshold = last / 3;
        for (int p = nodes[size_t(top)].parent; climbs(p); p = nodes[size_t(p)].parent) {
            const Node &pn = nodes[size_t(p)];
            if (!pn.scored)
                continue;
            if (pn.score < threshold)
                break;
            if (pn.score > last) {
                top = p;
                break;
            }
            last = pn.score;
        }
    }
    // A lone child is as good as its parent.
    for (int p = nodes[size_t(top)].parent; climbs(p); p = nodes[size_t(p)].parent) {
        int children = 0;
        for (int c = p + 1; c < nodes[size_t(p)].end && children < 2; c = nodes[size_t(c)].end)
            if (!nodes[size_t(c)].skip)
                ++children;
        if (children != 1)
            break;
        top = p;
    }

    *source = QStringLiteral("scoring");
    *topOut = top;
    const Node &t = nodes[size_t(top)];
    if (t.tag == GUMBO_TAG_BODY || t.parent < 0 || top == scope)
        return {top};
    initScore(nodes[size_t(top)]);
    const double best = t.score;
    const double threshold = std::max(10.0, best * 0.2);
    std::vector<int> chosen;
    std::vector<int> between; // siblings passed over since the last one chosen
    const Node &parent = nodes[size_t(t.parent)];
    for (int i = t.parent + 1; i < parent.end; i = nodes[size_t(i)].end) {
        const Node &s = nodes[size_t(i)];
        if (s.skip)
            continue;
        if (i == top) {
            if (!chosen.empty())
                chosen.insert(chosen.end(), between.begin(), between.end());
            between.clear();
            chosen.push_back(top);
            continue;
        }
        double bonus = 0;
        if (!t.names.empty() && s.names == t.names)
            bonus = best * 0.2;
        bool keep = s.scored && s.score + bonus >= threshold;
        if (!keep && (s.tag == GUMBO_TAG_P || (s.ownText > 0 && s.ownText == s.text))) {
            const double ld = s.linkDensity();
            if (s.text > 80 && ld < 0.25)
                keep = true;
            else if (s.text > 0 && s.text <= 80 && ld == 0 && endsSentence(s.ownLast))
                keep = true;
        }
        if (keep) {
            // What lies between two parts of the body (a short list, a subheading) belongs
            // to it unless it is mostly links; the output's cleaning still judges it.
            if (!chosen.empty())
                chosen.insert(chosen.end(), between.begin(), between.end());
            between.clear();
            chosen.push_back(int(i));
        } else if (s.linkDensity() < 0.3 && (s.text > 0 || s.imgs > 0)) {
            between.push_back(int(i));
        } else {
            between.clear();
        }
    }
    return chosen;
}

} // namespace ArticleExtractor::detail
