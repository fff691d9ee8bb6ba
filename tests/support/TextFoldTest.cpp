/*
 * Checks a text search that ignores case and accents, through a table of texts and queries. The
 * query is folded by the caller before the search, while the text is passed as it is.
 */
#include "support/TextFold.h"

#include <gtest/gtest.h>

using namespace sorv;

TEST(TextFold, ContainsWithoutRegardToCaseOrAccents) {
    struct Case {
        const char* text;
        const char* query;
        bool contains;
    };
    // An empty query is found in any text. "résumés" is not found in "resume" because its last
    // letter has no match, not because of the accents.
    const Case cases[] = {
        {"Élan Vital", "elan", true},
        {"elan", "ÉLAN", true},
        {"Ångström", "angstrom", true},
        {"naïve café", "E CAF", true},
        {"Crème Brûlée", "brulee", true},
        {"ZIPPER", "zip", true},
        {"abc", "abd", false},
        {"resume", "résumés", false},
        {"anything", "", true},
        // Decomposed input (a letter and a combining accent) matches the composed form.
        {"Cafe\u0301", "café", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(textfold::containsFolded(c.text, textfold::folded(c.query)), c.contains)
            << c.text << " / " << c.query;
    }
}
