// SPDX-License-Identifier: GPL-3.0-or-later
// The bounded transmission log, replayed onto a box the way the view applies
// its updates.
#include "engine/transmission_log.h"

#include <gtest/gtest.h>

#include "engine/dialog_view.h"

namespace pelmar {
namespace {

TEST(TransmissionLog, FirstCharacterReplacesTheInitialText) {
    TransmissionLog log;
    std::string box = initialLogText;
    for (char c : std::string("CQ ")) {
        TransmissionLog::Update u = log.append(c);
        box.erase(0, u.dropFront);
        box += u.append;
    }
    EXPECT_EQ(box, "CQ ");
    EXPECT_EQ(log.text(), "CQ ");
}

TEST(TransmissionLog, KeepsTheMostRecentPartAndTheBoxInStep) {
    TransmissionLog log;
    std::string box = initialLogText;
    std::string all;
    std::size_t largestDrop = 0;
    for (int i = 0; i < 300 * 1024; ++i) {
        char c = static_cast<char>('A' + i % 26);
        all += c;
        TransmissionLog::Update u = log.append(c);
        largestDrop = std::max(largestDrop, u.dropFront);
        box.erase(0, u.dropFront);
        box += u.append;
        ASSERT_LE(log.text().size(), TransmissionLog::keptBytes + TransmissionLog::trimSlack);
    }
    EXPECT_GE(log.text().size(), TransmissionLog::keptBytes);
    EXPECT_EQ(log.text(), all.substr(all.size() - log.text().size()));
    EXPECT_EQ(box, log.text());
    EXPECT_LE(largestDrop, TransmissionLog::trimSlack + 1);  // trimmed in chunks, never all at once
}

TEST(TransmissionLog, TextsAppendedWholeKeepTheBoxInStep) {
    TransmissionLog log;
    std::string box = initialLogText;
    std::string all;
    // Texts as long as a trim's slack and longer reach past what the box showed before them.
    for (std::size_t length : {std::size_t{14}, std::size_t{40 * 1024}, TransmissionLog::keptBytes + 3, std::size_t{1}}) {
        const std::string text(length, static_cast<char>('a' + length % 26));
        all += text;
        TransmissionLog::Update u = log.append(text);
        ASSERT_LE(u.dropFront, box.size());
        box.erase(0, u.dropFront);
        box += u.append;
        EXPECT_EQ(box, log.text()) << length;
        EXPECT_EQ(log.text(), all.substr(all.size() - log.text().size())) << length;
    }
}

// The box counts characters: a UTF-8 sequence is one, and a trim never cuts one in two.
TEST(TransmissionLog, Utf8TextIsTrimmedAndDroppedByCharacters) {
    TransmissionLog log;
    std::u32string box = U"Transmission log...";
    const std::string euro = "\xE2\x82\xAC";
    std::size_t appended = 0;
    auto replay = [&](const TransmissionLog::Update& u) {
        ASSERT_LE(u.dropFront, box.size());
        box.erase(0, u.dropFront);
        for (std::size_t i = 0; i < u.append.size(); i += 3) box += U'\u20AC';
    };
    while (log.text().size() < TransmissionLog::keptBytes) {
        replay(log.append(euro + euro));
        appended += 2;
    }
    for (int i = 0; i < 40000; ++i) {
        replay(log.append(euro));
        ++appended;
    }
    EXPECT_EQ(log.text().size() % 3, 0u);  // whole characters only
    EXPECT_EQ(log.text().substr(0, 3), euro);
    EXPECT_EQ(box.size(), log.text().size() / 3);
    EXPECT_LT(box.size(), appended);  // trimmed on the way
}

}  // namespace
}  // namespace pelmar
