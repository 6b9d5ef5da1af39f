// Texts from outside as FLTK's labels and message boxes are given them: each
// kind of label doubles exactly the characters it would read as codes.
#include "pelmar/fltk/label_text.h"

#include <gtest/gtest.h>

namespace pelmar::fltk {
namespace {

struct LabelCase {
    std::string text, asLabel, asMessage;
};

TEST(LabelText, OnlyTheCharactersReadAsCodesAreDoubled) {
    const LabelCase cases[] = {
        {"/tmp/r&o@c|d: Permission denied", "/tmp/r&&o@@c|d: Permission denied", "/tmp/r&o@@c|d: Permission denied"},
        {"@8>", "@@8>", "@@8>"},
        {"&&", "&&&&", "&&"},
        {"Caf\xC3\xA9\ta/b|c %s", "Caf\xC3\xA9\ta/b|c %s", "Caf\xC3\xA9\ta/b|c %s"},
        {"", "", ""},
    };
    for (const LabelCase& c : cases) {
        EXPECT_EQ(literalLabel(c.text), c.asLabel) << c.text;
        EXPECT_EQ(literalMessage(c.text), c.asMessage) << c.text;
    }
}

}  // namespace
}  // namespace pelmar::fltk
