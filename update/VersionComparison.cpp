/*
 * Orders versions by cutting each into runs of digits and runs of letters, then comparing the runs
 * place by place. The first difference decides; when one list runs out, the rest of the longer one
 * does.
 */
#include "update/VersionComparison.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace sorv {

namespace {

// The text is a view into the version string passed in, so a token must not outlive it.
struct Token {
    bool numeric = false;
    std::string_view text;
};

bool isDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}
bool isLetter(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

// Gives 1, 0, b, 2 for 1.0b2. A change between digits and letters splits just as a separator does,
// so 1.0.b.2 yields the same tokens.
std::vector<Token> tokenize(std::string_view v) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < v.size()) {
        const std::size_t start = i;
        if (isDigit(v[i])) {
            while (i < v.size() && isDigit(v[i])) {
                ++i;
            }
            tokens.push_back({true, v.substr(start, i - start)});
        } else if (isLetter(v[i])) {
            while (i < v.size() && isLetter(v[i])) {
                ++i;
            }
            tokens.push_back({false, v.substr(start, i - start)});
        } else {
            ++i; // separators only split
        }
    }
    return tokens;
}

// Compared as text without leading zeros, so that no length of number can overflow.
std::strong_ordering compareNumbers(std::string_view a, std::string_view b) {
    // One digit is always kept, so 000 becomes 0 and 007 becomes 7.
    while (a.size() > 1 && a.front() == '0') {
        a.remove_prefix(1);
    }
    while (b.size() > 1 && b.front() == '0') {
        b.remove_prefix(1);
    }
    // Without leading zeros the longer number is the larger: 10 beats 9 by length. At equal
    // length, text order is numeric order.
    if (a.size() != b.size()) {
        return a.size() <=> b.size();
    }
    return a.compare(b) <=> 0;
}

bool isZero(const Token& t) {
    return t.numeric && t.text.find_first_not_of('0') == std::string_view::npos;
}

// What the longer list's remainder makes of it: zeros change nothing, a further number makes it later,
// text makes it a pre-release and so earlier.
std::strong_ordering remainderOrdering(const std::vector<Token>& tokens, std::size_t from) {
    // The first token that is not zero decides: after 1.0, the remainder of 1.0.0b1 skips the 0
    // and stops at b, making it earlier.
    for (std::size_t i = from; i < tokens.size(); ++i) {
        if (!tokens[i].numeric) {
            return std::strong_ordering::less;
        }
        if (!isZero(tokens[i])) {
            return std::strong_ordering::greater;
        }
    }
    return std::strong_ordering::equal;
}

} // namespace

std::strong_ordering compareVersions(std::string_view a, std::string_view b) {
    const std::vector<Token> ta = tokenize(a);
    const std::vector<Token> tb = tokenize(b);
    const std::size_t common = std::min(ta.size(), tb.size());
    for (std::size_t i = 0; i < common; ++i) {
        const Token& x = ta[i];
        const Token& y = tb[i];
        std::strong_ordering order = std::strong_ordering::equal;
        if (x.numeric && y.numeric) {
            order = compareNumbers(x.text, y.text);
        } else if (x.numeric != y.numeric) {
            // 1.0.1 is after 1.0b1: a number outranks a pre-release tag in the same place.
            order = x.numeric ? std::strong_ordering::greater : std::strong_ordering::less;
        } else {
            // Letters compare by character code, so case counts and beta comes before rc.
            order = x.text.compare(y.text) <=> 0;
        }
        if (order != 0) {
            return order;
        }
    }
    if (ta.size() > common) {
        return remainderOrdering(ta, common);
    }
    // The remainder is judged from b's side, so 0 <=> flips it. For 1.0 against 1.0b2, b's
    // remainder is less and the result is greater.
    if (tb.size() > common) {
        return 0 <=> remainderOrdering(tb, common);
    }
    return std::strong_ordering::equal;
}

bool isReadableVersion(std::string_view version) {
    return std::any_of(version.begin(), version.end(), isDigit);
}

} // namespace sorv
