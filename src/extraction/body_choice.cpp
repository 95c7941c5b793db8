// Main text without a rule: choosing the body.
#include "extraction/body_choice.h"

#include "extraction/text_measures.h"

#include <algorithm>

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

// The container of the body and the siblings of similar worth, in document order.
std::vector<int> chooseBody(std::vector<Node> &nodes, QString *source, int *topOut)
{
    // A container the page marks as the article body wins when it holds real text.
    int marked = -1;
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].articleBody && !nodes[i].skip &&
            (marked < 0 || nodes[i].text > nodes[size_t(marked)].text))
            marked = int(i);
    if (marked >= 0 && nodes[size_t(marked)].text >= 250) {
        *source = QStringLiteral("itemprop");
        *topOut = marked;
        return {marked};
    }

    constexpr int MinParagraph = 25;
    for (size_t i = 0; i < nodes.size(); ++i) {
        const Node &n = nodes[i];
        if (n.skip || n.ownText < MinParagraph)
            continue;
        if (n.tag == GUMBO_TAG_A || n.tag == GUMBO_TAG_HTML)
            continue;
        // Text mostly made of links (a list of headlines) adds nothing.
        const double ownLd = double(n.ownLink) / n.ownText;
        double s = 1.0 + n.ownPunct + std::min(n.ownText / 100, 3);
        s *= (1.0 - ownLd);
        int at = isParagraph(n.tag) ? n.parent : int(i);
        for (int level = 0; at >= 0 && level < 5; ++level, at = nodes[size_t(at)].parent) {
            Node &c = nodes[size_t(at)];
            if (c.tag == GUMBO_TAG_HTML)
                break;
            initScore(c);
            c.score += level == 0 ? s : level == 1 ? s / 2 : s / (level * 3);
        }
    }
    std::vector<int> scored;
    for (size_t i = 0; i < nodes.size(); ++i) {
        Node &n = nodes[i];
        if (!n.scored || n.skip)
            continue;
        n.score *= (1.0 - n.linkDensity());
        scored.push_back(int(i));
    }
    if (scored.empty())
        return {};
    std::sort(scored.begin(), scored.end(),
              [&](int a, int b) { return nodes[size_t(a)].score > nodes[size_t(b)].score; });
    int top = scored.front();
    const double topScore = nodes[size_t(top)].score;
    if (topScore <= 0)
        return {};

    const auto isAncestor = [&](int a, int of) {
        for (int p = nodes[size_t(of)].parent; p >= 0; p = nodes[size_t(p)].parent)
            if (p == a)
                return true;
        return false;
    };
    // Several strong candidates under one ancestor: the body is split into parts (a page that
    // wraps every few paragraphs in its own block), so the ancestor holds it whole.
    std::vector<int> alternatives;
    for (size_t k = 1; k < scored.size() && k < 5; ++k)
        if (nodes[size_t(scored[k])].score / topScore >= 0.75)
            alternatives.push_back(scored[k]);
    if (alternatives.size() >= 3) {
        for (int p = nodes[size_t(top)].parent; p >= 0 && nodes[size_t(p)].tag != GUMBO_TAG_BODY;
             p = nodes[size_t(p)].parent) {
            int holds = 0;
            for (int a : alternatives)
                holds += isAncestor(p, a) ? 1 : 0;
            if (holds >= 3) {
                top = p;
                break;
            }
        }
    }
    // A parent that scores higher than the way up to it holds more of the body.
    {
        double last = nodes[size_t(top)].score;
        const double threshold = last / 3;
        for (int p = nodes[size_t(top)].parent; p >= 0 && nodes[size_t(p)].tag != GUMBO_TAG_BODY;
             p = nodes[size_t(p)].parent) {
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
    for (int p = nodes[size_t(top)].parent; p >= 0 && nodes[size_t(p)].tag != GUMBO_TAG_BODY;
         p = nodes[size_t(p)].parent) {
        int children = 0;
        for (size_t i = size_t(p) + 1; i < nodes.size() && children < 2; ++i)
            if (nodes[i].parent == p && !nodes[i].skip)
                ++children;
        if (children != 1)
            break;
        top = p;
    }

    *source = QStringLiteral("scoring");
    *topOut = top;
    const Node &t = nodes[size_t(top)];
    if (t.tag == GUMBO_TAG_BODY || t.parent < 0)
        return {top};
    initScore(nodes[size_t(top)]);
    const double best = t.score;
    const double threshold = std::max(10.0, best * 0.2);
    std::vector<int> chosen;
    std::vector<int> between; // siblings passed over since the last one chosen
    for (size_t i = size_t(t.parent) + 1; i < nodes.size(); ++i) {
        const Node &s = nodes[i];
        if (s.parent != t.parent || s.skip)
            continue;
        if (int(i) == top) {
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
