// The bounded transmission log, replayed onto a box the way the view applies
// its updates.
#include "pelmar/transmission_log.h"

#include <gtest/gtest.h>

#include "pelmar/dialog_view.h"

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

}  // namespace
}  // namespace pelmar
