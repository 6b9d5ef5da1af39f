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

}  // namespace
}  // namespace pelmar
