// SPDX-License-Identifier: GPL-3.0-or-later
// The answer check a client makes: every answer the station's own session
// gives is one, and what other servers (a web server, an SSH daemon) or a
// broken line give back is not.
#include <gtest/gtest.h>

#include "remote/rigctld_answer.h"
#include "remote/rigctld_protocol.h"
#include "tests/remote/fake_station.h"

namespace {

using remote::rigctld::isAnswerTo;
using remote::rigctld::Session;
using remote::testing::FakeStation;

TEST(RigctldAnswer, WhatTheStationAnswersIsAnAnswer) {
    for (const char* request : {"f", "F 136000", "F 1360000", "F", "+f", ";f", "|\\get_freq", "+F 136000", "fv",
                                "F 136000 f", "m", "+m", ";m", "M CW 0", "M USB 2400", "v", "V VFOB", "T 1", "t",
                                "T 1 t", "s", "+s", "S 1 VFOB", "\\get_powerstat", "\\chk_vfo", "+\\chk_vfo",
                                "\\dump_state", "b CQ DE N0CALL", "+b CQ", "b", "\\stop_morse", "\\wait_morse", "q",
                                "q f", "\\get_beacon", "+\\get_beacon", "\\set_preset 9", "+\\set_preset 3",
                                "|\\set_preset 9", "\\reload", "x", "x T 1", "\\dump_caps", "\\set_level RFPOWER 1"}) {
        FakeStation station;
        const std::string answer = Session::answerLine(station, request);
        EXPECT_TRUE(isAnswerTo(request, answer)) << request << " -> " << answer;
    }
}

TEST(RigctldAnswer, WhatOtherServersOrABrokenLineGiveIsNot) {
    const struct {
        const char* request;
        const char* answer;
    } cases[] = {
        {"f", "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
        {"F 136000", "HTTP/1.1 400 Bad Request\r\n\r\n"},
        // An HTTP/0.9 error: only the page, in LF lines.
        {"f", "<!DOCTYPE HTML>\n<html lang=\"en\">\n<head><title>Error response</title></head>\n</html>\n"},
        {"F 136000", "<!DOCTYPE HTML>\n<html>\n"},
        {"\\get_beacon", "<!DOCTYPE HTML>\n<html>\n<p>Error code: 400</p>\n"},
        {"f", "SSH-2.0-OpenSSH_9.2p1\r\n"},
        {"f", "400 Bad Request\n"},                  // a getter's value is one word
        {"t", "\n"},
        {"f", ""},
        {"f", "136000"},                             // no line end: cut short
        {"F 136000", "RPRT 0\r\n"},
        {"F 136000", "RPRT x\n"},
        {"F 136000", "136000\n"},                    // a setter's answer is its status
        {"f", "136000\nVFOA\n"},                     // more than was asked
        {"fv", "RPRT 0\n"},                          // less
        {"m", "CW\n"},
        {"+f", "Frequency: 136000\nRPRT 0\n"},       // the extended form echoes the request first
        {"+f", "get_freq:\nFrequency: 136000\n"},    // and ends in its status
        {";f", "get_freq:;Frequency: 136000\n"},
        {"f", "136\x01" "000\n"},
    };
    for (const auto& c : cases) EXPECT_FALSE(isAnswerTo(c.request, c.answer)) << c.request << " -> " << c.answer;
}

}  // namespace
